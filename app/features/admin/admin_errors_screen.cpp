/*
 * Shows logged app errors as cards under a row of counters and a filter panel. Choosing a filter
 * stores it and starts _loadErrors(), which queries the back end with the stored filters and
 * leaves either rows in _errors or a message in _error. render() redraws the page from those
 * members and picks one of four stacked pages: loading, failure, empty or list. Counters and
 * drop-down choices are worked out from the loaded rows, so they describe at most rowLimit rows
 * and not the whole table. build() must run before render(), which writes to the widgets build()
 * creates. The rules for periods, queries, counts and texts are static functions that touch no
 * widget.
 */
#include "features/admin/admin_errors_screen.h"

#include "core/clock.h"
#include "core/detached.h"
#include "features/admin/admin_list_parts.h"
#include "features/admin/back_office.h"
#include "services/timezone_service.h"
#include "supabase/query_builder.h"
#include "supabase/supabase_client.h"
#include "ui/collapsible_section.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "ui/plain_label.h"
#include "widgets/clamped_label.h"
#include "widgets/premium_screen_header.h"
#include "widgets/progress_ring.h"
#include "widgets/refresh_scroll_area.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimeZone>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using Theme = OrvantaTheme;
using supabase::SupabaseClient;

namespace {

// Red marks both the crash look and the crash counter, and also colours the failure text; yellow
// is shared by the "today" counter and the look of types without a case of their own.
const QColor errorsRed{0xFF, 0x3B, 0x30};
const QColor errorsYellow{0xFF, 0xD6, 0x0A};
const QColor errorsCyan{0x00, 0xCF, 0xFF};
const QColor errorsBlue{0x21, 0x96, 0xF3};

// Folds a missing key, a null and a non-text value into the empty string, for callers that treat
// "absent" and "empty" alike. Use errorsOptional() where the two must stay apart.
QString errorsField(const QJsonObject &row, const char *key) {
    const QJsonValue value = row.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

// Keeps an empty text as a value; only a missing, null or non-text field gives nullopt, so a
// value_or() fallback does not replace an empty string.
std::optional<QString> errorsOptional(const QJsonObject &row, const char *key) {
    const QJsonValue value = row.value(QLatin1String(key));
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

// Rows without the field count under `missing`, so they get one entry of their own among the
// choices.
QStringList errorsDistinct(const QList<QJsonObject> &rows, const char *key, const QString &missing) {
    QStringList values;
    for (const QJsonObject &row : rows)
        values.append(errorsOptional(row, key).value_or(missing));
    // std::unique() drops only neighbouring repeats, so the sort has to come first: crash,
    // unknown, crash becomes crash, crash, unknown and then crash, unknown. The order is by
    // character code, which puts capitals before small letters.
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

// A stamp with its zone kept: a text that names an offset or "Z" parses to that instant.
QDateTime errorsParse(const QJsonValue &stamp) {
    // Anything that is not text gives an invalid QDateTime, as does text that does not parse;
    // callers must test isValid() before using the result.
    return stamp.isString() ? QDateTime::fromString(stamp.toString(), Qt::ISODateWithMs) : QDateTime();
}

// The text goes through Theme::css() because it names colours with @ tokens, which a Qt style
// sheet does not understand by itself.
QString errorsComboCss() {
    return Theme::css(
        QStringLiteral("QComboBox { background: @deskRaised; color: @deskTextBright; border: 1px solid @deskBorder;"
                       " border-radius: 10px; padding: 7px 12px; font-size: 14px; min-width: 220px; }"
                       "QComboBox:focus { border-color: @primary; }"
                       "QComboBox::drop-down { border: none; width: 28px; }"
                       "QComboBox QAbstractItemView { background: @deskRaised; color: @deskTextBright;"
                       " selection-background-color: @deskSelection; border: 1px solid @deskBorder; }"));
}

} // namespace

// --- Rules ---------------------------------------------------------------------------------------

std::optional<QDateTime> AdminErrorsScreen::periodStart(const QString &period, const QDateTime &now) {
    // "Today" and "month" begin at midnight on the device's calendar, so the date has to be taken
    // from local time before the result goes to UTC. On a device at UTC+2, 10:00Z on 15 May gives
    // 22:00Z on 14 May for "today" and 22:00Z on 30 April for "month".
    const QDateTime local = now.toLocalTime();
    if (period == u"today")
        return QDateTime(local.date(), QTime(0, 0), Qt::LocalTime).toUTC();
    // A rolling window of 604800 seconds, not a calendar week: 10:00Z on 15 May gives 10:00Z on 8
    // May, whatever the weekday.
    if (period == u"week")
        return now.addSecs(-7 * 24 * 3600).toUTC();
    if (period == u"month")
        return QDateTime(QDate(local.date().year(), local.date().month(), 1), QTime(0, 0), Qt::LocalTime).toUTC();
    // "all" and any value not handled above end here, and errorsQuery() then sets no lower bound
    // on the time.
    return std::nullopt;
}

// Takes the builder by value, adds the filters to that object and returns it. The time comes in as
// `now` instead of being read here, so the same arguments describe the same period.
supabase::QueryBuilder AdminErrorsScreen::errorsQuery(supabase::QueryBuilder query, const QString &period,
                                                      const std::optional<QString> &type,
                                                      const std::optional<QString> &screen, const QDateTime &now) {
    query.select();
    // The start as an instant with its "Z": a time without a zone would be read in the server's zone.
    if (const auto start = periodStart(period, now))
        query.gte(QStringLiteral("created_at"), start->toString(Qt::ISODateWithMs));
    // No value and an empty value both mean "do not filter". The label for rows without a type is
    // turned into a null test, because those rows hold no text that an equality test could match.
    if (type && !type->isEmpty()) {
        if (*type == unknownType)
            query.isNull(QStringLiteral("error_type"));
        else
            query.eq(QStringLiteral("error_type"), *type);
    }
    // Same rule as for the type, but the label here is "Unknown" with a capital; the comparison is
    // case-sensitive, so the two constants cannot stand in for each other.
    if (screen && !screen->isEmpty()) {
        if (*screen == unknownScreen)
            query.isNull(QStringLiteral("screen_name"));
        else
            query.eq(QStringLiteral("screen_name"), *screen);
    }
    // The limit applies after the filters and the ordering, so it keeps the newest matching rows.
    // Nulls go last because PostgreSQL puts them first in a descending order, where undated rows
    // would use up the limit before dated ones.
    query.order(QStringLiteral("created_at"), supabase::Order::Desc, supabase::Nulls::Last).limit(rowLimit);
    return query;
}

QStringList AdminErrorsScreen::_getUniqueErrorTypes(const QList<QJsonObject> &rows) {
    return errorsDistinct(rows, "error_type", unknownType);
}

QStringList AdminErrorsScreen::_getUniqueScreens(const QList<QJsonObject> &rows) {
    return errorsDistinct(rows, "screen_name", unknownScreen);
}

// Counts only the rows passed in. render() passes the loaded ones, so `all` stops at rowLimit even
// when more rows match. Rows without a valid stamp still count in `all` and can count in
// `crashes`, but never in `today`.
AdminErrorsScreen::Counters AdminErrorsScreen::counters(const QList<QJsonObject> &rows, const QDate &today) {
    Counters c;
    c.all = int(rows.size());
    for (const QJsonObject &row : rows) {
        QDateTime at = errorsParse(row.value(QStringLiteral("created_at")));
        if (at.isValid()) {
            // A stamp without a zone parses as local time and keeps its date as written; one with
            // a zone is compared by its UTC date. For example, 2024-05-15T01:30:00+02:00 is 23:30
            // on 14 May in UTC and counts for the 14th.
            if (at.timeSpec() != Qt::LocalTime)
                at = at.toUTC();
            if (at.date() == today)
                ++c.today;
        }
        // A case-sensitive substring test, wider than the exact match in typeLook(): a type
        // "native_crash" raises this counter, yet its card gets the default look.
        if (errorsField(row, "error_type").contains(QStringLiteral("crash")))
            ++c.crashes;
    }
    return c;
}

// An empty optional equals none of the texts compared here, so a row without a type falls through
// to the default look, as an unlisted type does.
AdminErrorsScreen::Look AdminErrorsScreen::typeLook(const std::optional<QString> &type) {
    if (type == QStringLiteral("crash"))
        return {QStringLiteral("warning"), errorsRed};
    if (type == QStringLiteral("auth_error"))
        return {QStringLiteral("lock"), Theme::orange};
    if (type == QStringLiteral("network_error"))
        return {QStringLiteral("wifi_off"), errorsBlue};
    return {QStringLiteral("error_outline"), errorsYellow};
}

QString AdminErrorsScreen::timeText(const QJsonValue &createdAt, bool polish) {
    QDateTime at = errorsParse(createdAt);
    if (!at.isValid())
        return polish ? QStringLiteral("Nieznana data") : QStringLiteral("Unknown date");
    // Only a stamp that names a zone is an instant that can be converted. One without a zone is
    // shown with the clock time it was written with.
    if (at.timeSpec() != Qt::LocalTime)
        at = TimezoneService::toUserTimezone(at);
    return at.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

// The id is cut to 12 characters and the dots follow whatever its length: "a1b2c3d4-e5f6" is shown
// as "(a1b2c3d4-e5f...)". A row without a member id gets no brackets at all.
QString AdminErrorsScreen::userText(const QJsonObject &row, bool polish) {
    const QString email = errorsField(row, "email");
    QString text = email.isEmpty() ? (polish ? QStringLiteral("Brak email") : QStringLiteral("No email")) : email;
    if (const auto member = errorsOptional(row, "member_id"))
        text += QStringLiteral(" (") + member->left(12) + QStringLiteral("...)");
    return text;
}

// --- Construction --------------------------------------------------------------------------------

AdminErrorsScreen::AdminErrorsScreen(QWidget *parent) : QWidget(parent), _polish(back_office::isPolish(this)) {
    // The order matters from here: build() creates the widgets, render() fills them from the
    // initial members (loading, no rows), and reload() then starts the first query. _polish is set
    // in the initialiser list because build() already asks t() for texts.
    back_office::shellScreen(this, QStringLiteral("admin_errors_screen"));
    build();
    render();
    reload();
}

AdminErrorsScreen::~AdminErrorsScreen() = default;

// Both texts are decoded as UTF-8 because the Polish ones hold letters outside ASCII. The language
// is read once in the constructor, so a later change does not reach a screen that is already open.
QString AdminErrorsScreen::t(const char *pl, const char *en) const {
    return QString::fromUtf8(_polish ? pl : en);
}

void AdminErrorsScreen::build() {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new PremiumScreenHeader(
        QStringLiteral("🐛 ") + t("Błędy aplikacji", "App errors"), this, {}, nullptr,
        {admin_parts::refreshButton(QStringLiteral("errorsRefresh"), t("Odśwież", "Refresh"), [this] { reload(); })}));

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 0);
    column->setSpacing(12);
    column->addWidget(buildFilters());
    auto *stats = new QHBoxLayout;
    stats->setSpacing(10);
    stats->addWidget(_buildStatCard(QStringLiteral("errorsCountAll"), t("Wszystkie", "All"), errorsCyan, &_countAll),
                     1);
    stats->addWidget(_buildStatCard(QStringLiteral("errorsCountToday"), t("Dziś", "Today"), errorsYellow, &_countToday),
                     1);
    stats->addWidget(
        _buildStatCard(QStringLiteral("errorsCountCrashes"), t("Crashy", "Crashes"), errorsRed, &_countCrashes), 1);
    column->addLayout(stats);

    // The pages are added in the order loading, failure, empty, list, and render() selects them by
    // the indices 0 to 3. Adding or moving a page here means changing those numbers too.
    auto *bodyHost = new QWidget(content);
    _body = new QStackedLayout(bodyHost);
    auto *loading = new QWidget(bodyHost);
    auto *loadingColumn = new QVBoxLayout(loading);
    auto *ring = new ProgressRing(36, loading);
    ring->setObjectName(QStringLiteral("errorsLoading"));
    loadingColumn->addWidget(ring, 0, Qt::AlignCenter);
    _body->addWidget(loading);

    _errorLabel = plainLabel({}, labelCss(errorsRed, 14), bodyHost, QStringLiteral("errorsFailure"));
    _errorLabel->setAlignment(Qt::AlignCenter);
    _errorLabel->setWordWrap(true);
    _body->addWidget(_errorLabel);

    QLabel *empty = plainLabel(t("Brak błędów do wyświetlenia", "No errors to display"),
                               labelCss(Theme::deskTextGrey, 15), bodyHost, QStringLiteral("errorsEmpty"));
    empty->setAlignment(Qt::AlignCenter);
    _body->addWidget(empty);

    auto *scroll = new RefreshScrollArea(bodyHost);
    scroll->setObjectName(QStringLiteral("errorsList"));
    back_office::clearScroll(scroll);
    // A pull to refresh runs the same load as the refresh button, with the current filters.
    connect(scroll, &RefreshScrollArea::refreshRequested, this, [this] { runDetached(_refresh()); });
    QWidget *holder = back_office::clearHolder(QStringLiteral("errorsListHolder"));
    // render() puts the cards into this column as one widget, _listContent, so a redraw can swap
    // the whole list while the scroll area and its holder stay.
    _listColumn = new QVBoxLayout(holder);
    _listColumn->setContentsMargins(0, 4, 0, 24);
    scroll->setWidget(holder);
    scroll->viewport()->setAutoFillBackground(false);
    _body->addWidget(scroll);
    column->addWidget(bodyHost, 1);
    layout->addWidget(back_office::centredPage(content, 900, this), 1);
}

// The panel is made without a parent; the column in build() adopts it. The drop-downs are left
// empty here, since render() fills them from the loaded rows.
QWidget *AdminErrorsScreen::buildFilters() {
    auto *panel = admin_parts::cardFrame(QStringLiteral("errorsFilters"), Theme::deskBorder, nullptr);
    auto *grid = new QVBoxLayout(panel);
    grid->setContentsMargins(14, 12, 14, 12);
    grid->setSpacing(10);
    const auto label = [&](const QString &text) {
        QLabel *l = plainLabel(text, labelCss(Theme::deskTextGrey, 13, 600), panel);
        l->setFixedWidth(80);
        return l;
    };

    auto *periodRow = new QHBoxLayout;
    periodRow->addWidget(label(t("Okres:", "Period:")));
    auto *segments = new QFrame(panel);
    segments->setObjectName(QStringLiteral("errorsPeriods"));
    segments->setStyleSheet(Theme::css(QStringLiteral(
        "QFrame#errorsPeriods { background: @deskRaised; border: 1px solid @deskBorder; border-radius: 10px; }")));
    auto *segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(3, 3, 3, 3);
    segmentRow->setSpacing(3);
    const std::pair<const char *, std::pair<const char *, const char *>> periods[] = {{"all", {"Wszystkie", "All"}},
                                                                                      {"today", {"Dziś", "Today"}},
                                                                                      {"week", {"Tydzień", "Week"}},
                                                                                      {"month", {"Miesiąc", "Month"}}};
    // The first text of a pair is used twice: as the end of the button's object name, by which
    // render() finds the checked button, and as the argument of setPeriod(), which periodStart()
    // compares. The two uses must keep the same spelling.
    for (const auto &[value, labels] : periods) {
        const QString period = QString::fromLatin1(value);
        auto *button = new QPushButton(t(labels.first, labels.second), segments);
        button->setObjectName(QStringLiteral("errorsPeriod_") + period);
        button->setCursor(Qt::PointingHandCursor);
        // The buttons are in no exclusive group, so a click flips only the one clicked. The
        // render() at the start of the load puts the checks right, for instance when a click on
        // the active period has just unchecked it.
        button->setCheckable(true);
        button->setStyleSheet(Theme::css(QStringLiteral(
            "QPushButton { background: transparent; color: @deskTextGrey; border: none; border-radius: 8px;"
            " padding: 6px 14px; font-size: 13px; font-weight: 600; }"
            "QPushButton:checked { background: @primary/0.2; color: @primary; }")));
        connect(button, &QPushButton::clicked, this, [this, period] { setPeriod(period); });
        _periods.append(button);
        segmentRow->addWidget(button, 1);
    }
    periodRow->addWidget(segments, 1);
    grid->addLayout(periodRow);

    const auto dropDown = [&](const QString &name, const QString &caption) {
        auto *row = new QHBoxLayout;
        row->addWidget(label(caption));
        auto *box = new QComboBox(panel);
        box->setObjectName(name);
        box->setStyleSheet(errorsComboCss());
        box->setCursor(Qt::PointingHandCursor);
        row->addWidget(box, 1);
        grid->addLayout(row);
        return box;
    };
    _types = dropDown(QStringLiteral("errorsTypes"), t("Typ:", "Type:"));
    _screens = dropDown(QStringLiteral("errorsScreens"), t("Ekran:", "Screen:"));
    // activated() comes from a choice by the user and not from setCurrentIndex(), so redrawing the
    // box does not start a load. The "all" entry carries an empty value, which is turned into "no
    // filter" here.
    connect(_types, &QComboBox::activated, this, [this](int index) {
        const QString value = _types->itemData(index).toString();
        setTypeFilter(value.isEmpty() ? std::nullopt : std::optional<QString>(value));
    });
    connect(_screens, &QComboBox::activated, this, [this](int index) {
        const QString value = _screens->itemData(index).toString();
        setScreenFilter(value.isEmpty() ? std::nullopt : std::optional<QString>(value));
    });
    return panel;
}

// Creates the card and hands its number label back through `number`, so render() can change the
// figure later without looking it up. `number` must not be null.
QWidget *AdminErrorsScreen::_buildStatCard(const QString &name, const QString &label, const QColor &colour,
                                           QLabel **number) {
    auto *card = new QFrame;
    card->setObjectName(name);
    // The rule names the card's object because QLabel derives from QFrame: a plain QFrame rule
    // would draw the border round the labels inside as well.
    card->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
                            .arg(name, Theme::rgba(colour, 0.08), Theme::rgba(colour, 0.35)));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(2);
    *number = plainLabel(QStringLiteral("0"), labelCss(colour, 24, 800), card, name + QStringLiteral("_value"));
    (*number)->setAlignment(Qt::AlignCenter);
    column->addWidget(*number);
    QLabel *caption = plainLabel(label, labelCss(Theme::deskTextGrey, 12, 600), card);
    caption->setAlignment(Qt::AlignCenter);
    column->addWidget(caption);
    return card;
}

// Rebuilds the choices from the loaded rows. With a filter in force those rows share its value, so
// the box then offers "all" and that one value; the others return after "all" is chosen.
void AdminErrorsScreen::fillDropDown(QComboBox *box, const QString &allLabel, const QStringList &values,
                                     const std::optional<QString> &chosen) {
    // While this is true, setTypeFilter() and setScreenFilter() do nothing, so a refill cannot
    // change a filter or start another load.
    _filling = true;
    box->clear();
    box->addItem(allLabel, QString());
    for (const QString &value : values)
        box->addItem(value, value);
    // A filter whose value the loaded rows no longer hold stays in force: it shows, but is not offered.
    const int index = chosen ? box->findData(*chosen) : 0;
    // findData() gives -1 for a value that is not in the list, and an index of -1 makes the box
    // show its placeholder. If "auth_error" is chosen and no rows came back, the box still reads
    // "auth_error".
    box->setPlaceholderText(chosen ? *chosen : allLabel);
    box->setCurrentIndex(index);
    _filling = false;
}

// Runs before a load starts waiting and again when it ends. While loading, and after a failure,
// _errors still holds the previous rows, so the counters and drop-downs keep their old content.
void AdminErrorsScreen::render() {
    // The underscore is part of the match, so "week" checks errorsPeriod_week. Setting the check
    // from code does not emit clicked(), so this does not call setPeriod().
    for (QPushButton *button : _periods)
        button->setChecked(button->objectName().endsWith(u'_' + _period));
    fillDropDown(_types, t("Wszystkie typy", "All types"), _getUniqueErrorTypes(_errors), _typeFilter);
    fillDropDown(_screens, t("Wszystkie ekrany", "All screens"), _getUniqueScreens(_errors), _screenFilter);
    const Counters c = counters(_errors, Clock::now().toLocalTime().date());
    _countAll->setText(QString::number(c.all));
    _countToday->setText(QString::number(c.today));
    _countCrashes->setText(QString::number(c.crashes));

    // The order of these tests sets the priority: loading hides an earlier result, and a failure
    // hides rows kept from an earlier load. The early returns leave the old cards in place, hidden
    // behind the chosen page.
    if (_isLoading) {
        _body->setCurrentIndex(0);
        return;
    }
    if (_error) {
        _errorLabel->setText(*_error);
        _body->setCurrentIndex(1);
        return;
    }
    if (_errors.isEmpty()) {
        _body->setCurrentIndex(2);
        return;
    }
    // freshContent() retires the old cards and points _listContent at a new widget without a
    // parent. It has to be added to _listColumn afterwards, or it would not appear in the list.
    QVBoxLayout *cards = admin_parts::freshContent(_listContent, {}, 10);
    for (const QJsonObject &row : _errors)
        cards->addWidget(_buildErrorCard(row, _listContent));
    // Takes up the spare height, so that a few cards stay at the top instead of spreading over the
    // page.
    cards->addStretch();
    _listColumn->addWidget(_listContent);
    _body->setCurrentIndex(3);
}

QWidget *AdminErrorsScreen::_buildErrorCard(const QJsonObject &row, QWidget *parent) {
    const std::optional<QString> type = errorsOptional(row, "error_type");
    const Look look = typeLook(type);
    QWidget *card = admin_parts::cardFrame(QStringLiteral("errorCard"), look.colour, parent);
    card->setProperty("accent", look.colour);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(8);

    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(Icons::label(look.icon, 20, look.colour, card));
    // Only the shown text is in capitals ("auth_error" reads "AUTH_ERROR"); filters and look use
    // the type as stored.
    head->addWidget(plainLabel(type ? type->toUpper() : QStringLiteral("UNKNOWN"), labelCss(look.colour, 14, 800), card,
                               QStringLiteral("errorType")),
                    1);
    head->addWidget(plainLabel(timeText(row.value(QStringLiteral("created_at")), _polish),
                               labelCss(Theme::deskTextGrey, 12), card, QStringLiteral("errorTime")));
    column->addLayout(head);

    const auto line = [&](const QString &icon, const QString &text, const QString &name) {
        auto *r = new QHBoxLayout;
        r->setSpacing(6);
        r->addWidget(Icons::label(icon, 16, Theme::deskTextGrey, card));
        QLabel *l = plainLabel(text, labelCss(Theme::deskText, 13), card, name);
        l->setWordWrap(true);
        r->addWidget(l, 1);
        column->addLayout(r);
    };
    line(QStringLiteral("smartphone"), errorsOptional(row, "screen_name").value_or(unknownScreen),
         QStringLiteral("errorScreen"));
    line(QStringLiteral("person"), userText(row, _polish), QStringLiteral("errorUser"));

    auto *box = new QFrame(card);
    box->setObjectName(QStringLiteral("errorMessageBox"));
    box->setStyleSheet(QStringLiteral("QFrame#errorMessageBox { background: %1; border: none; border-radius: 8px; }")
                           .arg(Theme::hex(Theme::deskRaised)));
    auto *boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(10, 8, 10, 8);
    boxColumn->setSpacing(4);
    boxColumn->addWidget(plainLabel(t("Błąd", "Error") + u':', labelCss(Theme::deskTextGrey, 12, 700), box));
    auto *message = new ClampedLabel(3, box);
    message->setObjectName(QStringLiteral("errorMessage"));
    message->setStyleSheet(labelCss(Theme::deskTextBright, 13));
    // The placeholder stands in for a missing message only; an empty message stays empty.
    message->setFullText(errorsOptional(row, "error_message").value_or(t("Brak wiadomości", "No message")));
    boxColumn->addWidget(message);
    column->addWidget(box);

    const QString trace = errorsField(row, "stack_trace");
    // A missing trace and an empty one are treated alike here, so neither leaves an empty section
    // on the card.
    if (!trace.isEmpty()) {
        // The font rule is appended straight to the text from labelCss(), so that text has to end
        // with a semicolon for both declarations to hold.
        QLabel *text = plainLabel(trace, labelCss(Theme::deskText, 12) + u"font-family: monospace;", nullptr,
                                  QStringLiteral("errorStackTrace"));
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        text->setWordWrap(true);
        column->addWidget(
            new CollapsibleSection(QStringLiteral("errorStack"), QStringLiteral("Stack trace"), text, card));
    }
    return card;
}

// --- Loading -------------------------------------------------------------------------------------

void AdminErrorsScreen::setPeriod(const QString &period) {
    _period = period;
    reload();
}

void AdminErrorsScreen::setTypeFilter(const std::optional<QString> &type) {
    if (_filling)
        return;
    _typeFilter = type;
    reload();
}

void AdminErrorsScreen::setScreenFilter(const std::optional<QString> &screen) {
    if (_filling)
        return;
    _screenFilter = screen;
    reload();
}

// Starts a load and does not wait for it. Calls may overlap, since _loadErrors() lets only the
// latest one store its result.
void AdminErrorsScreen::reload() {
    runDetached(_loadErrors());
}

// Ends when its load has ended, so a caller can await it, which reload() does not allow.
QCoro::Task<> AdminErrorsScreen::_refresh() {
    QCoro::Task<> load = _loadErrors();
    co_await std::move(load);
}

QCoro::Task<> AdminErrorsScreen::_loadErrors() {
    // The screen can be destroyed while the query is pending. This pointer lives in the
    // coroutine's own frame and turns null then, so it can still be asked after `this` is gone.
    QPointer<AdminErrorsScreen> self(this);
    // Numbers the loads so that a late answer can be told from the current one. If load 1 is
    // waiting when a filter change starts load 2, load 1 finds 2 in _loadGeneration and drops its
    // rows.
    const int generation = ++_loadGeneration;
    _isLoading = true;
    _error.reset();
    render();
    std::optional<QList<QJsonObject>> rows;
    std::optional<QString> failure;
    // The outcome is gathered in locals, because members may not be touched after the wait until
    // the check below has passed. Building the query is inside the try as well, so an exception
    // there is reported like a failed request.
    try {
        const QDateTime now = Clock::now();
        const supabase::QueryBuilder query = errorsQuery(SupabaseClient::instance().from(QStringLiteral("app_errors")),
                                                         _period, _typeFilter, _screenFilter, now);
        const auto result = co_await query.execute();
        rows = result.rows();
    } catch (const std::exception &e) {
        failure = back_office::failureText(e);
    }
    // `self` must be tested first, since reading _loadGeneration needs a living screen. An
    // overtaken load leaves _isLoading true on purpose: the newer load is still running and clears
    // it.
    if (!self || generation != _loadGeneration)
        co_return;
    // Either `rows` or `failure` is set by now, so *failure is valid in the else branch. A failure
    // does not clear _errors.
    if (rows)
        _errors = std::move(*rows);
    else
        _error = t("Błąd ładowania błędów", "Error loading errors") + QStringLiteral(": ") + *failure;
    _isLoading = false;
    render();
}
