#include "platform/XdgPaths.h"

#include "platform/Log.h"

#include <QDir>
#include <QFile>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace morvanex::platform::xdg {
namespace {

// Relative values are ignored, as the base-directory rules require.
QString absoluteEnv(const char* name) {
    const QString value = qEnvironmentVariable(name);
    return QDir::isAbsolutePath(value) ? value : QString();
}

// The home folder the password database gives this process's user; empty when it has none.
QByteArray passwordDatabaseHome() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    if (size <= 0)
        size = 16384;
    std::vector<char> buffer(std::size_t(size), '\0');
    passwd entry{};
    passwd* found = nullptr;
    int error = 0;
    // A buffer too small for the entry is grown, up to a size no real entry reaches.
    while ((error = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found)) ==
               ERANGE &&
           buffer.size() < 1024 * 1024)
        buffer.resize(buffer.size() * 2);
    if (error != 0) {
        qCWarning(log::platform) << "The password database could not be read for the home folder:"
                                 << std::strerror(error);
        return {};
    }
    if (found == nullptr || found->pw_dir == nullptr)
        return {};
    return QByteArray(found->pw_dir);
}

// A home that is its own path, without a closing slash, so that joined paths stay clean.
QByteArray usableHome(QByteArray home) {
    if (!home.startsWith('/'))
        return {};
    while (home.size() > 1 && home.endsWith('/'))
        home.chop(1);
    return home;
}

// The root folder joins to "/.config" rather than "//.config".
QString joined(const QString& base, const QString& relative) {
    return (base.endsWith(QLatin1Char('/')) ? base.chopped(1) : base) + relative;
}

} // namespace

QByteArray homeBytes() {
    const QByteArray fromEnvironment = usableHome(qgetenv("HOME"));
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return usableHome(passwordDatabaseHome());
}

QString home() {
    const QByteArray bytes = homeBytes();
    if (!bytes.isEmpty())
        return QFile::decodeName(bytes);
    static std::atomic<bool> warned{false};
    if (!warned.exchange(true))
        qCWarning(log::platform) << "HOME is not set and the password database names no home "
                                    "folder for this user; the root folder stands for it";
    return QDir::rootPath();
}

QString configHome() {
    const QString value = absoluteEnv("XDG_CONFIG_HOME");
    return value.isEmpty() ? joined(home(), QStringLiteral("/.config")) : value;
}

QString dataHome() {
    const QString value = absoluteEnv("XDG_DATA_HOME");
    return value.isEmpty() ? joined(home(), QStringLiteral("/.local/share")) : value;
}

QString runtimeDir() {
    return absoluteEnv("XDG_RUNTIME_DIR");
}

} // namespace morvanex::platform::xdg
