// Two sessions of one user, each with its own display and session bus (so neither sees the
// other's single-instance check), run the tray on one home. One records the history; the other
// says once that another copy records it and writes nothing. Every minute and quarter hour in the
// history is then the mean of its finer rows. The real binary, twice, each on a private X server
// with a panel host and private buses.

#include "e2e/ExitCheck.h"
#include "e2e/HistoryFixture.h"
#include "e2e/RunBinary.h"
#include "e2e/TrayScene.h"
#include "history/HistoryMetric.h"
#include "support/TestEnv.h"
#include "support/Wait.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace morvanex;
using namespace morvanex::test;
using namespace std::chrono_literals;

namespace {

constexpr const char* another = "Another copy of this program records the history";

// The rows of `into` whose value of some metric is not the mean of the `from` rows of their
// bucket (`width` seconds), read with the log beside the file.
qint64 wrongRollUps(const QString& into, const QString& from, int width) {
    qint64 wrong = 0;
    for (const HistoryMetric metric : allCases<HistoryMetric>()) {
        const QString column = QString::fromLatin1(columnName(metric));
        const QString mean = QStringLiteral("(SELECT AVG(f.%1) FROM %2 AS f WHERE f.ts >= c.ts AND "
                                            "f.ts < c.ts + %3)")
                                 .arg(column, from)
                                 .arg(width);
        wrong += historyScalar(QStringLiteral("SELECT count(*) FROM %1 AS c WHERE %2 IS NOT NULL "
                                              "AND abs(ifnull(c.%3, 0) - %2) > 1e-6 * max(1, "
                                              "abs(%2))")
                                   .arg(into, mean, column))
                     .value_or(1);
    }
    return wrong;
}

TEST(TrayTwoRecorders, OneRecordsTheOtherSaysSoAndEveryMinuteIsTheMeanOfItsSeconds) {
    SKIP_WITHOUT_DESKTOP();
    storeFastSettings();

    TrayScene first(TrayScene::Host::watcher);
    ASSERT_TRUE(first.failure().isEmpty()) << first.failure().toStdString();
    ASSERT_TRUE(startTrayWithHistory(first));
    TrayScene second(TrayScene::Host::watcher);
    ASSERT_TRUE(second.failure().isEmpty()) << second.failure().toStdString();
    ASSERT_TRUE(startTrayWithHistory(second));
    ASSERT_TRUE(waitUntil([&] { return second.appErrors().contains(another); }, 60s))
        << second.appErrors().toStdString();

    // Both run on while the history gains two minutes of its own (each written at the
    // recorder's timed writes, every 30 s).
    EXPECT_TRUE(waitUntil(
        [&] { return historyScalar(QStringLiteral("SELECT count(*) FROM m1")).value_or(0) >= 2; },
        180s))
        << first.appErrors().toStdString();
    EXPECT_TRUE(exitedCleanly(second.terminateApp(), second.appErrors()));
    EXPECT_TRUE(exitedCleanly(first.terminateApp(), first.appErrors()));
    const QByteArray firstSaid = first.appErrors();
    const QByteArray secondSaid = second.appErrors();

    EXPECT_EQ(secondSaid.count(another), 1) << secondSaid.toStdString();
    EXPECT_EQ(firstSaid.count(another), 0) << firstSaid.toStdString();
    EXPECT_EQ(wrongRollUps(QStringLiteral("m1"), QStringLiteral("raw"), 60), 0);
    EXPECT_EQ(wrongRollUps(QStringLiteral("m15"), QStringLiteral("m1"), 900), 0);
    EXPECT_EQ(
        QDir(historyDataHome() + QStringLiteral("/Morvanex"))
            .entryList({QStringLiteral("*.foreign-*"), QStringLiteral("*.corrupt-*")}, QDir::Files),
        QStringList());
}

} // namespace
