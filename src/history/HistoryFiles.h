#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

// Where the history database lives on disk and what its files weigh.
namespace morvanex::historyfiles {

// $XDG_DATA_HOME/Morvanex/history.sqlite (~/.local/share/… when unset); computed on each call
// and creates nothing.
QString defaultPath();

// The file SQLite opens for the database at `path`: symbolic links are followed, in the folders
// and at the end, as SQLite follows them, and its log, index and the records of the history are
// kept beside that file, not beside a link to it. The path itself when it has no link.
QString databaseFile(const QString& path);

// Removes the files set aside beside the database (setAside, setLogAside): they hold rows of the
// history, which clearing it removes too. Only regular files named exactly as those two name
// them (letter case, digits and all) go; a link of such a name stays, and so does what it leads
// to. The names of those that could not be removed.
QStringList removeSetAside(const QString& databasePath);

// Bytes of the database file, its write-ahead log, its shared-memory index and the files set
// aside beside it that removeSetAside would remove: what the history takes on disk, and what
// clearing it frees. A missing file counts 0.
std::int64_t sizeOnDisk(const QString& databasePath);

// Moves a database file that is not a usable database out of the way, with its log and index,
// under the name "<path>.corrupt-<unixTime>" (a further ".N" when that is taken). The file is
// kept for inspection, never deleted. The name it was given when the database file itself was
// moved; nothing when it was not.
std::optional<QString> setAside(const QString& databasePath, std::int64_t unixTime);

// Moves the write-ahead log beside a database file out of the way, with its index: to
// "<path>-wal.foreign-<unixTime>" and "<path>-shm.foreign-<unixTime>" (a further ".N" when that
// is taken). Kept, never deleted. The log's new name; nothing when the log or its index could not
// be moved.
std::optional<QString> setLogAside(const QString& databasePath, std::int64_t unixTime);

} // namespace morvanex::historyfiles
