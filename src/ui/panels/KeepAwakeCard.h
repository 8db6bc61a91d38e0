#pragma once

#include "ui/kit/Card.h"
#include "ui/kit/PanelEnv.h"
#include "ui/panels/PanelSection.h"

#include <QString>

class QCheckBox;
class QLabel;
class QToolButton;

namespace morvanex::ui {

// The card that keeps the machine awake for a while: whether it is on and until when, a small
// menu of durations with "Turn Off", the switch that keeps the display on too, and why the
// last choice could not be carried out. Follows the hub's changes (the keep-awake state) and
// the display setting.
class KeepAwakeCard : public Card {
    Q_OBJECT
public:
    explicit KeepAwakeCard(const PanelEnv& env, QWidget* parent = nullptr);

    void refresh();

    // The duration menu (null in a render while active, where the control is a plain text).
    QToolButton* menuButton() const { return menuButton_; }
    // The display switch, when shown.
    QCheckBox* checkbox() const { return checkbox_; }
    // The line saying why keep-awake could not be had, when it could not.
    QLabel* failureLine() const { return failure_; }

private:
    struct Model {
        bool active = false;
        QString status;
        bool keepDisplay = false;
        bool isPreview = false;
        QString failure;
        bool operator==(const Model&) const = default;
    };
    QWidget* build(const Model& model);

    PanelEnv env_;
    PanelSection* content_ = nullptr;
    QToolButton* menuButton_ = nullptr;
    QCheckBox* checkbox_ = nullptr;
    QLabel* failure_ = nullptr;
    LastBuilt<Model> last_;
};

} // namespace morvanex::ui
