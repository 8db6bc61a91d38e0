/*
 * Reads volume space through a helper program within a time bound, so that a volume whose read
 * hangs cannot block this process. Each call first polls runs left over from earlier scans and
 * skips folders whose read is still out in one of them. It then starts one helper run for the
 * remaining folders and collects answers until the bound passes or the scan is cancelled. A folder
 * left unanswered is marked silent, and its run is kept waiting. When a later poll finds that
 * folder's answer, the answer goes to late_ and stands in for the folder during the next scan.
 * Every answer passes through take, which reports it to the notices.
 */
#include "platform/linux/StatvfsBounded.h"

#include "platform/Log.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace morvanex::platform {

BoundedStatvfs::BoundedStatvfs(StatvfsHelperProgram helper, std::chrono::milliseconds bound,
                               const Clock& clock)
    : helper_(std::move(helper)), bound_(bound), notices_(clock.monotonic) {}

// The runs still out are killed, never waited for (see BoundedChild).
BoundedStatvfs::~BoundedStatvfs() = default;

// A folder is pending while some waiting run was asked for it, has not ended and has no answer for
// it yet; asking again would stack a second stuck read on the same volume.
bool BoundedStatvfs::isPending(const QString& folder) const {
    for (const auto& run : waiting_) {
        const qsizetype index = run->folders().indexOf(folder);
        if (index >= 0 && !run->ended() && !run->answers()[std::size_t(index)])
            return true;
    }
    return false;
}

std::optional<VolumeSpace> BoundedStatvfs::take(const QString& folder,
                                                const StatvfsAnswer& answer) {
    if (answer.space) {
        notices_.readable(folder);
    } else if (const auto& blocks = answer.impossible) {
        notices_.troubled(
            folder, {QStringLiteral("impossible"),
                     QStringLiteral("The volume at %1 reports %2 blocks in all but %3 free (%4 "
                                    "available), which cannot be; its space is left out")
                         .arg(folder)
                         .arg(blocks->blocks)
                         .arg(blocks->free)
                         .arg(blocks->available),
                     true});
    } else {
        // A failed answer that recorded no errno is reported as EIO, so the message always names
        // an error.
        const int error = answer.error != 0 ? answer.error : EIO;
        notices_.troubled(folder, {QStringLiteral("error %1").arg(error),
                                   QStringLiteral("The space of %1 cannot be read: %2")
                                       .arg(folder, QString::fromLocal8Bit(std::strerror(error))),
                                   false});
    }
    return answer.space;
}

// Each folder is read in this thread with readSpace, which blocks for as long as the file system
// does; only folders with a space appear in the result.
QHash<QString, VolumeSpace> BoundedStatvfs::readHere(const QStringList& folders) {
    QHash<QString, VolumeSpace> spaces;
    for (const QString& folder : folders) {
        if (const auto space = take(folder, readSpace(folder)))
            spaces.insert(folder, *space);
    }
    return spaces;
}

void BoundedStatvfs::pollWaiting() {
    for (auto run = waiting_.begin(); run != waiting_.end();) {
        (*run)->poll();
        const QStringList& folders = (*run)->folders();
        for (qsizetype i = 0; i < folders.size(); ++i) {
            const auto& answer = (*run)->answers()[std::size_t(i)];
            // Folders not marked silent are skipped, as are those whose read is still out in a run
            // that is alive.
            if (!silent_.contains(folders[i]) || (!answer && !(*run)->ended()))
                continue;
            // Its read came back (or the helper holding it ended): ask it again.
            silent_.remove(folders[i]);
            // An ended helper that gave no answer leaves the folder free to be asked next scan,
            // but with no value to keep.
            if (!answer)
                continue;
            if (const auto space = take(folders[i], *answer))
                late_.insert(folders[i], *space);
        }
        // Runs that are complete or ended are dropped; the rest stay to be polled again on the
        // next call.
        if ((*run)->complete() || (*run)->ended())
            run = waiting_.erase(run);
        else
            ++run;
    }
}

QHash<QString, VolumeSpace> BoundedStatvfs::operator()(const QStringList& folders,
                                                       const std::atomic<bool>& cancelled) {
    pollWaiting();
    QHash<QString, VolumeSpace> spaces;
    QStringList asked;
    for (const QString& folder : folders) {
        if (!isPending(folder))
            asked.append(folder);
    }
    // Answers that came back late stand in for folders that do not answer in time this scan.
    const QHash<QString, VolumeSpace> late = std::exchange(late_, {});
    // When every folder is still pending in an earlier run, no helper is started and no folder
    // gets a value this scan.
    if (asked.isEmpty())
        return spaces;

    QString error;
    auto run = StatvfsHelperRun::start(helper_, asked, error);
    if (!run) {
        // Better no values than a read that could hang this process. Said once until it works.
        if (!std::exchange(noHelper_, true))
            qCWarning(log::platform, "Volumes' space cannot be read: %s", qUtf8Printable(error));
        return spaces;
    }
    // Reset here, so that a later failure to start the helper is warned about again.
    noHelper_ = false;
    // Collects until bound_ from now or until cancelled, whichever comes first; answers not in by
    // then stay unset.
    run->collect(StatvfsHelperRun::Clock::now() + bound_, cancelled);

    bool outstanding = false;
    QStringList unanswered; // by a helper that ended
    for (qsizetype i = 0; i < asked.size(); ++i) {
        const QString& folder = asked[i];
        const auto& answer = run->answers()[std::size_t(i)];
        if (answer) {
            if (const auto space = take(folder, *answer))
                spaces.insert(folder, *space);
        } else if (run->ended()) {
            // The helper ended without answering: nothing is out, the next scan asks again.
            unanswered.append(folder);
        } else if (!cancelled.load()) {
            // A folder is marked silent only when the scan was not cancelled; a cancelled scan
            // leaves no mark, so the folder is asked again next time.
            outstanding = true;
            if (const auto found = late.constFind(folder); found != late.cend())
                spaces.insert(folder, *found);
            silent_.insert(folder);
            notices_.troubled(
                folder, {QStringLiteral("silent"),
                         QStringLiteral("The volume at %1 does not answer within %2 ms; it is not "
                                        "asked again until that read comes back")
                             .arg(folder)
                             .arg(bound_.count()),
                         true});
        }
    }
    // Said once for the run, however many folders it left.
    if (!unanswered.isEmpty() && run->failed())
        qCWarning(log::platform, "The volume space helper ended (%s) without answering for %s%s",
                  qUtf8Printable(run->endStatus()), qUtf8Printable(unanswered.first()),
                  unanswered.size() > 1
                      ? qUtf8Printable(QStringLiteral(" and %1 more").arg(unanswered.size() - 1))
                      : "");
    // A run is kept only while one of its folders is outstanding; otherwise it is dropped when
    // this call returns.
    if (outstanding)
        waiting_.push_back(std::move(run));
    return spaces;
}

} // namespace morvanex::platform
