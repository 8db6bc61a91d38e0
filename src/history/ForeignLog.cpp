#include "history/ForeignLog.h"

#include "history/Sqlite.h"
#include "platform/FileKind.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// How a log is told from another file's, by SQLite's formats (the write-ahead log's header and
// frames, their salts and running checksums, and the database header) and by the mark the
// recorder keeps in the file (the header's user version):
//
// - Only what SQLite would replay counts: the frames from the first on whose salts are the
//   header's and whose running checksum holds, up to the last that ends a transaction. A log
//   without such a frame is never replayed, and is left alone.
// - A log is written only to a file of its page size, and never beside an empty file: SQLite
//   writes a new database's first page to the file before the log's first frame.
// - Only checkpoints write the file; every commit goes to the log. A checkpoint copies the log's
//   pages in the order of their numbers, page 1 first, each as a frame of the log holds it. So
//   when the file's page 1 is one of the log's images of it, the log is the file's.
// - Otherwise the file's page 1 is the one the log was begun on. The recorder gives the file a
//   random mark at each opening, copied into it there, and moves it on by one right after each
//   of its checkpoints: the first image of page 1 in a log carries the mark of the file it was
//   begun on, or that mark's next (the recorder's own first write moves it on; anyone else's
//   write, or a recorder whose mark could not be written, leaves it as it was). A backup taken
//   before the run, or another history, carries another mark but by a chance of one in two
//   thousand million: that is the evidence, and the only one that sets a log aside besides the
//   sizes above. A log whose marks cannot tell (none written: an earlier version, or any SQLite
//   program, leaves 0 in both) is the file's unless its page 1 follows from no version of the
//   file's page 1 (another schema, or a count gone back). Failing to keep a mark never makes a
//   log look foreign; nothing here rests on times, status or a record kept beside the file.
//
// What this cannot tell: a copy of the file taken since the recorder's last checkpoint is that
// file, and gets the log, as the run made it.
namespace morvanex::foreignlog {
namespace {

constexpr std::uint32_t logMagic = 0x377f0682; // with the low bit set: big-endian checksums
constexpr std::uint32_t logVersion = 3007000;
constexpr qint64 logHeaderSize = 32;
constexpr qint64 frameHeaderSize = 24;
constexpr int databaseHeaderSize = 100;
constexpr char databaseMagic[] = "SQLite format 3"; // with its terminating zero: 16 bytes
// The header's user version, which the recorder moves on at each checkpoint (its "mark").
constexpr int markOffset = 60;

std::uint32_t bigEndian(const unsigned char* bytes) {
    return std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 |
           std::uint32_t(bytes[2]) << 8 | std::uint32_t(bytes[3]);
}

std::uint32_t littleEndian(const unsigned char* bytes) {
    return std::uint32_t(bytes[3]) << 24 | std::uint32_t(bytes[2]) << 16 |
           std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[0]);
}

// A power of two from 512 to 65536, as SQLite's pages are.
bool isPageSize(qint64 size) {
    return size >= 512 && size <= 65536 && (size & (size - 1)) == 0;
}

// SQLite's running checksum of a log: over pairs of 32-bit words, read in the byte order the
// log's magic number gives, s0 += x[i] + s1; s1 += x[i+1] + s0.
class Checksum {
public:
    explicit Checksum(bool bigEndianWords) : bigEndianWords_(bigEndianWords) {}

    void add(const unsigned char* bytes, qint64 size) {
        for (qint64 i = 0; i + 8 <= size; i += 8) {
            s0_ += word(bytes + i) + s1_;
            s1_ += word(bytes + i + 4) + s0_;
        }
    }
    // Whether the checksum stored at `stored` (two big-endian words) is this one.
    bool matches(const unsigned char* stored) const {
        return bigEndian(stored) == s0_ && bigEndian(stored + 4) == s1_;
    }

private:
    std::uint32_t word(const unsigned char* bytes) const {
        return bigEndianWords_ ? bigEndian(bytes) : littleEndian(bytes);
    }

    bool bigEndianWords_;
    std::uint32_t s0_ = 0;
    std::uint32_t s1_ = 0;
};

// A file's size and times: when any of them moved while it was read, it was being written.
struct Look {
    qint64 size = -1;
    qint64 modified = 0; // last write, milliseconds since the epoch
    qint64 changed = 0;  // last change of its data or status

    friend bool operator==(const Look&, const Look&) = default;
};

Look look(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    return {info.size(), info.fileTime(QFileDevice::FileModificationTime).toMSecsSinceEpoch(),
            info.fileTime(QFileDevice::FileMetadataChangeTime).toMSecsSinceEpoch()};
}

// What of the database file the judgement needs: its page size (0 for an empty file) and its
// first page.
struct Database {
    qint64 pageSize = 0;
    std::vector<unsigned char> firstPage;
};

// Nothing when the file is not a database (a file that cannot be read, or is not SQLite's, is
// the usability check's to set aside, its log with it).
std::optional<Database> readDatabase(const sqlite::ReadOnlyFile& file) {
    const std::optional<std::int64_t> size = file.size();
    if (!file.isOpen() || !size)
        return std::nullopt;
    if (*size == 0)
        return Database{};
    unsigned char header[databaseHeaderSize];
    if (!file.read(0, databaseHeaderSize, header) ||
        std::memcmp(header, databaseMagic, sizeof databaseMagic) != 0)
        return std::nullopt;
    qint64 pageSize = (qint64(header[16]) << 8) | header[17];
    if (pageSize == 1)
        pageSize = 65536;
    if (!isPageSize(pageSize))
        return std::nullopt;
    Database database{pageSize, std::vector<unsigned char>(static_cast<std::size_t>(pageSize))};
    if (!file.read(0, static_cast<int>(pageSize), database.firstPage.data()))
        return std::nullopt;
    return database;
}

// Whether `image`, an image of page 1 from the log, was written from `file`, the file's own
// page 1 (see the top of this file).
bool followsFrom(const unsigned char* image, const std::vector<unsigned char>& file) {
    const unsigned char* own = file.data();
    // Differences of counts that wrap around.
    const std::uint32_t counted = bigEndian(image + 24) - bigEndian(own + 24);
    const std::uint32_t schemaChanges = bigEndian(image + 40) - bigEndian(own + 40);
    if (counted > 1 || schemaChanges >= 0x80000000u)
        return false;
    if (schemaChanges != 0)
        return true;
    // The database's size in pages is the header's to tell where the count it was written at
    // (bytes 92 to 95) is the change counter.
    const bool sizesTold = bigEndian(image + 92) == bigEndian(image + 24) &&
                           bigEndian(own + 92) == bigEndian(own + 24);
    return (!sizesTold || bigEndian(image + 28) >= bigEndian(own + 28)) &&
           std::memcmp(image + databaseHeaderSize, own + databaseHeaderSize,
                       file.size() - databaseHeaderSize) == 0;
}

// What the log would replay, measured against the file.
struct Replay {
    bool any = false;              // a transaction at least
    bool writesFirstPage = false;  // it writes page 1
    bool firstPageInFile = false;  // the file's page 1 is one of its images of it
    bool firstPageFollows = false; // an image of page 1 is the file's, or written from it
    // The mark its first image of page 1 carries.
    std::optional<std::uint32_t> firstMark;
};

// What of the log SQLite would replay against `database`; nothing when the log's header is not
// one SQLite would read (it then replays nothing either).
std::optional<Replay> readReplay(QFile& log, const sqlite::ReadOnlyFile* file,
                                 const Database& database, qint64& pageSize) {
    unsigned char header[logHeaderSize];
    if (log.read(reinterpret_cast<char*>(header), logHeaderSize) != logHeaderSize)
        return std::nullopt;
    const std::uint32_t magic = bigEndian(header);
    pageSize = bigEndian(header + 8);
    if ((magic & ~1u) != logMagic || bigEndian(header + 4) != logVersion || !isPageSize(pageSize))
        return std::nullopt;
    Checksum sum((magic & 1u) != 0);
    sum.add(header, 24);
    if (!sum.matches(header + 24))
        return std::nullopt;

    const bool comparable = file != nullptr && database.pageSize == pageSize;
    std::vector<unsigned char> frame(static_cast<std::size_t>(frameHeaderSize + pageSize));
    std::vector<unsigned char> filePage(static_cast<std::size_t>(pageSize));
    Replay replay;
    Replay uncommitted;
    while (log.read(reinterpret_cast<char*>(frame.data()), qint64(frame.size())) ==
           qint64(frame.size())) {
        const std::uint32_t page = bigEndian(frame.data());
        if (page == 0 || std::memcmp(frame.data() + 8, header + 16, 8) != 0)
            break;
        Checksum next = sum;
        next.add(frame.data(), 8);
        next.add(frame.data() + frameHeaderSize, pageSize);
        if (!next.matches(frame.data() + 16))
            break;
        sum = next;
        const unsigned char* image = frame.data() + frameHeaderSize;
        if (page == 1 && !uncommitted.firstMark)
            uncommitted.firstMark = bigEndian(image + markOffset);
        const bool inFile =
            comparable &&
            file->read((qint64(page) - 1) * pageSize, int(pageSize), filePage.data()) &&
            std::memcmp(filePage.data(), image, std::size_t(pageSize)) == 0;
        if (page == 1) {
            uncommitted.writesFirstPage = true;
            uncommitted.firstPageInFile = uncommitted.firstPageInFile || inFile;
            uncommitted.firstPageFollows = uncommitted.firstPageFollows || inFile ||
                                           (comparable && followsFrom(image, database.firstPage));
        }
        // The database's size after a transaction, in its last frame alone.
        if (bigEndian(frame.data() + 4) != 0) {
            replay = uncommitted;
            replay.any = true;
        }
    }
    return replay;
}

// The judgement itself, on files that do not change meanwhile; `fileThere` tells whether the
// database file is there at all.
Verdict judge(const QString& databasePath, const QString& logPath, bool fileThere) {
    QFile log(logPath);
    if (!log.open(QIODevice::ReadOnly))
        return {};
    std::optional<sqlite::ReadOnlyFile> file;
    if (fileThere)
        file.emplace(QFile::encodeName(databasePath).toStdString());
    // No file reads as an empty one: SQLite would start a new database there.
    const std::optional<Database> database = file ? readDatabase(*file) : Database{};
    if (!database)
        return {};
    qint64 pageSize = 0;
    const std::optional<Replay> replay =
        readReplay(log, file ? &*file : nullptr, *database, pageSize);
    if (!replay || !replay->any)
        return {};
    const auto foreign = [](QString why) { return Verdict{true, false, std::move(why)}; };
    const Verdict own{true, false, std::nullopt};
    if (!fileThere)
        return foreign(QStringLiteral("there is no file beside it"));
    if (database->pageSize == 0)
        return foreign(
            QStringLiteral("the file is empty, and SQLite writes a database's first page "
                           "before its log"));
    if (database->pageSize != pageSize)
        return foreign(QStringLiteral("its pages are of %1 bytes, the file's of %2")
                           .arg(pageSize)
                           .arg(database->pageSize));
    // A checkpoint of this log has copied page 1 into the file.
    if (replay->firstPageInFile)
        return own;
    if (replay->firstMark) {
        const std::uint32_t fileMark = bigEndian(database->firstPage.data() + markOffset);
        if (*replay->firstMark == markAfter(fileMark))
            return own;
        if (*replay->firstMark != fileMark)
            return foreign(QStringLiteral("it was begun on another version of the file"));
    }
    // The marks tell nothing: the log's page 1, where it has one, must follow from the file's.
    if (replay->writesFirstPage && !replay->firstPageFollows)
        return foreign(QStringLiteral("its first page follows from no version of the file's"));
    return own;
}

} // namespace

std::optional<QString> partial(const QString& databasePath) {
    const sqlite::ReadOnlyFile file(QFile::encodeName(databasePath).toStdString());
    const std::optional<std::int64_t> size = file.size();
    if (!file.isOpen() || !size)
        return std::nullopt;
    if (*size == 0)
        return QStringLiteral("it is empty");
    unsigned char header[databaseHeaderSize];
    if (!file.read(0, databaseHeaderSize, header) ||
        std::memcmp(header, databaseMagic, sizeof databaseMagic) != 0)
        return QStringLiteral("it is not a database");
    qint64 pageSize = (qint64(header[16]) << 8) | header[17];
    if (pageSize == 1)
        pageSize = 65536;
    if (!isPageSize(pageSize) || *size % pageSize != 0)
        return QStringLiteral("it ends within a page");
    // The header's count of pages holds where it was written with the change counter.
    const std::uint32_t pages = bigEndian(header + 28);
    if (bigEndian(header + 92) == bigEndian(header + 24) && *size < qint64(pages) * pageSize)
        return QStringLiteral("it holds %1 of the %2 pages its header counts")
            .arg(*size / pageSize)
            .arg(pages);
    return std::nullopt;
}

std::optional<std::int64_t> fileMark(const QString& databasePath) {
    if (platform::fileKind(databasePath) != platform::FileKind::regular)
        return std::nullopt;
    const sqlite::ReadOnlyFile file(QFile::encodeName(databasePath).toStdString());
    unsigned char header[databaseHeaderSize];
    if (!file.isOpen() || !file.read(0, databaseHeaderSize, header) ||
        std::memcmp(header, databaseMagic, sizeof databaseMagic) != 0)
        return std::nullopt;
    return bigEndian(header + markOffset);
}

Verdict verdict(const QString& databasePath) {
    const QString logPath = databasePath + QStringLiteral("-wal");
    // A log, or a file, that is not a regular file is never opened: it could wait for good.
    const platform::FileKind fileKind = platform::fileKind(databasePath);
    if (platform::fileKind(logPath) != platform::FileKind::regular ||
        fileKind == platform::FileKind::other)
        return {};
    const Look fileBefore = look(databasePath);
    const Look logBefore = look(logPath);
    Verdict found = judge(databasePath, logPath, fileKind == platform::FileKind::regular);
    // Pages read while a running program writes them could be torn, and its log is its file's.
    if (look(databasePath) != fileBefore || look(logPath) != logBefore)
        return {false, true, std::nullopt};
    return found;
}

std::optional<QString> reason(const QString& databasePath) {
    return verdict(databasePath).foreign;
}

} // namespace morvanex::foreignlog
