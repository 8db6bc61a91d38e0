#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

namespace morvanex {

// The history file as this program last left it: its size, last write and a digest of all of
// it, kept beside it ("history.sqlite-checkpoint") and replaced whole at once.
//
// In write-ahead-log mode only a checkpoint writes the file: every commit goes to the log. So the
// recorder takes this record when it opens the file and after every checkpoint it or an agent's
// closing connection makes, and a log left beside the file after an unclean end belongs to it
// when the file is still as recorded. A change of the file's status (its mode, owner, links,
// attributes, times, a copy of its whole folder) leaves it as recorded; a backup or another
// history copied over it does not. Nothing here rests on the status-change time, or on an order
// of times, which a clock step turns around.
struct CheckpointRecord {
    std::int64_t size = 0;
    std::int64_t modifiedNanoseconds = 0; // the last write, since the epoch
    QByteArray digest;                    // SHA-256 of the whole file

    // Where the record of the database at `databasePath` is kept.
    static QString pathFor(const QString& databasePath);
    // The file at `databasePath` as it is now, read through SQLite's own file layer (it may be
    // open in this process); nothing when it cannot be read.
    static std::optional<CheckpointRecord> of(const QString& databasePath);
    // The record kept beside the database; nothing when there is none or it cannot be read.
    static std::optional<CheckpointRecord> kept(const QString& databasePath);
    // Takes the record of the file as it is now and keeps it beside it; the record taken, or
    // nothing when the file could not be read or the record not written (logged).
    static std::optional<CheckpointRecord> keepCurrent(const QString& databasePath);

    // Whether a look at the file without reading it (size, last write) shows it unchanged.
    bool looksLike(std::int64_t fileSize, std::int64_t fileModifiedNanoseconds) const {
        return size == fileSize && modifiedNanoseconds == fileModifiedNanoseconds;
    }
    // Whether `other` holds the same contents.
    bool sameContents(const CheckpointRecord& other) const {
        return size == other.size && digest == other.digest;
    }

    // The kept form: three "key value" lines.
    QByteArray serialized() const;
    static std::optional<CheckpointRecord> parsed(const QByteArray& text);

    friend bool operator==(const CheckpointRecord&, const CheckpointRecord&) = default;
};

} // namespace morvanex
