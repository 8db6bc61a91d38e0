#pragma once

#include "platform/Descriptor.h"

#include <QString>
#include <optional>
#include <utility>

namespace morvanex {

// The one program that writes a history: the lock on "history.sqlite-recorder", beside the
// file, held for the recorder's life (an advisory lock of the whole file, which the system lets
// go when the holder ends, however it ends). Two sessions of one user do not see each other's
// single-instance check, and two recorders on one file would each keep roll-ups of rows the
// other wrote and judge each other's live log; the second finds the lock held, reads the history
// and does not write it. An agent's closing checkpoint, which writes the file too, takes it for
// that moment.
class RecorderLock {
public:
    enum class Outcome {
        taken,
        heldElsewhere, // another program records the history
        unavailable,   // the lock's file cannot be made or opened (a read-only folder, say)
        noneThere,     // there is no lock's file, and none was to be made
    };
    // Whether the lock's file is made when it is not there: the recorder makes it; a program
    // that only reads leaves nothing of its own beside the history.
    enum class Make { ifMissing, never };

    // Tries once, without waiting, to take the lock for the database at `databasePath`, whose
    // folder must exist; `outcome` says how it went.
    static std::optional<RecorderLock> take(const QString& databasePath, Outcome& outcome,
                                            Make make = Make::ifMissing);
    // Where the lock of the database at `databasePath` is held.
    static QString pathFor(const QString& databasePath);

private:
    explicit RecorderLock(platform::Descriptor descriptor) : descriptor_(std::move(descriptor)) {}

    platform::Descriptor descriptor_; // the lock goes with the descriptor
};

} // namespace morvanex
