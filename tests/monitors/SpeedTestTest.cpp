#include "monitors/SpeedTest.h"

#include "support/FixtureTree.h"
#include "support/TestEnv.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using namespace morvanex;

using morvanex::test::waitUntil;

namespace {

// Returns the path of the named tool inside the copied `network/bin` fixture folder. The file is
// set to owner read, write and execute so that `SpeedTest` counts it as available and can launch
// it.
QString tool(const QString& name) {
    const QString path = test::copyFixture("network/bin") + "/" + name;
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// The instant returned by every fixed clock, and the base for the dates in `result`. The 123
// milliseconds check that stored dates keep their fraction of a second.
const QDateTime when = QDateTime::fromMSecsSinceEpoch(1717243200123, Qt::UTC);

// Without this clock, `Running{when}` and each new result's `date` would depend on the real time,
// and exact equality checks would fail.
platform::Clock fixedClock(const QDateTime& now = when) {
    platform::Clock clock;
    clock.now = [now] { return now; };
    return clock;
}

// A result dated `secondsAfter` seconds from `when`, with an upload a tenth of the download:
// `result(2, 2)` has upload 0.2. Distinct downloads let the order of a list be read from its
// values.
SpeedTestResult result(qint64 secondsAfter, double download) {
    SpeedTestResult r;
    r.date = when.addSecs(secondsAfter);
    r.download = download;
    r.upload = download / 10;
    return r;
}

// Runs one test to its end and returns how often the owner was told of a change.
int runToEnd(SpeedTest& test) {
    int changes = 0;
    // Each call replaces any `onChange` the test had set, so the count covers this run only.
    test.onChange = [&] { ++changes; };
    test.start();
    EXPECT_TRUE(waitUntil([&] { return !test.isRunning(); }));
    return changes;
}

// Reads back exactly what was saved. An absent key gives no value, while stored data that is JSON
// but not an array gives an empty array.
std::optional<QJsonArray> stored(const platform::UserDefaults& defaults) {
    const auto data = defaults.data(SpeedTest::storageKey);
    if (!data)
        return std::nullopt;
    // `fromJson` on bytes that are not JSON yields a null document, whose `array()` is empty
    // rather than failing.
    return QJsonDocument::fromJson(*data).array();
}

} // namespace

TEST(SpeedTest, ParsesTheToolsAnswer) {
    struct Row {
        const char* name;
        QByteArray json;
        std::optional<SpeedTestResult> expected;
    };
    // Builds an expected result in field order: date, download, upload, responsiveness, base RTT,
    // interface, data used. The date is always `when`, the value passed to `parse`.
    const auto make = [](double down, double up, std::optional<double> responsiveness,
                         std::optional<double> baseRTT, std::optional<QString> interface,
                         std::optional<double> dataUsed) {
        return SpeedTestResult{when, down, up, responsiveness, baseRTT, interface, dataUsed};
    };
    // The rows show how `parse` converts the tool's answer. Throughputs in bits per second are
    // divided by 8, so 800000000 becomes 100000000 and 8 becomes 1. `ping` becomes the base RTT.
    // `bytes_sent` plus `bytes_received` becomes data used: 50 + 250 = 300, or just 7 when only
    // `bytes_sent` is there. A required value that is missing or wrongly typed rejects the whole
    // answer, while a wrongly typed optional value is only dropped.
    const Row rows[] = {
        {"everything the tool says",
         R"({"download": 800000000.0, "upload": 40000000.0, "ping": 21.5, "server": {"id": "1",)"
         R"( "latency": 21.5}, "timestamp": "2026-12-10T09:05:00Z", "bytes_sent": 50,)"
         R"( "bytes_received": 250, "share": null, "client": {"ip": "192.0.2.10"}})",
         make(100000000, 5000000, std::nullopt, 21.5, std::nullopt, 300)},
        {"throughputs only", R"({"download":8,"upload":16})",
         make(1, 2, std::nullopt, std::nullopt, std::nullopt, std::nullopt)},
        {"bytes sent only", R"({"download":8,"upload":16,"bytes_sent":7})",
         make(1, 2, std::nullopt, std::nullopt, std::nullopt, 7)},
        // A test with the download skipped reports zero, which is still a measured upload.
        {"zero download", R"({"download":0,"upload":16,"ping":3})",
         make(0, 2, std::nullopt, 3, std::nullopt, std::nullopt)},
        {"optional values of other types are left out",
         R"({"download":8,"upload":16,"ping":"fast","bytes_sent":null,"bytes_received":"9"})",
         make(1, 2, std::nullopt, std::nullopt, std::nullopt, std::nullopt)},
        // Keys of other tools mean nothing here.
        {"other tool's keys", R"({"dl_throughput":8,"ul_throughput":16,"responsiveness":900})",
         std::nullopt},
        {"download as a string", R"({"download":"8","upload":16})", std::nullopt},
        {"upload missing", R"({"download":8})", std::nullopt},
        {"boolean is no number", R"({"download":true,"upload":16})", std::nullopt},
        {"array", R"([{"download":8,"upload":16}])", std::nullopt},
        {"not JSON", "ERROR: Unable to connect to servers to test latency.", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Compares the whole optional, so a row expecting no result fails if `parse` returns
        // anything.
        EXPECT_EQ(SpeedTest::parse(row.json, when), row.expected);
    }
}

TEST(SpeedTest, StoredForm) {
    // Sets every optional field, so the key list checks that each one is written.
    SpeedTestResult full{when, 100, 5, 600, 21.5, QString("eth0"), 300};
    const QJsonObject object = full.encode();
    // The date is written as fractional seconds, so the 123 ms of `when` survive as .123 after the
    // epoch shift.
    EXPECT_EQ(object.value("date").toDouble(), 738936000.123); // seconds since 2001
    EXPECT_EQ(object.keys(), QStringList({"baseRTT", "dataUsed", "date", "download", "interface",
                                          "responsiveness", "upload"}));
    EXPECT_EQ(SpeedTestResult::decode(object), full);
    const SpeedTestResult bare = result(0, 100);
    // Optional fields that have no value are left out of the object entirely rather than written
    // as null.
    EXPECT_EQ(bare.encode().keys(), QStringList({"date", "download", "upload"})); // no nulls

    // The encoder returns an optional, so a failure to encode is visible to callers such as the
    // save after a run.
    const auto encoded = encodeSpeedTestResults({full, bare});
    ASSERT_TRUE(encoded);
    // The list is stored as one line of compact JSON.
    EXPECT_FALSE(encoded->contains('\n'));
    EXPECT_EQ(decodeSpeedTestResults(*encoded), (std::vector<SpeedTestResult>{full, bare}));

    struct Row {
        const char* name;
        QByteArray stored;
        std::optional<std::size_t> count;
    };
    // Decoding the list is all or nothing: one bad element, a date of the wrong type or out of
    // range, or a top-level object rejects the whole list. Unknown keys and explicit nulls are
    // ignored, and an empty array is a valid list of zero results.
    const Row rows[] = {
        {"unknown keys and nulls", R"([{"date":1,"download":2,"upload":3,"x":1,"baseRTT":null}])",
         1},
        {"one element without upload",
         R"([{"date":1,"download":2,"upload":3},{"date":2,"download":2}])", std::nullopt},
        {"wrongly typed optional", R"([{"date":1,"download":2,"upload":3,"interface":7}])",
         std::nullopt},
        {"date as text", R"([{"date":"2024-06-01","download":2,"upload":3}])", std::nullopt},
        {"date out of range", R"([{"date":1e300,"download":2,"upload":3}])", std::nullopt},
        {"object", R"({"date":1,"download":2,"upload":3})", std::nullopt},
        {"empty array", "[]", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto decoded = decodeSpeedTestResults(row.stored);
        // Maps a decoded list to its size, so a rejected list (no value) and an empty list (0)
        // stay distinct.
        EXPECT_EQ(decoded ? std::optional<std::size_t>(decoded->size()) : std::nullopt, row.count);
    }
}

TEST(SpeedTest, LoadsStoredResultsOrNone) {
    auto defaults = platform::UserDefaults::inMemory();
    // No stored key gives an empty history rather than an error.
    EXPECT_TRUE(SpeedTest(defaults, tool("speedtest-cli-result")).results.empty());
    defaults.setValue(SpeedTest::storageKey, *encodeSpeedTestResults({result(2, 2), result(1, 1)}));
    const SpeedTest loaded(defaults, tool("speedtest-cli-result"));
    // The stored order is kept as it is on load. The newer result (2 s after `when`) stays first.
    EXPECT_EQ(loaded.results, (std::vector<SpeedTestResult>{result(2, 2), result(1, 1)}));
    EXPECT_EQ(loaded.state, SpeedTest::State(SpeedTest::Idle{}));
    // One element lacking `download` and `upload` discards the whole stored list, not just that
    // element.
    defaults.setValue(SpeedTest::storageKey,
                      QByteArray(R"([{"date":1,"download":2,"upload":3},{"date":2}])"));
    EXPECT_TRUE(SpeedTest(defaults, tool("speedtest-cli-result")).results.empty());
    // A stored value that is text rather than data is treated like a missing one.
    defaults.setValue(SpeedTest::storageKey, QString("not data"));
    EXPECT_TRUE(SpeedTest(defaults, tool("speedtest-cli-result")).results.empty());
}

TEST(SpeedTest, ARunIsSavedNewestFirstInTheUserDefaults) {
    const QString path = tool("speedtest-cli-result");
    {
        // Uses the standard defaults, not in-memory ones, so that the instance created later with
        // no arguments can read what this run saved.
        SpeedTest test(platform::UserDefaults::standard(), path, fixedClock());
        EXPECT_TRUE(test.toolAvailable());
        std::vector<SpeedTest::State> states;
        // Records the state at each notification, so the first entry must be the start and the
        // last the end.
        test.onChange = [&] { states.push_back(test.state); };
        test.start();
        ASSERT_FALSE(states.empty());
        EXPECT_EQ(states.front(), SpeedTest::State(SpeedTest::Running{when}));
        ASSERT_TRUE(waitUntil([&] { return !test.isRunning(); }));
        EXPECT_EQ(states.back(), SpeedTest::State(SpeedTest::Idle{}));
        ASSERT_EQ(test.results.size(), 1u);
        // Shows the stored form of this fixture's answer: the download in bytes per second, a base
        // RTT and data used, with no responsiveness or interface.
        EXPECT_EQ(test.results[0], (SpeedTestResult{when, 100000000, 5000000, std::nullopt, 21.5,
                                                    std::nullopt, 300000000}));
    }
    // The fixture writes the arguments it was started with to a `.log` file beside it. This check
    // shows the tool is launched with `--json --secure` and nothing else.
    QFile log(path + ".log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll(), "--json --secure\n");
    // A new instance (as the agent server makes one) reads what was saved.
    const SpeedTest reloaded;
    ASSERT_EQ(reloaded.results.size(), 1u);
    EXPECT_EQ(reloaded.results[0].download, 100000000);
    EXPECT_EQ(reloaded.results[0].date, when);
}

TEST(SpeedTest, EndingsWithoutAResult) {
    struct Row {
        const char* tool;
        SpeedTest::State state;
        std::size_t results;
    };
    // Whether a run ends in `Failed` or `Idle` depends on the answer, not the exit status. A valid
    // JSON answer is stored even when the tool exits with failure. Without one, a silent failure's
    // message comes from standard error, and a clean exit with no answer gets `noResultMessage`.
    // The flood row shows that a megabyte of output before the JSON does not hide the answer.
    const Row rows[] = {
        {"speedtest-cli-silent-ok", SpeedTest::Failed{SpeedTest::noResultMessage}, 0},
        // The tool's own reason, from its standard error.
        {"speedtest-cli-silent-fail",
         SpeedTest::Failed{"The test failed: Unable to connect to servers to test latency."}, 0},
        {"speedtest-cli-fail-with-result", SpeedTest::Idle{}, 1}, // the answer is what counts
        {"speedtest-cli-flood", SpeedTest::Idle{}, 1},            // 1 MiB of noise first
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tool);
        auto defaults = platform::UserDefaults::inMemory();
        SpeedTest test(defaults, tool(row.tool), fixedClock());
        // At least one notification for the start and one for the end. Progress ticks may add
        // more.
        EXPECT_GE(runToEnd(test), 2); // started, then ended
        EXPECT_EQ(test.state, row.state);
        EXPECT_EQ(test.results.size(), row.results);
        // The history is saved only when a run added a result, so a failed run leaves the key
        // absent.
        EXPECT_EQ(defaults.data(SpeedTest::storageKey).has_value(), row.results > 0);
    }
    SpeedTest flood(platform::UserDefaults::inMemory(), tool("speedtest-cli-flood"));
    runToEnd(flood);
    ASSERT_EQ(flood.results.size(), 1u);
    EXPECT_EQ(flood.results[0].download, 1000);
    EXPECT_EQ(flood.results[0].upload, 2000);
}

TEST(SpeedTest, ToolsThatCannotRun) {
    auto defaults = platform::UserDefaults::inMemory();
    // This tool exists and is executable but cannot actually run. The failure only becomes known
    // after the launch has begun.
    SpeedTest broken(defaults, tool("speedtest-cli-no-interpreter"), fixedClock());
    int changes = 0;
    broken.onChange = [&] { ++changes; };
    broken.start();
    // Whether the tool could be executed is heard from the event loop, not waited for.
    ASSERT_TRUE(waitUntil([&] { return !broken.isRunning(); }));
    // Here the launch itself fails, which has its own message, unlike a run that ends without a
    // result.
    EXPECT_EQ(broken.state, SpeedTest::State(SpeedTest::Failed{SpeedTest::launchFailedMessage}));
    EXPECT_GE(changes, 2); // running, then failed

    // A tool that is missing or not executable: nothing happens, a message stays as it was.
    const QString plainFile = test::scratchDir() + "/not-executable";
    test::writeFile(test::scratchDir(), "not-executable", "#!/bin/sh\necho {}\n");
    QFile::setPermissions(plainFile, QFile::ReadOwner | QFile::WriteOwner);
    changes = 0;
    // Three paths that are not an available tool: a missing file, a file without execute
    // permission, and a directory. For each one `start` does nothing. It does not clear an earlier
    // `Failed` state and does not notify the owner, which the final zero count confirms.
    for (const QString& path : {test::scratchDir() + "/missing", plainFile, test::scratchDir()}) {
        SCOPED_TRACE(path.toStdString());
        SpeedTest absent(defaults, path, fixedClock());
        absent.onChange = [&] { ++changes; };
        EXPECT_FALSE(absent.toolAvailable());
        absent.start();
        EXPECT_EQ(absent.state, SpeedTest::State(SpeedTest::Idle{}));
        // Sets the state directly to show that `start` leaves an existing failure message in
        // place.
        absent.state = SpeedTest::Failed{SpeedTest::failedMessage};
        absent.start();
        EXPECT_EQ(absent.state, SpeedTest::State(SpeedTest::Failed{SpeedTest::failedMessage}));
    }
    EXPECT_EQ(changes, 0);
}

TEST(SpeedTest, CancelEndsARunWithoutAResult) {
    auto defaults = platform::UserDefaults::inMemory();
    SpeedTest test(defaults, tool("speedtest-cli-hang"), fixedClock());
    int changes = 0;
    test.onChange = [&] { ++changes; };
    test.cancel(); // idle: nothing to cancel
    EXPECT_EQ(changes, 0);

    test.start();
    ASSERT_TRUE(test.isRunning());
    // While a run is going, `start` returns without changing the state or its start time.
    test.start(); // a second start while running is ignored
    EXPECT_EQ(test.state, SpeedTest::State(SpeedTest::Running{when}));
    // The progress timer keeps the owner redrawing while the test runs.
    ASSERT_TRUE(waitUntil([&] { return changes >= 3; }));
    test.cancel();
    // Cancelling only asks the tool to end. The state stays `Running` until its exit is seen, and
    // then it returns to `Idle` without storing anything.
    EXPECT_TRUE(test.isRunning()); // until the tool has ended
    ASSERT_TRUE(waitUntil([&] { return !test.isRunning(); }));
    EXPECT_EQ(test.state, SpeedTest::State(SpeedTest::Idle{}));
    EXPECT_TRUE(test.results.empty());
    EXPECT_FALSE(defaults.data(SpeedTest::storageKey));

    // Destroying a running test ends the tool quietly.
    changes = 0;
    {
        SpeedTest doomed(defaults, tool("speedtest-cli-hang"), fixedClock());
        doomed.onChange = [&] { ++changes; };
        doomed.start();
        ASSERT_TRUE(doomed.isRunning());
    }
    QCoreApplication::processEvents();
    // The single change is the start. Destroying the object sent no end notification, even after
    // pending events were processed.
    EXPECT_EQ(changes, 1); // the start only
}

TEST(SpeedTest, ATestThatOutlivesItsTimeFailsAndOneDeafToCancelIsKilled) {
    auto defaults = platform::UserDefaults::inMemory();
    // Stalled: killed at the time limit and said to have timed out, not as a cancel.
    SpeedTest stalled(defaults, tool("speedtest-cli-hang"), fixedClock());
    // 200 ms is long enough to see the start, and the hanging tool never answers within it.
    stalled.timeLimit = std::chrono::milliseconds(200);
    runToEnd(stalled);
    // Running out of time ends in `Failed` with the timed-out message. A cancel, by contrast,
    // returns to `Idle`.
    EXPECT_EQ(stalled.state, SpeedTest::State(SpeedTest::Failed{SpeedTest::timedOutMessage}));
    EXPECT_TRUE(stalled.results.empty());

    // A tool that ignores the request to end is killed after the grace; the run then ends as
    // any cancelled one does.
    const QString deafTool = tool("speedtest-cli-ignores-term");
    SpeedTest deaf(defaults, deafTool, fixedClock());
    deaf.start();
    ASSERT_TRUE(deaf.isRunning());
    // Waits for the `.ready` file the tool leaves, so the cancel reaches a tool that is already
    // running.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(deafTool + ".ready"); }));
    deaf.cancel();
    deaf.cancel(); // a second press changes nothing
    ASSERT_TRUE(waitUntil([&] { return !deaf.isRunning(); }));
    EXPECT_EQ(deaf.state, SpeedTest::State(SpeedTest::Idle{}));
    EXPECT_FALSE(defaults.data(SpeedTest::storageKey));
}

// A tool that fails says why on its standard error; the last line that says anything is the
// reason shown, in one line.
TEST(SpeedTest, AFailingToolsOwnReasonIsTheMessage) {
    // Sixty copies of "word ", 300 characters in all. The expected message keeps the first 159
    // characters, which are 32 words without the trailing space, followed by an ellipsis.
    const QString words = QString(QStringLiteral("word ")).repeated(60);
    struct Row {
        const char* name;
        QByteArray errors;
        QString message;
    };
    // The reason is the last non-blank line of standard error, with the `ERROR:` prefix and angle
    // brackets removed. In the controls row, the tab becomes a space and the bell and carriage
    // return are dropped, giving "bad thing here". With nothing said, the generic `failedMessage`
    // is used.
    const Row rows[] = {
        {"no server reachable",
         "Cannot retrieve speedtest configuration\n"
         "ERROR: <urlopen error [Errno -3] Temporary failure in name resolution>\n",
         SpeedTest::noConnectionMessage},
        {"a refusal by the service", "ERROR: HTTP Error 403: Forbidden\n",
         "The test failed: HTTP Error 403: Forbidden"},
        {"a crash of the interpreter",
         "Traceback (most recent call last):\n  File \"x\", line 1\nsocket.timeout: timed out\n\n",
         "The test failed: socket.timeout: timed out"},
        {"controls and no final newline", "bad\tthing\x07 here\r",
         "The test failed: bad thing here"},
        {"silent", "", SpeedTest::failedMessage},
        {"blank lines", "\n  \n\n", SpeedTest::failedMessage},
        {"a very long line", words.toUtf8(),
         "The test failed: " + words.left(159) + QStringLiteral("…")}, // 32 whole words
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString folder = test::scratchDir() + "/" + row.name;
        test::writeFile(folder, "said", row.errors);
        // Each case gets its own folder. The script copies that folder's `said` file to standard
        // error, prints something other than JSON and exits 1, so the ending always depends on the
        // reason text.
        test::writeFile(folder, "speedtest-cli",
                        "#!/bin/sh\ncat \"$(dirname \"$0\")/said\" >&2\n"
                        "echo 'not json'\nexit 1\n");
        QFile::setPermissions(folder + "/speedtest-cli",
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        SpeedTest test(platform::UserDefaults::inMemory(), folder + "/speedtest-cli", fixedClock());
        runToEnd(test);
        EXPECT_EQ(test.state, SpeedTest::State(SpeedTest::Failed{row.message}));
        EXPECT_TRUE(test.results.empty());
    }
}

// Offline, the tool's network library names a failed look-up or connection in its own terms;
// the card says there is no connection. Every other failure keeps the tool's own line.
TEST(SpeedTest, FailureTexts) {
    struct Row {
        const char* errors;
        QString message;
    };
    const QString none = SpeedTest::noConnectionMessage;
    // Only name look-up and connection errors, identified by their errno, become
    // `noConnectionMessage`. The look-up errors are -2 to -5 and the connection errors are 100,
    // 101, 110, 111 and 113; a bare "timed out" from the URL library counts as well. Other numbers
    // such as 104 and -9, HTTP errors, certificate errors and socket timeouts keep the tool's own
    // line.
    const Row rows[] = {
        // Name look-ups: no such name, try again later, refused for good, no address.
        {"ERROR: <urlopen error [Errno -3] Temporary failure in name resolution>", none},
        {"ERROR: <urlopen error [Errno -2] Name or service not known>", none},
        {"ERROR: <urlopen error [Errno -4] Non-recoverable failure in name resolution>", none},
        {"ERROR: <urlopen error [Errno -5] No address associated with hostname>", none},
        // The same in another language: the number decides.
        {"ERROR: <urlopen error [Errno -3] Tempor\xc3\xa4rer Fehler bei der "
         "Namensaufl\xc3\xb6sung>",
         none},
        // Connections: network down or unreachable, no answer, refused, no route.
        {"ERROR: <urlopen error [Errno 100] Network is down>", none},
        {"ERROR: <urlopen error [Errno 101] Network is unreachable>", none},
        {"ERROR: <urlopen error [Errno 110] Connection timed out>", none},
        {"ERROR: <urlopen error [Errno 111] Connection refused>", none},
        {"ERROR: <urlopen error [Errno 113] No route to host>", none},
        {"ERROR: <urlopen error timed out>", none},
        // Anything else is the tool's own line.
        {"ERROR: <urlopen error [Errno 104] Connection reset by peer>",
         "The test failed: urlopen error [Errno 104] Connection reset by peer"},
        {"ERROR: <urlopen error [Errno -9] Address family for hostname not supported>",
         "The test failed: urlopen error [Errno -9] Address family for hostname not supported"},
        {"ERROR: HTTP Error 503: Service Unavailable",
         "The test failed: HTTP Error 503: Service Unavailable"},
        {"ERROR: Unable to connect to servers to test latency.",
         "The test failed: Unable to connect to servers to test latency."},
        {"ERROR: <urlopen error [SSL: CERTIFICATE_VERIFY_FAILED] certificate verify failed>",
         "The test failed: urlopen error [SSL: CERTIFICATE_VERIFY_FAILED] certificate verify "
         "failed"},
        {"socket.timeout: timed out", "The test failed: socket.timeout: timed out"},
        {"", SpeedTest::failedMessage},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.errors);
        // `failureReason` picks the line out of the error text, and `failureMessage` turns it into
        // what is shown. An empty reason gives `failedMessage`.
        EXPECT_EQ(SpeedTest::failureMessage(SpeedTest::failureReason(row.errors)), row.message);
    }
}

TEST(SpeedTest, TheToolIsFoundByNameInThePath) {
    const QString folder = test::scratchDir() + "/tools";
    test::writeFile(folder, "speedtest-cli", "#!/bin/sh\necho '{\"download\":8,\"upload\":16}'\n");
    const QString installed = folder + "/speedtest-cli";
    const QByteArray path = qgetenv("PATH");
    // Restores `PATH` when the test ends, even after a failed assertion, so later tests see the
    // original search path.
    const auto restore = qScopeGuard([&] { qputenv("PATH", path); });

    // The first folder in the search path does not exist, so the tool has to be found in the
    // second.
    qputenv("PATH", QFile::encodeName(test::scratchDir() + "/nowhere:" + folder));
    SpeedTest byName(platform::UserDefaults::inMemory(), SpeedTest::defaultTool, fixedClock());
    // Found by name in `PATH` but not yet executable, so it does not count as available.
    EXPECT_FALSE(byName.toolAvailable()); // not executable yet
    QFile::setPermissions(installed, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The same instance now finds the tool, which shows the path is looked up again rather than
    // fixed at construction.
    EXPECT_EQ(byName.toolPath(), installed);
    runToEnd(byName);
    ASSERT_EQ(byName.results.size(), 1u);
    // The script answers an upload of 16 bits per second, which is 2 once divided by 8.
    EXPECT_EQ(byName.results[0].upload, 2);

    qputenv("PATH", QFile::encodeName(test::scratchDir() + "/nowhere"));
    // Availability follows the current `PATH`, so taking the folder out of it hides the tool
    // again.
    EXPECT_FALSE(byName.toolAvailable()); // removed from view: no card, no start
}

TEST(SpeedTest, TheEleventhResultPushesOutTheOldest) {
    auto defaults = platform::UserDefaults::inMemory();
    std::vector<SpeedTestResult> ten;
    // The loop pushes the oldest result first: i = 10 at 600 s before `when`, down to i = 1 at 60
    // s before. The reverse then puts the newest first. So `ten[0]` has download 1 and `ten[9]`,
    // the oldest, has download 10.
    for (int i = 10; i >= 1; --i)
        ten.push_back(result(-i * 60, i)); // newest first; the oldest has download 10
    std::reverse(ten.begin(), ten.end());
    defaults.setValue(SpeedTest::storageKey, *encodeSpeedTestResults(ten));

    SpeedTest test(defaults, tool("speedtest-cli-result"), fixedClock());
    ASSERT_EQ(test.results.size(), 10u);
    runToEnd(test);
    // Ten results stay ten: the new one goes to the front and the oldest, `ten[9]`, is dropped.
    // That leaves `ten[8]`, with download 9 from 540 s before `when`, last in memory.
    ASSERT_EQ(test.results.size(), 10u);
    EXPECT_EQ(test.results.front().date, when);
    EXPECT_EQ(test.results.back(), ten[8]);
    // Reads the saved JSON directly to show the trimmed, newest-first list is what was stored, not
    // just what is held in memory.
    const auto saved = stored(defaults);
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->size(), 10);
    EXPECT_EQ(SpeedTestResult::decode(saved->at(0))->date, when);
    EXPECT_EQ(SpeedTestResult::decode(saved->at(9)), ten[8]);
}
