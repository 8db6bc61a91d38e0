/*
 * Maps each SystemLink to lists of desktop programs in order of preference, and picks the first
 * one that a FindProgram callback can locate, with its arguments. The display name comes from the
 * desktop entries through nameForProgram, or from genericName when no entry names the program. The
 * no-argument installed() keeps its answers for a minute behind a mutex. open() resolves the
 * command and hands it to a StartDetached callback, and the no-argument overloads wire those
 * callbacks to QStandardPaths::findExecutable and startDetached. forIdentifier turns the listed
 * Apple-style identifiers into SystemLink values.
 */
#include "platform/SystemLinks.h"

#include "platform/ChildStart.h"
#include "platform/Log.h"

#include <QElapsedTimer>
#include <QStandardPaths>
#include <map>
#include <mutex>

namespace morvanex::platform::SystemLinks {

namespace {

// Opens one panel of GNOME's settings, e.g. gnomeSettings("power") gives gnome-control-center with
// the single argument "power".
LinkCommand gnomeSettings(const char* panel) {
    return {QStringLiteral("gnome-control-center"), {QString::fromLatin1(panel)}};
}

// The KDE counterpart: systemsettings with the module name as its only argument.
LinkCommand kdeSettings(const char* module) {
    return {QStringLiteral("systemsettings"), {QString::fromLatin1(module)}};
}

// A program started on its own, with an empty argument list.
LinkCommand program(const char* name) {
    return {QString::fromLatin1(name), {}};
}

} // namespace

// Each list is built once, on the first call, and lives for the process, so returning a reference
// is sound. The order within a list is the preference order that installed() follows.
const std::vector<LinkCommand>& candidates(SystemLink link) {
    static const std::vector<LinkCommand> network{gnomeSettings("network"),
                                                  kdeSettings("kcm_networkmanagement"),
                                                  program("nm-connection-editor")};
    static const std::vector<LinkCommand> battery{
        gnomeSettings("power"), kdeSettings("kcm_powerdevilprofilesconfig"),
        program("xfce4-power-manager-settings"), program("mate-power-preferences")};
    static const std::vector<LinkCommand> dateTime{gnomeSettings("datetime"),
                                                   kdeSettings("kcm_clock")};
    static const std::vector<LinkCommand> notifications{gnomeSettings("notifications"),
                                                        kdeSettings("kcm_notifications")};
    // Calendars reach this system through the desktop's online accounts, so that is where
    // access to them is given or taken away.
    static const std::vector<LinkCommand> calendarPrivacy{gnomeSettings("online-accounts"),
                                                          kdeSettings("kcm_kaccounts")};
    static const std::vector<LinkCommand> onlineAccounts{gnomeSettings("online-accounts"),
                                                         kdeSettings("kcm_kaccounts")};
    static const std::vector<LinkCommand> systemMonitor{
        program("gnome-system-monitor"), program("plasma-systemmonitor"), program("ksysguard"),
        program("xfce4-taskmanager"), program("mate-system-monitor")};
    static const std::vector<LinkCommand> diskUtility{program("gnome-disks"),
                                                      program("partitionmanager")};
    // Each of these serves org.freedesktop.FileManager1, which shows an item in its folder.
    static const std::vector<LinkCommand> fileManager{program("nautilus"), program("dolphin"),
                                                      program("nemo"),     program("caja"),
                                                      program("thunar"),   program("pcmanfm-qt")};
    static const std::vector<LinkCommand> calendar{program("gnome-calendar"), program("korganizer"),
                                                   program("evolution")};
    switch (link) {
    case SystemLink::networkSettings:
        return network;
    case SystemLink::batterySettings:
        return battery;
    case SystemLink::dateTimeSettings:
        return dateTime;
    case SystemLink::notificationSettings:
        return notifications;
    case SystemLink::calendarPrivacySettings:
        return calendarPrivacy;
    case SystemLink::onlineAccountsSettings:
        return onlineAccounts;
    case SystemLink::systemMonitor:
        return systemMonitor;
    case SystemLink::diskUtility:
        return diskUtility;
    case SystemLink::fileManager:
        return fileManager;
    case SystemLink::calendar:
        return calendar;
    }
    return systemMonitor; // not reached: every link is listed above
}

// Only the four program links have a name of their own; every settings link falls through to
// "Settings".
QString genericName(SystemLink link) {
    switch (link) {
    case SystemLink::systemMonitor:
        return QStringLiteral("System Monitor");
    case SystemLink::diskUtility:
        return QStringLiteral("Disks");
    case SystemLink::fileManager:
        return QStringLiteral("File Manager");
    case SystemLink::calendar:
        return QStringLiteral("Calendar");
    case SystemLink::networkSettings:
    case SystemLink::batterySettings:
    case SystemLink::dateTimeSettings:
    case SystemLink::notificationSettings:
    case SystemLink::calendarPrivacySettings:
    case SystemLink::onlineAccountsSettings:
        break;
    }
    return QStringLiteral("Settings");
}

// Returns the first candidate whose lookup yields a non-empty path. A null find skips every
// candidate, so the result is then nothing. Example for diskUtility: if gnome-disks is missing and
// partitionmanager is found but no entry names it, the result is that path with no arguments,
// named "Disks".
std::optional<InstalledProgram> installed(SystemLink link, const FindProgram& find,
                                          const std::vector<DesktopEntry>& entries) {
    for (const LinkCommand& candidate : candidates(link)) {
        const QString path = find ? find(candidate.program) : QString();
        if (path.isEmpty())
            continue;
        QString name = nameForProgram(entries, candidate.program);
        if (name.isEmpty())
            name = genericName(link);
        return InstalledProgram{{path, candidate.arguments}, name};
    }
    return std::nullopt;
}

// The cache holds results for every link, including "nothing installed", and is emptied whole
// after 60 000 ms. Programs installed or removed therefore show up within a minute.
std::optional<InstalledProgram> installed(SystemLink link) {
    // Menus ask on every opening; reading every desktop entry each time would be wasted work.
    static std::mutex mutex;
    static QElapsedTimer age;
    static std::map<SystemLink, std::optional<InstalledProgram>> found;
    static std::optional<std::vector<DesktopEntry>> entries;
    // The lock is held through the desktop-entry scan and the lookups, so concurrent callers wait
    // and then read the stored answer.
    const std::lock_guard lock(mutex);
    if (!age.isValid() || age.hasExpired(60'000)) {
        found.clear();
        entries.reset();
        age.start();
    }
    if (const auto known = found.find(link); known != found.end())
        return known->second;
    // The entries are read only on the first miss after the cache was emptied, and are reused for
    // the other links until it expires.
    if (!entries)
        entries = loadDesktopEntries(desktopDataFolders());
    const auto result = installed(
        link, [](const QString& name) { return QStandardPaths::findExecutable(name); }, *entries);
    found.emplace(link, result);
    return result;
}

// The match is exact and case-sensitive; any other text gives nothing. onlineAccountsSettings has
// no identifier here.
std::optional<SystemLink> forIdentifier(const QString& identifier) {
    static const std::pair<const char*, SystemLink> table[] = {
        {"com.apple.ActivityMonitor", SystemLink::systemMonitor},
        {"com.apple.DiskUtility", SystemLink::diskUtility},
        {"com.apple.finder", SystemLink::fileManager},
        {"x-apple.systempreferences:com.apple.Network-Settings.extension",
         SystemLink::networkSettings},
        {"x-apple.systempreferences:com.apple.Battery-Settings.extension",
         SystemLink::batterySettings},
        {"x-apple.systempreferences:com.apple.Date-Time-Settings.extension",
         SystemLink::dateTimeSettings},
        {"x-apple.systempreferences:com.apple.Notifications-Settings.extension",
         SystemLink::notificationSettings},
        {"x-apple.systempreferences:com.apple.preference.security?Privacy_Calendars",
         SystemLink::calendarPrivacySettings},
        {"ical://ekevent/", SystemLink::calendar},
    };
    for (const auto& [text, link] : table)
        if (identifier == QLatin1String(text))
            return link;
    return std::nullopt;
}

std::optional<LinkCommand> command(SystemLink link, const FindProgram& find) {
    // With no desktop entries the name always falls back to genericName; only the path and
    // arguments are used.
    if (auto program = installed(link, find, {}))
        return program->command;
    return std::nullopt;
}

bool open(SystemLink link, const FindProgram& find, const StartDetached& start) {
    const auto found = command(link, find);
    if (!found) {
        qCDebug(log::platform) << "no program installed for system link" << static_cast<int>(link);
        return false;
    }
    // A null start counts as a failed start and is logged the same way.
    if (!start || !start(found->program, found->arguments)) {
        qCWarning(log::platform) << "could not start" << found->program << found->arguments;
        return false;
    }
    return true;
}

bool open(SystemLink link) {
    // A failed start is logged twice: first with the error text from startDetached, then by open()
    // with the program and its arguments.
    return open(
        link, [](const QString& name) { return QStandardPaths::findExecutable(name); },
        [](const QString& program, const QStringList& arguments) {
            QString error;
            const bool started = startDetached(program, arguments, error);
            if (!started)
                qCWarning(log::platform).noquote() << error;
            return started;
        });
}

} // namespace morvanex::platform::SystemLinks
