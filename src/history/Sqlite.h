#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <sqlite3.h>
#include <string>

// Owning handles for SQLite's C interface, and the few calls every user of it needs.
namespace morvanex::sqlite {

struct CloseConnection {
    void operator()(sqlite3* db) const;
};
struct FinalizeStatement {
    void operator()(sqlite3_stmt* statement) const;
};

// A database connection, closed when the handle goes.
using Connection = std::unique_ptr<sqlite3, CloseConnection>;
// A prepared statement, finalized when the handle goes. Finalizing also ends any read the
// statement still had open, so a statement that lives only as long as its use never keeps a
// snapshot of a write-ahead-logged database pinned.
using Statement = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

// Opens `path` with `flags`. SQLite hands back a handle even when opening fails; that one is
// closed here, so a failed open yields an empty handle and its result code in `result`. The
// connection removes a log only as it closes: a read that SQLite would have remove the log beside
// an empty file fails instead (SQLITE_IOERR_DELETE), and the log stays.
Connection open(const std::string& path, int flags, int* result = nullptr);

// Runs statements that return nothing of interest; the result code of the first failure.
int exec(sqlite3* db, const std::string& sql);

// Compiles one statement; an empty handle when it does not compile (code in `result`).
Statement prepare(sqlite3* db, const std::string& sql, int* result = nullptr);

// SQLite's message for the connection's last failure, with the system's reason where a system
// call failed (a full disk, a file without write permission).
QString failure(sqlite3* db);

// A database file opened through SQLite's own file layer rather than directly. POSIX record
// locks belong to the process and all go when any descriptor of the file is closed: a file
// opened and closed beside a connection of this process would take that connection's locks with
// it. SQLite's layer shares one record of each file among its users and keeps a descriptor open
// while locks are held.
class VfsFile {
public:
    // Opens `path` (in the file system's encoding) with SQLite's open flags; check isOpen().
    VfsFile(const std::string& path, int flags);
    VfsFile(const VfsFile&) = delete;
    VfsFile& operator=(const VfsFile&) = delete;
    ~VfsFile();

    bool isOpen() const { return open_; }
    // SQLite's file object; only while isOpen().
    sqlite3_file* file() const { return file_; }

private:
    // SQLite's file object, of the size its file layer asks for, suitably aligned.
    std::unique_ptr<std::max_align_t[]> storage_;
    std::string path_; // SQLite's file layer holds on to the name while the file is open
    sqlite3_file* file_ = nullptr;
    bool open_ = false;
};

// A database file read through SQLite's file layer (see VfsFile). Nothing is locked or written.
class ReadOnlyFile {
public:
    // Opens `path` (in the file system's encoding); check with isOpen().
    explicit ReadOnlyFile(const std::string& path);

    bool isOpen() const { return file_.isOpen(); }
    // Bytes in the file; nothing when they cannot be told.
    std::optional<std::int64_t> size() const;
    // Reads `size` bytes at `offset` into `into`; false when the file does not hold them all.
    bool read(std::int64_t offset, int size, void* into) const;

private:
    VfsFile file_;
};

// Holds a database file as SQLite's own exclusive lock holds it, while it lives, when no
// connection (of any process, this one included) has the file open: every connection to a
// database in write-ahead-log mode holds a shared lock on it while it is open, and SQLite itself
// checkpoints a log, or deletes it, only under this lock. What is done to the log beside a file
// is done while this is held, so no connection is reading that log meanwhile. Nothing is
// written.
class SoleUse {
public:
    explicit SoleUse(const std::string& path);
    SoleUse(const SoleUse&) = delete;
    SoleUse& operator=(const SoleUse&) = delete;
    ~SoleUse();

    // Whether the lock is held: no connection has the file open.
    bool held() const { return held_; }

private:
    VfsFile file_;
    bool held_ = false;
};

// Bounds the work of the statements run on a connection while it lives: once they have taken
// about `steps` virtual-machine steps in all, the running one fails with SQLITE_INTERRUPT, and
// so does any later one. A schema can hide endless work behind a table's name (a view over a
// recursive query that never ends), and nothing else would ever stop it. One at a time per
// connection; it stays where it was made.
class StepLimit {
public:
    StepLimit(sqlite3* db, std::int64_t steps);
    StepLimit(const StepLimit&) = delete;
    StepLimit& operator=(const StepLimit&) = delete;
    ~StepLimit();

    // Whether the limit stopped a statement.
    bool reached() const { return reached_; }

private:
    static int onProgress(void* limit);

    sqlite3* const db_;
    std::int64_t left_; // steps still allowed, counted in the handler's strides
    bool reached_ = false;
};

// The primary result code, without the extended bits.
inline int primary(int result) {
    return result & 0xff;
}

} // namespace morvanex::sqlite
