#include "platform/UserDefaults.h"

#include "platform/FileKind.h"
#include "platform/Log.h"
#include "platform/XdgPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QSettings>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <sys/statvfs.h>
#include <unistd.h>

namespace morvanex::platform {
namespace {

// How long after a failed save it is tried again.
constexpr int retryMs = 10000;

// Each warning once per process: the settings are read key by key.
void warnOnce(const QString& text) {
    static QMutex mutex;
    static QSet<QString> said;
    const QMutexLocker lock(&mutex);
    if (!said.contains(text)) {
        said.insert(text);
        qCWarning(log::platform, "%s", qUtf8Printable(text));
    }
}

// Whether the file may be read. Anything but a regular file there counts as no stored settings
// and is never opened: reading a FIFO would wait for a writer for good.
bool mayRead(const QString& path) {
    if (fileKind(path) != FileKind::other)
        return true;
    warnOnce(QStringLiteral("Ignoring the settings file %1: it is not a regular file").arg(path));
    return false;
}

// Whether the file may be written: saving reads the file first and takes a lock file beside it,
// and either would wait for good on something that is not a regular file. Such a file is left
// as it is.
bool mayWrite(const QString& path) {
    const QString irregular = firstIrregular({path, path + QStringLiteral(".lock")});
    if (irregular.isEmpty())
        return true;
    warnOnce(QStringLiteral("Not saving settings: %1 is not a regular file").arg(irregular));
    return false;
}

QString systemText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Why the settings file could not be written; QSettings only says that it was not.
QString whyNotSaved(const QString& path) {
    const QString folder = QFileInfo(path).absolutePath();
    const QByteArray encodedFolder = QFile::encodeName(folder);
    if (!QFileInfo(folder).isDir())
        return folder + QStringLiteral(" cannot be created");
    if (::access(encodedFolder.constData(), W_OK) != 0)
        return folder + QStringLiteral(": ") + systemText(errno);
    if (QFileInfo::exists(path) && ::access(QFile::encodeName(path).constData(), W_OK) != 0)
        return path + QStringLiteral(": ") + systemText(errno);
    struct statvfs space {};
    if (::statvfs(encodedFolder.constData(), &space) == 0 && space.f_bavail == 0)
        return folder + QStringLiteral(": ") + systemText(ENOSPC);
    return path + QStringLiteral(" could not be written");
}

// Changes of the standard store that could not be saved yet, process-wide and per settings
// file (every copy of the standard store reads and writes the same file, which follows the
// environment): a value, or nothing for a removed key. They are read back from here, and saved
// by the next change or by a retry a little later.
using Changes = std::map<QString, std::optional<QVariant>>;
struct Unsaved {
    QMutex mutex;
    std::map<QString, Changes> byFile;
    QString problem;
    bool retryPlanned = false;
};

Unsaved& unsaved() {
    static Unsaved state;
    return state;
}

void planRetry(Unsaved& state);

// Writes the file's changes; the reason when that failed.
std::optional<QString> save(const QString& path, const Changes& changes) {
    if (!mayWrite(path))
        return std::nullopt; // left as it is, said once; these changes are not kept
    QDir().mkpath(QFileInfo(path).absolutePath()); // a failure shows in the status below
    QSettings settings(path, QSettings::IniFormat);
    for (const auto& [key, change] : changes) {
        if (change)
            settings.setValue(key, *change);
        else
            settings.remove(key);
    }
    settings.sync();
    if (settings.status() == QSettings::NoError)
        return std::nullopt;
    return whyNotSaved(path);
}

// Writes every unsaved change; the caller holds the lock.
void saveLocked(Unsaved& state) {
    std::optional<QString> failure;
    for (auto it = state.byFile.begin(); it != state.byFile.end();) {
        if (const std::optional<QString> why = save(it->first, it->second)) {
            failure = why;
            ++it;
        } else {
            it = state.byFile.erase(it);
        }
    }
    if (!failure) {
        if (!state.problem.isEmpty())
            qCInfo(log::platform, "Settings are saved again");
        state.problem.clear();
        return;
    }
    if (state.problem.isEmpty())
        qCWarning(log::platform,
                  "Settings cannot be saved: %s. The changes are kept and saved once that works.",
                  qUtf8Printable(*failure));
    state.problem = *failure;
    planRetry(state);
}

void planRetry(Unsaved& state) {
    QCoreApplication* application = QCoreApplication::instance();
    if (state.retryPlanned || application == nullptr)
        return; // without an event loop, the next change tries again
    state.retryPlanned = true;
    // On the application's thread, whichever thread failed to save.
    QMetaObject::invokeMethod(application, [application] {
        QTimer::singleShot(retryMs, application, [] {
            Unsaved& later = unsaved();
            const QMutexLocker lock(&later.mutex);
            later.retryPlanned = false;
            saveLocked(later);
        });
    });
}

void change(const QString& key, std::optional<QVariant> value) {
    Unsaved& state = unsaved();
    const QMutexLocker lock(&state.mutex);
    state.byFile[UserDefaults::standardFilePath()][key] = std::move(value);
    saveLocked(state);
}

} // namespace

UserDefaults UserDefaults::standard() {
    return UserDefaults();
}

UserDefaults UserDefaults::inMemory() {
    UserDefaults defaults;
    defaults.memory_ = std::make_shared<QVariantMap>();
    return defaults;
}

QString UserDefaults::standardFilePath() {
    return xdg::configHome() + QStringLiteral("/Morvanex/Morvanex.conf");
}

QString UserDefaults::saveProblem() {
    Unsaved& state = unsaved();
    const QMutexLocker lock(&state.mutex);
    return state.problem;
}

bool UserDefaults::saveUnsaved() {
    Unsaved& state = unsaved();
    const QMutexLocker lock(&state.mutex);
    saveLocked(state);
    return state.byFile.empty();
}

QVariant UserDefaults::value(const QString& key) const {
    if (memory_)
        return memory_->value(key);
    {
        Unsaved& state = unsaved();
        const QMutexLocker lock(&state.mutex);
        if (const auto file = state.byFile.find(standardFilePath()); file != state.byFile.end()) {
            if (const auto it = file->second.find(key); it != file->second.end())
                return it->second.value_or(QVariant());
        }
    }
    const QString path = standardFilePath();
    if (!mayRead(path))
        return {};
    return QSettings(path, QSettings::IniFormat).value(key);
}

std::optional<QByteArray> UserDefaults::data(const QString& key) const {
    const QVariant stored = value(key);
    if (stored.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    return stored.toByteArray();
}

void UserDefaults::setValue(const QString& key, const QVariant& value) {
    if (memory_) {
        memory_->insert(key, value);
        return;
    }
    if (!mayWrite(standardFilePath()))
        return;
    change(key, value);
}

void UserDefaults::remove(const QString& key) {
    if (memory_) {
        memory_->remove(key);
        return;
    }
    if (!mayWrite(standardFilePath()))
        return;
    change(key, std::nullopt);
}

} // namespace morvanex::platform
