/*
 * Builds the speed-test card and keeps it in step with the hub's SpeedTest. refresh() runs once at
 * construction, on every hub change and when the bits-or-bytes setting flips. It derives three
 * small models (button, status, results) and rebuilds a part only when its lastX.changed reports a
 * difference. Between status changes, only the progress bar moves to a new fraction. ProgressBar
 * animates its UsageBarView linearly from the fraction now drawn to each new target.
 */
#include "ui/panels/SpeedTestCard.h"

#include "app/Hub.h"
#include "base/Fmt.h"
#include "platform/LocalTimeZone.h"
#include "ui/kit/DetailCell.h"
#include "ui/kit/DisclosureRow.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Layouts.h"
#include "ui/kit/PillButton.h"
#include "ui/kit/TextLine.h"
#include "ui/kit/UsageBars.h"
#include "ui/kit/WrappingText.h"
#include "ui/panels/NetworkTexts.h"
#include "ui/panels/SpeedTestTexts.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QTimeZone>
#include <QVariantAnimation>

namespace morvanex::ui {

namespace {} // namespace

ProgressBar::ProgressBar(double fraction, Appearance appearance, QWidget* parent)
    : QWidget(parent), bar_(new UsageBarView(UsageBar{fraction, Tint::accent, 4}, appearance)),
      move_(new QVariantAnimation(this)), target_(fraction) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(bar_);
    move_->setDuration(animationMs);
    move_->setEasingCurve(QEasingCurve::Linear);
    connect(move_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        bar_->setBar(UsageBar{value.toDouble(), Tint::accent, 4});
    });
}

void ProgressBar::setFraction(double fraction) {
    // An unchanged target is ignored, so the many refreshes between ticks do not restart the move.
    // Starting from the drawn fraction lets a new target take over mid-move without a jump.
    if (fraction == target_)
        return;
    move_->stop();
    move_->setStartValue(bar_->bar().fraction);
    move_->setEndValue(fraction);
    target_ = fraction;
    move_->start();
}

QSize ProgressBar::sizeHint() const {
    return bar_->sizeHint();
}

SpeedTestCard::SpeedTestCard(const PanelEnv& env, BoolBinding historyExpanded, QWidget* parent)
    : Card(7, env.appearance, parent), env_(env), test_(env.hub->speedTest),
      historyExpanded_(std::move(historyExpanded)) {
    auto* header = new QWidget;
    headerRow_ = new QHBoxLayout(header);
    headerRow_->setContentsMargins(0, 0, 0, 0);
    headerRow_->addWidget(
        new CardHeader(QStringLiteral("Speed Test"), std::nullopt, nullptr, env.appearance), 1,
        Qt::AlignVCenter);
    add(header);
    status_ = new PanelSection;
    add(status_);
    results_ = new PanelSection;
    add(results_);
    // Refreshing before connecting gives the card its content before any hub change arrives.
    refresh();
    connect(env.hub, &Hub::changed, this, [this] { refresh(); });
    // Other setting changes are ignored here. Only bandwidthBits alters the texts.
    env.settings->addObserver(this, [this](const Config& old, const Config& now) {
        if (old.bandwidthBits != now.bandwidthBits)
            refresh();
    });
}

void SpeedTestCard::press(bool cancels) {
    if (!cancels) {
        test_.start(); // refused while a test runs
        return;
    }
    // Read again at the click: a test that has ended meanwhile is left alone, and nothing
    // new starts from a "Cancel" that was still showing.
    if (test_.isRunning())
        test_.cancel();
}

void SpeedTestCard::refresh() {
    const Appearance appearance = env_.appearance;
    const bool running = test_.isRunning();
    const bool bits = env_.settings->config().bandwidthBits;

    // The pill is prominent when idle and cancels while running. Each pill captures `cancels` by
    // value, so it keeps the meaning it was built with.
    const ButtonModel button{speedtest::buttonTitle(test_.state, !test_.results.empty()), !running,
                             running};
    if (lastButton_.changed(button)) {
        // The old pill is detached and hidden at once. deleteLater defers its deletion, since this
        // refresh may run from inside the pill's own click.
        if (button_) {
            headerRow_->removeWidget(button_);
            button_->hide();
            button_->setParent(nullptr);
            button_->deleteLater();
        }
        const bool cancels = button.cancels;
        button_ = new PillButton(
            button.title, button.prominent, [this, cancels] { press(cancels); }, appearance);
        headerRow_->addWidget(button_, 0, Qt::AlignVCenter);
    }

    StatusModel status{running, std::nullopt};
    if (const auto* failed = std::get_if<SpeedTest::Failed>(&test_.state))
        status.failure = failed->message;
    const auto* started = std::get_if<SpeedTest::Running>(&test_.state);
    // The fraction comes from the start time and the hub's clock, and is 0 when no test runs.
    const double fraction =
        started ? speedtest::progressFraction(started->started, env_.hub->clock.now()) : 0;
    // The status model holds no fraction, so progress ticks do not rebuild the section. Only a
    // change in running or failure does that.
    if (lastStatus_.changed(status)) {
        // Cleared first, so it only ever points at a bar inside the content built below.
        progress_ = nullptr;
        QWidget* content = nullptr;
        if (status.running) {
            content = new QWidget;
            auto* column = new QVBoxLayout(content);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(7);
            progress_ = new ProgressBar(fraction, appearance);
            column->addWidget(progress_);
            column->addWidget(new TextLine(speedtest::runningText, Fonts::font(11),
                                           color(Tint::secondaryText, appearance)));
        } else if (status.failure) {
            QLabel* failure = wrappingText(*status.failure, 11, Tint::red, appearance);
            // The reason may be the tool's own words, which are no markup.
            failure->setTextFormat(Qt::PlainText);
            content = failure;
        }
        // Neither running nor failed leaves the status section with no content.
        status_->setContent(content);
    } else if (progress_) {
        progress_->setFraction(fraction);
    }

    // Running and bits are part of the model, so starting a test or switching units rebuilds the
    // results. The caption describes the front result.
    ResultsModel results{test_.results, running, bits, {}};
    if (!results.results.empty())
        results.caption = speedtest::caption(results.results.front(), env_.hub->clock.now(),
                                             platform::localTimeZone());
    if (lastResults_.changed(results))
        results_->setContent(buildResults(results));
}

QWidget* SpeedTestCard::buildResults(const ResultsModel& model) const {
    const Appearance appearance = env_.appearance;
    // With no results, nothing is shown during a run, where the status has the progress. Otherwise
    // a hint is shown.
    if (model.results.empty()) {
        if (model.running)
            return nullptr;
        return wrappingText(speedtest::hintText, 11, Tint::secondaryText, appearance);
    }
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(7);

    const SpeedTestResult& newest = model.results.front();
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    grid->addWidget(new DetailCell(QStringLiteral("Download"),
                                   Fmt::rate(newest.download, model.bits), appearance),
                    0, 0);
    grid->addWidget(
        new DetailCell(QStringLiteral("Upload"), Fmt::rate(newest.upload, model.bits), appearance),
        0, 1);
    grid->addWidget(new DetailCell(QStringLiteral("Responsiveness"),
                                   speedtest::responsivenessText(newest.responsiveness),
                                   appearance),
                    0, 2);
    column->addLayout(grid);
    column->addWidget(
        new TextLine(model.caption, Fonts::font(11), color(Tint::secondaryText, appearance)));

    // Older results appear only when there are at least two. The list starts at index 1, so the
    // newest is not repeated.
    if (model.results.size() >= 2) {
        auto* list = new QWidget;
        auto* entries = new QVBoxLayout(list);
        entries->setContentsMargins(0, 0, 0, 0);
        entries->setSpacing(4);
        for (std::size_t i = 1; i < model.results.size(); ++i) {
            const SpeedTestResult& result = model.results[i];
            auto* row = new QHBoxLayout;
            auto* when =
                new TextLine(speedtest::dateTimeText(result.date, platform::localTimeZone()),
                             Fonts::font(11), color(Tint::secondaryText, appearance));
            row->addWidget(when, 0, Qt::AlignVCenter);
            addFlexibleSpace(row, 8);
            auto* rates =
                new TextLine(network::rateLine(result.download, result.upload, model.bits),
                             Fonts::font(11), color(Tint::primaryText, appearance));
            // The rates keep their natural width, so the flexible space, not the numbers, gives
            // way on a narrow card.
            rates->setMinimumWidth(rates->sizeHint().width());
            row->addWidget(rates, 0, Qt::AlignVCenter);
            entries->addLayout(row);
        }
        // The row takes its expanded state from the binding given to the card, so a rebuilt list
        // opens or stays closed as that binding says.
        column->addWidget(new DisclosureRow(QStringLiteral("History"), std::nullopt, false, true,
                                            historyExpanded_, list, env_.previewOverrides,
                                            appearance));
    }
    return content;
}

} // namespace morvanex::ui
