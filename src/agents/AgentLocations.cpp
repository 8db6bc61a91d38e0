/*
 * Rewrites agent paths written in macOS form into their Linux places, and decides which folder "~"
 * stands for. linuxLocation tries the Application Support prefix first, then a top-level bundle
 * under /Applications, and otherwise returns the path as given. The three home functions all read
 * agentHomeVariable, so a non-empty value overrides the user's home in each of them.
 */
#include "agents/AgentLocations.h"

#include "platform/XdgPaths.h"

#include <array>
#include <utility>

namespace morvanex::agents {
namespace {

const QString applicationSupport = QStringLiteral("~/Library/Application Support/");
const QString applications = QStringLiteral("/Applications/");
const QString bundleSuffix = QStringLiteral(".app");
const QString configFolder = QStringLiteral("~/.config/");

// Applications whose Linux folder is not named after the application itself.
QString linuxFolderOf(const QString& application) {
    static const std::array<std::pair<QString, QString>, 1> renamed = {{
        {QStringLiteral("Visual Studio Code"), QStringLiteral("Code")},
    }};
    for (const auto& [name, folder] : renamed) {
        if (application == name)
            return folder;
    }
    return application;
}

} // namespace

QString linuxLocation(const QString& path) {
    if (path.startsWith(applicationSupport))
        return configFolder + path.mid(applicationSupport.size());
    if (path.startsWith(applications) && path.endsWith(bundleSuffix)) {
        // Drops 14 leading and 4 trailing characters: "/Applications/Visual Studio Code.app"
        // leaves "Visual Studio Code", which becomes "~/.config/Code".
        const QString application =
            path.mid(applications.size(), path.size() - applications.size() - bundleSuffix.size());
        // "/Applications/.app" and nested bundles such as "/Applications/X/Y.app" fall through
        // unchanged.
        if (!application.isEmpty() && !application.contains(QLatin1Char('/')))
            return configFolder + linuxFolderOf(application);
    }
    return path;
}

QStringList linuxLocations(const QStringList& paths) {
    QStringList mapped;
    for (const QString& path : paths) {
        const QString location = linuxLocation(path);
        // Compares mapped values, so "~/Library/Application Support/Code" and
        // "/Applications/Visual Studio Code.app" both give "~/.config/Code", and only the first is
        // kept.
        if (!mapped.contains(location))
            mapped.append(location);
    }
    return mapped;
}

bool agentHomeReplaced() {
    return !qEnvironmentVariableIsEmpty(agentHomeVariable);
}

QByteArray agentHomeBytes() {
    return agentHomeReplaced() ? qgetenv(agentHomeVariable) : platform::xdg::homeBytes();
}

std::optional<QString> agentHomeRefusal() {
    if (!agentHomeReplaced()) {
        if (!platform::xdg::homeBytes().isEmpty())
            return std::nullopt;
        return QStringLiteral("The home folder is unknown: HOME is not set and the password "
                              "database names none for this user.");
    }
    // Only a leading slash counts as absolute.
    if (qgetenv(agentHomeVariable).startsWith('/'))
        return std::nullopt;
    return QStringLiteral("MORVANEX_AGENT_HOME must be an absolute path (one that starts with "
                          "/), or empty for the home folder.");
}

} // namespace morvanex::agents
