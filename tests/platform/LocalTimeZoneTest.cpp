#include "platform/LocalTimeZone.h"

#include <QDateTime>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

using namespace morvanex::platform;

namespace {

// TZ values as users and containers set them: zone names, and POSIX rules, including those
// whose sign runs the other way from the ISO one ("UTC-14" is fourteen hours east).
const char* const zones[] = {
    "UTC",
    "Europe/Berlin",
    ":Europe/Berlin",
    "America/St_Johns",
    "Asia/Kathmandu",
    "UTC-14",
    "UTC+5",
    "GMT-3",
    "GMT+2",
    "UTC+14:00",
    "UTC-5:45",
    "<+14>-14",
    "IST-5:30",
    "EST5EDT,M3.2.0,M11.1.0",
    "CET-1CEST,M3.5.0,M10.5.0/3",
    "UTC-14DST,M3.2.0,M11.1.0",
    "UTC+3DST,M3.5.0,M10.5.0/3",
};

long cLibraryOffset(std::time_t at) {
    std::tm fields{};
    ::localtime_r(&at, &fields);
    return fields.tm_gmtoff;
}

TEST(LocalTimeZone, OffsetsAreTheCLibrarysThroughTheYear) {
    const std::time_t now = std::time(nullptr);
    for (const char* zone : zones) {
        SCOPED_TRACE(zone);
        ::setenv("TZ", zone, 1);
        ::tzset();
        const QTimeZone local = localTimeZone();
        ASSERT_TRUE(local.isValid());
        // Every ten days over a year either side of now, summer time changes included.
        for (std::time_t at = now - 366 * 86400; at < now + 366 * 86400; at += 10 * 86400) {
            EXPECT_EQ(local.offsetFromUtc(QDateTime::fromSecsSinceEpoch(qint64(at), Qt::UTC)),
                      cLibraryOffset(at))
                << "at " << at;
        }
    }
}

TEST(LocalTimeZone, FollowsAChangedTimeZone) {
    ::setenv("TZ", "UTC-14", 1);
    ::tzset();
    const QDateTime at = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    EXPECT_EQ(localTimeZone().offsetFromUtc(at), 14 * 3600);
    ::setenv("TZ", "UTC+5", 1);
    ::tzset();
    EXPECT_EQ(localTimeZone().offsetFromUtc(at), -5 * 3600);
}

} // namespace
