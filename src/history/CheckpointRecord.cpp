/*
 * Records a database file's size, last write time and SHA-256 digest, keeps that record beside the
 * file, and reads it back. of() takes the write time from stat and hashes the whole file through
 * SQLite's read-only file layer. keepCurrent() writes the record's serialized form atomically
 * through QSaveFile. kept() reads the kept file with a size bound and hands it to parsed(), which
 * accepts only a complete, well-formed record.
 */
#include "history/CheckpointRecord.h"

#include "base/Numbers.h"
#include "history/Sqlite.h"
#include "platform/Log.h"
#include "platform/RegularFile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSaveFile>
#include <sys/stat.h>
#include <vector>

namespace morvanex {
namespace {

// The history file is a few megabytes at most; read in pieces of this size.
constexpr int chunk = 1 << 16;
// A record is three short lines.
constexpr qint64 recordLimit = 4096;

// Nothing for text that does not convert as a whole, such as "" or "12a".
std::optional<std::int64_t> number(const QByteArray& text) {
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional<std::int64_t>(value) : std::nullopt;
}

// The file's last write, followed through a link, in nanoseconds; nothing when it cannot be
// looked at.
std::optional<std::int64_t> modifiedAt(const QString& path) {
    // stat, unlike lstat, reports the file a link points to.
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    // A write time of 2 s and 5 ns gives 2000000005.
    return std::int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

} // namespace

QString CheckpointRecord::pathFor(const QString& databasePath) {
    return databasePath + QStringLiteral("-checkpoint");
}

std::optional<CheckpointRecord> CheckpointRecord::of(const QString& databasePath) {
    // The write time is read before the contents are hashed.
    const std::optional<std::int64_t> modified = modifiedAt(databasePath);
    const sqlite::ReadOnlyFile file(QFile::encodeName(databasePath).toStdString());
    const std::optional<std::int64_t> size = file.size();
    if (!modified || !size)
        return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    std::vector<char> buffer(chunk);
    // A 150000-byte file is read as 65536, 65536 and 18928 bytes. An empty file skips the loop and
    // gets the digest of no bytes.
    for (std::int64_t offset = 0; offset < *size; offset += chunk) {
        const int length = int(std::min<std::int64_t>(chunk, *size - offset));
        // Any failed read gives no record at all, never a digest of part of the file.
        if (!file.read(offset, length, buffer.data()))
            return std::nullopt;
        hash.addData(QByteArrayView(buffer.data(), length));
    }
    return CheckpointRecord{*size, *modified, hash.result()};
}

std::optional<CheckpointRecord> CheckpointRecord::kept(const QString& databasePath) {
    // Reads at most recordLimit bytes; any failed read gives nothing.
    const platform::RegularFileRead read =
        platform::readRegularFile(pathFor(databasePath), recordLimit);
    if (!read.ok())
        return std::nullopt;
    return parsed(read.contents);
}

std::optional<CheckpointRecord> CheckpointRecord::keepCurrent(const QString& databasePath) {
    const std::optional<CheckpointRecord> current = of(databasePath);
    // Nothing is written when the file cannot be read, so any earlier kept record stays.
    if (!current) {
        qCWarning(log::history, "The history %s could not be read to record it as it is now.",
                  qUtf8Printable(databasePath));
        return std::nullopt;
    }
    // Written whole under another name and then renamed over the old record: a reader sees the
    // old record or the new one, never a part.
    QSaveFile file(pathFor(databasePath));
    // The steps run in order and stop at the first failure. An uncommitted QSaveFile discards its
    // temporary file, so the old record is left untouched.
    if (!file.open(QIODevice::WriteOnly) || file.write(current->serialized()) < 0 ||
        !file.commit()) {
        qCWarning(log::history, "The record of the history %s could not be written: %s",
                  qUtf8Printable(databasePath), qUtf8Printable(file.errorString()));
        return std::nullopt;
    }
    return current;
}

QByteArray CheckpointRecord::serialized() const {
    // For example "size 4096\nmodified 12\nsha256 " followed by 64 hex digits and a newline.
    return "size " + QByteArray::fromStdString(numbers::integerText(size)) + "\nmodified " +
           QByteArray::fromStdString(numbers::integerText(modifiedNanoseconds)) + "\nsha256 " +
           digest.toHex() + "\n";
}

std::optional<CheckpointRecord> CheckpointRecord::parsed(const QByteArray& text) {
    std::optional<std::int64_t> size;
    std::optional<std::int64_t> modified;
    QByteArray digest;
    // Lines without a space and unknown keys are skipped. A repeated key keeps its last value, and
    // a number that fails to convert clears an earlier one.
    for (const QByteArray& line : text.split('\n')) {
        const qsizetype space = line.indexOf(' ');
        if (space < 0)
            continue;
        const QByteArray key = line.left(space);
        const QByteArray value = line.mid(space + 1).trimmed();
        if (key == "size")
            size = number(value);
        else if (key == "modified")
            modified = number(value);
        else if (key == "sha256")
            digest = QByteArray::fromHex(value);
    }
    // Needs a size of zero or more, a write time (which may be negative) and a digest of exactly
    // 32 bytes, the length of SHA-256.
    if (!size || *size < 0 || !modified || digest.size() != 32)
        return std::nullopt;
    return CheckpointRecord{*size, *modified, digest};
}

} // namespace morvanex
