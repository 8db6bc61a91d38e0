#pragma once

#include <QString>
#include <optional>

// Whether the write-ahead log left beside a database file was written to that file. SQLite
// replays whatever log it finds beside the file it opens: after an unclean end (a kill, a crash,
// a power cut) the log and its index stay there, and a backup then copied over the file would
// get the dead run's pages written into it. The log names no file, so this is told from the two
// files as SQLite's formats lay them out (see ForeignLog.cpp), before any connection opens them.
namespace morvanex::foreignlog {

// Why the log beside `databasePath` was not written to that file (or to none that is there);
// nothing when it was, or may have been, when it holds nothing SQLite would replay, when there is
// none, and when either file changes while it is read (a running program writes it, so it is
// that program's file's). The files are only read.
std::optional<QString> reason(const QString& databasePath);

} // namespace morvanex::foreignlog
