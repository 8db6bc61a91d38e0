/*
 * GoogleTest cases for the environment panels (weather, sun and moon, time and calendar, calendar
 * events and the next-event row), plus gallery tests that render them to PNG files. Each test
 * fills a HubFixture's hub and settings, builds a PanelEnv from it with envFor, constructs a
 * panel, and checks the widget tree through findChild, the texts helper, button clicks and
 * synthetic mouse releases. Changes to the hub are announced by emitting hub->changed; settings
 * changes go through settings.update. The gallery puts each panel in a GallerySheet 340 pixels
 * wide, renders it at device pixel ratio 2, checks that something other than the window background
 * was drawn, and saves the image.
 */
#include "base/FuzzyClock.h"
#include "support/FakeDesktopPrograms.h"
#include "support/GallerySheet.h"
#include "support/HubFixture.h"
#include "support/TestEnv.h"
#include "ui/kit/PanelHeader.h"
#include "ui/kit/PillButton.h"
#include "ui/kit/TextLine.h"
#include "ui/panels/AstronomyPanel.h"
#include "ui/panels/EventsCard.h"
#include "ui/panels/MonthCalendar.h"
#include "ui/panels/NextEventRow.h"
#include "ui/panels/PanelZone.h"
#include "ui/panels/TimePanel.h"
#include "ui/panels/WeatherPanel.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

using namespace morvanex;
using namespace morvanex::ui;

namespace {

// Every text a widget tree shows, in tree order.
QStringList texts(const QWidget* root) {
    // findChildren searches recursively, so labels nested at any depth are collected, not just
    // direct children of root.
    QStringList result;
    for (const QLabel* label : root->findChildren<QLabel*>()) {
        // Labels that are TextLine contribute fullText() instead of QLabel::text(); every other
        // QLabel contributes text() as is.
        if (const auto* line = qobject_cast<const TextLine*>(label))
            result.append(line->fullText());
        else
            result.append(label->text());
    }
    return result;
}

PanelHeader* header(const QWidget* panel) {
    // Returns the first PanelHeader found anywhere under panel, or nullptr; later tests call
    // titleLine and subtitleLine on it without checking.
    return panel->findChild<PanelHeader*>();
}

PanelEnv envFor(test::HubFixture& f, Appearance appearance = Appearance::light) {
    // The hub and settings pointers point into the fixture, so the fixture must outlive the env
    // and any panel built from it.
    PanelEnv env;
    env.hub = f.hub.get();
    env.settings = &f.settings;
    env.appearance = appearance;
    // Both callbacks do nothing, so a panel that opens a link or URL has no effect unless a test
    // replaces them with recording lambdas.
    env.openLink = [](platform::SystemLink) {};
    env.openURL = [](const QUrl&, PanelEnv::OpenFailed) {};
    return env;
}

WeatherReport sampleReport(const QDateTime& now, int dayCount) {
    // Builds a fixed Berlin report with dayCount forecast days starting today; the numbers give
    // the panels known strings to assert, such as pressure 1013.8 shown as "1013 hPa" and
    // visibility 24140 m shown as "24.1 km".
    WeatherReport report;
    report.location.name = "Berlin, Berlin, Germany";
    report.timeZone = QTimeZone("Europe/Berlin");
    report.current.temperature = 4.6;
    report.current.apparent = 1.2;
    report.current.humidity = 81;
    report.current.dewPoint = 1.5;
    report.current.windSpeed = 14;
    report.current.windDirection = 310;
    report.current.windGusts = 32;
    report.current.pressure = 1013.8;
    report.current.visibility = 24140;
    report.current.uvIndex = 0.4;
    report.current.precipitation = 0.2;
    report.current.cloudCover = 75;
    report.current.code = 2;
    report.current.isDay = true;
    // Today is taken in the report's zone, so day 0 is the Berlin date even when now falls on
    // another date in the test's zone.
    const QDate today = now.toTimeZone(report.timeZone).date();
    const std::int64_t codes[] = {2, 61, 3, 0, 71, 80, 95};
    for (int i = 0; i < dayCount; ++i) {
        WeatherDay day;
        day.date = today.addDays(i).startOfDay(report.timeZone);
        // The seven codes repeat, so a 14-day report uses each code twice.
        day.code = codes[i % 7];
        // Example: i = 2 gives low = -2 + 6 % 7 = 4 and high = 4 + 4 + 10 % 6 = 12; i = 0 gives
        // low -2 and high 2.
        day.low = -2 + (i * 3) % 7;
        day.high = day.low + 4 + (i * 5) % 6;
        // Only odd days get a chance, e.g. i = 3 gives 45, so both the with-chance and
        // without-chance forms are rendered.
        if (i % 2 == 1)
            day.precipitationChance = 15.0 * i;
        report.days.push_back(day);
    }
    report.fetched = now;
    return report;
}

void settle() {
    // A second pass delivers events queued while the first pass was running.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

void release(QWidget* widget, QPoint at = {3, 3}) {
    // Only a release is sent, with no preceding press; sendEvent delivers it synchronously, at
    // position at in widget coordinates and its mapped global position.
    QMouseEvent event(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

CalendarEvent sampleEvent(const QString& id, const QDateTime& start, int minutes) {
    // The id doubles as the title; end is start plus minutes * 60 seconds, e.g. 30 gives 1800 s.
    // Every sample event is on the same "work" calendar and colour unless a test overrides them.
    CalendarEvent e;
    e.id = id;
    e.title = id;
    e.start = start;
    e.end = start.addSecs(minutes * 60);
    e.calendarID = "work";
    e.calendarTitle = "Work";
    e.color = {0x35, 0x84, 0xe4};
    return e;
}

// ---- Weather

TEST(WeatherPanel, WaitsUntilAReportArrives) {
    test::HubFixture f;
    // With no report set on the hub, the header reads "Unavailable" and the body shows the loading
    // note.
    WeatherPanel panel(envFor(f));
    ASSERT_NE(header(&panel), nullptr);
    EXPECT_EQ(header(&panel)->titleLine()->fullText(), "Weather");
    EXPECT_EQ(header(&panel)->subtitleLine()->fullText(), "Unavailable");
    EXPECT_TRUE(texts(&panel).contains("Weather will load shortly."));
}

TEST(WeatherPanel, ShowsTheReportAndFollowsTheChosenLength) {
    test::HubFixture f;
    f.hub->weather.setReport(sampleReport(f.now, 14));
    WeatherPanel panel(envFor(f));
    EXPECT_EQ(header(&panel)->titleLine()->fullText(), "Berlin, Berlin, Germany");
    const QStringList shown = texts(&panel);
    EXPECT_TRUE(shown.contains("Conditions"));
    EXPECT_TRUE(shown.contains("1013 hPa"));
    EXPECT_TRUE(shown.contains("24.1 km"));
    EXPECT_TRUE(shown.contains("low – high"));
    EXPECT_TRUE(shown.contains("Today"));
    // The report has 14 days but only 7 rows appear before any length is picked.
    EXPECT_EQ(panel.findChildren<QWidget*>("forecastDay").size(), 7);

    auto* picker = panel.findChild<ForecastLengthPicker*>();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->accessibleName(), "Forecast length");
    // settle() follows the click so that any rebuild the click triggers has run before the counts
    // are read.
    picker->segment(3)->click();
    settle();
    EXPECT_EQ(panel.days(), 3);
    EXPECT_EQ(panel.findChildren<QWidget*>("forecastDay").size(), 3);
    // The picker is looked up again rather than reusing picker, since the click may have rebuilt
    // the panel's children.
    panel.findChild<ForecastLengthPicker*>()->segment(14)->click();
    settle();
    EXPECT_EQ(panel.findChildren<QWidget*>("forecastDay").size(), 14);

    // Fewer days than chosen: no placeholder rows.
    f.hub->weather.setReport(sampleReport(f.now, 5));
    // The panel is expected to rebuild on the hub's changed signal without a settle() call, so the
    // 5-day report shows 5 rows while 14 is still the chosen length.
    emit f.hub->changed();
    EXPECT_EQ(panel.findChildren<QWidget*>("forecastDay").size(), 5);
}

// ---- Sun and moon

TEST(AstronomyPanel, WaitsForALocationThenShowsSunAndMoon) {
    test::HubFixture f;
    AstronomyPanel panel(envFor(f));
    // No location is set yet, so the header shows the waiting subtitle.
    EXPECT_EQ(header(&panel)->subtitleLine()->fullText(), "Waiting for location");

    f.hub->astronomy.update(WeatherLocation{"Berlin, Berlin, Germany", 52.52, 13.405});
    emit f.hub->changed();
    // Which subtitle appears depends on the fixture's time relative to Berlin's sunrise and
    // sunset, so either form is accepted; only the part before the first comma of the location
    // name is shown.
    const QString subtitle = header(&panel)->subtitleLine()->fullText();
    EXPECT_TRUE(subtitle == "Sunrise · Berlin" || subtitle == "Sunset · Berlin")
        << subtitle.toStdString();
    const QStringList shown = texts(&panel);
    for (const char* title : {"Sun", "Twilight", "Moon", "Day length", "Next full moon"})
        EXPECT_TRUE(shown.contains(title)) << title;
    EXPECT_NE(panel.findChild<SunTimeline*>(), nullptr);
}

// ---- Time

TEST(TimePanel, ShowsClocksFiguresAndTheCalendar) {
    test::HubFixture f;
    f.settings.update([](Config& c) {
        c.worldClocks = {"America/New_York", "Not/AZone", "Asia/Tokyo"};
        c.showEvents = false;
    });
    // 3 * 86400 + 4 * 3600 + 12 * 60 = 273120 seconds, expected to read "3d 4h 12m".
    f.hub->cpu.uptime = 3 * 86400 + 4 * 3600 + 12 * 60;
    TimePanel panel(envFor(f));
    EXPECT_EQ(header(&panel)->subtitleLine()->fullText(),
              TimePanel::capitalized(FuzzyClock::string(f.now)));
    const QStringList shown = texts(&panel);
    EXPECT_TRUE(shown.contains("World Clocks"));
    EXPECT_TRUE(shown.contains("New York"));
    EXPECT_TRUE(shown.contains("Tokyo"));
    EXPECT_TRUE(shown.contains("3d 4h 12m"));
    EXPECT_TRUE(shown.contains("Day of year"));
    EXPECT_EQ(panel.findChild<QWidget*>("Not/AZone"), nullptr);
    EXPECT_EQ(panel.findChild<EventsCard*>(), nullptr);

    // The panel follows settings changes directly: no hub signal is emitted before the clocks
    // disappear and the events card appears.
    f.settings.update([](Config& c) {
        c.worldClocks = {};
        c.showEvents = true;
    });
    EXPECT_FALSE(texts(&panel).contains("World Clocks"));
    EXPECT_NE(panel.findChild<EventsCard*>(), nullptr);
}

TEST(TimePanel, PagesTheMonthAndComesBackToToday) {
    // Zone and locale are pinned so month titles and colours do not vary with the machine running
    // the test.
    test::PinnedZone zone("UTC", "en_US");
    test::HubFixture f;
    TimePanel panel(envFor(f));
    auto* month = panel.findChild<CalendarMonth*>();
    ASSERT_NE(month, nullptr);
    const QString current = month->title()->fullText();
    // On the current month the today button uses the tertiary text colour; after paging away it
    // turns secondary.
    EXPECT_EQ(month->todayButton()->color(), color(Tint::tertiaryText, Appearance::light));

    month->previous()->click();
    settle();
    EXPECT_EQ(panel.monthOffset(), -1);
    // The calendar is looked up again because paging may replace the CalendarMonth widget.
    month = panel.findChild<CalendarMonth*>();
    EXPECT_NE(month->title()->fullText(), current);
    EXPECT_EQ(month->todayButton()->color(), color(Tint::secondaryText, Appearance::light));

    // The today button is driven by a mouse release rather than click(), so the synthetic release
    // alone must bring the offset back to 0.
    release(month->todayButton());
    settle();
    EXPECT_EQ(panel.monthOffset(), 0);
    EXPECT_EQ(panel.findChild<CalendarMonth*>()->title()->fullText(), current);
}

TEST(CalendarMonth, WeekNumbersCanBeHidden) {
    test::PinnedZone zone("UTC", "de_DE");
    // 15 March 2026 in de_DE; a month view with week numbers has six rows named "week", and none
    // without them.
    const QDateTime now(QDate(2026, 3, 15), QTime(12, 0), QTimeZone::utc());
    CalendarMonth with(
        0, true, [](int) {}, now, Appearance::light);
    EXPECT_TRUE(texts(&with).contains("Wk"));
    EXPECT_EQ(with.findChildren<QWidget*>("week").size(), 6);
    CalendarMonth without(
        0, false, [](int) {}, now, Appearance::light);
    EXPECT_FALSE(texts(&without).contains("Wk"));
    EXPECT_TRUE(without.findChildren<QWidget*>("week").isEmpty());
}

// ---- Events

TEST(EventsCard, FollowsTheAccessStates) {
    test::HubFixture f;
    std::optional<platform::SystemLink> opened;
    PanelEnv env = envFor(f);
    env.openLink = [&](platform::SystemLink link) { opened = link; };

    // An event exists but access was never asked for, so the card offers the prominent access
    // button and lists no rows.
    f.hub->calendar.setEvents(CalendarEvents::Access::notAsked,
                              {sampleEvent("hidden", f.now.addSecs(3600), 30)});
    {
        EventsCard card(3, env);
        EXPECT_TRUE(texts(&card).contains(
            "See upcoming events from Evolution or ~/.local/share/calendars here."));
        ASSERT_NE(card.accessButton(), nullptr);
        EXPECT_EQ(card.accessButton()->title(), "Show Calendar Events");
        EXPECT_TRUE(card.accessButton()->isProminent());
        EXPECT_TRUE(card.findChildren<EventRow*>().isEmpty());
    }
    // Denied access: the non-prominent button opens calendarPrivacySettings, for both the
    // GNOME-style and KDE-style settings programs.
    f.hub->calendar.setEvents(CalendarEvents::Access::denied, {});
    // The way to the desktop's accounts is offered only where a program for them is installed.
    const test::FakeDesktopPrograms gnome(
        {{"gnome-control-center", "org.gnome.Settings.desktop", "Settings"}});
    const test::FakeDesktopPrograms kde(
        {{"systemsettings", "systemsettings.desktop", "System Settings"}});
    // This program has no desktop file or display name, so linkName yields nothing usable and the
    // card shows no button at all.
    const test::FakeDesktopPrograms bare({{"gnome-system-monitor", nullptr, nullptr}});
    for (const test::FakeDesktopPrograms* desktop : {&gnome, &kde}) {
        env.linkName = desktop->linkName();
        opened.reset();
        EventsCard card(3, env);
        EXPECT_TRUE(
            texts(&card).contains("No calendars found in Evolution or ~/.local/share/calendars."));
        ASSERT_NE(card.accessButton(), nullptr);
        EXPECT_EQ(card.accessButton()->title(), "Open Online Accounts…");
        EXPECT_FALSE(card.accessButton()->isProminent());
        card.accessButton()->click();
        EXPECT_EQ(opened, platform::SystemLink::calendarPrivacySettings);
    }
    {
        env.linkName = bare.linkName();
        EventsCard card(3, env);
        EXPECT_TRUE(
            texts(&card).contains("No calendars found in Evolution or ~/.local/share/calendars."));
        EXPECT_EQ(card.accessButton(), nullptr);
        EXPECT_FALSE(texts(&card).contains("Open Online Accounts…"));
    }
    // Granted with no events: the empty message depends on the day count, 1 giving "Nothing else
    // today." and 7 giving "Nothing in the next 7 days.".
    f.hub->calendar.setEvents(CalendarEvents::Access::granted, {});
    {
        EventsCard one(1, env);
        EXPECT_TRUE(texts(&one).contains("Nothing else today."));
        EventsCard seven(7, env);
        EXPECT_TRUE(texts(&seven).contains("Nothing in the next 7 days."));
    }
}

TEST(EventsCard, ListsEventsUnderDayHeadingsAndOpensThem) {
    test::HubFixture f;
    std::optional<platform::SystemLink> opened;
    std::optional<QUrl> joined;
    PanelEnv env = envFor(f);
    env.openLink = [&](platform::SystemLink link) { opened = link; };
    // The failure callback handed to openURL is kept so the test can later simulate the URL not
    // opening.
    PanelEnv::OpenFailed failed;
    env.openURL = [&](const QUrl& url, PanelEnv::OpenFailed onFailed) {
        joined = url;
        failed = std::move(onFailed);
    };

    // Starts 10 minutes ago and lasts 30, so it is in progress and gets a now pill; its meeting
    // URL adds a join pill. The event tomorrow gets neither.
    CalendarEvent running = sampleEvent("running", f.now.addSecs(-600), 30);
    running.meetingURL = QUrl("https://meet.example/run");
    const CalendarEvent later = sampleEvent("tomorrow", f.now.addDays(1), 60);
    f.hub->calendar.setEvents(CalendarEvents::Access::granted, {running, later});
    EventsCard card(3, env);
    const QStringList shown = texts(&card);
    // Rows sit under day headings; the card itself shows no "Events" title.
    EXPECT_FALSE(shown.contains("Events"));
    EXPECT_TRUE(shown.contains("Today"));
    EXPECT_TRUE(shown.contains("Tomorrow"));
    const auto rows = card.findChildren<EventRow*>();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_NE(rows[0]->nowPill(), nullptr);
    ASSERT_NE(rows[0]->joinPill(), nullptr);
    EXPECT_EQ(rows[1]->nowPill(), nullptr);
    EXPECT_EQ(rows[1]->joinPill(), nullptr);
    EXPECT_EQ(rows[0]->toolTip(), "Open in Calendar");

    // The join pill opens the meeting URL only; the row's own open-in-calendar action must not
    // fire with it.
    rows[0]->joinPill()->click();
    EXPECT_EQ(joined, QUrl("https://meet.example/run"));
    EXPECT_FALSE(opened);
    // Releasing on the second row opens the calendar link.
    release(rows[1]);
    EXPECT_EQ(opened, platform::SystemLink::calendar);

    // No program takes the link: the row that was clicked says so, and only that row.
    EXPECT_EQ(rows[0]->failureLine(), nullptr);
    // failed belongs to the join click on row 0, so only row 0 may show the failure line.
    ASSERT_TRUE(failed);
    failed(platform::noProgramForAddressMessage);
    ASSERT_NE(rows[0]->failureLine(), nullptr);
    EXPECT_EQ(rows[0]->failureLine()->text(), platform::noProgramForAddressMessage);
    EXPECT_TRUE(rows[0]->failureLine()->wordWrap());
    EXPECT_EQ(rows[1]->failureLine(), nullptr);
    // An answer for a row that is gone goes nowhere.
    rows[0]->joinPill()->click();
    delete rows[0];
    failed(platform::addressNotOpenedMessage);
}

TEST(NextEventRow, TapOpensTheTimePanelAndJoinTheCall) {
    test::HubFixture f;
    std::optional<ModuleKind> module;
    std::optional<QUrl> joined;
    PanelEnv env = envFor(f);
    env.openModule.action = [&](ModuleKind kind, std::optional<std::int32_t>) { module = kind; };
    PanelEnv::OpenFailed failed;
    env.openURL = [&](const QUrl& url, PanelEnv::OpenFailed onFailed) {
        joined = url;
        failed = std::move(onFailed);
    };
    // 300 seconds ahead renders as "In 5 min · " followed by the rest of the line.
    CalendarEvent soon = sampleEvent("Design review", f.now.addSecs(300), 30);
    soon.meetingURL = QUrl("https://meet.example/review");
    NextEventRow row(env, soon);
    EXPECT_TRUE(row.whenLine()->fullText().startsWith("In 5 min · "));
    ASSERT_NE(row.joinPill(), nullptr);
    row.joinPill()->click();
    EXPECT_EQ(joined, soon.meetingURL);
    EXPECT_FALSE(module);
    // A release on the row itself opens the time module, while the earlier join click left module
    // unset.
    release(&row);
    EXPECT_EQ(module, ModuleKind::time);
    ASSERT_TRUE(failed);
    failed(platform::noProgramForAddressMessage);
    ASSERT_NE(row.failureLine(), nullptr);
    EXPECT_EQ(row.failureLine()->text(), platform::noProgramForAddressMessage);

    // Exactly 15 minutes ahead: no pill yet.
    NextEventRow later(env, sampleEvent("Later", f.now.addSecs(900), 30));
    EXPECT_EQ(later.joinPill(), nullptr);
}

// ---- Gallery

QImage render(QWidget* panel, Appearance appearance) {
    // Spacing -1 lets the style pick the spacing between widgets in the column.
    test::GallerySheet sheet(appearance, QMargins(10, 6, 10, 6), -1); // -1: the style's spacing
    // addWidget reparents the panel into the sheet, so the panel is deleted with the sheet when
    // render returns; make() can therefore return a fresh new panel each time.
    sheet.column->addWidget(panel);
    sheet.column->addStretch(1);
    sheet.resize(340, sheet.sizeHint().height());
    sheet.show();
    // Sizing again after show() picks up a size hint that may change once the widgets are shown
    // and polished.
    sheet.resize(340, sheet.sizeHint().height());
    QCoreApplication::processEvents();
    // The image has twice the sheet's pixels with ratio 2, so a 340-wide sheet yields a
    // 680-pixel-wide image.
    QImage image(sheet.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    sheet.render(&image);
    return image;
}

// Renders every panel and its waiting state in both appearances, to the scratch folder or to
// MORVANEX_PANEL_GALLERY when set.
TEST(EnvironmentPanelGallery, RendersEveryPanelDarkAndLight) {
    test::PinnedZone zone("Europe/Berlin", "en_US");
    // Images go to MORVANEX_PANEL_GALLERY when set, otherwise to the test scratch folder.
    QString folder = qEnvironmentVariable("MORVANEX_PANEL_GALLERY");
    if (folder.isEmpty())
        folder = test::scratchDir();
    QDir().mkpath(folder);

    // empty supplies the waiting and denied variants: no report, no location, and calendar access
    // denied.
    test::HubFixture empty;
    test::HubFixture f;
    f.hub->weather.setReport(sampleReport(f.now, 14));
    f.hub->astronomy.update(WeatherLocation{"Berlin, Berlin, Germany", 52.52, 13.405});
    f.hub->cpu.uptime = 3 * 86400 + 4 * 3600 + 12 * 60;
    CalendarEvent standup = sampleEvent("Team standup", f.now.addSecs(-300), 15);
    standup.meetingURL = QUrl("https://meet.example/standup");
    standup.location = "https://meet.example/standup";
    CalendarEvent lunch = sampleEvent("Lunch with Alex", f.now.addSecs(4 * 3600), 60);
    lunch.location = "Café Central";
    lunch.color = {0xe0, 0x1b, 0x24};
    // An all-day event lasting 24 * 60 minutes, starting a day from now, so it appears under a
    // later day.
    CalendarEvent holiday = sampleEvent("Company holiday", f.now.addDays(1), 24 * 60);
    holiday.isAllDay = true;
    holiday.color = {0x2e, 0xc2, 0x7e};
    f.hub->calendar.setEvents(CalendarEvents::Access::granted, {standup, lunch, holiday});
    empty.hub->calendar.setEvents(CalendarEvents::Access::denied, {});

    // Each entry pairs a file stem with a factory that builds a new widget for the given
    // appearance; render takes ownership of it.
    const std::pair<const char*, std::function<QWidget*(Appearance)>> panels[] = {
        {"weather", [&](Appearance a) { return new WeatherPanel(envFor(f, a)); }},
        {"weather-waiting", [&](Appearance a) { return new WeatherPanel(envFor(empty, a)); }},
        {"astronomy", [&](Appearance a) { return new AstronomyPanel(envFor(f, a)); }},
        {"astronomy-waiting", [&](Appearance a) { return new AstronomyPanel(envFor(empty, a)); }},
        {"time", [&](Appearance a) { return new TimePanel(envFor(f, a)); }},
        {"time-denied", [&](Appearance a) { return new TimePanel(envFor(empty, a)); }},
        {"next-event",
         [&](Appearance a) {
             auto* column = new QWidget;
             auto* layout = new QVBoxLayout(column);
             layout->setContentsMargins(0, 0, 0, 0);
             layout->addWidget(new NextEventRow(envFor(f, a), standup));
             layout->addWidget(new NextEventRow(envFor(f, a), lunch));
             return column;
         }},
    };
    for (const auto& [name, make] : panels)
        for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
            SCOPED_TRACE(name);
            const QImage image = render(make(appearance), appearance);
            EXPECT_EQ(image.width(), 2 * 340);
            EXPECT_GT(image.height(), 2 * 40);
            const QRgb background = color(Tint::windowBackground, appearance).rgba();
            bool drawn = false;
            // Every second pixel in each direction is sampled, stopping at the first one that
            // differs from the window background colour.
            for (int y = 0; y < image.height() && !drawn; y += 2)
                for (int x = 0; x < image.width() && !drawn; x += 2)
                    drawn = image.pixel(x, y) != background;
            EXPECT_TRUE(drawn);
            EXPECT_TRUE(image.save(
                QString("%1/%2-%3.png")
                    .arg(folder, name, appearance == Appearance::dark ? "dark" : "light")));
        }
}

} // namespace

namespace {

// The time panel in a locale with Monday first and a 24-hour clock.
TEST(EnvironmentPanelGallery, RendersTheTimePanelInGerman) {
    test::PinnedZone zone("Europe/Berlin", "de_DE");
    QString folder = qEnvironmentVariable("MORVANEX_PANEL_GALLERY");
    if (folder.isEmpty())
        folder = test::scratchDir();
    test::HubFixture f;
    // Access is granted with no events, so the events card shows its empty state rather than an
    // access prompt.
    f.hub->calendar.setEvents(CalendarEvents::Access::granted, {});
    const QImage image = render(new TimePanel(envFor(f)), Appearance::light);
    EXPECT_GT(image.height(), 2 * 40);
    EXPECT_TRUE(image.save(folder + "/time-de-light.png"));
}

} // namespace
