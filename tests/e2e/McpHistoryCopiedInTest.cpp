// An agent server started while the history's file is being copied in (there already, but not
// yet a usable database) reads the history once the whole file is in place, without being
// started again: a question after the copy has finished finds it.

#include "e2e/AgentServer.h"
#include "e2e/ExitCheck.h"
#include "e2e/HistoryFixture.h"

#include <QFile>
#include <QJsonObject>
#include <cstdio>
#include <gtest/gtest.h>
#include <ostream>

using namespace morvanex;
using namespace morvanex::test;

namespace {

const QString noHistory =
    QStringLiteral("No history yet. Morvanex records history while the menu bar app is running.");
const QString unreadable = QStringLiteral("The history could not be read: ");

// How the whole file comes to the history's path.
enum class Arrival {
    writtenToTheEnd, // the copy writing into the file goes on until it is whole
    renamedOver,     // a whole copy made beside it is renamed over it
};

struct CopyCase {
    const char* name;
    // What the history's path holds as the server starts, made from the whole file's bytes.
    QByteArray (*partial)(const QByteArray& whole);
    Arrival arrival;
};

void PrintTo(const CopyCase& row, std::ostream* out) {
    *out << row.name;
}

class McpHistoryCopiedIn : public testing::TestWithParam<CopyCase> {};

bool writeFile(const QString& path, const QByteArray& bytes, QIODevice::OpenMode mode) {
    QFile file(path);
    return file.open(mode) && file.write(bytes) == bytes.size() && file.flush();
}

TEST_P(McpHistoryCopiedIn, TheServerReadsTheHistoryOnceTheWholeFileIsThere) {
    plantRecentHistory(); // cpu_user 1 up to two minutes ago
    ASSERT_EQ(filesInHistoryFolder(), QStringList{QStringLiteral("history.sqlite")});
    QFile planted(historyFile());
    ASSERT_TRUE(planted.open(QIODevice::ReadOnly));
    const QByteArray whole = planted.readAll();
    planted.close();
    const QByteArray partial = GetParam().partial(whole);
    ASSERT_TRUE(writeFile(historyFile(), partial, QIODevice::WriteOnly | QIODevice::Truncate));

    AgentServer agent;
    const std::optional<QJsonObject> before = agent.historyAnswer();
    ASSERT_TRUE(before);
    const QString said = before->value("error").toString();
    EXPECT_TRUE(said == noHistory || said.startsWith(unreadable)) << said.toStdString();

    if (GetParam().arrival == Arrival::writtenToTheEnd) {
        ASSERT_TRUE(writeFile(historyFile(), whole.mid(partial.size()), QIODevice::Append));
    } else {
        const QString copy = historyFolder() + QStringLiteral("/copy-in-progress");
        ASSERT_TRUE(writeFile(copy, whole, QIODevice::WriteOnly));
        ASSERT_EQ(std::rename(qPrintable(copy), qPrintable(historyFile())), 0);
    }

    for (int question = 0; question < 2; ++question) {
        SCOPED_TRACE(question);
        const std::optional<QJsonObject> after = agent.historyAnswer();
        ASSERT_TRUE(after);
        EXPECT_EQ(after->value("summary").toObject().value("latest").toInt(-1), 1)
            << after->value("error").toString().toStdString();
    }
    EXPECT_TRUE(exitedCleanly(agent.endInput(), agent.errors()));
}

INSTANTIATE_TEST_SUITE_P(
    Copies, McpHistoryCopiedIn,
    testing::Values(
        CopyCase{"FirstHalfThenTheRest",
                 [](const QByteArray& whole) { return whole.left(whole.size() / 2); },
                 Arrival::writtenToTheEnd},
        CopyCase{"FirstPageThenAWholeCopyRenamedOver",
                 [](const QByteArray& whole) { return whole.left(4096); }, Arrival::renamedOver},
        CopyCase{"GarbageThenAWholeCopyRenamedOver",
                 [](const QByteArray& whole) { return QByteArray(int(whole.size()), '\x5a'); },
                 Arrival::renamedOver}),
    [](const testing::TestParamInfo<CopyCase>& row) { return std::string(row.param.name); });

} // namespace
