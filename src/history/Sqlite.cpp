#include "history/Sqlite.h"

#include <cerrno>
#include <cstring>
#include <list>
#include <mutex>

namespace morvanex::sqlite {
namespace {

// SQLite calls the progress handler about once per this many steps.
constexpr int stepsPerCall = 1000;

// Whether this thread is closing a connection (or finalizing the last statement of one closed
// before it): the only moment SQLite removes a log it has written into the file.
thread_local bool closing = false;

class Closing {
public:
    Closing() : before_(closing) { closing = true; }
    Closing(const Closing&) = delete;
    Closing& operator=(const Closing&) = delete;
    ~Closing() { closing = before_; }

private:
    const bool before_;
};

// SQLite's file layer as it is, but for one thing: a log is removed only as a connection closes.
// A connection that reads a database file holding no page removes the log beside it, taking it
// for a dead one; such a file is also one a copy has just emptied to write it anew, and the log
// beside it may be the one the copy brings, or the recorder's own not yet in the file. The read
// fails instead, and the log stays for the opening that judges it.
struct KeepingLogs {
    sqlite3_vfs vfs; // first: SQLite hands back a pointer to it
    sqlite3_vfs* base;
    std::string name;

    explicit KeepingLogs(sqlite3_vfs* under)
        : vfs(*under), base(under), name(std::string("morvanex-keeping-logs-") + under->zName) {
        vfs.zName = name.c_str();
        vfs.pNext = nullptr;
        vfs.xDelete = &KeepingLogs::remove;
        sqlite3_vfs_register(&vfs, 0);
    }
    KeepingLogs(const KeepingLogs&) = delete;
    KeepingLogs& operator=(const KeepingLogs&) = delete;
    ~KeepingLogs() { sqlite3_vfs_unregister(&vfs); }

    static int remove(sqlite3_vfs* vfs, const char* path, int syncFolder) {
        sqlite3_vfs* const under = reinterpret_cast<KeepingLogs*>(vfs)->base;
        const std::size_t length = std::strlen(path);
        if (!closing && length >= 4 && std::strcmp(path + length - 4, "-wal") == 0)
            return SQLITE_IOERR_DELETE;
        return under->xDelete(under, path, syncFolder);
    }
};

// The name of the layer over SQLite's default file layer as it is now (a test may put its own
// in), made once for each.
const char* keepingLogs() {
    static std::mutex mutex;
    static std::list<KeepingLogs> made;
    sqlite3_vfs* const under = sqlite3_vfs_find(nullptr);
    if (under == nullptr)
        return nullptr;
    const std::lock_guard lock(mutex);
    for (const KeepingLogs& layer : made) {
        if (layer.base == under || &layer.vfs == under)
            return layer.vfs.zName;
    }
    return made.emplace_back(under).vfs.zName;
}

} // namespace

void CloseConnection::operator()(sqlite3* db) const {
    const Closing now;
    sqlite3_close_v2(db);
}

void FinalizeStatement::operator()(sqlite3_stmt* statement) const {
    const Closing now;
    sqlite3_finalize(statement);
}

Connection open(const std::string& path, int flags, int* result) {
    sqlite3* raw = nullptr;
    const int code = sqlite3_open_v2(path.c_str(), &raw, flags, keepingLogs());
    Connection db(raw);
    if (result != nullptr)
        *result = code;
    if (code != SQLITE_OK)
        db.reset();
    return db;
}

int exec(sqlite3* db, const std::string& sql) {
    return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
}

Statement prepare(sqlite3* db, const std::string& sql, int* result) {
    sqlite3_stmt* raw = nullptr;
    const int code = sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr);
    Statement statement(raw);
    if (result != nullptr)
        *result = code;
    if (code != SQLITE_OK)
        statement.reset();
    return statement;
}

QString failure(sqlite3* db) {
    QString text = QString::fromUtf8(sqlite3_errmsg(db));
    // The system's error is kept from the last call that failed, so it is told only where the
    // failure is one of the system's.
    const int code = sqlite3_errcode(db);
    const bool systemFailure = code == SQLITE_IOERR || code == SQLITE_FULL ||
                               code == SQLITE_CANTOPEN || code == SQLITE_READONLY ||
                               code == SQLITE_PERM;
    if (const int error = sqlite3_system_errno(db); systemFailure && error != 0)
        text +=
            QStringLiteral(" (") + QString::fromLocal8Bit(std::strerror(error)) + QLatin1Char(')');
    return text;
}

VfsFile::VfsFile(const std::string& path, int flags) {
    sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    if (vfs == nullptr)
        return;
    const std::size_t blocks =
        (static_cast<std::size_t>(vfs->szOsFile) + sizeof(std::max_align_t) - 1) /
        sizeof(std::max_align_t);
    storage_ = std::make_unique<std::max_align_t[]>(blocks);
    file_ = reinterpret_cast<sqlite3_file*>(storage_.get());
    int opened = 0;
    // A main database's name is read up to two terminating zero bytes (for parameters after it).
    path_ = path + std::string(2, '\0');
    open_ =
        vfs->xOpen(vfs, path_.c_str(), file_, flags | SQLITE_OPEN_MAIN_DB, &opened) == SQLITE_OK;
}

VfsFile::~VfsFile() {
    // Even a failed open may leave something to close, as long as it set the methods.
    if (file_ != nullptr && file_->pMethods != nullptr)
        file_->pMethods->xClose(file_);
}

ReadOnlyFile::ReadOnlyFile(const std::string& path) : file_(path, SQLITE_OPEN_READONLY) {}

std::optional<std::int64_t> ReadOnlyFile::size() const {
    sqlite3_int64 bytes = 0;
    if (!isOpen() || file_.file()->pMethods->xFileSize(file_.file(), &bytes) != SQLITE_OK)
        return std::nullopt;
    return bytes;
}

bool ReadOnlyFile::read(std::int64_t offset, int size, void* into) const {
    return isOpen() && file_.file()->pMethods->xRead(file_.file(), into, size, offset) == SQLITE_OK;
}

SoleUse::SoleUse(const std::string& path) : file_(path, SQLITE_OPEN_READWRITE) {
    if (!file_.isOpen())
        return;
    sqlite3_file* file = file_.file();
    // As SQLite takes it: shared first, then exclusive, which fails while any other connection
    // holds its shared lock.
    held_ = file->pMethods->xLock(file, SQLITE_LOCK_SHARED) == SQLITE_OK &&
            file->pMethods->xLock(file, SQLITE_LOCK_EXCLUSIVE) == SQLITE_OK;
}

SoleUse::~SoleUse() {
    if (file_.isOpen())
        file_.file()->pMethods->xUnlock(file_.file(), SQLITE_LOCK_NONE);
}

StepLimit::StepLimit(sqlite3* db, std::int64_t steps) : db_(db), left_(steps) {
    sqlite3_progress_handler(db_, stepsPerCall, &StepLimit::onProgress, this);
}

StepLimit::~StepLimit() {
    sqlite3_progress_handler(db_, 0, nullptr, nullptr);
}

int StepLimit::onProgress(void* limit) {
    auto* self = static_cast<StepLimit*>(limit);
    self->left_ -= stepsPerCall;
    if (self->left_ < 0)
        self->reached_ = true;
    return self->reached_ ? 1 : 0;
}

} // namespace morvanex::sqlite
