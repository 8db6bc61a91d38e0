#include "platform/linux/VolumeNotices.h"

#include "support/LogCapture.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>

using morvanex::platform::VolumeNotices;

// Scan after scan, by a clock moved by hand: what each volume's state says in the log. One line
// per volume when its state changes, at most one a minute per volume; a change within the
// minute is said once the minute is over, if it still holds.
TEST(VolumeNotices, OneLinePerChangeAtMostOnceAMinutePerVolume) {
    struct Step {
        double at;
        const char* folder;
        const char* kind; // nullptr: its space was read
        const char* said; // the line said, nullptr for none
    };
    const Step steps[] = {
        {0, "/a", nullptr, nullptr},
        {0, "/a", "silent", "/a is silent"},
        {1, "/b", "error 5", "/b fails"},
        {5, "/a", nullptr, nullptr},
        {10, "/a", "silent", nullptr},
        {30, "/a", nullptr, nullptr},
        {45, "/a", nullptr, nullptr},
        {61, "/a", nullptr, "The volume at /a answers again"},
        {62, "/a", nullptr, nullptr},
        {70, "/a", "silent", nullptr},
        {100, "/b", "error 5", nullptr},
        {125, "/a", nullptr, nullptr},
        {126, "/a", "silent", "/a is silent"},
        {127, "/a", "silent", nullptr},
        {140, "/b", "impossible", "/b is impossible"},
        {150, "/b", "error 5", nullptr},
        {199, "/b", "error 5", nullptr},
        {200, "/b", "error 5", "/b fails"},
        {200, "/c", "error 2", "/c fails"},
        {400, "/b", "error 5", nullptr},
        {400, "/b", nullptr, "The volume at /b answers again"},
    };
    double now = 0;
    VolumeNotices notices([&] { return now; });
    const morvanex::test::LogCapture logged;
    int lines = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(std::to_string(step.at) + " " + step.folder);
        now = step.at;
        const QString folder = QString::fromUtf8(step.folder);
        if (!step.kind) {
            notices.readable(folder);
        } else {
            const QString kind = QString::fromUtf8(step.kind);
            const QString line = folder + (kind == "silent"       ? QStringLiteral(" is silent")
                                           : kind == "impossible" ? QStringLiteral(" is impossible")
                                                                  : QStringLiteral(" fails"));
            notices.troubled(folder, {kind, line, kind == "silent"});
        }
        const std::string all = logged.all();
        const int count = int(std::count(all.begin(), all.end(), '\n'));
        if (step.said) {
            ASSERT_EQ(count, lines + 1) << all;
            // The newest line, without its line feed.
            const std::string last = all.substr(all.rfind('\n', all.size() - 2) + 1);
            EXPECT_TRUE(last.ends_with(std::string(step.said) + '\n')) << last;
        } else {
            EXPECT_EQ(count, lines) << all;
        }
        lines = count;
    }
}
