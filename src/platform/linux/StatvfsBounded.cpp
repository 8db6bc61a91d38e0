#include "platform/linux/StatvfsBounded.h"

#include "platform/Log.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace morvanex::platform {

BoundedStatvfs::BoundedStatvfs(StatvfsHelperProgram helper, std::chrono::milliseconds bound)
    : helper_(std::move(helper)), bound_(bound) {}

// The runs still out are killed, never waited for (see BoundedChild).
BoundedStatvfs::~BoundedStatvfs() = default;

bool BoundedStatvfs::isPending(const QString& folder) const {
    for (const auto& run : waiting_) {
        const qsizetype index = run->folders().indexOf(folder);
        if (index >= 0 && !run->ended() && !run->answers()[std::size_t(index)])
            return true;
    }
    return false;
}

void BoundedStatvfs::noteFailure(const QString& folder, int error) {
    if (failing_.value(folder) == error)
        return;
    failing_.insert(folder, error);
    qCInfo(log::platform, "The space of %s cannot be read: %s", qUtf8Printable(folder),
           std::strerror(error));
}

QHash<QString, VolumeSpace> BoundedStatvfs::readHere(const QStringList& folders) {
    QHash<QString, VolumeSpace> spaces;
    for (const QString& folder : folders) {
        errno = 0;
        if (const auto space = readStatvfs(folder)) {
            spaces.insert(folder, *space);
            failing_.remove(folder);
        } else {
            noteFailure(folder, errno != 0 ? errno : EIO);
        }
    }
    return spaces;
}

void BoundedStatvfs::pollWaiting() {
    for (auto run = waiting_.begin(); run != waiting_.end();) {
        (*run)->poll();
        const QStringList& folders = (*run)->folders();
        for (qsizetype i = 0; i < folders.size(); ++i) {
            const auto& answer = (*run)->answers()[std::size_t(i)];
            if (!silent_.contains(folders[i]) || (!answer && !(*run)->ended()))
                continue;
            // Its read came back (or the helper holding it ended): ask it again.
            silent_.remove(folders[i]);
            qCInfo(log::platform, "The volume at %s answers again", qUtf8Printable(folders[i]));
            if (answer && answer->space)
                late_.insert(folders[i], *answer->space);
        }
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
    noHelper_ = false;
    run->collect(StatvfsHelperRun::Clock::now() + bound_, cancelled);

    bool outstanding = false;
    for (qsizetype i = 0; i < asked.size(); ++i) {
        const QString& folder = asked[i];
        const auto& answer = run->answers()[std::size_t(i)];
        if (answer && answer->space) {
            spaces.insert(folder, *answer->space);
            failing_.remove(folder);
        } else if (answer) {
            noteFailure(folder, answer->error);
        } else if (run->ended()) {
            // The helper ended without answering: nothing is out, the next scan asks again.
            if (run->failed())
                qCWarning(log::platform,
                          "The volume space helper ended (%s) without answering "
                          "for %s",
                          qUtf8Printable(run->endStatus()), qUtf8Printable(folder));
        } else if (!cancelled.load()) {
            outstanding = true;
            if (const auto found = late.constFind(folder); found != late.cend())
                spaces.insert(folder, *found);
            if (!silent_.contains(folder)) {
                silent_.insert(folder);
                qCWarning(log::platform,
                          "The volume at %s does not answer within %lld ms; it is not asked "
                          "again until that read comes back",
                          qUtf8Printable(folder), static_cast<long long>(bound_.count()));
            }
        }
    }
    if (outstanding)
        waiting_.push_back(std::move(run));
    return spaces;
}

} // namespace morvanex::platform
