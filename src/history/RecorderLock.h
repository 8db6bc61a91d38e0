#pragma once

#include "platform/Descriptor.h"

#include <QString>
#include <atomic>
#include <optional>
#include <utility>

namespace morvanex {

// The one program that writes a history: the lock on "history.sqlite-recorder", beside the
// file, held for the recorder's life (an advisory lock of the whole file, which the system lets
// go when the holder ends, however it ends; the file itself stays). Two sessions of one user do
// not see each other's single-instance check, and two recorders on one file would each keep
// roll-ups of rows the other wrote and judge each other's live log; the second finds the lock
// held, reads the history and does not write it. An agent's closing checkpoint, which writes the
// file too, shares the lock for that moment: a recorder starting meanwhile waits for it to end
// rather than take it for another recorder.
class RecorderLock {
public:
    enum class Outcome {
        taken,
        heldElsewhere, // another program records the history
        busy,          // agents' closing checkpoints held it past the wait: try again later
        unavailable,   // the lock's file cannot be used (a link, another's file, no access)
        cannotMake,    // there is none, and none can be made (a folder this user may only read)
        noneThere,     // there is no lock's file, and none was to be made
    };
    // Whether the lock's file is made when it is not there: the recorder makes it; a program
    // that only reads leaves nothing of its own beside the history.
    enum class Make { ifMissing, never };
    // The recorder holds it alone for its life; an agent's closing checkpoint shares it with
    // others of its kind for a moment.
    enum class Hold { recording, closing };

    // Tries to take the lock for the database at `databasePath`, whose folder must exist: once
    // for a closing checkpoint; for a recorder, waiting a moment while closing checkpoints hold
    // it, unless and until `cutShort` (when given) is set. `outcome` says how it went, and `why`
    // (when given) why the file cannot be used.
    static std::optional<RecorderLock> take(const QString& databasePath, Outcome& outcome,
                                            Make make = Make::ifMissing,
                                            Hold hold = Hold::recording, QString* why = nullptr,
                                            const std::atomic<bool>* cutShort = nullptr);
    // Where the lock of the database at `databasePath` is held.
    static QString pathFor(const QString& databasePath);

    // Whether the lock's path still names the file this holds locked: not when it was removed,
    // or another put in its place (a second recorder could then take a lock of its own).
    bool isAtPath() const;

private:
    RecorderLock(platform::Descriptor descriptor, QString path)
        : descriptor_(std::move(descriptor)), path_(std::move(path)) {}

    platform::Descriptor descriptor_; // the lock goes with the descriptor
    QString path_;
};

} // namespace morvanex
