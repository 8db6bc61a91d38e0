#pragma once

#include "app/HotKeys.h"
#include "ui/kit/PanelEnv.h"
#include "ui/settings/ShortcutSession.h"

#include <QWidget>
#include <map>

class QLabel;
class QPushButton;

namespace morvanex::ui {

class ShortcutRecorder;

// Global shortcuts for the thirteen actions: a recorder per action, one combination per action
// at most, the global hot keys released while a recorder listens.
//
// A Wayland session refuses every global shortcut: there the pane says so once, in place of
// the promise that they work from any app, and no shortcut is marked as taken by another app.
class ShortcutsPane : public QWidget {
    Q_OBJECT
public:
    enum class GlobalShortcuts { offered, refusedByWayland };

    // For the shortcuts this session offers.
    ShortcutsPane(const PanelEnv& env, HotKeyCenter& hotKeys, QWidget* parent = nullptr);
    ShortcutsPane(const PanelEnv& env, HotKeyCenter& hotKeys, GlobalShortcuts globalShortcuts,
                  QWidget* parent = nullptr);

    // Whether this session lets a program take global shortcuts.
    static GlobalShortcuts sessionShortcuts();

    ShortcutRecorder* recorder(const HotKeyAction& action) const;
    QLabel* noteLabel() const { return note_; }
    // The footer under the dropdown shortcuts.
    QLabel* dropdownFooter() const { return dropdownFooter_; }
    QPushButton* clearAllButton() const { return clearAll_; }
    ShortcutSession& session() { return session_; }

private:
    void refresh();

    PanelEnv env_;
    HotKeyCenter& hotKeys_;
    GlobalShortcuts globalShortcuts_;
    ShortcutSession session_;
    std::map<QString, ShortcutRecorder*> recorders_;
    QLabel* note_;
    QLabel* dropdownFooter_ = nullptr;
    QPushButton* clearAll_;
};

} // namespace morvanex::ui
