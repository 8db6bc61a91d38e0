#pragma once

#include <QString>
#include <cstdint>
#include <optional>

// Whether the write-ahead log left beside a database file was written to that file. SQLite
// replays whatever log it finds beside the file it opens: after an unclean end (a kill, a crash,
// a power cut) the log and its index stay there, and a backup then copied over the file would
// get the dead run's pages written into it. The log names no file, so this is told from the two
// files as SQLite's formats lay them out and from the mark the recorder keeps in the file (see
// ForeignLog.cpp), before any connection opens them. Only positive evidence sets a log aside: the
// most common case by far, a killed run followed by a normal start, always has its log replayed.
namespace morvanex::foreignlog {

// The recorder's mark (the header's user version) that follows `mark`: one more, from 1 to the
// largest 32-bit signed number and round again; a log it begins carries its file's mark's next.
constexpr std::int64_t markAfter(std::int64_t mark) {
    return mark >= 1 && mark < 0x7fffffff ? mark + 1 : 1;
}

// What the log beside a database file is to it.
struct Verdict {
    bool replays = false;  // SQLite would replay at least one transaction of it
    bool changing = false; // the file or the log changed while they were read: judge again later
    // Why the log was not written to that file (or to none that is there); nothing when it was,
    // or may have been.
    std::optional<QString> foreign;
};

// The mark in the header of the database file at `databasePath`; nothing when it is not a
// database file or cannot be read.
std::optional<std::int64_t> fileMark(const QString& databasePath);

// Why the database file at `databasePath` is not whole by its own bytes alone (no log read): it
// is empty, is not a database, ends within a page, or holds fewer pages than its header counts,
// as a copy being written does; nothing when they show it whole, or it cannot be read.
std::optional<QString> partial(const QString& databasePath);

// Judges the log beside `databasePath` (the file SQLite opens, links followed). The files are
// only read.
Verdict verdict(const QString& databasePath);

// Why the log beside `databasePath` was not written to that file; nothing when it was, or may
// have been, when it holds nothing SQLite would replay, when there is none, and when either file
// changes while it is read (a running program writes it, so it is that program's file's).
std::optional<QString> reason(const QString& databasePath);

} // namespace morvanex::foreignlog
