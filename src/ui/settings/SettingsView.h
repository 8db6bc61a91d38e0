#pragma once

#include "ui/kit/PanelDefaults.h"
#include "ui/settings/SettingsPanes.h"

#include <QWidget>
#include <map>

class QLabel;
class QMenuBar;
class QVBoxLayout;

namespace morvanex::ui {

// The settings window's content: the sidebar of panes with the version under it, and the
// selected pane. The selection is the stored "settings.pane", followed while the window is
// open, so writing the key is how anyone opens a pane.
class SettingsView : public QWidget {
    Q_OBJECT
public:
    // Where the window's frame is kept across runs.
    static inline const QString geometryKey = QStringLiteral("MorvanexSettings.frame");
    static constexpr QSize contentSize{840, 580};
    static constexpr QSize minimumContentSize{760, 520};

    SettingsView(SettingsEnv env, PanelDefaults& defaults, QWidget* parent = nullptr);
    ~SettingsView() override;

    SettingsPane pane() const { return pane_; }
    QWidget* paneView() const { return paneView_; }
    QString versionText() const;
    // A sidebar row as the user clicks it.
    void select(SettingsPane pane);
    QWidget* sidebarRow(SettingsPane pane) const;
    // Says that settings could not be saved, and why; hidden while they are saved.
    QLabel* saveProblemLabel() const { return saveProblem_; }

    // Puts `strip` (the main menu, owned by the view from here on) above the sidebar and the
    // pane, drawn in the view's appearance.
    void setMenuStrip(QMenuBar* strip);
    QMenuBar* menuStrip() const { return menuStrip_; }

    // Whether the window can be resized, or keeps its own size so that a tiling compositor
    // floats it (it tiles only windows that can be resized).
    enum class Sizing { resizable, fixed };
    // How the window is sized in this session: fixed under Wayland (XWayland included).
    static Sizing sessionSizing();

    // The window's frame: the one kept from an earlier run, else the content size centred;
    // then fitted to the screen it opens on.
    void restoreWindowGeometry();
    void saveWindowGeometry();

    // Fits the window with its window-manager `frame` into `available` (a screen's area free of
    // the desktop's panels): its size and least size are cut to the room there (the panes then
    // scroll), and the frame is moved inside it, wholly when it fits, else with its top-left
    // corner in view. A fixed window keeps the size it ends with.
    void fitToScreen(QRect available, QMargins frame, Sizing sizing);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void follow();
    void showPane(SettingsPane pane);
    void fitToCurrentScreen();
    void showSaveProblem();

    SettingsEnv env_;
    PanelDefaults& defaults_;
    SettingsPane pane_ = SettingsPane::general;
    std::map<SettingsPane, QWidget*> rows_;
    QVBoxLayout* detail_;
    QWidget* paneView_ = nullptr;
    QLabel* version_;
    QMenuBar* menuStrip_ = nullptr;
    QLabel* saveProblem_ = nullptr;
};

} // namespace morvanex::ui
