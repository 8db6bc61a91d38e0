/*
 * Starts the volume space helper on a list of folders and turns its output into answers. start()
 * writes the folders to the helper's standard input and wraps the started BoundedChild in a run.
 * poll() and collect() move the child's output into pending_. takeLines() then cuts that buffer at
 * line feeds, parses each whole line with parseStatvfsLine and stores the answer in the slot of
 * the folder's index, counting unanswered_ down on each index's first answer so that complete()
 * can tell when all are in. Lines that are not answers are logged once per run, and output that
 * grows past the longest possible line is dropped.
 */
#include "platform/linux/StatvfsHelper.h"

#include "platform/Log.h"
#include "platform/ParseNumber.h"
#include "platform/ProgramFolder.h"
#include "platform/linux/StatvfsLine.h"

#include <QFile>
#include <algorithm>
#include <sys/statvfs.h>
#include <utility>

namespace morvanex::platform {

namespace {

constexpr QByteArrayView helperName = "morvanex-volume-space";

} // namespace

// The helper is found by name through ProgramFolder::part and is started with no arguments.
StatvfsHelperProgram StatvfsHelperProgram::besideExecutable() {
    return {ProgramFolder::part(helperName), {}};
}

// Fields are split on single spaces, so "3 4096 100 40 30" gives index 3, a block size of 4096 and
// 100, 40 and 30 blocks, and "3 error 13" gives index 3 with errno 13 and no space. A negative
// index, a field that does not parse, or any other count of fields is no answer.
std::optional<std::pair<qsizetype, StatvfsAnswer>> parseStatvfsLine(QByteArrayView line) {
    const QList<QByteArray> fields = line.toByteArray().split(' ');
    const auto index = parseInteger<qsizetype>(fields.value(0));
    if (!index || *index < 0)
        return std::nullopt;
    if (fields.size() == 3 && fields[1] == "error") {
        const auto error = parseInteger<int>(fields[2]);
        if (!error)
            return std::nullopt;
        return std::pair{*index, StatvfsAnswer{std::nullopt, *error, std::nullopt}};
    }
    if (fields.size() != 5)
        return std::nullopt;
    // The helper's numbers are laid into a zeroed statvfs, with the one block size set as both
    // f_frsize and f_bsize, and then handed to answerOf in the same way as a read made in this
    // process.
    struct statvfs info {};
    const auto block = parseInteger<unsigned long>(fields[1]);
    const auto blocks = parseInteger<fsblkcnt_t>(fields[2]);
    const auto free = parseInteger<fsblkcnt_t>(fields[3]);
    const auto available = parseInteger<fsblkcnt_t>(fields[4]);
    if (!block || !blocks || !free || !available)
        return std::nullopt;
    info.f_frsize = *block;
    info.f_bsize = *block;
    info.f_blocks = *blocks;
    info.f_bfree = *free;
    info.f_bavail = *available;
    return std::pair{*index, answerOf(info)};
}

std::unique_ptr<StatvfsHelperRun> StatvfsHelperRun::start(const StatvfsHelperProgram& helper,
                                                          const QStringList& folders,
                                                          QString& error) {
    if (helper.program.isEmpty()) {
        error = QStringLiteral("the volume space helper was not found");
        return nullptr;
    }
    // Each folder is ended by a NUL byte, which no path can contain, so a name with spaces or line
    // feeds arrives whole.
    QByteArray input;
    for (const QString& folder : folders)
        input += QFile::encodeName(folder) + '\0';
    // Its own complaints go nowhere: a helper stuck in the kernel must hold none of ours.
    std::unique_ptr<BoundedChild> child = BoundedChild::start(
        helper.program, helper.arguments, input, error, BoundedChild::Errors::discarded);
    if (!child)
        return nullptr;
    return std::unique_ptr<StatvfsHelperRun>(new StatvfsHelperRun(std::move(child), folders));
}

// Each folder starts unanswered: answers_ holds one empty slot per folder, and unanswered_ holds
// their count.
StatvfsHelperRun::StatvfsHelperRun(std::unique_ptr<BoundedChild> child, QStringList folders)
    : child_(std::move(child)), folders_(std::move(folders)),
      answers_(std::size_t(folders_.size())), unanswered_(int(folders_.size())) {}

StatvfsHelperRun::~StatvfsHelperRun() = default;

void StatvfsHelperRun::noAnswer(QByteArrayView line) {
    // Said once for the run: a helper gone wrong may write such lines without end.
    if (std::exchange(saidNoAnswer_, true))
        return;
    // Only the first 80 bytes of the offending line are quoted.
    qCWarning(log::platform,
              "The volume space helper wrote a line that is no answer: %s (its other such lines "
              "in this run are not said)",
              line.first(std::min<qsizetype>(line.size(), 80)).toByteArray().constData());
}

void StatvfsHelperRun::takeLines() {
    qsizetype start = 0;
    // start marks the byte after the last line feed handled; the loop ends when no line feed
    // follows it, and the partial line stays for the next call.
    for (qsizetype end = pending_.indexOf('\n'); end >= 0; end = pending_.indexOf('\n', start)) {
        const QByteArrayView line = QByteArrayView(pending_).sliced(start, end - start);
        start = end + 1;
        if (std::exchange(cutLine_, false))
            continue; // the end of a line too long to be an answer, said as it began
        // A line of maximumLength bytes or more is rejected before parsing.
        const auto parsed = line.size() < qsizetype(statvfsline::maximumLength)
                                ? parseStatvfsLine(line)
                                : std::nullopt;
        // An index past the folder list counts as no answer, so a stray number cannot write
        // outside answers_.
        if (!parsed || parsed->first >= qsizetype(answers_.size())) {
            noAnswer(line);
            continue;
        }
        auto& answer = answers_[std::size_t(parsed->first)];
        // A second answer for the same index replaces the first without counting down again, so
        // unanswered_ reaches 0 only once every index has had an answer.
        if (!answer)
            --unanswered_;
        answer = parsed->second;
    }
    // Drops the lines handled and keeps only the unfinished tail.
    pending_.remove(0, start);
    // No answer is this long: what has come of the line is dropped, not kept without end.
    if (pending_.size() > qsizetype(statvfsline::maximumLength)) {
        noAnswer(pending_);
        pending_.clear();
        // cutLine_ makes the next line feed close the dropped line, so the rest of that line is
        // skipped and not parsed as a line of its own.
        cutLine_ = true;
    }
}

// Takes only what the child already has, without waiting for more.
void StatvfsHelperRun::poll() {
    child_->poll(pending_);
    takeLines();
}

// The first poll takes what arrived before the call. Each pump then waits on the child, and any
// result other than output ends collect once the bytes it brought have been parsed.
void StatvfsHelperRun::collect(Clock::time_point deadline, const std::atomic<bool>& cancelled) {
    poll();
    while (!complete() && !ended()) {
        const BoundedChild::Pump pumped = child_->pump(pending_, deadline, cancelled);
        takeLines();
        if (pumped != BoundedChild::Pump::output)
            return;
    }
}

} // namespace morvanex::platform
