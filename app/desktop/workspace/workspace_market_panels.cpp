// The dashboard's hero strip and its market panels, drawn from the workspace's state.

#include "desktop/panels/panel_widget.h"
#include "desktop/workspace/desktop_workspace.h"
#include "desktop/workspace/newsroom_dialog.h"
#include "desktop/workspace/workspace_widgets.h"

#include "features/analyses/trader_analysis_detail_screen.h"
#include "features/market/macro_calendar_screen.h"
#include "features/market/market_sentiment_screen.h"

#include "core/clock.h"
#include "core/detached.h"
#include "l10n/s.h"
#include "providers/locale_provider.h"
#include "services/timezone_service.h"
#include "toolkit/navigator.h"
#include "ui/flow_layout.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "ui/painted_glow.h"
#include "ui/plain_label.h"
#include "widgets/clamped_label.h"
#include "widgets/gates/login_guards.h"
#include "widgets/server_unreachable_notice.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimeZone>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using Theme = OrvantaTheme;
using workspace::shownTime;
using workspace::TapFrame;
using workspace::text;
using workspace::tinted;

// The dashboard's own roles of the theme.
const QColor &deepGreen() {
    static const QColor colour = Theme::role(QStringLiteral("deskDeepGreen"));
    return colour;
}
const QColor &fearOrange() {
    static const QColor colour = Theme::role(QStringLiteral("deskFearOrange"));
    return colour;
}
const QColor &closingOrange() {
    static const QColor colour = Theme::role(QStringLiteral("deskClosing"));
    return colour;
}
const QColor &pastTime() {
    static const QColor colour = Theme::role(QStringLiteral("deskTextDim"));
    return colour;
}

// A guest signs in first, as from the analyses list: the article's texts are for members.
QCoro::Task<> openAnalysisGuarded(QPointer<QWidget> from, QString id, QString visibility) {
    const bool allowed = co_await guardAnalysisAccess(from, visibility);
    if (!allowed || !from)
        co_return;
    if (Navigator *navigator = Navigator::maybeOf(from))
        navigator->pushBuilt([&] { return new TraderAnalysisDetailScreen(id); });
}

// The session dot with its soft glow.
class GlowDot final : public QWidget {
public:
    GlowDot(const QColor &colour, QWidget *parent) : QWidget(parent), _colour(colour) {
        setObjectName(QStringLiteral("hero_session_dot"));
        setFixedSize(18, 18);
    }
    QColor colour() const { return _colour; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF dot(5, 5, 8, 8);
        painted_glow::paint(painter, dot, 4, GlowLook{Theme::withAlpha(_colour, 150), 6, 0});
        painter.setPen(Qt::NoPen);
        painter.setBrush(_colour);
        painter.drawEllipse(dot);
    }

private:
    QColor _colour;
};

// The fear-and-greed bar: the five bands' gradient and the white dot under it.
class SentimentBar final : public QWidget {
public:
    SentimentBar(double position, QWidget *parent) : QWidget(parent), _position(position) {
        setObjectName(QStringLiteral("fg_bar"));
        setFixedHeight(14);
        setMinimumWidth(60);
    }
    double position() const { return _position; }
    // The dot's centre in the widget.
    qreal dotX() const { return 3 + (_position + 1) / 2 * (width() - 6); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient gradient(0, 0, width(), 0);
        const QColor stops[] = {Theme::deskRed, fearOrange(), Theme::deskTextGrey, Theme::deskGreen, deepGreen()};
        for (int i = 0; i < 5; ++i)
            gradient.setColorAt(i / 4.0, stops[i]);
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawRoundedRect(QRectF(0, 0, width(), 4), 2, 2);
        painter.setBrush(Theme::textPrimary);
        painter.drawEllipse(QPointF(dotX(), 10), 3, 3);
    }

private:
    double _position;
};

ClampedLabel *clamped(const QString &value, int lines, const QColor &colour, int size, int weight, QWidget *parent,
                      const QString &name) {
    auto *label = new ClampedLabel(lines, parent);
    label->setObjectName(name);
    label->setStyleSheet(labelCss(colour, size, weight));
    label->setFullText(value);
    return label;
}

// A row of a list panel: its own margins and a thin line below.
QWidget *listRow(QWidget *parent, const QString &name) {
    auto *row = new QWidget(parent);
    row->setObjectName(name);
    row->setAttribute(Qt::WA_StyledBackground);
    row->setStyleSheet(
        QStringLiteral("QWidget#%1 { border-bottom: 1px solid %2; }").arg(name, Theme::hex(Theme::deskBorder)));
    return row;
}

QString percent(double value) {
    return QString::number(value, 'f', 1) + QLatin1Char('%');
}

} // namespace

// --- rules --------------------------------------------------------------------------------------

QString DesktopWorkspace::_formatSessionCountdown(std::chrono::milliseconds remaining) {
    const qint64 minutes = std::max<qint64>(0, remaining.count() / 60000);
    const qint64 hours = minutes / 60;
    if (hours > 24)
        return QStringLiteral("%1d %2h").arg(hours / 24).arg(hours % 24);
    if (hours < 1)
        return QStringLiteral("%1m").arg(minutes % 60);
    return QStringLiteral("%1h %2m").arg(hours).arg(minutes % 60);
}

QString DesktopWorkspace::_formatMeetingCountdown(std::chrono::milliseconds remaining) {
    const qint64 minutes = std::max<qint64>(0, remaining.count() / 60000);
    const qint64 days = minutes / (24 * 60);
    const qint64 hours = minutes / 60 % 24;
    if (days >= 1)
        return QStringLiteral("%1d %2h").arg(days).arg(hours);
    if (hours >= 1)
        return QStringLiteral("%1h %2m").arg(hours).arg(minutes % 60);
    return QStringLiteral("%1m").arg(minutes % 60);
}

QString DesktopWorkspace::_flag(const QString &currency) {
    static const QHash<QString, QString> flags{
        {QStringLiteral("USD"), QStringLiteral("🇺🇸")}, {QStringLiteral("EUR"), QStringLiteral("🇪🇺")},
        {QStringLiteral("GBP"), QStringLiteral("🇬🇧")}, {QStringLiteral("JPY"), QStringLiteral("🇯🇵")},
        {QStringLiteral("CHF"), QStringLiteral("🇨🇭")}, {QStringLiteral("AUD"), QStringLiteral("🇦🇺")},
        {QStringLiteral("CAD"), QStringLiteral("🇨🇦")}, {QStringLiteral("NZD"), QStringLiteral("🇳🇿")},
        {QStringLiteral("CNY"), QStringLiteral("🇨🇳")}, {QStringLiteral("PLN"), QStringLiteral("🇵🇱")}};
    return flags.value(currency.toUpper(), QStringLiteral("🌍"));
}

QColor DesktopWorkspace::_bandColour(int value) {
    switch (categoryFromValue(value)) {
    case FgCategory::extremeFear:
        return Theme::deskRed;
    case FgCategory::fear:
        return fearOrange();
    case FgCategory::neutral:
        return Theme::deskTextGrey;
    case FgCategory::greed:
        return Theme::deskGreen;
    case FgCategory::extremeGreed:
        return deepGreen();
    }
    return Theme::deskTextGrey;
}

double DesktopWorkspace::_dotPosition(int value) {
    return std::clamp(value / 50.0 - 1.0, -1.0, 1.0);
}

std::optional<QString> DesktopWorkspace::_getPhaseLabel(const TradingSession &session) {
    if (session.region == u"Weekend" || session.region == u"Closed" || !session.phase)
        return std::nullopt;
    // The same words in both languages.
    const S &s = S::forLanguage(u"en");
    if (*session.phase == u"pre-market")
        return s.phasePreMarket();
    if (*session.phase == u"session")
        return s.phaseSession();
    if (*session.phase == u"post-market")
        return s.phasePostMarket();
    return std::nullopt;
}

QColor DesktopWorkspace::_getPhaseColor(const std::optional<QString> &phase) {
    const QString value = phase.value_or(QString());
    if (value == u"pre-market")
        return Theme::tertiary;
    if (value == u"session")
        return Theme::deskGreen;
    if (value == u"post-market")
        return Theme::primary;
    return Theme::deskTextGrey;
}

std::optional<QString> DesktopWorkspace::_briefText(const std::optional<DailyOverview> &overview) {
    if (!overview)
        return std::nullopt;
    QStringList lines;
    for (const QStringList *list : {&overview->marketAnalysis, &overview->macroData, &overview->generalContext})
        for (const QString &line : *list)
            if (!line.trimmed().isEmpty())
                lines.append(line);
    if (lines.isEmpty())
        return std::nullopt;
    return lines.mid(0, 3).join(QStringLiteral("\n\n"));
}

QDateTime DesktopWorkspace::_warsawInstant(const QDateTime &wallClock) {
    const QTimeZone warsaw(TimezoneService::polishTimezone.toUtf8());
    if (!warsaw.isValid())
        return QDateTime(wallClock.date(), wallClock.time());
    return QDateTime(wallClock.date(), wallClock.time(), warsaw);
}

bool DesktopWorkspace::_isPast(const MacroEvent &event, const QDateTime &now) {
    return _warsawInstant(event.eventTime) < now;
}

// --- hero strip ---------------------------------------------------------------------------------

QWidget *DesktopWorkspace::_heroStrip() {
    const S &s = S::of(this);
    auto *strip = new QWidget;
    strip->setObjectName(QStringLiteral("hero_strip"));
    strip->setAttribute(Qt::WA_StyledBackground);
    strip->setStyleSheet(QStringLiteral("QWidget#hero_strip { background: %1; border: 1px solid %2; "
                                        "border-radius: %3px; }")
                             .arg(Theme::hex(Theme::deskSurface), Theme::hex(Theme::deskBorder))
                             .arg(PanelWidget::radius));
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(12, 8, 14, 8);
    row->setSpacing(8);
    // The session, its phase and the next events wrap onto another line in a narrow window rather
    // than widening the dashboard; each group keeps its pieces on one line.
    auto *groups = new QWidget(strip);
    groups->setObjectName(QStringLiteral("hero_groups"));
    auto *flow = new FlowLayout(groups, 8, 4);
    flow->setContentsMargins(0, 0, 0, 0);
    const auto group = [&] {
        auto *box = new QWidget(groups);
        box->setFixedHeight(22);
        auto *line = new QHBoxLayout(box);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        flow->addWidget(box);
        return line;
    };

    const TradingSession &session = _state.session;
    const QColor colour = TradingSessionService::getSessionColor(session);
    QHBoxLayout *sessionGroup = group();
    sessionGroup->addWidget(new GlowDot(colour, strip));
    sessionGroup->addWidget(text(TradingSessionService::getRegionEmoji(session.region), Theme::deskText, 14, 400, strip,
                                 QStringLiteral("hero_region_emoji")));
    sessionGroup->addWidget(text(TradingSessionService::getLocalizedLabel(this, session), colour, 13, 600, strip,
                                 QStringLiteral("hero_session_label")));

    if (const auto phase = _getPhaseLabel(session)) {
        QHBoxLayout *phaseGroup = group();
        phaseGroup->addWidget(_verticalDivider());
        const QColor phaseColour = _getPhaseColor(session.phase);
        auto *chip = plainLabel(*phase,
                                labelCss(phaseColour, 10, 700, 0.6) +
                                    QStringLiteral("background: %1; border: 1px solid %2; border-radius: 4px; "
                                                   "padding: 2px 7px;")
                                        .arg(tinted(phaseColour, 0.12), tinted(phaseColour, 0.4)),
                                strip, QStringLiteral("hero_phase_chip"));
        phaseGroup->addWidget(chip);
    }

    const QList<UpcomingSessionEvent> events = TradingSessionService::getUpcomingEvents(session);
    _heroEventKinds.clear();
    for (const UpcomingSessionEvent &event : events.mid(0, heroEvents))
        _heroEventKinds.append(event.emoji + event.label);
    if (!events.isEmpty()) {
        QHBoxLayout *eventsGroup = group();
        eventsGroup->addWidget(_verticalDivider());
        auto *chips = new QWidget(strip);
        chips->setObjectName(QStringLiteral("hero_events"));
        auto *line = new QHBoxLayout(chips);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(12);
        for (const UpcomingSessionEvent &event : events.mid(0, heroEvents))
            line->addWidget(_buildEventChip(event));
        eventsGroup->addWidget(chips);
    }
    row->addWidget(groups, 1);

    // No count read yet (the server may be down) shows no count rather than "0 users".
    if (_state.totalUsers > 0) {
        row->addWidget(Icons::label(QStringLiteral("people"), 16, Theme::deskTextGrey, strip));
        row->addWidget(
            text(s.totalUsers(_state.totalUsers), Theme::deskText, 12, 500, strip, QStringLiteral("hero_users")));
    }
    return strip;
}

QWidget *DesktopWorkspace::_buildEventChip(const UpcomingSessionEvent &event) {
    const S &s = S::of(this);
    const bool opening = event.label == u"open";
    auto *chip = new QWidget;
    chip->setObjectName(QStringLiteral("hero_event_chip"));
    auto *line = new QHBoxLayout(chip);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    line->addWidget(text(event.emoji, Theme::deskText, 13, 400, chip));
    line->addWidget(text(opening ? s.opening() : s.closing(), Theme::deskTextGrey, 12, 400, chip,
                         QStringLiteral("hero_event_word")));
    line->addWidget(text(_formatSessionCountdown(event.remaining), opening ? Theme::deskGreen : closingOrange(), 12,
                         700, chip, QStringLiteral("hero_event_time")));
    return chip;
}

QWidget *DesktopWorkspace::_verticalDivider() {
    auto *divider = new QWidget;
    divider->setObjectName(QStringLiteral("hero_divider"));
    divider->setFixedSize(1, 18);
    divider->setAttribute(Qt::WA_StyledBackground);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(Theme::hex(Theme::deskBorder)));
    return divider;
}

// --- market brief -------------------------------------------------------------------------------

PanelWidget *DesktopWorkspace::_marketBriefPanel() {
    const auto brief = _briefText(_state.dailyOverview);
    if (!brief)
        return nullptr;
    auto *body = new QLabel(*brief);
    body->setObjectName(QStringLiteral("brief_text"));
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    body->setStyleSheet(labelCss(Theme::deskText, 13) + QStringLiteral("line-height: 140%;"));
    return new PanelWidget(S::of(this).marketBrief(), body);
}

// --- macro calendar -----------------------------------------------------------------------------

PanelWidget *DesktopWorkspace::_calendarPanel() {
    const S &s = S::of(this);
    const QList<MacroEvent> &events = _state.highImpactEvents;
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (events.isEmpty()) {
        column->addWidget(_emptyState(_state.unreachable || _state.calendarFailed
                                          ? ServerUnreachableNotice::message(s.isPolish())
                                          : s.noHighImpactEventsToday(),
                                      true));
    } else {
        const QDateTime now = Clock::now();
        for (const MacroEvent &event : events.mid(0, calendarRows))
            column->addWidget(_macroRow(event, now));
        if (events.size() > calendarRows)
            column->addWidget(_viewAllCta(int(events.size())));
    }
    PanelWidget::Options options;
    options.headerWidgets = {_panelBadge(int(events.size()))};
    options.bodyPadding = 0;
    options.titleAction = [this] {
        _pushScreen(new MacroCalendarScreen);
    };
    return new PanelWidget(s.macroCalendar(), body, options);
}

QWidget *DesktopWorkspace::_macroRow(const MacroEvent &event, const QDateTime &now) {
    const bool past = _isPast(event, now);
    auto *row = listRow(nullptr, QStringLiteral("macro_row"));
    row->setProperty("past", past);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(14, 8, 14, 8);
    line->setSpacing(8);
    line->addWidget(text(_flag(event.currency), Theme::deskText, 14, 400, row, QStringLiteral("macro_flag")));
    const QString name = event.eventName && !event.eventName->isEmpty() ? *event.eventName : event.currency;
    line->addWidget(
        clamped(name, 1, past ? Theme::deskTextFaint : Theme::deskText, 12, 500, row, QStringLiteral("macro_name")), 1);
    line->addWidget(text(event.formattedTime(), past ? pastTime() : Theme::deskTextGrey, 12, 500, row,
                         QStringLiteral("macro_time")));
    return row;
}

QWidget *DesktopWorkspace::_panelBadge(int count) {
    return plainLabel(
        QString::number(count),
        labelCss(Theme::tertiary, 10, 700) +
            QStringLiteral("background: %1; border-radius: 8px; padding: 1px 7px;").arg(tinted(Theme::tertiary, 0.15)),
        nullptr, QStringLiteral("calendar_badge"));
}

QWidget *DesktopWorkspace::_viewAllCta(int count) {
    auto *link = new TapFrame(QStringLiteral("calendar_view_all"), [this] { _pushScreen(new MacroCalendarScreen); });
    auto *line = new QHBoxLayout(link);
    line->setContentsMargins(14, 9, 14, 10);
    line->setSpacing(4);
    line->addWidget(text(S::of(this).viewAllEvents(count), Theme::deskAccent, 12, 600, link,
                         QStringLiteral("calendar_view_all_text")));
    line->addWidget(Icons::label(QStringLiteral("arrow_forward_ios"), 10, Theme::deskAccent, link));
    line->addStretch(1);
    return link;
}

// --- fear and greed -----------------------------------------------------------------------------

PanelWidget *DesktopWorkspace::_fgPanel() {
    const S &s = S::of(this);
    QWidget *body = _state.fearGreed     ? _fgContent(*_state.fearGreed)
                    : _state.unreachable ? _emptyState(ServerUnreachableNotice::message(s.isPolish()))
                                         : _emptyState(s.loading());
    PanelWidget::Options options;
    options.titleAction = [this] {
        _pushScreen(new MarketSentimentScreen);
    };
    return new PanelWidget(s.fearGreedIndex(), body, options);
}

QWidget *DesktopWorkspace::_fgContent(const FearGreedIndex &reading) {
    const S &s = S::of(this);
    const QColor colour = _bandColour(reading.currentValue);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto *top = new QHBoxLayout;
    top->setSpacing(10);
    top->addWidget(text(QString::number(reading.currentValue), colour, 34, 700, content, QStringLiteral("fg_value")));
    top->addWidget(
        text(reading.sentiment.value_or(QString()).toUpper(), colour, 13, 700, content, QStringLiteral("fg_sentiment")),
        0, Qt::AlignVCenter);
    top->addStretch(1);
    column->addLayout(top);
    column->addWidget(new SentimentBar(_dotPosition(reading.currentValue), content));

    auto *minis = new QHBoxLayout;
    minis->setSpacing(6);
    minis->addWidget(_fgMini(s.previousClose(), reading.previousClose), 1);
    minis->addWidget(_fgMini(s.weekAgo(), reading.oneWeekAgo), 1);
    minis->addWidget(_fgMini(s.monthAgo(), reading.oneMonthAgo), 1);
    minis->addWidget(_fgMini(s.yearAgo(), reading.oneYearAgo), 1);
    column->addLayout(minis);
    return content;
}

QWidget *DesktopWorkspace::_fgMini(const QString &label, int value) {
    auto *figure = new QWidget;
    figure->setObjectName(QStringLiteral("fg_mini"));
    auto *column = new QVBoxLayout(figure);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(text(label, Theme::deskTextGrey, 10, 500, figure), 0, Qt::AlignHCenter);
    column->addWidget(
        text(QString::number(value), _bandColour(value), 14, 700, figure, QStringLiteral("fg_mini_value")), 0,
        Qt::AlignHCenter);
    return figure;
}

// --- newsroom -----------------------------------------------------------------------------------

PanelWidget *DesktopWorkspace::_newsroomPanel() {
    const S &s = S::of(this);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (_state.news.isEmpty())
        column->addWidget(
            _emptyState(_state.unreachable ? ServerUnreachableNotice::message(s.isPolish()) : s.noRecentNews(), true));
    for (const NewsEvent &item : _state.news.mid(0, maxNews))
        column->addWidget(_newsRow(item));
    PanelWidget::Options options;
    options.bodyPadding = 0;
    options.titleAction = [this] {
        _openNewsroomDialog();
    };
    return new PanelWidget(s.newsroom(), body, options);
}

QWidget *DesktopWorkspace::_newsRow(const NewsEvent &item) {
    auto *row = listRow(nullptr, QStringLiteral("news_row"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(14, 8, 14, 8);
    line->setSpacing(10);
    if (item.publishedAt)
        line->addWidget(text(shownTime(*item.publishedAt).toString(QStringLiteral("HH:mm")), Theme::deskTextGrey, 11,
                             500, row, QStringLiteral("news_time")),
                        0, Qt::AlignTop);
    line->addWidget(clamped(item.title, 2, Theme::deskText, 12, 500, row, QStringLiteral("news_title")), 1);
    return row;
}

void DesktopWorkspace::_openNewsroomDialog() {
    runDetached(NewsroomDialog::showOver(this));
}

// --- FedWatch -----------------------------------------------------------------------------------

PanelWidget *DesktopWorkspace::_fedWatchPanel() {
    const S &s = S::of(this);
    if (!_state.fedWatch)
        return new PanelWidget(
            s.fedWatch(),
            _emptyState(_state.fedWatchUnanswered ? ServerUnreachableNotice::message(s.isPolish()) : s.loading()));
    const FedWatchData &fed = *_state.fedWatch;
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    if (fed.currentRate) {
        auto *rate = new QHBoxLayout;
        rate->addWidget(text(s.currentRate(), Theme::deskTextGrey, 12, 400, body));
        rate->addStretch(1);
        rate->addWidget(
            text(*fed.currentRate, Theme::deskTextBright, 13, 700, body, QStringLiteral("fed_current_rate")));
        column->addLayout(rate);
    }

    auto *box = new QWidget(body);
    box->setObjectName(QStringLiteral("fed_box"));
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("QWidget#fed_box { background: %1; border: 1px solid %2; border-radius: 8px; }")
                           .arg(Theme::hex(Theme::deskRaised), Theme::hex(Theme::deskBorder)));
    auto *inside = new QVBoxLayout(box);
    inside->setContentsMargins(10, 10, 10, 10);
    inside->setSpacing(8);
    auto *top = new QHBoxLayout;
    top->setSpacing(6);
    top->addWidget(Icons::label(QStringLiteral("calendar_today"), 14, Theme::deskTextGrey, box));
    // The date reads in English whatever the app's language.
    top->addWidget(text(QLocale(QLocale::English).toString(fed.meetingDate.date(), QStringLiteral("dd MMM yyyy")),
                        Theme::deskText, 12, 600, box, QStringLiteral("fed_meeting_date")));
    top->addStretch(1);
    const qint64 remainingMs = Clock::now().msecsTo(_warsawInstant(fed.meetingDateTimePolish()));
    if (remainingMs > 0)
        top->addWidget(plainLabel(_formatMeetingCountdown(std::chrono::milliseconds(remainingMs)),
                                  labelCss(Theme::deskAccent, 11, 700) +
                                      QStringLiteral("background: %1; border-radius: 4px; padding: 1px 6px;")
                                          .arg(tinted(Theme::deskAccent, 0.15)),
                                  box, QStringLiteral("fed_countdown")));
    inside->addLayout(top);
    for (int i = 0; i < std::min<qsizetype>(3, fed.targetRateProbabilities.size()); ++i)
        inside->addWidget(_fedProbRow(fed.targetRateProbabilities.at(i), i == 0));
    column->addWidget(box);

    const auto above0 = [](const std::optional<double> &p) {
        return p && *p > 0;
    };
    if (above0(fed.easeProbability) || above0(fed.noChangeProbability) || above0(fed.hikeProbability)) {
        auto *chips = new QHBoxLayout;
        chips->setSpacing(6);
        if (fed.easeProbability)
            chips->addWidget(_fedActionChip(s.rateCut(), *fed.easeProbability, Theme::deskGreen), 1);
        if (fed.noChangeProbability)
            chips->addWidget(_fedActionChip(s.rateHold(), *fed.noChangeProbability, Theme::deskTextGrey), 1);
        if (fed.hikeProbability)
            chips->addWidget(_fedActionChip(s.rateHike(), *fed.hikeProbability, Theme::deskRed), 1);
        column->addLayout(chips);
    }
    return new PanelWidget(s.fedWatch(), body);
}

QWidget *DesktopWorkspace::_fedProbRow(const TargetRateProbability &bucket, bool highlighted) {
    auto *row = new QWidget;
    row->setObjectName(highlighted ? QStringLiteral("fed_bucket_top") : QStringLiteral("fed_bucket"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    const QColor textColour = highlighted ? Theme::textPrimary : Theme::deskTextGrey;
    const QColor barColour = highlighted ? Theme::deskAccent : Theme::deskTextGrey;
    line->addWidget(text(bucket.targetRate, textColour, 12, highlighted ? 600 : 400, row), 1);

    auto *track = new QWidget(row);
    track->setFixedSize(80, 6);
    track->setAttribute(Qt::WA_StyledBackground);
    track->setObjectName(QStringLiteral("fed_track"));
    track->setStyleSheet(
        QStringLiteral("QWidget#fed_track { background: %1; border-radius: 3px; }").arg(Theme::hex(Theme::deskBorder)));
    auto *fill = new QWidget(track);
    fill->setObjectName(QStringLiteral("fed_fill"));
    fill->setAttribute(Qt::WA_StyledBackground);
    fill->setStyleSheet(
        QStringLiteral("QWidget#fed_fill { background: %1; border-radius: 3px; }").arg(Theme::hex(barColour)));
    fill->setGeometry(0, 0, int(80 * std::clamp(bucket.probabilityNow / 100.0, 0.0, 1.0)), 6);
    line->addWidget(track, 0, Qt::AlignVCenter);

    auto *figure = text(percent(bucket.probabilityNow), highlighted ? Theme::deskAccent : Theme::deskTextGrey, 12,
                        highlighted ? 600 : 400, row, QStringLiteral("fed_probability"));
    figure->setFixedWidth(38);
    figure->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(figure);
    return row;
}

QWidget *DesktopWorkspace::_fedActionChip(const QString &label, double probability, const QColor &colour) {
    QWidget *chip = workspace::tintedChip(QStringLiteral("fed_action_chip"), colour);
    auto *column = new QVBoxLayout(chip);
    column->setContentsMargins(4, 6, 4, 6);
    column->setSpacing(1);
    column->addWidget(text(percent(probability), colour, 13, 700, chip, QStringLiteral("fed_action_value")), 0,
                      Qt::AlignHCenter);
    column->addWidget(text(label, Theme::deskTextGrey, 10, 500, chip, QStringLiteral("fed_action_label")), 0,
                      Qt::AlignHCenter);
    return chip;
}

// --- latest analysis ----------------------------------------------------------------------------

PanelWidget *DesktopWorkspace::_analysisPanel() {
    const S &s = S::of(this);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    if (_state.analyses.isEmpty())
        column->addWidget(
            _emptyState(_state.unreachable ? ServerUnreachableNotice::message(s.isPolish()) : s.noAnalysesAvailable()));
    for (const TraderAnalysis &analysis : _state.analyses.mid(0, 5))
        column->addWidget(_analysisCard(analysis));
    PanelWidget::Options options;
    options.titleAction = [this] {
        if (_selectView)
            _selectView(blogView);
    };
    return new PanelWidget(s.latestAnalysis(), body, options);
}

QWidget *DesktopWorkspace::_analysisCard(const TraderAnalysis &analysis) {
    const QString language = LocaleProvider::effectiveLanguageCode(this);
    const QString id = analysis.id;
    const QString visibility = analysis.visibility;
    auto *card = new TapFrame(QStringLiteral("analysis_card"), [this, id, visibility] {
        runDetached(openAnalysisGuarded(QPointer<QWidget>(this), id, visibility));
    });
    card->setStyleSheet(QStringLiteral("QFrame#analysis_card { background: %1; border: 1px solid %2; "
                                       "border-radius: 8px; }")
                            .arg(Theme::hex(Theme::deskRaised), Theme::hex(Theme::deskBorder)));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(12, 10, 12, 12);
    column->setSpacing(4);
    auto *time = text(shownTime(analysis.publishedAt).toString(QStringLiteral("dd.MM • HH:mm")), Theme::deskTextGrey,
                      10, 500, card, QStringLiteral("analysis_time"));
    time->setAlignment(Qt::AlignRight);
    column->addWidget(time);
    const QString title = analysis.getTitle(language);
    if (!title.isEmpty())
        column->addWidget(clamped(title, 2, Theme::deskTextBright, 13, 600, card, QStringLiteral("analysis_title")));
    const auto subtitle = analysis.getSubtitle(language);
    if (subtitle && !subtitle->isEmpty())
        column->addWidget(
            clamped(*subtitle, 2, Theme::deskTextGrey, 12, 400, card, QStringLiteral("analysis_subtitle")));
    return card;
}

QWidget *DesktopWorkspace::_emptyState(const QString &message, bool ownPadding) {
    auto *label = text(message, Theme::deskTextGrey, 12, 400, nullptr, QStringLiteral("empty_state"));
    // In a panel whose body has no padding of its own.
    if (ownPadding)
        label->setContentsMargins(PanelWidget::defaultPadding, 12, PanelWidget::defaultPadding, 12);
    label->setWordWrap(true);
    return label;
}
