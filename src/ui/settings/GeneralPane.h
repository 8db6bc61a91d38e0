#pragma once

#include "platform/AutostartEntry.h"
#include "platform/UserDefaults.h"
#include "ui/kit/AppearanceMode.h"
#include "ui/kit/Palette.h"
#include "ui/kit/PanelEnv.h"

#include <QWidget>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace morvanex::ui {

class AppearancePicker;
class SwitchToggle;

// The whole application's settings: appearance, open at login, the interval, units, the graph
// history, the disks listed and the ping host. Every control writes at once.
class GeneralPane : public QWidget {
    Q_OBJECT
public:
    // What Clear History says in place of asking, where this copy will not clear the history.
    struct ClearRefusal {
        QString text;
        QString detail;
    };

    // The line beside the history's size, and its colour.
    struct HistoryNote {
        QString text;
        Tint tint = Tint::secondaryText;
    };

    struct Sources {
        platform::UserDefaults defaults = platform::UserDefaults::standard();
        platform::AutostartEntry autostart = platform::AutostartEntry();
        // What a click on an appearance does after storing it.
        std::function<void(AppearanceMode)> applyAppearance = [](AppearanceMode m) { apply(m); };
        // Asks before the history is cleared.
        std::function<bool(QWidget* parent)> confirmClear = defaultConfirmClear;
        // Tells, in place of asking, why this copy will not clear the history.
        std::function<void(QWidget* parent, const ClearRefusal& refusal)> tellClearRefused =
            defaultTellClearRefused;
        // Tells, in one sentence, why the history was not cleared after the user asked.
        std::function<void(QWidget* parent, const QString& sentence)> tellNotCleared =
            defaultTellNotCleared;
    };

    GeneralPane(const PanelEnv& env, Sources sources, QWidget* parent = nullptr);
    GeneralPane(const PanelEnv& env, QWidget* parent = nullptr);

    static bool defaultConfirmClear(QWidget* parent);
    // An information box over `parent`'s window with the refusal and "OK"; returns at once.
    static void defaultTellClearRefused(QWidget* parent, const ClearRefusal& refusal);
    // Why a store that is read-only, or whose history another copy records
    // (HistoryStore::askRecordedElsewhere()), will not clear the history: only the copy that
    // records it clears. Nothing for that one, which asks first.
    static std::optional<ClearRefusal> clearRefusal(bool readOnly, bool recordedElsewhere);
    // What the line beside the history's size says: that another copy of the program records
    // the history (HistoryStore::recordedElsewhere()), as information, since this copy records
    // once that one has ended; else why the history cannot be written (the store's
    // writeProblem()), as a fault. Nothing while this copy writes it.
    static std::optional<HistoryNote> historyNote(const QString& writeProblem,
                                                  bool recordedElsewhere);
    // An alert over `parent`'s window with the sentence and "OK"; returns at once.
    static void defaultTellNotCleared(QWidget* parent, const QString& sentence);
    // The interval picker's choices: (label, seconds), in order.
    static const std::vector<std::pair<QString, double>>& intervalChoices();
    // The choice showing a stored interval, or nothing when it is none of them.
    static std::optional<int> intervalIndex(double seconds);

    SwitchToggle* loginToggle() const { return login_; }
    QLabel* loginErrorLabel() const { return loginError_; }
    QComboBox* intervalPicker() const { return interval_; }
    QComboBox* temperaturePicker() const { return temperature_; }
    QComboBox* bandwidthPicker() const { return bandwidth_; }
    QComboBox* windPicker() const { return wind_; }
    QLineEdit* pingField() const { return ping_; }
    SwitchToggle* networkDisksToggle() const { return networkDisks_; }
    SwitchToggle* removableDisksToggle() const { return removableDisks_; }
    QLabel* historySizeLabel() const { return historySize_; }
    // The line beside the history's size (historyNote()); hidden while there is none.
    QLabel* historyProblemLabel() const { return historyProblem_; }
    QPushButton* clearHistoryButton() const { return clearHistory_; }

private:
    void loginChanged(bool on);
    void clearHistory();
    // Asks whether to clear, then clears; for the copy that records the history.
    void confirmAndClear();
    void refresh();
    void refreshHistorySize();

    PanelEnv env_;
    Sources sources_;
    bool correctingLogin_ = false;
    SwitchToggle* login_ = nullptr;
    QLabel* loginError_ = nullptr;
    QComboBox* interval_ = nullptr;
    QComboBox* temperature_ = nullptr;
    QComboBox* bandwidth_ = nullptr;
    QComboBox* wind_ = nullptr;
    QLineEdit* ping_ = nullptr;
    SwitchToggle* networkDisks_ = nullptr;
    SwitchToggle* removableDisks_ = nullptr;
    QLabel* historySize_ = nullptr;
    bool sizeAsked_ = false; // a measure of the history's size is on its way
    QLabel* historyProblem_ = nullptr;
    QPushButton* clearHistory_ = nullptr;
};

} // namespace morvanex::ui
