#pragma once

#include "platform/Clock.h"
#include "platform/linux/Statvfs.h"
#include "platform/linux/StatvfsHelper.h"
#include "platform/linux/VolumeNotices.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace morvanex::platform {

// Reads volumes' space in a child process (the volume space helper), one run for all the
// folders of a scan, waiting at most a bound for the answers. statvfs of a network share whose
// server has gone away, or of any folder whose path leads through one, can wait in the kernel
// without end and take no signal; a thread of this process stuck there would keep the process
// from ending even after SIGKILL, while a stuck helper holds only itself.
//
// A folder that has not answered within the bound is not answering: it is left out and not
// asked again while that read is still out, so a hung share costs one waiting helper, not one
// per scan. When its read comes back late, the answer stands for the folder at the next scan
// (a slow share shows with the space it had then) and the folder is asked again.
//
// A folder whose read fails, does not answer, or answers with numbers that cannot be is left
// out and said in the log as VolumeNotices says it: once per change, at most once a minute.
//
// Called from one thread at a time, which may wait (never the main thread).
class BoundedStatvfs {
public:
    explicit BoundedStatvfs(StatvfsHelperProgram helper = StatvfsHelperProgram::besideExecutable(),
                            std::chrono::milliseconds bound = std::chrono::milliseconds(500),
                            const Clock& clock = Clock::system());
    BoundedStatvfs(const BoundedStatvfs&) = delete;
    BoundedStatvfs& operator=(const BoundedStatvfs&) = delete;
    ~BoundedStatvfs();

    // The space of each folder that answered, by folder; folders whose read failed or is still
    // out are missing. Waits at most the bound, and returns early when `cancelled` holds.
    QHash<QString, VolumeSpace> operator()(const QStringList& folders,
                                           const std::atomic<bool>& cancelled);

    // The space of each folder read in this process, at once, for folders whose read can wait
    // on nothing but this machine (readsOnlyLocally); a failed read is said as the helper's
    // are.
    QHash<QString, VolumeSpace> readHere(const QStringList& folders);

    // A read of the folder is out and has not come back.
    bool isPending(const QString& folder) const;
    // How many helper runs are kept for reads that have not come back.
    std::size_t waitingRuns() const { return waiting_.size(); }

private:
    // Takes what kept runs have answered since; drops the runs that have nothing left out.
    void pollWaiting();
    // Notes what a folder's read answered; its space, when it has one.
    std::optional<VolumeSpace> take(const QString& folder, const StatvfsAnswer& answer);

    const StatvfsHelperProgram helper_;
    const std::chrono::milliseconds bound_;
    std::vector<std::unique_ptr<StatvfsHelperRun>> waiting_;
    // Answers that came back after their scan, for the next one.
    QHash<QString, VolumeSpace> late_;
    // The folders whose read is out past the bound.
    QSet<QString> silent_;
    VolumeNotices notices_;
    bool noHelper_ = false; // starting the helper failed and has been logged
};

} // namespace morvanex::platform
