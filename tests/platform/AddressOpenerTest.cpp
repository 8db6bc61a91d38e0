#include "platform/AddressOpener.h"

#include "support/FixtureTree.h"
#include "support/TestEnv.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>
#include <optional>

using namespace morvanex;
using morvanex::test::waitUntil;

namespace {

// A stand-in opener that records its argument and ends with `status`.
QString opener(const QString& name, int status) {
    const QString folder = test::scratchDir() + "/" + name;
    test::writeFile(folder, "xdg-open",
                    QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > \"$(dirname \"$0\")/asked\"\n"
                                   "exit %1\n")
                        .arg(status)
                        .toUtf8());
    QFile::setPermissions(folder + "/xdg-open",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return folder + "/xdg-open";
}

} // namespace

// What the user reads after asking for a link, by how the desktop's opener ended: nothing when
// it opened the link, that no program takes it when the opener found none (or there is no
// opener), that it failed otherwise. The opener is given the address as it stands.
TEST(AddressOpener, FailuresAreToldOnceAndSuccessIsQuiet) {
    const QUrl url(QStringLiteral("https://meet.example/j/123?pwd=a b"));
    struct Row {
        const char* name;
        int status;
        std::optional<QString> told;
    };
    const Row rows[] = {
        {"opened", 0, std::nullopt},
        {"no tool", 3, platform::noProgramForAddressMessage},
        {"no application", 4, platform::noProgramForAddressMessage},
        {"syntax", 1, platform::addressNotOpenedMessage},
        {"missing file", 2, platform::addressNotOpenedMessage},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString program = opener(row.name, row.status);
        int calls = 0;
        std::optional<QString> told;
        platform::openAddress(
            url,
            [&](const QString& failure) {
                ++calls;
                told = failure;
            },
            program);
        EXPECT_EQ(calls, 0); // never from inside the call
        const QString asked = test::scratchDir() + "/" + row.name + "/asked";
        ASSERT_TRUE(waitUntil([&] { return QFile::exists(asked) && QFile(asked).size() > 0; }));
        if (row.told) {
            ASSERT_TRUE(waitUntil([&] { return calls > 0; }));
        } else {
            // The opener's run is over once its process object is gone.
            ASSERT_TRUE(waitUntil([] {
                return QCoreApplication::instance()
                    ->findChildren<QProcess*>(Qt::FindDirectChildrenOnly)
                    .isEmpty();
            }));
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(told, row.told);
        EXPECT_LE(calls, 1);
        QFile file(asked);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), url.toEncoded());
    }
}

TEST(AddressOpener, NoOpenerOrOneThatCannotStart) {
    struct Row {
        QString opener;
        QString told;
    };
    const QString plainFile = test::scratchDir() + "/plain/xdg-open";
    test::writeFile(test::scratchDir() + "/plain", "xdg-open", "#!/bin/sh\nexit 0\n");
    QFile::setPermissions(plainFile, QFile::ReadOwner | QFile::WriteOwner);
    const Row rows[] = {
        {"morvanex-no-such-opener", platform::noProgramForAddressMessage},
        {test::scratchDir() + "/nowhere/xdg-open", platform::addressNotOpenedMessage},
        {plainFile, platform::addressNotOpenedMessage},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.opener.toStdString());
        int calls = 0;
        QString told;
        platform::openAddress(
            QUrl(QStringLiteral("https://meet.example/x")),
            [&](const QString& failure) {
                ++calls;
                told = failure;
            },
            row.opener);
        EXPECT_EQ(calls, 0);
        ASSERT_TRUE(waitUntil([&] { return calls > 0; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(told, row.told);
    }
}
