#include "features/market/macro_calendar_screen.h"

#include "features/market/date_range_picker_dialog.h"
#include "features/market/macro_calendar_filters_screen.h"
#include "features/market/macro_day_header.h"
#include "features/market/macro_event_card.h"
#include "features/market/market_widgets.h"

#include "core/clock.h"
#include "core/detached.h"
#include "core/iso_date_time.h"
#include "core/log.h"
#include "core/preferences.h"
#include "l10n/s.h"
#include "supabase/realtime_channel.h"
#include "supabase/supabase_client.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "widgets/progress_ring.h"
#include "widgets/refresh_scroll_area.h"
#include "widgets/server_unreachable_notice.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kColumnWidth = 900;
constexpr qint64 kDaySeconds = 24 * 60 * 60;

QString lifecycleName(Qt::ApplicationState state) {
    switch (state) {
    case Qt::ApplicationActive:
        return QStringLiteral("AppLifecycleState.resumed");
    case Qt::ApplicationInactive:
        return QStringLiteral("AppLifecycleState.inactive");
    case Qt::ApplicationHidden:
        return QStringLiteral("AppLifecycleState.hidden");
    case Qt::ApplicationSuspended:
        return QStringLiteral("AppLifecycleState.paused");
    }
    return {};
}

using market_widgets::hairline;

// A row of the loading state: a card's height with a small ring in its middle.
QWidget *loadingRow(QWidget *parent) {
    auto *row = new QFrame(parent);
    row->setObjectName(QStringLiteral("loading_row"));
    row->setFixedHeight(MacroEventCard::height);
    row->setAttribute(Qt::WA_StyledBackground);
    row->setStyleSheet(OrvantaTheme::css(QStringLiteral(
        "QFrame#loading_row { background: @deskSurface; border: 1px solid @deskBorder; border-radius: 14px; }")));
    auto *layout = new QHBoxLayout(row);
    layout->addWidget(new ProgressRing(20, row), 0, Qt::AlignCenter);
    return row;
}

} // namespace

MacroCalendarScreen::MacroCalendarScreen(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("macro_calendar_screen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(OrvantaTheme::css(QStringLiteral("QWidget#macro_calendar_screen { background: @shellBackground; }")));
    _oldestAvailableDate = Clock::now().addSecs(-30 * kDaySeconds);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    buildHeader(page);
    page->addWidget(hairline(this));
    _unreachable = new ServerUnreachableNotice(this);
    connect(_unreachable, &ServerUnreachableNotice::retryRequested, this, [this] { runDetached(_loadData()); });
    auto *noticeRow = new QHBoxLayout;
    noticeRow->setContentsMargins(16, 12, 16, 0);
    noticeRow->addWidget(_unreachable);
    page->addLayout(noticeRow);

    _stack = new QStackedWidget(this);
    auto *loading = new QWidget(_stack);
    auto *loadingLayout = new QVBoxLayout(loading);
    loadingLayout->setContentsMargins(16, 16, 16, 16);
    loadingLayout->setSpacing(10);
    for (int i = 0; i < 5; ++i)
        loadingLayout->addWidget(loadingRow(loading));
    loadingLayout->addStretch();
    _stack->addWidget(loading);

    _scroll = new RefreshScrollArea(_stack);
    _scroll->setObjectName(QStringLiteral("calendar_scroll"));
    const auto list = market_widgets::fillCentredScroll(_scroll, kColumnWidth, 16, 12, 16, 24);
    _listColumn = list.column;
    _listLayout = list.layout;
    _listLayout->setSpacing(10);
    connect(_scroll, &RefreshScrollArea::refreshRequested, this, [this] { runDetached(_loadData()); });
    _stack->addWidget(_scroll);

    auto *empty = new QWidget(_stack);
    auto *emptyLayout = new QVBoxLayout(empty);
    emptyLayout->addStretch();
    _emptyIcon = new QLabel(empty);
    _emptyIcon->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(_emptyIcon);
    _emptyTitle = new QLabel(empty);
    _emptyTitle->setAlignment(Qt::AlignCenter);
    _emptyTitle->setStyleSheet(
        OrvantaTheme::css(QStringLiteral("color: @deskTextBright; font-size: 18px; font-weight: 700;")));
    emptyLayout->addWidget(_emptyTitle);
    _emptyText = new QLabel(empty);
    _emptyText->setObjectName(QStringLiteral("empty_text"));
    _emptyText->setAlignment(Qt::AlignCenter);
    _emptyText->setStyleSheet(OrvantaTheme::css(QStringLiteral("color: @deskTextGrey; font-size: 14px;")));
    emptyLayout->addWidget(_emptyText);
    emptyLayout->addStretch();
    _stack->addWidget(empty);
    page->addWidget(_stack, 1);

    Log::print(QStringLiteral("🔧 [MACRO_CALENDAR] initState called"));
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this, [](Qt::ApplicationState state) {
            // Nothing is reloaded on resume.
            Log::print(QStringLiteral("🔧 [MACRO_CALENDAR] App lifecycle state changed: ") + lifecycleName(state));
        });
    _subscribeList();
    _loadSavedFilters();
    runDetached(_loadOldestAvailableDate());
}

MacroCalendarScreen::~MacroCalendarScreen() {
    Log::print(QStringLiteral("🔧 [MACRO_CALENDAR] dispose called"));
    _isDisposed = true;
    if (_listChannel && supabase::SupabaseClient::isInitialized())
        runDetached(supabase::SupabaseClient::instance().removeChannel(_listChannel));
}

// ---- header ------------------------------------------------------------------------------------

void MacroCalendarScreen::buildHeader(QVBoxLayout *page) {
    auto *bar = new QWidget(this);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(8);
    auto *back = market_widgets::iconButton(QStringLiteral("arrow_back"), bar, "calendar_back");
    connect(back, &QToolButton::clicked, this, [this] {
        if (Navigator *navigator = Navigator::maybeOf(this))
            navigator->maybePop();
    });
    row->addWidget(back);
    auto *icon = new QLabel(bar);
    icon->setPixmap(Icons::pixmap(QStringLiteral("calendar_month"), 22, OrvantaTheme::deskAccent));
    row->addWidget(icon);
    auto *title = new QLabel(bar);
    title->setObjectName(QStringLiteral("calendar_title"));
    title->setStyleSheet(
        OrvantaTheme::css(QStringLiteral("color: @deskTextBright; font-size: 18px; font-weight: 700;")));
    row->addWidget(title, 1);
    for (DateTab tab : {DateTab::customRange, DateTab::today, DateTab::tomorrow, DateTab::thisWeek}) {
        auto *button = new QPushButton(bar);
        button->setObjectName(QStringLiteral("tab_") + dateTabName(tab));
        button->setCursor(Qt::PointingHandCursor);
        connect(button, &QPushButton::clicked, this, [this, tab] { _selectDateTab(tab); });
        row->addWidget(button);
        _tabButtons.append(button);
    }
    _filterButton = new QToolButton(bar);
    _filterButton->setObjectName(QStringLiteral("calendar_filters"));
    _filterButton->setIconSize(QSize(22, 22));
    _filterButton->setAutoRaise(true);
    _filterButton->setCursor(Qt::PointingHandCursor);
    connect(_filterButton, &QToolButton::clicked, this, [this] { runDetached(_openFiltersScreen()); });
    row->addWidget(_filterButton);
    page->addWidget(bar);
}

QString MacroCalendarScreen::tabLabel(DateTab tab) const {
    const S &s = S::of(this);
    switch (tab) {
    case DateTab::customRange:
        return customRangeLabel(_period.customStart, _period.customEnd, s.calendarTabRange());
    case DateTab::today:
        return s.calendarTabToday();
    case DateTab::tomorrow:
        return s.calendarTabTomorrow();
    case DateTab::thisWeek:
        return s.calendarTabWeek();
    }
    return {};
}

bool MacroCalendarScreen::filterButtonHighlighted() const {
    return !_filters.isDefault();
}

void MacroCalendarScreen::renderTabs() {
    const S &s = S::of(this);
    _builtPolish = s.isPolish();
    if (auto *title = findChild<QLabel *>(QStringLiteral("calendar_title")))
        title->setText(s.macroCalendarTitle());
    const DateTab tabs[] = {DateTab::customRange, DateTab::today, DateTab::tomorrow, DateTab::thisWeek};
    for (int i = 0; i < _tabButtons.size(); ++i) {
        QPushButton *button = _tabButtons.at(i);
        const bool selected = tabs[i] == _period.tab;
        button->setText(tabLabel(tabs[i]));
        if (tabs[i] == DateTab::customRange)
            button->setIcon(Icons::icon(QStringLiteral("date_range"),
                                        selected ? OrvantaTheme::onPrimary : OrvantaTheme::deskText));
        button->setProperty("selected", selected);
        button->setStyleSheet(OrvantaTheme::css(
            selected ? QStringLiteral("QPushButton { background: @deskAccent; color: @onPrimary; border: none;"
                                      " border-radius: 10px; padding: 6px 12px; font-weight: 700; }")
                     : QStringLiteral("QPushButton { background: @deskRaised; color: @deskText; border: none;"
                                      " border-radius: 10px; padding: 6px 12px; font-weight: 600; }")));
    }
    const bool highlighted = filterButtonHighlighted();
    _filterButton->setIcon(
        Icons::icon(QStringLiteral("filter_list"), highlighted ? OrvantaTheme::onPrimary : OrvantaTheme::deskText));
    _filterButton->setProperty("highlighted", highlighted);
    _filterButton->setStyleSheet(OrvantaTheme::css(
        highlighted ? QStringLiteral("QToolButton { background: @deskAccent; border-radius: 10px; padding: 4px; }")
                    : QStringLiteral("QToolButton { background: transparent; padding: 4px; }")));
}

// ---- saved filters -----------------------------------------------------------------------------

void MacroCalendarScreen::_loadSavedFilters() {
    const auto saved = Preferences::instance().getString(SavedMacroFilters::preferenceKey);
    if (saved) {
        const RestoredCalendarState state = restoreCalendarState(*saved);
        _period.customStart = state.customStart;
        _period.customEnd = state.customEnd;
        if (state.error) {
            Log::print(QStringLiteral("❌ [MACRO_CALENDAR] Error loading saved filters: ") + *state.error);
        } else {
            _filters = state.filters;
            Log::print(QStringLiteral("📅 [MACRO_CALENDAR] Loaded saved filters: currencies=") +
                       QString::number(_filters.currencies.size()) + QStringLiteral(", impacts=") +
                       QString::number(_filters.impacts.size()));
        }
    }
    runDetached(_loadData());
}

void MacroCalendarScreen::_saveFilters() {
    if (Preferences::instance().setString(SavedMacroFilters::preferenceKey,
                                          saveCalendarState(_filters, _period.customStart, _period.customEnd)))
        Log::print(QStringLiteral("📅 [MACRO_CALENDAR] Saved filters"));
    else
        Log::print(QStringLiteral("❌ [MACRO_CALENDAR] Error saving filters: the preferences store refused it"));
}

QCoro::Task<> MacroCalendarScreen::_loadOldestAvailableDate() {
    const QPointer<MacroCalendarScreen> self(this);
    QDateTime oldest;
    try {
        oldest = co_await MacroCalendarService::getOldestEventDate();
    } catch (...) {
        // The picker keeps its default reach back (the service has logged why).
        co_return;
    }
    _safeSetState(self, [oldest](MacroCalendarScreen &screen) {
        screen._oldestAvailableDate = oldest;
        Log::print(QStringLiteral("📅 [MACRO_CALENDAR] Oldest available date: ") + formatIsoDateTime(oldest));
    });
}

// ---- loading -----------------------------------------------------------------------------------

void MacroCalendarScreen::_safeSetState(const QPointer<MacroCalendarScreen> &screen,
                                        const std::function<void(MacroCalendarScreen &)> &change) {
    if (!screen || screen->_isDisposed) {
        Log::print(QStringLiteral("⚠️ [MACRO_CALENDAR] setState called on disposed widget"));
        return;
    }
    change(*screen);
    screen->render();
}

QCoro::Task<> MacroCalendarScreen::_loadData() {
    const QPointer<MacroCalendarScreen> self(this);
    // Loads are not serialised: each is tagged, and only the newest may write.
    const quint64 generation = ++_loadGeneration;
    const MacroCalendarPeriod period = _period;
    const QDateTime now = Clock::now();
    _window = period.bounds(now);
    _isLoading = true;
    render();
    const MacroCalendarService::Bounds window = _window;
    std::optional<QList<MacroEvent>> events;
    try {
        switch (period.read()) {
        case MacroCalendarPeriod::Read::range:
            events = co_await MacroCalendarService::getEventsForDateRange(*period.customStart, *period.customEnd);
            break;
        case MacroCalendarPeriod::Read::week:
            events = co_await MacroCalendarService::getEventsForWeek();
            break;
        case MacroCalendarPeriod::Read::day:
            events = co_await MacroCalendarService::getEventsForDate(period.dayOf(now));
            break;
        }
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("❌ [MACRO_CALENDAR] Error loading events for ") + dateTabName(period.tab) +
                   QStringLiteral(": ") + QString::fromUtf8(e.what()));
    }
    if (self && generation != self->_loadGeneration) {
        Log::print(QStringLiteral("ℹ️ [MACRO_CALENDAR] Dropped a superseded load for ") + dateTabName(period.tab));
        co_return;
    }
    if (!events) {
        // A failed read keeps the period's events it had; another period's are not this one's.
        _safeSetState(self, [window](MacroCalendarScreen &screen) {
            if (screen._shownWindow != window) {
                screen._allEvents.clear();
                screen._shownWindow.reset();
            }
            screen._loadFailed = true;
            screen._isLoading = false;
            screen._applyFilters();
        });
        co_return;
    }
    _safeSetState(self, [events = *events, period, window](MacroCalendarScreen &screen) {
        screen._allEvents = events;
        screen._shownWindow = window;
        screen._loadFailed = false;
        screen._isLoading = false;
        Log::print(QStringLiteral("✅ [MACRO_CALENDAR] Loaded ") + QString::number(events.size()) +
                   QStringLiteral(" events for ") + dateTabName(period.tab));
        screen._applyFilters();
    });
}

void MacroCalendarScreen::_applyFilters() {
    _filteredEvents = MacroCalendarService::filterEventsWithFilters(_allEvents, _filters);
    if (_period.groupsByDay())
        _groupedEvents = groupEventsByDay(_filteredEvents);
}

// ---- actions -----------------------------------------------------------------------------------

void MacroCalendarScreen::_selectDateTab(DateTab tab) {
    if (tab == DateTab::customRange) {
        runDetached(_showDateRangePicker());
        return;
    }
    if (tab == _period.tab)
        return;
    _period.tab = tab;
    crossFade();
    runDetached(_loadData());
}

QCoro::Task<> MacroCalendarScreen::_showDateRangePicker() {
    const QPointer<MacroCalendarScreen> self(this);
    const QDateTime now = Clock::now();
    const QDate initialStart = _period.hasCustomRange() ? *_period.customStart : now.addSecs(-7 * kDaySeconds).date();
    const QDate initialEnd = _period.hasCustomRange() ? *_period.customEnd : now.date();
    auto *dialog = new DateRangePickerDialog(_oldestAvailableDate.toLocalTime().date(),
                                             now.addSecs(7 * kDaySeconds).date(), initialStart, initialEnd, this);
    const QPointer<DateRangePickerDialog> picker(dialog);
    QDate start;
    QDate end;
    connect(dialog, &QDialog::accepted, dialog, [picker, &start, &end] {
        start = picker->start();
        end = picker->end();
    });
    const int result = co_await showDialog(dialog);
    if (!self || result != QDialog::Accepted || !start.isValid() || !end.isValid())
        co_return;
    self->applyPickedRange(start, end);
}

void MacroCalendarScreen::applyPickedRange(QDate start, QDate end) {
    _period.customStart = start;
    _period.customEnd = end;
    _period.tab = DateTab::customRange;
    _saveFilters();
    crossFade();
    runDetached(_loadData());
}

QCoro::Task<> MacroCalendarScreen::_openFiltersScreen() {
    const QPointer<MacroCalendarScreen> self(this);
    Navigator *navigator = Navigator::maybeOf(this);
    if (!navigator)
        co_return;
    const bool weekMode = _period.tab == DateTab::thisWeek || _period.tab == DateTab::customRange;
    const std::optional<QDate> day = weekMode ? std::nullopt : std::optional(_period.dayOf(Clock::now()));
    auto *filtersScreen = new MacroCalendarFiltersScreen(_filters, day, weekMode);
    const QVariant result = co_await navigator->push(filtersScreen);
    if (!self || !result.canConvert<MacroFilters>())
        co_return;
    const MacroFilters filters = result.value<MacroFilters>();
    _safeSetState(self, [filters](MacroCalendarScreen &screen) {
        screen._filters = filters;
        screen._applyFilters();
        screen._saveFilters();
    });
}

// ---- realtime ----------------------------------------------------------------------------------

void MacroCalendarScreen::_subscribeList() {
    if (!supabase::SupabaseClient::isInitialized())
        return;
    const QPointer<MacroCalendarScreen> self(this);
    const auto deliver = [self](const supabase::PostgresChangePayload &payload) {
        if (self)
            self->_handleUpsert(payload.newRecord);
    };
    _listChannel = supabase::SupabaseClient::instance().channel(QStringLiteral("public:macro_news:list"));
    _listChannel
        ->onPostgresChanges(supabase::PostgresChangeEvent::Insert, QStringLiteral("public"),
                            QStringLiteral("macro_news"), QString(), deliver)
        .onPostgresChanges(supabase::PostgresChangeEvent::Update, QStringLiteral("public"),
                           QStringLiteral("macro_news"), QString(), deliver)
        .subscribe();
}

void MacroCalendarScreen::_handleUpsert(const QJsonObject &row) {
    if (row.isEmpty() || _isDisposed)
        return;
    if (!MacroCalendarPeriod::admits(row, _filters, _window))
        return;
    if (!applyRealtimeRow(_allEvents, row))
        return;
    _applyFilters();
    render();
}

// ---- drawing -----------------------------------------------------------------------------------

MacroCalendarScreen::Body MacroCalendarScreen::body() const {
    if (_isLoading)
        return Body::loading;
    if (_filteredEvents.isEmpty())
        return _loadFailed && _allEvents.isEmpty() ? Body::failed : Body::empty;
    return Body::list;
}

bool MacroCalendarScreen::unreachableNoticeShown() const {
    return _unreachable->isVisibleTo(this);
}

QString MacroCalendarScreen::emptyText() const {
    const S &s = S::of(this);
    QString period;
    switch (_period.tab) {
    case DateTab::customRange:
        period = s.calendarPeriodRange();
        break;
    case DateTab::today:
        period = s.calendarPeriodToday();
        break;
    case DateTab::tomorrow:
        period = s.calendarPeriodTomorrow();
        break;
    case DateTab::thisWeek:
        period = s.calendarPeriodWeek();
        break;
    }
    return s.noEventsFor(period);
}

QStringList MacroCalendarScreen::shownRows() const {
    QStringList rows;
    for (int i = 0; i < _listLayout->count(); ++i) {
        QWidget *widget = _listLayout->itemAt(i)->widget();
        if (auto *header = qobject_cast<MacroDayHeader *>(widget))
            rows.append(QString(QStringLiteral("# ") + header->dateText() + QStringLiteral(" (") +
                                QString::number(header->count()) + u')'));
        else if (auto *card = qobject_cast<MacroEventCard *>(widget))
            rows.append(card->event().eventName.value_or(QStringLiteral("Unknown Event")));
    }
    return rows;
}

void MacroCalendarScreen::render() {
    renderTabs();
    const Body shown = body();
    // A failed read has no "no events" to tell: the notice above says what happened.
    const bool failed = shown == Body::failed;
    _unreachable->setVisible(_loadFailed);
    _emptyIcon->setPixmap(Icons::pixmap(failed ? QStringLiteral("cloud_off") : QStringLiteral("event_busy"), 56,
                                        OrvantaTheme::deskTextGrey));
    _emptyTitle->setText(failed ? QString() : S::of(this).noEvents());
    _emptyText->setText(failed ? QString() : emptyText());
    _emptyTitle->setVisible(!failed);
    _emptyText->setVisible(!failed);
    switch (shown) {
    case Body::loading:
        _stack->setCurrentIndex(0);
        break;
    case Body::list:
        renderList();
        _stack->setCurrentIndex(1);
        break;
    case Body::empty:
    case Body::failed:
        _stack->setCurrentIndex(2);
        break;
    }
}

void MacroCalendarScreen::renderList() {
    while (QLayoutItem *item = _listLayout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    if (_period.groupsByDay()) {
        for (auto day = _groupedEvents.cbegin(); day != _groupedEvents.cend(); ++day) {
            if (day.value().isEmpty())
                continue;
            _listLayout->addWidget(
                new MacroDayHeader(QDateTime(day.key(), QTime(0, 0), Qt::LocalTime), day.value().size(), _listColumn));
            _listLayout->addWidget(hairline(_listColumn));
            for (const MacroEvent &event : day.value())
                _listLayout->addWidget(new MacroEventCard(event, _listColumn));
        }
    } else {
        for (const MacroEvent &event : _filteredEvents)
            _listLayout->addWidget(new MacroEventCard(event, _listColumn));
    }
    _listLayout->addStretch();
}

void MacroCalendarScreen::crossFade() {
    auto *fade = new QGraphicsOpacityEffect(_stack);
    fade->setOpacity(0);
    _stack->setGraphicsEffect(fade);
    auto *animation = new QPropertyAnimation(fade, "opacity", fade);
    animation->setDuration(400);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    connect(animation, &QPropertyAnimation::finished, _stack, [stack = QPointer<QStackedWidget>(_stack)] {
        if (stack)
            stack->setGraphicsEffect(nullptr);
    });
    animation->start();
}

void MacroCalendarScreen::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if ((event->type() == QEvent::LocaleChange || event->type() == QEvent::ParentChange) &&
        S::of(this).isPolish() != _builtPolish)
        render();
}
