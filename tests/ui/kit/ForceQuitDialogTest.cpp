#include "ui/kit/ForceQuitDialog.h"

#include "ui/kit/AppearanceMode.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace morvanex;
using namespace morvanex::ui;

namespace {

// Hands the next message box shown to `answer` (the box runs an event loop of its own, which the
// timer's checks run in).
class NextBox {
public:
    explicit NextBox(std::function<void(QMessageBox*)> answer) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this, answer = std::move(answer)] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            timer_.stop();
            answer(box);
        });
        timer_.start();
    }

private:
    QTimer timer_;
};

} // namespace

TEST(ForceQuitDialog, AnswersWithTheButtonChosen) {
    for (const char* choice : {"Force Quit", "Cancel"}) {
        QString text;
        QString informative;
        QStringList buttons;
        const NextBox answer([&](QMessageBox* box) {
            text = box->text();
            informative = box->informativeText();
            for (QAbstractButton* button : box->buttons())
                buttons << button->text();
            for (QAbstractButton* button : box->buttons())
                if (button->text() == choice)
                    button->click();
        });
        // An id with no process behind it: no icon beyond the generic one, if any.
        const bool confirmed =
            confirmForceQuit(999999, "Force quit “editor”?", "You will lose any unsaved changes.");
        EXPECT_EQ(confirmed, QString(choice) == "Force Quit");
        EXPECT_EQ(text, "Force quit “editor”?");
        EXPECT_EQ(informative, "You will lose any unsaved changes.");
        buttons.sort();
        EXPECT_EQ(buttons, (QStringList{"Cancel", "Force Quit"}));
    }
}

// The alert after an action that did nothing: its one sentence and an "OK" that closes it, in
// both appearances. The images go to a scratch folder, or to MORVANEX_KIT_GALLERY when set, for
// looking at them.
TEST(ForceQuitDialog, FailureAlertSaysWhyAndCloses) {
    QTemporaryDir scratch;
    QString folder = qEnvironmentVariable("MORVANEX_KIT_GALLERY");
    if (folder.isEmpty())
        folder = scratch.path();
    QDir().mkpath(folder);
    const QString reason = QString::fromUtf8(
        "“gnome-software-helper” belongs to another user, so Morvanex can't force quit it.");
    for (const AppearanceMode mode : {AppearanceMode::light, AppearanceMode::dark}) {
        apply(mode);
        QString text;
        QStringList buttons;
        QImage image;
        const NextBox answer([&](QMessageBox* box) {
            text = box->text();
            for (QAbstractButton* button : box->buttons())
                buttons << button->text().remove('&');
            image = box->grab().toImage();
            box->buttons().first()->click();
        });
        showProcessActionFailure(999999, reason);
        EXPECT_EQ(text, reason);
        EXPECT_EQ(buttons, QStringList{"OK"});
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(QString("%1/process-action-failure-%2.png")
                                   .arg(folder, mode == AppearanceMode::dark ? "dark" : "light")));
    }
    apply(AppearanceMode::light);
}
