#include "platform/DesktopOwnColorScheme.h"

#include "platform/Log.h"
#include "platform/RegularFile.h"
#include "platform/XfcePanelScheme.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <optional>
#include <utility>

namespace morvanex::platform {

namespace {

using Preference = DesktopColorScheme::Preference;

// kdeglobals is a few kilobytes; anything much larger is not one.
constexpr qint64 kMaxSettingsBytes = 1 << 20;
// gsettings answers at once; one that hangs is given up on.
constexpr int kGsettingsLimitMs = 5000;

// The value of `key` in `[group]` of an INI text as KDE writes it, if set.
std::optional<QByteArray> iniValue(const QByteArray& text, const QByteArray& group,
                                   const QByteArray& key) {
    bool inGroup = false;
    for (const QByteArray& raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            inGroup = line == '[' + group + ']';
            continue;
        }
        if (!inGroup)
            continue;
        const qsizetype equals = line.indexOf('=');
        // "Key[$e]=" marks a key KDE expands; the name before the brackets is the key.
        QByteArray name = line.left(equals).trimmed();
        if (const qsizetype bracket = name.indexOf('['); bracket > 0)
            name = name.left(bracket);
        if (equals > 0 && name == key)
            return line.mid(equals + 1).trimmed();
    }
    return std::nullopt;
}

// "239,240,241" → the lightness of that colour (0–255, the mean of its strongest and weakest
// channel, as HSL has it); nothing for anything else.
std::optional<int> lightness(const QByteArray& rgb) {
    const QList<QByteArray> channels = rgb.split(',');
    if (channels.size() < 3)
        return std::nullopt;
    int values[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        values[i] = channels[i].trimmed().toInt(&ok);
        if (!ok || values[i] < 0 || values[i] > 255)
            return std::nullopt;
    }
    const auto [weakest, strongest] = std::minmax({values[0], values[1], values[2]});
    return (weakest + strongest) / 2;
}

// The first file that sets the key decides, as KDE's own cascade does.
template <typename Read>
std::optional<Preference> firstSaid(const std::vector<QByteArray>& files, Read read) {
    for (const QByteArray& file : files)
        if (const std::optional<Preference> said = read(file))
            return said;
    return std::nullopt;
}

// One gsettings run serves every reader that asks while it runs, and its answer serves every
// reader until GNOME's settings file changes: each status item follows the scheme on its own.
struct GnomeRead {
    QString program;
    std::optional<FileIdentity> database; // the settings file the answer was read with
    std::optional<Preference> answer;
    QPointer<QProcess> running;
    std::vector<QPointer<DesktopOwnColorScheme>> waiting;
};

GnomeRead& gnomeRead() {
    static GnomeRead shared;
    return shared;
}

} // namespace

Preference kdeColorScheme(const std::vector<QByteArray>& kdeglobals) {
    const auto background = [](const QByteArray& group) {
        return [group](const QByteArray& file) -> std::optional<Preference> {
            const auto value = iniValue(file, group, "BackgroundNormal");
            const auto level = value ? lightness(*value) : std::nullopt;
            if (!level)
                return std::nullopt;
            return *level < 128 ? Preference::dark : Preference::light;
        };
    };
    if (const auto said = firstSaid(kdeglobals, background("Colors:Window")))
        return *said;
    if (const auto said = firstSaid(kdeglobals, background("Colors:Header")))
        return *said;
    const auto named = [](const QByteArray& file) -> std::optional<Preference> {
        const auto name = iniValue(file, "General", "ColorScheme");
        if (!name || name->isEmpty())
            return std::nullopt;
        return name->toLower().contains("dark") ? Preference::dark : Preference::light;
    };
    return firstSaid(kdeglobals, named).value_or(Preference::light);
}

Preference gnomeColorScheme(const QByteArray& gsettingsOutput) {
    const QByteArray value = gsettingsOutput.trimmed();
    if (value == "'prefer-dark'")
        return Preference::dark;
    if (value == "'prefer-light'")
        return Preference::light;
    return Preference::none;
}

DesktopOwnColorScheme::DesktopOwnColorScheme(DesktopSettingsSources sources, DesktopFamily family,
                                             QDBusConnection bus, QObject* parent)
    : QObject(parent), sources_(std::move(sources)), family_(family), bus_(std::move(bus)) {}

DesktopOwnColorScheme::~DesktopOwnColorScheme() = default;

void DesktopOwnColorScheme::start() {
    switch (family_) {
    case DesktopFamily::kde:
        watch(sources_.kdeglobalsFiles());
        break;
    case DesktopFamily::gnome:
        watch({sources_.dconfDatabase()});
        break;
    case DesktopFamily::xfce: {
        // The service tells every change itself, and answers from the event loop.
        auto* panel = new XfcePanelScheme(bus_, this);
        connect(panel, &XfcePanelScheme::answered, this, &DesktopOwnColorScheme::answered);
        panel->start();
        return;
    }
    case DesktopFamily::other:
        break;
    }
    // Answered from the event loop, as the portal's answer would be.
    QTimer::singleShot(0, this, &DesktopOwnColorScheme::read);
}

void DesktopOwnColorScheme::watch(const QStringList& files) {
    files_ = new QFileSystemWatcher(this);
    // The folders too: a file saved by writing a new one in its place leaves the watch, and one
    // that is not there yet may come.
    for (const QString& file : files) {
        const QString folder = QFileInfo(file).path();
        if (QFileInfo::exists(folder) && !files_->directories().contains(folder))
            files_->addPath(folder);
        if (QFileInfo::exists(file))
            files_->addPath(file);
    }
    connect(files_, &QFileSystemWatcher::fileChanged, this, [this](const QString& file) {
        if (QFileInfo::exists(file) && !files_->files().contains(file))
            files_->addPath(file);
        read();
    });
    connect(files_, &QFileSystemWatcher::directoryChanged, this, [this, files] {
        bool arrived = false;
        for (const QString& file : files)
            if (!files_->files().contains(file) && QFileInfo::exists(file))
                arrived = files_->addPath(file) || arrived;
        if (arrived)
            read();
    });
}

void DesktopOwnColorScheme::read() {
    switch (family_) {
    case DesktopFamily::kde:
        readKde();
        return;
    case DesktopFamily::gnome:
        readGnome();
        return;
    case DesktopFamily::xfce: // answered by its own reader
        return;
    case DesktopFamily::other:
        emit answered(Preference::none);
        return;
    }
}

void DesktopOwnColorScheme::readKde() {
    std::vector<QByteArray> contents;
    for (const QString& file : sources_.kdeglobalsFiles()) {
        const RegularFileRead read = readRegularFile(file, kMaxSettingsBytes, LastLink::follow);
        if (read.ok())
            contents.push_back(read.contents);
        else if (read.outcome != RegularFileRead::Outcome::missing)
            qCWarning(log::platform) << "could not read" << file
                                     << "for the colour scheme:" << read.reason(kMaxSettingsBytes);
    }
    emit answered(kdeColorScheme(contents));
}

void DesktopOwnColorScheme::readGnome() {
    GnomeRead& shared = gnomeRead();
    const std::optional<FileIdentity> database = regularFileIdentity(sources_.dconfDatabase());
    if (shared.answer && shared.program == sources_.gsettings && shared.database == database) {
        emit answered(*shared.answer);
        return;
    }
    shared.waiting.emplace_back(this);
    if (shared.running && shared.program == sources_.gsettings)
        return;
    if (QCoreApplication::instance() == nullptr) {
        emit answered(Preference::none);
        return;
    }
    shared.program = sources_.gsettings;
    shared.database = database;
    shared.answer.reset();
    auto* process = new QProcess(QCoreApplication::instance());
    shared.running = process;
    process->setProcessChannelMode(QProcess::SeparateChannels);
    const auto finish = [process](std::optional<Preference> answer, const QString& failure) {
        GnomeRead& state = gnomeRead();
        if (state.running != process)
            return;
        state.running = nullptr;
        process->deleteLater();
        if (!failure.isEmpty())
            qCWarning(log::platform) << "could not read GNOME's colour scheme:" << failure;
        state.answer = answer;
        const Preference said = answer.value_or(Preference::none);
        for (const QPointer<DesktopOwnColorScheme>& reader : std::exchange(state.waiting, {}))
            if (reader)
                emit reader->answered(said);
    };
    connect(process, &QProcess::finished, process,
            [process, finish](int code, QProcess::ExitStatus status) {
                if (status != QProcess::NormalExit || code != 0)
                    finish(Preference::none,
                           QStringLiteral("gsettings ended with status %1: %2")
                               .arg(code)
                               .arg(QString::fromUtf8(process->readAllStandardError().trimmed())));
                else
                    finish(gnomeColorScheme(process->readAllStandardOutput()), {});
            });
    connect(process, &QProcess::errorOccurred, process,
            [process, finish](QProcess::ProcessError error) {
                if (error == QProcess::FailedToStart)
                    finish(Preference::none, process->errorString());
            });
    QTimer::singleShot(kGsettingsLimitMs, process, [process, finish] {
        process->kill();
        finish(std::nullopt, QStringLiteral("gsettings did not answer"));
    });
    process->start(sources_.gsettings,
                   {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.interface"),
                    QStringLiteral("color-scheme")});
}

} // namespace morvanex::platform
