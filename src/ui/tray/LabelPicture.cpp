/*
 * Chooses what the small square picture beside a panel label shows and draws it at one side
 * length. `parts` picks the symbol or symbols. `draw` renders them through MenuBarRenderer and
 * PanelImage at a generous ratio, passes the result through inkedPart, then scales and centres it
 * in a transparent square.
 */
#include "ui/tray/LabelPicture.h"

#include "ui/kit/InkedPart.h"
#include "ui/tray/PanelImage.h"

#include <QPainter>
#include <algorithm>

namespace morvanex::ui::LabelPicture {

std::vector<MenuBarPart> parts(const MenuBarImage& image, bool hasLabel,
                               const std::vector<MenuBarPart>& moduleSymbol) {
    // Without a label, the whole item must read in the square, so the square-slot choice applies.
    if (!hasLabel)
        return PanelImage::squareParts(image);
    for (const MenuBarPart& part : image.parts())
        if (std::holds_alternative<MenuBarSymbol>(part))
            return {part};
    return moduleSymbol;
}

QImage draw(const std::vector<MenuBarPart>& shown, bool monochrome, Appearance appearance,
            int side) {
    QImage result(side, side, QImage::Format_ARGB32);
    result.fill(Qt::transparent);
    if (shown.empty())
        return result;
    const MenuBarImage image = MenuBarRenderer::image(shown, monochrome);
    const QSizeF size = image.size();
    // Drawn larger than shown and scaled down smoothly: drawn directly at a small ratio,
    // hinted shapes grow past their room.
    const double ratio = std::max(2.0, 2.0 * side / std::max(size.width(), size.height()));
    const QImage drawn = inkedPart(PanelImage::draw(image, appearance, ratio));
    const QImage fitted = drawn.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&result);
    painter.drawImage(QPoint((side - fitted.width()) / 2, (side - fitted.height()) / 2), fitted);
    return result;
}

} // namespace morvanex::ui::LabelPicture
