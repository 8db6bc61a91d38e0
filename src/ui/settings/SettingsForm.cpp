/*
 * Supplies the parts that settings panes are built from. formLabel makes tinted plain-text labels,
 * and SettingsForm stacks sections and other blocks in one vertical layout inside a scroll area;
 * finish closes that layout.
 */
#include "ui/settings/SettingsForm.h"

#include "ui/kit/AppearanceMode.h"
#include "ui/kit/Fonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace morvanex::ui {
QLabel* formLabel(const QString& text, double pixelSize, Tint tint, Appearance appearance,
                  QWidget* parent, bool wrap) {
    auto* label = new QLabel(text, parent);
    label->setFont(Fonts::font(pixelSize));
    setFormLabelTint(label, tint, appearance);
    label->setWordWrap(wrap);
    // Plain text, so label text is never read as rich-text markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

void setFormLabelTint(QLabel* label, Tint tint, Appearance appearance) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color(tint, appearance));
    palette.setColor(QPalette::Text, color(tint, appearance));
    label->setPalette(palette);
}

SettingsForm::SettingsForm(Appearance appearance, QWidget* parent)
    : QScrollArea(parent), appearance_(appearance) {
    setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, and with the horizontal bar off, forms only ever
    // scroll vertically.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    content->setAutoFillBackground(true);
    QPalette palette = appearancePalette(appearance);
    palette.setColor(QPalette::Window, color(Tint::windowBackground, appearance));
    content->setPalette(palette);
    setPalette(palette);
    body_ = new QVBoxLayout(content);
    body_->setContentsMargins(20, 16, 20, 20);
    body_->setSpacing(18);
    setWidget(content);
}

FormSection* SettingsForm::addSection(const QString& header) {
    auto* section = new FormSection(header, appearance_, widget());
    body_->addWidget(section);
    return section;
}

// Reparented to the content widget, so it is laid out and deleted with the form's other blocks.
void SettingsForm::addWidget(QWidget* widget) {
    widget->setParent(this->widget());
    body_->addWidget(widget);
}

void SettingsForm::finish() {
    // The stretch keeps everything above it at the top; blocks added after finish would land below
    // it.
    body_->addStretch(1);
}

} // namespace morvanex::ui
