/*
 * Builds fixed sample data, placed relative to a given "now", and installs it into the hub for
 * dumps. The data covers two connected devices (one with a battery parsed from a registry-style
 * map), two speed-test results a day apart, a CPU insight about a real running process, five
 * calendar events and a one-hour keep-awake period. startSampleKeepAwake is the one installer that
 * blocks. It runs a local event loop until the keep-awake change callback fires or a ten-second
 * timer ends, then hands the callback back.
 */
#include "dump/SampleData.h"

#include "base/Fmt.h"
#include "ui/kit/Palette.h"

#include <QEventLoop>
#include <QTimer>
#include <QUrl>
#include <functional>

namespace morvanex::dump {
namespace {

constexpr qint64 daySeconds = 86'400;

// Far beyond the bounds of the login manager's and the screen saver's answers.
constexpr int answerWaitMs = 10'000;

// The calendars' colours are fixed values; they take the light system colours.
CalendarColor systemColor(ui::Tint tint) {
    // Light colours are used whatever appearance is being rendered, so events look the same in
    // both.
    const QColor colour = ui::color(tint, ui::Appearance::light);
    return {std::uint8_t(colour.red()), std::uint8_t(colour.green()), std::uint8_t(colour.blue())};
}

// Ids are Latin-1 but titles UTF-8, so a title may hold characters outside Latin-1.
CalendarEvent event(const char* id, const char* title, QDateTime start, QDateTime end) {
    CalendarEvent result;
    result.id = QString::fromLatin1(id);
    result.title = QString::fromUtf8(title);
    result.start = std::move(start);
    result.end = std::move(end);
    return result;
}

void onCalendar(CalendarEvent& event, const char* id, const char* title, ui::Tint tint) {
    event.calendarID = QString::fromLatin1(id);
    event.calendarTitle = QString::fromLatin1(title);
    event.color = systemColor(tint);
}

} // namespace

// Keys and values go through DeviceBattery::fromRegistry, which derives the battery from them.
QVariantMap sampleDeviceBatteryRegistry() {
    return {
        {QStringLiteral("CycleCount"), 412},
        {QStringLiteral("DesignCapacity"), 3274},
        {QStringLiteral("NominalChargeCapacity"), 2921},
        {QStringLiteral("AppleRawCurrentCapacity"), 1870},
        {QStringLiteral("Temperature"), 3150},
        {QStringLiteral("Voltage"), 4012},
        {QStringLiteral("InstantAmperage"), 1480},
        {QStringLiteral("AdapterDetails"), QVariantMap{{QStringLiteral("Watts"), 20}}},
    };
}

std::optional<DeviceBattery> sampleDeviceBattery() {
    // Health is set only when the registry map parsed into a battery; otherwise the phone has
    // none.
    std::optional<DeviceBattery> battery =
        DeviceBattery::fromRegistry(sampleDeviceBatteryRegistry());
    if (battery)
        battery->reportedHealth = 89;
    return battery;
}

std::vector<ConnectedDevice> sampleDevices() {
    ConnectedDevice phone;
    phone.id = QStringLiteral("preview-1");
    phone.connection = ConnectedDevice::Connection::usb;
    phone.trusted = true;
    phone.name = QStringLiteral("Tamsel's iPhone");
    phone.productType = QStringLiteral("iPhone16,1");
    phone.deviceClass = QStringLiteral("iPhone");
    phone.osVersion = QStringLiteral("26.1");
    phone.batteryLevel = 64;
    phone.isCharging = true;
    // Storage figures are in decimal bytes: 256'000'000'000 is 256 GB.
    phone.storageTotal = 256'000'000'000;
    phone.storageFree = 112'400'000'000;
    phone.dataCapacity = 245'000'000'000;
    phone.modelNumber = QStringLiteral("MTUV3ZD/A");
    phone.buildVersion = QStringLiteral("23B85");
    phone.serialNumber = QStringLiteral("F2LXK0Q1N7");
    phone.battery = sampleDeviceBattery();

    // The second device is untrusted, on Wi-Fi, and has no name, battery level or storage set, so
    // it shows the sparse case.
    ConnectedDevice tablet;
    tablet.id = QStringLiteral("preview-2");
    tablet.connection = ConnectedDevice::Connection::wifi;
    tablet.trusted = false;
    tablet.productType = QStringLiteral("iPad16,3");
    tablet.deviceClass = QStringLiteral("iPad");
    tablet.osVersion = QStringLiteral("26.0");

    return {phone, tablet};
}

// The list runs newest first: one result at `now`, one a day earlier.
std::vector<SpeedTestResult> sampleSpeedTestResults(const QDateTime& now) {
    SpeedTestResult latest;
    latest.date = now;
    latest.download = 26'011'298;
    latest.upload = 25'419'626;
    latest.responsiveness = 162.6;
    latest.baseRTT = 48.1;
    latest.interface = QStringLiteral("en0");
    latest.dataUsed = 894'236'816;

    SpeedTestResult earlier;
    earlier.date = now.addSecs(-daySeconds);
    earlier.download = 23'375'000;
    earlier.upload = 11'875'000;
    earlier.responsiveness = 410;
    earlier.baseRTT = 31;
    earlier.interface = QStringLiteral("en0");
    earlier.dataUsed = 700'000'000;

    return {latest, earlier};
}

// Takes the two busiest processes by CPU and names the last one. That is the second busiest, or
// the only process when just one is listed; with none there is no insight.
std::optional<Insight> sampleInsight(const ProcessMonitor& processes) {
    const std::vector<ProcessSample> busiest = processes.top(&ProcessSample::cpu, 2);
    if (busiest.empty())
        return std::nullopt;
    const ProcessSample& process = busiest.back();
    Insight insight;
    insight.kind = Insight::Kind::cpu;
    insight.severity = Insight::Severity::warning;
    insight.module = ModuleKind::cpu;
    insight.pid = process.pid;
    // The process's name and formatted CPU share go into otherwise fixed wording, so the text
    // matches whichever process was picked.
    insight.text = process.name + QStringLiteral(" has used ") + Fmt::percent(process.cpu) +
                   QStringLiteral(" CPU for 6 min — fans are up.");
    return insight;
}

std::vector<CalendarEvent> sampleCalendarEvents(const QDateTime& now) {
    // The start of the next local day, on which the all-day event and the later appointment are
    // placed.
    const QDateTime tomorrow = now.toLocalTime().date().addDays(1).startOfDay();

    // Relative to now: one event already in progress (−30 to +30 min), one starting in 8 min (to
    // +38 min) and one from +5 h to +6 h 40. The next day holds an all-day event and one from
    // 10:00 to 11:00 local time.
    CalendarEvent focus = event("1", "Focus time", now.addSecs(-1800), now.addSecs(1800));
    onCalendar(focus, "w", "Work", ui::Tint::blue);

    CalendarEvent review = event("2", "Design review", now.addSecs(480), now.addSecs(2280));
    review.location = QStringLiteral("Zoom");
    review.meetingURL = QUrl(QStringLiteral("https://zoom.us/j/1"));
    onCalendar(review, "w", "Work", ui::Tint::blue);

    CalendarEvent dinner =
        event("3", "Dinner with Ilvet", now.addSecs(18'000), now.addSecs(24'000));
    dinner.location = QStringLiteral("Velmarro");
    onCalendar(dinner, "h", "Home", ui::Tint::orange);

    CalendarEvent holiday = event("4", "Public holiday", tomorrow, tomorrow.addSecs(daySeconds));
    holiday.isAllDay = true;
    onCalendar(holiday, "h", "Holidays", ui::Tint::green);

    CalendarEvent dentist =
        event("5", "Dentist", tomorrow.addSecs(36'000), tomorrow.addSecs(39'600));
    dentist.location = QStringLiteral("Brakenrow 12");
    onCalendar(dentist, "h", "Home", ui::Tint::orange);

    return {focus, review, dinner, holiday, dentist};
}

KeepAwakePeriod sampleKeepAwake(const QDateTime& now) {
    // The display is not kept on, and the period ends an hour from now.
    return {false, now.addSecs(3600)};
}

void installSampleDevices(Hub& hub) {
    hub.devices.setDevices(sampleDevices());
}

void installSampleSpeedTests(Hub& hub, const QDateTime& now) {
    hub.speedTest.results = sampleSpeedTestResults(now);
}

void installSampleInsight(Hub& hub) {
    // The hub's current insight is left as it was when no process is listed.
    if (std::optional<Insight> insight = sampleInsight(hub.processes))
        hub.insights().current = std::move(*insight);
}

void installSampleEvents(Hub& hub, const QDateTime& now) {
    // Access is marked granted, so the events show as a readable calendar rather than a permission
    // prompt.
    hub.calendar.setEvents(CalendarEvents::Access::granted, sampleCalendarEvents(now));
}

void startSampleKeepAwake(Hub& hub, const QDateTime& now) {
    const KeepAwakePeriod period = sampleKeepAwake(now);
    // The login manager answers later; the report shows keep-awake as that answer leaves it,
    // so it is waited for here (each question gives up after its own bound; the timer only
    // guards against a bus that never delivers).
    KeepAwake& keepAwake = hub.keepAwake;
    // The previous handler is kept so the wrapper can call it first and it can be put back after.
    const std::function<void()> onChange = keepAwake.onChange;
    QEventLoop answered;
    bool done = false;
    // The wrapper captures locals by reference; it must be replaced before this function returns,
    // which the last line does.
    keepAwake.onChange = [&] {
        if (onChange)
            onChange();
        done = true;
        answered.quit();
    };
    // Bound to the loop's lifetime, so the timer is dropped if the loop goes first.
    QTimer::singleShot(answerWaitMs, &answered, &QEventLoop::quit);
    keepAwake.activate(period.keepDisplayOn, period.until);
    // activate() may report its change at once. The loop then runs only when no change came yet;
    // otherwise it would wait out the full ten seconds.
    if (!done)
        answered.exec();
    keepAwake.onChange = onChange;
}

} // namespace morvanex::dump
