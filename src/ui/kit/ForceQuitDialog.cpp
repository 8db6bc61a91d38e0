/*
 * Builds two modal message boxes the same way: the process's cached icon when there is one, then
 * shown application-modal, raised and activated before running. `confirmForceQuit` returns true
 * only when the Force Quit button was the one pressed. Escape maps to Cancel, so it returns false.
 */
#include "ui/kit/ForceQuitDialog.h"

#include "ui/kit/AppIconCache.h"

#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>

namespace morvanex::ui {
namespace {

// Shows the process's icon instead of the box's own, when there is one.
void showProcessIcon(QMessageBox& box, std::int32_t pid) {
    // When the cache has no icon for the pid, the box keeps its standard warning or information
    // icon.
    if (const auto icon = AppIconCache::shared().icon(pid)) {
        // 64 points square, drawn from the cached image at device-pixel ratio 2.
        QPixmap pixmap = QPixmap::fromImage(
            icon->scaled(128, 128, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        pixmap.setDevicePixelRatio(2);
        box.setIconPixmap(pixmap);
    }
}

// Show, raise and activate come before `exec`, so the box comes up in front of other windows.
// `exec` then blocks until a button closes it.
void runInFront(QMessageBox& box) {
    box.setWindowModality(Qt::ApplicationModal);
    box.show();
    box.raise();
    box.activateWindow();
    box.exec();
}

} // namespace

bool confirmForceQuit(std::int32_t pid, const QString& message, const QString& informative) {
    QMessageBox box(QMessageBox::Warning, QString(), message);
    box.setInformativeText(informative);
    QPushButton* forceQuit = box.addButton(QStringLiteral("Force Quit"), QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // Return chooses Force Quit and Escape chooses Cancel.
    box.setDefaultButton(forceQuit);
    box.setEscapeButton(cancel);
    showProcessIcon(box, pid);
    runInFront(box);
    return box.clickedButton() == forceQuit;
}

void showProcessActionFailure(std::int32_t pid, const QString& reason) {
    QMessageBox box(QMessageBox::Information, QString(), reason);
    // One OK button serves as both default and escape, so Return and Escape both just close the
    // alert.
    QPushButton* ok = box.addButton(QMessageBox::Ok);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    showProcessIcon(box, pid);
    runInFront(box);
}

} // namespace morvanex::ui
