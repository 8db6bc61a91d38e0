/*
 * Lets the user see and change the weather location: the configured place, or an automatic one
 * resolved by the hub, and a city search whose results can be chosen and stored in the config. All
 * visible state is redrawn by refresh from the config, the hub's resolved location and the pane's
 * own search state (searching_, error_, results_). refresh runs on config changes, on hub changes
 * while shown, on every query edit and around each search. A search is asynchronous; its callback
 * holds a QPointer, so a reply arriving after the pane is destroyed is dropped.
 */
#include "ui/settings/WeatherPane.h"

#include "app/Hub.h"
#include "base/AppSettings.h"
#include "base/Fmt.h"
#include "base/ShownText.h"
#include "ui/settings/PaneForm.h"
#include "ui/settings/RefreshWhileShown.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

namespace morvanex::ui {

// A configured place always wins. With none, a resolved place "Porto" gives "Automatic (Porto)",
// and no resolved place gives "Automatic (from IP address)".
QString WeatherPane::currentText(const std::optional<WeatherLocation>& configured,
                                 const std::optional<WeatherLocation>& resolved) {
    if (configured)
        return shownText(configured->name);
    return QStringLiteral("Automatic (") +
           (resolved ? shownText(resolved->name) : QStringLiteral("from IP address")) + u')';
}

// Only spaces and tabs are stripped, from both ends: "  Oslo\t" gives "Oslo", while a query of
// only blanks gives an empty term, which disables Search and makes search() return early.
QString WeatherPane::searchTerm(const QString& query) {
    qsizetype begin = 0;
    qsizetype end = query.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (begin < end && blank(query[begin]))
        ++begin;
    while (end > begin && blank(query[end - 1]))
        --end;
    return query.mid(begin, end - begin);
}

// Latitude, then longitude, each formatted by Fmt::number with 2 as its precision argument, joined
// by ", ".
QString WeatherPane::coordinatesText(const WeatherLocation& place) {
    return Fmt::number(place.latitude, 2) + QStringLiteral(", ") + Fmt::number(place.longitude, 2);
}

// Keeps the first of equal places (by operator==) in their original order: [A, B, A] gives [A, B].
std::vector<WeatherLocation>
WeatherPane::distinctPlaces(const std::vector<WeatherLocation>& places) {
    std::vector<WeatherLocation> distinct;
    for (const WeatherLocation& place : places)
        if (std::find(distinct.begin(), distinct.end(), place) == distinct.end())
            distinct.push_back(place);
    return distinct;
}

// build must run before refresh, which writes to the widgets it creates; the hub link exists only
// when there is a hub, and the final refresh draws the initial state.
WeatherPane::WeatherPane(const PanelEnv& env, QWidget* parent) : QWidget(parent), env_(env) {
    host_ = fillWithFormHost(this, env_.appearance);
    build();
    env_.settings->addObserver(this, [this](const Config&, const Config&) { refresh(); });
    if (env_.hub)
        RefreshWhileShown::connect(this, env_.hub, &Hub::changed, [this] { refresh(); });
    refresh();
}

void WeatherPane::build() {
    const Appearance appearance = env_.appearance;
    PaneForm* form = host_->replaceForm();
    FormSection* location = form->addSection(QStringLiteral("Location"));

    current_ = formText(QString(), 13, Tint::secondaryText, appearance);
    current_->setObjectName(QStringLiteral("current"));
    location->addLabeledRow(QStringLiteral("Current"), current_);

    // Resetting weatherLocation returns to the automatic location; refresh shows this row only
    // while a location is configured.
    auto* automatic = new QPushButton(QStringLiteral("Use Automatic Location"));
    automatic->setObjectName(QStringLiteral("useAutomatic"));
    connect(automatic, &QPushButton::clicked, this,
            [this] { env_.settings->update([](Config& c) { c.weatherLocation.reset(); }); });
    auto* automaticLine = new QWidget;
    auto* automaticLayout = new QHBoxLayout(automaticLine);
    automaticLayout->setContentsMargins(0, 0, 0, 0);
    automaticLayout->addWidget(automatic);
    automaticLayout->addStretch(1);
    automaticRow_ = location->addRow(automaticLine);

    auto* searchLine = new QWidget;
    auto* searchLayout = new QHBoxLayout(searchLine);
    searchLayout->setContentsMargins(0, 0, 0, 0);
    searchLayout->setSpacing(8);
    query_ = new QLineEdit;
    query_->setObjectName(QStringLiteral("query"));
    query_->setPlaceholderText(QStringLiteral("Search for a city"));
    searchLayout->addWidget(query_, 1);
    searchButton_ = new QPushButton(QStringLiteral("Search"));
    searchButton_->setObjectName(QStringLiteral("search"));
    searchLayout->addWidget(searchButton_);
    // A range of 0 to 0 makes the bar an indeterminate busy indicator; refresh shows it only while
    // a search is pending.
    spinner_ = new QProgressBar;
    spinner_->setObjectName(QStringLiteral("spinner"));
    spinner_->setRange(0, 0);
    spinner_->setTextVisible(false);
    spinner_->setFixedSize(36, 8);
    searchLayout->addWidget(spinner_);
    // Every edit refreshes so the Search button's enabled state follows the trimmed query.
    connect(query_, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(query_, &QLineEdit::returnPressed, this, [this] { search(); });
    connect(searchButton_, &QPushButton::clicked, this, [this] { search(); });
    location->addRow(searchLine);

    errorLabel_ = formText(QString(), 11, Tint::red, appearance, QFont::Normal, true);
    errorLabel_->setObjectName(QStringLiteral("error"));
    errorRow_ = location->addRow(errorLabel_);

    auto* resultsBox = new QWidget;
    resultsList_ = new QVBoxLayout(resultsBox);
    resultsList_->setContentsMargins(0, 0, 0, 0);
    resultsList_->setSpacing(2);
    resultsRow_ = location->addRow(resultsBox);

    FormSection* credit = form->addSection();
    credit->addRow(formText(QStringLiteral("Weather data from Open-Meteo.com (free, no account "
                                           "needed). The same location is used for sun and "
                                           "moon times."),
                            11, Tint::secondaryText, appearance, QFont::Normal, true));
}

void WeatherPane::refresh() {
    const Config& config = env_.settings->config();
    const std::optional<WeatherLocation> resolved =
        env_.hub ? env_.hub->weather.resolvedLocation() : std::nullopt;
    current_->setText(currentText(config.weatherLocation, resolved));
    automaticRow_->setVisible(config.weatherLocation.has_value());
    searchButton_->setEnabled(!searchTerm(query_->text()).isEmpty());
    spinner_->setVisible(isSearching());
    errorRow_->setVisible(error_.has_value());
    errorLabel_->setText(error_.value_or(QString()));

    // The result buttons are rebuilt on each refresh. Old ones are hidden and unparented at once
    // so they vanish immediately, but deleted later, because refresh can run from a result
    // button's own click handler through choose.
    while (QLayoutItem* item = resultsList_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
    // Each button captures its place by value, so the click still works after results_ is cleared
    // or replaced.
    for (const WeatherLocation& place : results_) {
        auto* button = new QPushButton;
        button->setObjectName(QStringLiteral("place"));
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setAccessibleName(place.name);
        auto* line = new QHBoxLayout(button);
        line->setContentsMargins(4, 2, 4, 2);
        line->addWidget(formText(place.name, 13, Tint::primaryText, env_.appearance));
        line->addStretch(1);
        line->addWidget(formText(coordinatesText(place), 11, Tint::secondaryText, env_.appearance));
        button->setMinimumHeight(26);
        connect(button, &QPushButton::clicked, this, [this, place] { choose(place); });
        resultsList_->addWidget(button);
    }
    resultsRow_->setVisible(!results_.empty());
}

// searching_ counts started searches; the error from the previous search is cleared and refresh
// shows the spinner before the request goes out.
void WeatherPane::search() {
    const QString term = searchTerm(query_->text());
    if (term.isEmpty() || !env_.hub)
        return;
    ++searching_;
    error_.reset();
    refresh();
    QPointer<WeatherPane> self(this);
    env_.hub->weather.search(term, [self](WeatherResult<std::vector<WeatherLocation>> result) {
        if (self)
            self->finish(std::move(result.value), result.error);
    });
}

// On success, results_ is replaced by the distinct places, and an empty list shows noPlacesText
// instead of an empty results row. On failure the service's error text is shown and the earlier
// results_ stay.
void WeatherPane::finish(std::optional<std::vector<WeatherLocation>> places, const QString& error) {
    // Each search applies its own outcome; the first to end already stops the spinner.
    searching_ = 0;
    if (places) {
        results_ = distinctPlaces(*places);
        if (places->empty())
            error_ = noPlacesText;
    } else {
        error_ = error;
    }
    refresh();
}

// Results and query are cleared before the config is written. Clearing a non-empty query and the
// update each trigger a refresh; the last call makes sure the cleared state is drawn even when
// neither does.
void WeatherPane::choose(const WeatherLocation& place) {
    results_.clear();
    query_->clear();
    env_.settings->update([&place](Config& c) { c.weatherLocation = place; });
    refresh();
}

} // namespace morvanex::ui
