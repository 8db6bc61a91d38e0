// A history folder that stops answering (a home on a share whose server went away) stalls only
// the history's own work: the tray comes up, its items keep changing, and SIGTERM ends it,
// saying what could not be written. The folder is a link into the test's own hung share
// (HungShare), whose server takes no more requests: each waits in the kernel until the end of
// its process takes it back. (A request the server took and never answers gives way to no
// signal at all: a thread waiting on one holds the end of its process, whatever it does.)

#include "e2e/ExitCheck.h"
#include "e2e/HungShare.h"
#include "e2e/RunBinary.h"
#include "e2e/TrayScene.h"
#include "support/DBusSignalRecorder.h"
#include "support/Wait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>
#include <gtest/gtest.h>

using namespace morvanex;
using namespace morvanex::test;

namespace {

// Every change an item tells its panel host about, from any item on the bus.
class ItemChanges {
public:
    explicit ItemChanges(const QDBusConnection& bus)
        : icons_(bus, QString(), QStringLiteral("/StatusNotifierItem"), interface(),
                 QStringLiteral("NewIcon")),
          labels_(bus, QString(), QStringLiteral("/StatusNotifierItem"), interface(),
                  QStringLiteral("XAyatanaNewLabel")) {}

    bool isConnected() const { return icons_.isConnected() && labels_.isConnected(); }
    int count() const { return icons_.count() + labels_.count(); }

private:
    static QString interface() { return QStringLiteral("org.kde.StatusNotifierItem"); }

    DBusSignalRecorder icons_;
    DBusSignalRecorder labels_;
};

} // namespace

TEST(HungHistory, TheTrayKeepsTickingAndEndsOnSigterm) {
    const HungShare share(HungShare::Requests::left);
    if (!share.reason().isEmpty())
        GTEST_SKIP() << "no hung share: " << share.reason().toStdString();
    const QStringList missing = TrayScene::missingPrograms(TrayScene::Host::watcher);
    if (!missing.isEmpty())
        GTEST_SKIP() << "needs " << missing.join(QStringLiteral(", ")).toStdString();
    Config config = localConfig();
    config.updateInterval = 1;
    storeSettings(config);
    TrayScene scene(TrayScene::Host::watcher);
    ASSERT_TRUE(scene.failure().isEmpty()) << scene.failure().toStdString();
    // The history's folder is on the share: the first look at it waits for good.
    ASSERT_TRUE(QDir().mkpath(scene.dataHome()));
    ASSERT_TRUE(QFile::link(share.share() + QStringLiteral("/Morvanex"),
                            scene.dataHome() + QStringLiteral("/Morvanex")));

    ItemChanges changes(scene.bus());
    ASSERT_TRUE(changes.isConnected());
    // The history's thread waits in the kernel, where a leak checker's stop of every thread at
    // exit would wait with it: this run has none.
    QString asan = qEnvironmentVariable("ASAN_OPTIONS");
    if (!asan.isEmpty())
        asan += QLatin1Char(':');
    ASSERT_TRUE(scene.startApp(share.command(
        {QStringLiteral("env"), QStringLiteral("ASAN_OPTIONS=") + asan +
                                    QStringLiteral("detect_leaks=0")})));

    EXPECT_TRUE(waitUntil([&] { return !scene.registeredItems().isEmpty(); }))
        << scene.appErrors().toStdString();
    // The items go on changing with the ticks, well past the first look at the history.
    const int before = changes.count();
    EXPECT_TRUE(waitUntil([&] { return changes.count() >= before + 5; }))
        << changes.count() - before << " changes\n"
        << scene.appErrors().toStdString();

    QElapsedTimer ending;
    ending.start();
    const std::optional<int> status = scene.terminateApp();
    std::printf("note: the tray ended %lld ms after SIGTERM\n",
                static_cast<long long>(ending.elapsed()));
    const QByteArray errors = scene.appErrors();
    EXPECT_TRUE(exitedCleanly(status, errors));
    EXPECT_TRUE(errors.contains("did not answer within 1500 ms as this program ended"))
        << errors.toStdString();
}
