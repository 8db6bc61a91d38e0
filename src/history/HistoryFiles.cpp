#include "history/HistoryFiles.h"

#include "base/Numbers.h"
#include "platform/XdgPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace morvanex::historyfiles {
namespace {

std::int64_t sizeOf(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() ? info.size() : 0;
}

QString number(std::int64_t value) {
    return QString::fromStdString(numbers::integerText(value));
}

// `base`, or `base` with a further ".N", such that no name `named` makes of it is taken.
template <typename Named> QString freeName(const QString& base, Named named) {
    QString name = base;
    for (std::int64_t n = 2; named(name); ++n)
        name = base + QLatin1Char('.') + number(n);
    return name;
}

// A name nothing uses yet, with or without the companions' suffixes.
QString freeAsideName(const QString& databasePath, std::int64_t unixTime) {
    return freeName(
        databasePath + QStringLiteral(".corrupt-") + number(unixTime), [](const QString& name) {
            return QFileInfo::exists(name) || QFileInfo::exists(name + QStringLiteral("-wal")) ||
                   QFileInfo::exists(name + QStringLiteral("-shm"));
        });
}

// Where a companion of the database goes when its log is set aside.
QString logAsideName(const QString& databasePath, QLatin1StringView companion,
                     const QString& suffix) {
    return databasePath + companion + QStringLiteral(".foreign-") + suffix;
}

// The names setAside and setLogAside give, for a database file named `name`, and no other: the
// time (negative for a clock set before 1970) and the count that follows it when the name was
// taken in ASCII digits, every letter as written. Anything else there is someone else's.
QRegularExpression setAsideName(const QString& name) {
    const QString file = QRegularExpression::escape(name);
    const QString stamp = QStringLiteral("-?[0-9]+(\\.[0-9]+)?");
    return QRegularExpression(QRegularExpression::anchoredPattern(
        file + QStringLiteral("(\\.corrupt-") + stamp +
        QStringLiteral("(-wal|-shm)?|-(wal|shm)\\.foreign-") + stamp + QLatin1Char(')')));
}

// The files set aside beside the database: regular files of those names only. A link or
// anything else under such a name was not made by setting aside, and what a link leads to is
// not this history's to judge.
QStringList setAsideFiles(const QString& databasePath) {
    const QFileInfo database(databasePath);
    const QRegularExpression named = setAsideName(database.fileName());
    const QDir folder = database.dir();
    QStringList files;
    for (const QString& entry :
         folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (!named.match(entry).hasMatch())
            continue;
        const QFileInfo info(folder.filePath(entry));
        if (info.isFile() && !info.isSymLink())
            files << info.filePath();
    }
    return files;
}

} // namespace

QString defaultPath() {
    return platform::xdg::dataHome() + QStringLiteral("/Morvanex/history.sqlite");
}

QString databaseFile(const QString& path) {
    QString at = path;
    // As many links as the system follows in one path.
    for (int hop = 0; hop < 40; ++hop) {
        const QFileInfo info(at);
        if (const QString canonical = info.canonicalFilePath(); !canonical.isEmpty())
            return canonical;
        // A link to a file not made yet: SQLite makes it where the link leads.
        if (!info.isSymLink()) {
            const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
            return folder.isEmpty() ? at : folder + QLatin1Char('/') + info.fileName();
        }
        at = info.symLinkTarget();
    }
    return path;
}

QStringList removeSetAside(const QString& databasePath) {
    QStringList failed;
    for (const QString& file : setAsideFiles(databasePath)) {
        // The entry itself, a regular file when it was listed: were it replaced by a link since,
        // the link would go, never what it leads to.
        if (!QFile::remove(file))
            failed << file;
    }
    return failed;
}

std::int64_t sizeOnDisk(const QString& databasePath) {
    std::int64_t bytes = sizeOf(databasePath) + sizeOf(databasePath + QStringLiteral("-wal")) +
                         sizeOf(databasePath + QStringLiteral("-shm"));
    // Clearing the history frees these too.
    for (const QString& file : setAsideFiles(databasePath))
        bytes += QFileInfo(file).size();
    return bytes;
}

std::optional<QString> setAside(const QString& databasePath, std::int64_t unixTime) {
    const QString aside = freeAsideName(databasePath, unixTime);
    // QFile::rename never replaces an existing file.
    if (!QFile::rename(databasePath, aside))
        return std::nullopt;
    // The log must go with its database: left behind, SQLite would replay its pages into the
    // new database created under the same name.
    for (const QLatin1StringView suffix : {QLatin1StringView("-wal"), QLatin1StringView("-shm")}) {
        if (QFileInfo::exists(databasePath + suffix))
            QFile::rename(databasePath + suffix, aside + suffix);
    }
    return aside;
}

std::optional<QString> setLogAside(const QString& databasePath, std::int64_t unixTime) {
    constexpr QLatin1StringView log("-wal");
    constexpr QLatin1StringView index("-shm");
    const QString suffix = freeName(number(unixTime), [&](const QString& candidate) {
        return QFileInfo::exists(logAsideName(databasePath, log, candidate)) ||
               QFileInfo::exists(logAsideName(databasePath, index, candidate));
    });
    // The log first: an index left behind without it is rebuilt by SQLite, a log is replayed.
    const QString logAside = logAsideName(databasePath, log, suffix);
    if (QFileInfo::exists(databasePath + log) && !QFile::rename(databasePath + log, logAside))
        return std::nullopt;
    if (QFileInfo::exists(databasePath + index) &&
        !QFile::rename(databasePath + index, logAsideName(databasePath, index, suffix)))
        return std::nullopt;
    return logAside;
}

} // namespace morvanex::historyfiles
