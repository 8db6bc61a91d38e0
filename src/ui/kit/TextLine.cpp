/*
 * Keeps the whole text in full_ and shows in the label either that text or a shortened copy that
 * fits the current width. refit recomputes the shown text and tooltip after each resize, text
 * change or wrap change. The size hints ask for the whole text's width on one line and accept down
 * to an ellipsis's width, or, while wrapping, down to the longest word with the height its lines
 * take. setWraps switches word wrap and the size policy together, so a layout asks heightForWidth
 * only while wrapping.
 */
#include "ui/kit/TextLine.h"

#include <QFontMetricsF>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>

namespace morvanex::ui {

TextLine::TextLine(const QString& text, const QFont& font, const QColor& color,
                   Qt::TextElideMode elide, QWidget* parent)
    : QLabel(parent), full_(text), elide_(elide) {
    // Plain text keeps markup in the string from being rendered differently from the width
    // QFontMetricsF measures.
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setFont(font);
    setColor(color);
    // A single line keeps one fixed height; setWraps loosens this.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setText(full_);
}

void TextLine::setFullText(const QString& text) {
    if (text == full_)
        return;
    full_ = text;
    // The size hints are computed from full_, so the layout must ask for them again.
    updateGeometry();
    refit();
}

void TextLine::setColor(const QColor& color) {
    color_ = color;
    QPalette palette = this->palette();
    // Both roles a label may draw its text with get the color.
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    setPalette(palette);
}

void TextLine::setWraps(bool wraps) {
    if (wraps == wordWrap())
        return;
    setWordWrap(wraps);
    // Wrapping lets the height grow with the number of lines and asks the layout for
    // heightForWidth; one line keeps a fixed height.
    QSizePolicy policy(QSizePolicy::Preferred, wraps ? QSizePolicy::Preferred : QSizePolicy::Fixed);
    policy.setHeightForWidth(wraps);
    setSizePolicy(policy);
    updateGeometry();
    refit();
}

QSize TextLine::sizeHint() const {
    const QFontMetricsF metrics(font());
    // The extra pixel keeps refit's test true at the hinted width: an advance of 80.3 gives 82,
    // and 80.3 <= 82 shows the text whole.
    const int width = int(std::ceil(metrics.horizontalAdvance(full_))) + 1;
    // Wrapped at the width it has, it asks for every line: a layout that sizes its children by
    // their hints alone (one aligned to its top) would otherwise give it one line.
    if (wordWrap() && this->width() > 0 && this->width() < width)
        return {width, std::max(int(std::ceil(metrics.height())), heightForWidth(this->width()))};
    return {width, int(std::ceil(metrics.height()))};
}

QSize TextLine::minimumSizeHint() const {
    const QFontMetricsF metrics(font());
    const int lineHeight = int(std::ceil(metrics.height()));
    if (wordWrap()) {
        // Narrower than its longest word, a wrapped text would be cut all the same.
        double longest = 0;
        // Only spaces break words here, matching the width this minimum allows.
        for (const QString& word : full_.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            longest = std::max(longest, metrics.horizontalAdvance(word));
        return {int(std::ceil(longest)) + 1, lineHeight};
    }
    const double ellipsis = metrics.horizontalAdvance(QStringLiteral("…"));
    const int width = full_.isEmpty() ? 0 : int(std::ceil(ellipsis)) + 1;
    // Capped by the hint so a text narrower than "…", such as "a", never asks for more at minimum
    // than it prefers.
    return {std::min(width, sizeHint().width()), lineHeight};
}

void TextLine::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    // Another width may take another number of lines.
    if (wordWrap() && event->size().width() != event->oldSize().width())
        updateGeometry();
    // Runs on every resize, since the shortened text depends on the width.
    refit();
}

void TextLine::refit() {
    if (wordWrap()) {
        if (text() != full_)
            setText(full_);
        setToolTip(QString());
        return;
    }
    const QFontMetricsF metrics(font());
    // Shortens only when the whole text does not fit; a text of advance 80 at width 50 is elided
    // at the end or middle per elide_.
    const QString shown = metrics.horizontalAdvance(full_) <= width()
                              ? full_
                              : metrics.elidedText(full_, elide_, width());
    // Setting the same text again is skipped so no needless repaint follows.
    if (shown != text())
        setText(shown);
    // The tooltip carries the whole text only while it is shortened.
    setToolTip(shown == full_ ? QString() : full_);
}

} // namespace morvanex::ui
