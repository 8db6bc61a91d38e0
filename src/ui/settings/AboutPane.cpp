#include "ui/settings/AboutPane.h"

#include "agents/McpSystemVersion.h"
#include "base/BuildInfo.h"
#include "platform/OpenUrl.h"
#include "platform/Sysctl.h"
#include "ui/kit/Clipboard.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/IconTile.h"
#include "ui/settings/PaneForm.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

namespace morvanex::ui {

AboutInfo AboutInfo::application() {
    // What the build was configured to call itself; an empty value, or the copyright's own
    // fallback "—", reads as unset.
    const auto given = [](const char* value, const char* unset) -> std::optional<QString> {
        const QString text = QString::fromUtf8(value);
        return text.isEmpty() || text == QString::fromUtf8(unset) ? std::nullopt
                                                                  : std::optional(text);
    };
    AboutInfo info;
    info.version = given(BuildInfo::version, "");
    info.build = given(BuildInfo::buildNumber, "");
    info.copyright = given(BuildInfo::copyright, "—");
    return info;
}

QString AboutInfo::versionText() const {
    // A version that is present but empty also counts as missing, so an AboutInfo filled in by
    // hand with "" still reads "dev".
    return version && !version->isEmpty() ? *version : QStringLiteral("dev");
}

QString AboutInfo::buildText() const {
    return build && !build->isEmpty() ? *build : QStringLiteral("—");
}

AboutPane::Machine AboutPane::Machine::current() {
    // The two facts are wrapped in lambdas and not read here, so building the pane makes no system
    // query; the Copy handler calls them again on each click.
    return {[] { return mcp::systemVersion(); },
            [] { return platform::Sysctl().string(QStringLiteral("hw.model")); }};
}

// With version "1.2", no build and no model, this yields "Morvanex 1.2 (—) · <system> · Computer";
// an empty model string also falls back to "Computer".
QString AboutPane::versionInfo(const AboutInfo& info, const QString& system,
                               const std::optional<QString>& model) {
    const QString separator = QStringLiteral(" · ");
    return QStringLiteral("Morvanex ") + info.versionText() + QStringLiteral(" (") +
           info.buildText() + u')' + separator + system + separator +
           (model && !model->isEmpty() ? *model : QStringLiteral("Computer"));
}

QString AboutPane::versionLine(const AboutInfo& info) {
    // Uses the same fallbacks without the machine facts: with no version and no build it reads
    // "Version dev (—)".
    return QStringLiteral("Version ") + info.versionText() + QStringLiteral(" (") +
           info.buildText() + u')';
}

// Delegates with the real build info and the real machine lookups.
AboutPane::AboutPane(const PanelEnv& env, QWidget* parent)
    : AboutPane(env, AboutInfo::application(), Machine::current(), parent) {}

AboutPane::AboutPane(const PanelEnv& env, AboutInfo info, Machine machine, QWidget* parent)
    : QWidget(parent), env_(env), info_(std::move(info)), machine_(std::move(machine)) {
    auto* host = fillWithFormHost(this, env_.appearance);
    PaneForm* form = host->replaceForm();
    // Copied once and handed to the icon tile and every label built below.
    const Appearance appearance = env_.appearance;

    FormSection* header = form->addSection();
    auto* column = new QWidget;
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 12, 0, 12);
    stack->setSpacing(6);
    stack->setAlignment(Qt::AlignHCenter);
    auto* icon = new IconTile(IconTile::appGlyphName, Tint::indigo, 96, 22, 56, appearance);
    // Fixed at the same 96 passed to the tile, so the layout cannot stretch or shrink it.
    icon->setFixedSize(96, 96);
    stack->addWidget(icon, 0, Qt::AlignHCenter);
    QLabel* name =
        formText(QStringLiteral("Morvanex"), 22, Tint::primaryText, appearance, QFont::DemiBold);
    stack->addWidget(name, 0, Qt::AlignHCenter);
    QLabel* version = formText(versionLine(info_), 13, Tint::secondaryText, appearance);
    // The object name lets this label be found by name, for example with findChild.
    version->setObjectName(QStringLiteral("version"));
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    stack->addWidget(version, 0, Qt::AlignHCenter);
    stack->addSpacing(2);
    stack->addWidget(formText(QStringLiteral("Your computer's vital signs, one click away."), 13,
                              Tint::secondaryText, appearance),
                     0, Qt::AlignHCenter);
    if (info_.copyright) {
        stack->addSpacing(6);
        QLabel* copyright = formText(*info_.copyright, 11, Tint::tertiaryText, appearance);
        copyright->setObjectName(QStringLiteral("copyright"));
        stack->addWidget(copyright, 0, Qt::AlignHCenter);
    }
    header->addRow(column);

    FormSection* support = form->addSection(QStringLiteral("Support"));
    auto* copy = new QPushButton(QStringLiteral("Copy"));
    copy->setObjectName(QStringLiteral("copyVersionInfo"));
    // The pane is the connection's context object, so the connection ends with the pane. An empty
    // system callable gives an empty system text, and an empty model callable gives nullopt, which
    // versionInfo shows as "Computer".
    connect(copy, &QPushButton::clicked, this, [this] {
        // Built only when asked for: the machine facts are read now.
        copyToClipboard(versionInfo(info_, machine_.system ? machine_.system() : QString(),
                                    machine_.model ? machine_.model() : std::nullopt));
    });
    support->addLabeledRow(QStringLiteral("Version info"), copy);

    FormSection* credits = form->addSection(QStringLiteral("Credits"));
    auto* link = new QLabel;
    link->setObjectName(QStringLiteral("weatherLink"));
    link->setTextFormat(Qt::RichText);
    // The three arguments fill %1 to %3 in order: the href, the accent colour as a colour name
    // from QColor::name, and the visible text.
    link->setText(QStringLiteral("<a href=\"%1\" style=\"color:%2; text-decoration:none\">%3</a>")
                      .arg(weatherHome, color(Tint::accent, appearance).name(), weatherSite));
    link->setFont(Fonts::font(13));
    // openExternalLinks is left unset, so a click only emits linkActivated, and the URL goes
    // through platform::openUrl below.
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    connect(link, &QLabel::linkActivated, this,
            [](const QString& url) { platform::openUrl(QUrl(url)); });
    credits->addLabeledRow(QStringLiteral("Weather data"), link);
    credits->addLabeledRow(QStringLiteral("Sun & Moon"),
                           formText(QStringLiteral("Algorithms ported from SunCalc"), 13,
                                    Tint::secondaryText, appearance));
}

} // namespace morvanex::ui
