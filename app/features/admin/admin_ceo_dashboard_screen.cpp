#include "features/admin/admin_ceo_dashboard_screen.h"

#include "core/clock.h"
#include "core/detached.h"
#include "core/log.h"
#include "features/admin/back_office.h"
#include "features/admin/ceo_dashboard_charts.h"
#include "supabase/supabase_client.h"
#include "toolkit/navigator.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "ui/plain_label.h"

#include <QAbstractButton>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimeZone>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>
#include <functional>

using Theme = OrvantaTheme;
namespace ceo_dashboard {
namespace {

const QColor chipViolet{0x7C, 0x4D, 0xFF};
constexpr int contentMaxWidth = 900;

enum class TrendDirection { up, down, neutral };

QString trendText(TrendDirection trend) {
    switch (trend) {
    case TrendDirection::up:
        return QStringLiteral("TrendDirection.up");
    case TrendDirection::down:
        return QStringLiteral("TrendDirection.down");
    case TrendDirection::neutral:
        break;
    }
    return QStringLiteral("TrendDirection.neutral");
}

QFrame *card(QWidget *parent, const QString &name, const QColor &border = Theme::deskBorder) {
    auto *frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 16px; }")
                             .arg(name, Theme::hex(Theme::deskRaised), Theme::rgba(border, 0.6)));
    return frame;
}

// A figure that counts up with the screen's count animation: value × progress, rounded.
class CountingLabel final : public QLabel {
public:
    CountingLabel(qint64 target, std::function<QString(qint64)> format, QVariantAnimation *progress, QWidget *parent)
        : QLabel(parent), _target(target), _format(std::move(format)) {
        setTextFormat(Qt::PlainText);
        setProperty("target", QString::number(target));
        show(progress->currentValue().isValid() ? progress->currentValue().toDouble() : 1.0);
        connect(progress, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { show(v.toDouble()); });
    }

private:
    void show(double progress) { setText(_format(std::llround(double(_target) * progress))); }

    qint64 _target;
    std::function<QString(qint64)> _format;
};

QString plainDigits(qint64 n) {
    return QString::number(n);
}

// The refresh button: its icon breathes with the pulse animation.
class PulseButton final : public QAbstractButton {
public:
    PulseButton(QVariantAnimation *pulse, QWidget *parent) : QAbstractButton(parent), _pulse(pulse) {
        setObjectName(QStringLiteral("ceo_refresh"));
        setAccessibleName(QStringLiteral("refresh"));
        setCursor(Qt::PointingHandCursor);
        setFixedSize(44, 44);
        connect(pulse, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        QColor halo = freeColour();
        halo.setAlphaF(underMouse() ? 0.18 : 0.1);
        painter.setBrush(halo);
        painter.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
        const double scale = _pulse->currentValue().isValid() ? _pulse->currentValue().toDouble() : 1.0;
        const double side = 24 * scale;
        Icons::paint(painter, QStringLiteral("refresh"),
                     QRectF((width() - side) / 2, (height() - side) / 2, side, side), freeColour());
    }
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }

private:
    QVariantAnimation *_pulse;
};

QWidget *heading(const QString &icon, const QString &title, const QString &subtitle, const QColor &colour,
                 QWidget *parent) {
    auto *box = new QWidget(parent);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(Icons::label(icon, 22, colour, box), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(plainLabel(title, labelCss(Theme::deskTextBright, 17, 700), box));
    if (!subtitle.isEmpty())
        texts->addWidget(plainLabel(subtitle, labelCss(Theme::deskTextGrey, 12), box, QStringLiteral("subtitle")));
    row->addLayout(texts, 1);
    return box;
}

QWidget *legendItem(const QColor &colour, const QString &label, QWidget *parent) {
    auto *box = new QWidget(parent);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto *swatch = new QFrame(box);
    swatch->setFixedSize(12, 12);
    swatch->setStyleSheet(QStringLiteral("background: %1; border-radius: 3px;").arg(Theme::hex(colour)));
    row->addWidget(swatch);
    row->addWidget(plainLabel(label, labelCss(Theme::deskText, 12, 600), box));
    return box;
}

QWidget *pieLegendItem(const QColor &colour, const QString &label, int count, const QString &share, QWidget *parent) {
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("ceo_pie_legend"));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto *swatch = new QFrame(box);
    swatch->setFixedSize(14, 14);
    swatch->setStyleSheet(QStringLiteral("background: %1; border-radius: 7px;").arg(Theme::hex(colour)));
    row->addWidget(swatch, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(plainLabel(label, labelCss(Theme::deskTextBright, 14, 700), box));
    texts->addWidget(plainLabel(QString::number(count) + QStringLiteral(" (") + share + QStringLiteral("%)"),
                                labelCss(colour, 13, 600), box, QStringLiteral("ceo_pie_legend_value")));
    row->addLayout(texts, 1);
    return box;
}

} // namespace
} // namespace ceo_dashboard

const QList<int> AdminCeoDashboardScreen::rangeChoices{1, 3, 7, 14, 30, 90, 180, 365};

AdminCeoDashboardScreen::AdminCeoDashboardScreen(QWidget *parent) : QWidget(parent) {
    back_office::shellScreen(this, QStringLiteral("admin_ceo_dashboard_screen"));
    _initAnimations();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_buildSliverAppBar());
    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("ceo_scroll"));
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setStyleSheet(QStringLiteral("QScrollArea#ceo_scroll { background: transparent; }"));
    _scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(_scroll, 1);
    setState();
    runDetached(_loadAllData(true));
    _startAutoRefresh();
}

AdminCeoDashboardScreen::~AdminCeoDashboardScreen() {
    _refreshTimer->stop();
    _pulseAnimation->stop();
    _countAnimation->stop();
}

void AdminCeoDashboardScreen::_initAnimations() {
    _pulseAnimation = new QVariantAnimation(this);
    _pulseAnimation->setStartValue(0.8);
    _pulseAnimation->setEndValue(1.0);
    _pulseAnimation->setDuration(2000);
    _pulseAnimation->setEasingCurve(QEasingCurve::InOutCubic);
    // Forward and back, for as long as the screen is open.
    connect(_pulseAnimation, &QVariantAnimation::finished, this, [this] {
        _pulseAnimation->setDirection(_pulseAnimation->direction() == QAbstractAnimation::Forward
                                          ? QAbstractAnimation::Backward
                                          : QAbstractAnimation::Forward);
        _pulseAnimation->start();
    });
    _pulseAnimation->start();

    _countAnimation = new QVariantAnimation(this);
    _countAnimation->setStartValue(0.0);
    _countAnimation->setEndValue(1.0);
    _countAnimation->setDuration(1500);
    _countAnimation->setEasingCurve(QEasingCurve::OutExpo);
}

void AdminCeoDashboardScreen::_startAutoRefresh() {
    _refreshTimer = new QTimer(this);
    _refreshTimer->setObjectName(QStringLiteral("ceo_refresh_timer"));
    _refreshTimer->setInterval(refreshIntervalMs);
    connect(_refreshTimer, &QTimer::timeout, this, [this] { runDetached(_loadAllData(false)); });
    _refreshTimer->start();
}

void AdminCeoDashboardScreen::reload() {
    runDetached(_loadAllData(true));
}

void AdminCeoDashboardScreen::selectRange(int days) {
    _state.selectedDays = days;
    reload();
}

QCoro::Task<> AdminCeoDashboardScreen::_loadAllData(bool showLoading) {
    QPointer<AdminCeoDashboardScreen> self(this);
    if (showLoading) {
        _state.loading = true;
        _state.error.reset();
        setState();
    }
    const QDateTime now = Clock::now();
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const QString todayStart = ceo_dashboard::utcFilterValue(ceo_dashboard::startOfDay(now, zone));
    try {
        auto &client = supabase::SupabaseClient::instance();
        const supabase::QueryBuilder countsQuery = client.rpc(QStringLiteral("get_total_users_count"));
        const supabase::QueryResult countsAnswer = co_await countsQuery.execute();
        const ceo_dashboard::Counts counts = ceo_dashboard::countsFromAnswer(countsAnswer.data);

        supabase::QueryBuilder devicesQuery = client.from(QStringLiteral("push_tokens"));
        devicesQuery.select(QStringLiteral("device_id"))
            .eq(QStringLiteral("is_active"), true)
            .gte(QStringLiteral("last_seen_at"), todayStart);
        const supabase::QueryResult devices = co_await devicesQuery.execute();
        const int activeToday = ceo_dashboard::distinctDevices(devices.rows());

        supabase::QueryBuilder deletedQuery = client.from(QStringLiteral("users_auth"));
        deletedQuery.select(QStringLiteral("id"))
            .orFilter(QStringLiteral("status.eq.DELETED,deleted_at.not.is.null"))
            .count(supabase::CountOption::Exact);
        const supabase::QueryResult deletedAnswer = co_await deletedQuery.execute();
        const int deleted = int(deletedAnswer.count.value_or(0));
        if (!self)
            co_return;

        // The range as it stands now: a chip tapped during the first three requests counts.
        const int days = _state.selectedDays;
        ceo_dashboard::Series series;
        if (days == 1) {
            series = ceo_dashboard::singleDaySeries(now, counts.free, counts.premium);
        } else {
            const QString since = ceo_dashboard::utcFilterValue(ceo_dashboard::windowStart(now, days));
            supabase::QueryBuilder signupsQuery = client.from(QStringLiteral("users_auth"));
            signupsQuery.select(QStringLiteral("id, created_at, membership_status"))
                .gte(QStringLiteral("created_at"), since)
                .order(QStringLiteral("created_at"), supabase::Order::Asc);
            const supabase::QueryResult signups = co_await signupsQuery.execute();
            if (!self)
                co_return;
            series = ceo_dashboard::buildSeries(signups.rows(), now, days, counts.free, counts.premium, zone);
        }
        _state.anon = counts.anon;
        _state.free = counts.free;
        _state.premium = counts.premium;
        _state.total = counts.anon + counts.free + counts.premium;
        _state.activeToday = activeToday;
        _state.deleted = deleted;
        _state.growth = series.growth;
        _state.daily = series.daily;
        _state.loading = false;
        _state.lastUpdated = Clock::now();
        _countAnimation->stop();
        setState();
        _countAnimation->start();
    } catch (const std::exception &e) {
        const QString text = back_office::failureText(e);
        Log::print(QStringLiteral("❌ [CEO_DASHBOARD] Error: ") + text);
        if (!self)
            co_return;
        _state.error = QStringLiteral("Błąd ładowania danych: ") + text;
        _state.loading = false;
        setState();
    }
}

void AdminCeoDashboardScreen::setState() {
    if (auto *line = qobject_cast<QLabel *>(_updatedLine)) {
        line->setVisible(_state.lastUpdated.has_value());
        if (_state.lastUpdated)
            line->setText(QStringLiteral("Ostatnia aktualizacja: ") +
                          _state.lastUpdated->toString(QStringLiteral("HH:mm:ss")));
    }
    const int offset = _scroll->verticalScrollBar()->value();
    QWidget *old = _scroll->takeWidget();
    if (old) {
        old->hide();
        old->deleteLater();
    }
    _body = buildBody();
    _scroll->setWidget(_body);
    // A refresh replaces the figures where the reader left them.
    if (offset > 0)
        QTimer::singleShot(0, _scroll, [scroll = QPointer<QScrollArea>(_scroll), offset] {
            if (scroll)
                scroll->verticalScrollBar()->setValue(offset);
        });
}

QWidget *AdminCeoDashboardScreen::_buildSliverAppBar() {
    auto *bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("ceo_header"));
    bar->setStyleSheet(QStringLiteral("QFrame#ceo_header { background: %1; border-bottom: 1px solid %2; }")
                           .arg(Theme::hex(Theme::deskSurface), Theme::hex(Theme::deskBorder)));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 10, 16, 10);
    row->setSpacing(8);
    auto *back = new QToolButton(bar);
    back->setObjectName(QStringLiteral("ceo_back"));
    back->setIcon(Icons::icon(QStringLiteral("arrow_back"), Theme::appBarAccent));
    back->setIconSize(QSize(24, 24));
    back->setFixedSize(40, 40);
    back->setAutoRaise(true);
    back->setCursor(Qt::PointingHandCursor);
    back->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 20px; background: transparent; }"
                                       "QToolButton:hover { background: %1; }")
                            .arg(Theme::rgba(Theme::textPrimary, 0.08)));
    connect(back, &QToolButton::clicked, this, [this] {
        if (Navigator *navigator = Navigator::maybeOf(this))
            navigator->maybePop();
    });
    row->addWidget(back);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto *title = new ceo_dashboard::GradientText(QStringLiteral("📊 CEO Dashboard"), 22, bar);
    title->setObjectName(QStringLiteral("ceo_title"));
    titles->addWidget(title, 0, Qt::AlignLeft);
    QLabel *updated = plainLabel(QString(), labelCss(Theme::deskTextGrey, 12), bar, QStringLiteral("ceo_last_update"));
    updated->setVisible(false);
    _updatedLine = updated;
    titles->addWidget(updated);
    row->addLayout(titles, 1);
    auto *refresh = new ceo_dashboard::PulseButton(_pulseAnimation, bar);
    connect(refresh, &QAbstractButton::clicked, this, &AdminCeoDashboardScreen::reload);
    row->addWidget(refresh);
    return bar;
}

QWidget *AdminCeoDashboardScreen::buildBody() {
    QWidget *page = back_office::clearHolder(QStringLiteral("ceo_body"));
    auto *content = new QWidget;
    auto *list = new QVBoxLayout(content);
    list->setContentsMargins(20, 20, 20, 28);
    list->setSpacing(18);
    if (_state.loading) {
        auto *loading = new QWidget(content);
        loading->setObjectName(QStringLiteral("ceo_loading"));
        auto *column = new QVBoxLayout(loading);
        column->setContentsMargins(0, 120, 0, 0);
        column->setSpacing(18);
        column->addWidget(new ceo_dashboard::LoadingRing(loading), 0, Qt::AlignHCenter);
        column->addWidget(new ceo_dashboard::GradientText(QStringLiteral("Ładowanie danych CEO..."), 15, loading), 0,
                          Qt::AlignHCenter);
        list->addWidget(loading);
    } else if (!_state.error) {
        list->addWidget(_buildTimeRangeSelector(content));
        list->addWidget(_buildHeroStats(content));
        if (QWidget *growth = _buildGrowthChart(content))
            list->addWidget(growth);
        if (QWidget *daily = _buildDailySignupsChart(content))
            list->addWidget(daily);
        if (QWidget *pie = _buildDistributionPie(content))
            list->addWidget(pie);
        list->addWidget(_buildDetailedStats(content));
    } else {
        list->addWidget(_buildErrorState(content));
    }
    list->addStretch();
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(back_office::centredPage(content, ceo_dashboard::contentMaxWidth, page));
    return page;
}

QWidget *AdminCeoDashboardScreen::_buildTimeRangeSelector(QWidget *parent) {
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("ceo_ranges"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    top->addWidget(Icons::label(QStringLiteral("calendar_today"), 18, ceo_dashboard::freeColour(), box));
    top->addWidget(plainLabel(QStringLiteral("Zakres czasowy"), labelCss(Theme::deskTextBright, 15, 700), box), 1);
    column->addLayout(top);
    auto *strip = new QScrollArea(box);
    strip->setFrameShape(QFrame::NoFrame);
    strip->setWidgetResizable(true);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setFixedHeight(48);
    strip->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    strip->viewport()->setAutoFillBackground(false);
    QWidget *chips = back_office::clearHolder(QStringLiteral("ceo_chip_row"));
    auto *row = new QHBoxLayout(chips);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(8);
    for (int days : rangeChoices) {
        const bool selected = days == _state.selectedDays;
        auto *chip = new QPushButton(ceo_dashboard::formatDaysLabel(days), chips);
        chip->setObjectName(QStringLiteral("ceo_range_%1").arg(days));
        chip->setCheckable(true);
        chip->setChecked(selected);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setStyleSheet(
            selected
                ? QStringLiteral("QPushButton { color: white; font-weight: 700; font-size: 13px; padding: 8px 16px;"
                                 " border: none; border-radius: 18px; background: qlineargradient(x1:0, y1:0,"
                                 " x2:1, y2:0, stop:0 %1, stop:1 %2); }")
                      .arg(Theme::hex(ceo_dashboard::freeColour()), Theme::hex(ceo_dashboard::chipViolet))
                : QStringLiteral("QPushButton { color: %1; font-size: 13px; padding: 8px 16px; border-radius: 18px;"
                                 " background: %2; border: 1px solid %3; }"
                                 "QPushButton:hover { border-color: %4; }")
                      .arg(Theme::hex(Theme::deskTextGrey), Theme::hex(Theme::deskRaised),
                           Theme::hex(Theme::deskBorder), Theme::rgba(ceo_dashboard::freeColour(), 0.5)));
        connect(chip, &QPushButton::clicked, this, [this, days] { selectRange(days); });
        row->addWidget(chip);
    }
    row->addStretch();
    strip->setWidget(chips);
    column->addWidget(strip);
    return box;
}

QWidget *AdminCeoDashboardScreen::_buildHeroStats(QWidget *parent) {
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // The hero card.
    auto *hero = new QFrame(box);
    hero->setObjectName(QStringLiteral("ceo_hero"));
    hero->setStyleSheet(QStringLiteral("QFrame#ceo_hero { border-radius: 20px; border: 1px solid %1;"
                                       " background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 %2, stop:1 %3); }")
                            .arg(Theme::rgba(ceo_dashboard::freeColour(), 0.45),
                                 Theme::rgba(ceo_dashboard::freeColour(), 0.22),
                                 Theme::rgba(ceo_dashboard::chipViolet, 0.22)));
    auto *heroRow = new QHBoxLayout(hero);
    heroRow->setContentsMargins(24, 22, 24, 22);
    heroRow->setSpacing(18);
    heroRow->addWidget(Icons::label(QStringLiteral("groups"), 48, ceo_dashboard::freeColour(), hero), 0,
                       Qt::AlignVCenter);
    auto *heroTexts = new QVBoxLayout;
    heroTexts->setSpacing(4);
    heroTexts->addWidget(
        plainLabel(QStringLiteral("WSZYSCY UŻYTKOWNICY"), labelCss(Theme::deskText, 12, 700, 1.5), hero));
    auto *total =
        new ceo_dashboard::CountingLabel(_state.total, ceo_dashboard::formatNumberWithSpaces, _countAnimation, hero);
    total->setObjectName(QStringLiteral("ceo_hero_total"));
    total->setStyleSheet(labelCss(Theme::textPrimary, 40, 800));
    heroTexts->addWidget(total);
    const QString subtitle =
        _state.selectedDays == 1
            ? QStringLiteral("%1 ANON + %2 FREE + %3 PREMIUM").arg(_state.anon).arg(_state.free).arg(_state.premium)
            : QStringLiteral("+%1 nowych %2")
                  .arg(ceo_dashboard::signupsOf(_state.daily))
                  .arg(ceo_dashboard::withinPeriodText(_state.selectedDays));
    heroTexts->addWidget(plainLabel(subtitle, labelCss(ceo_dashboard::premiumColour(), 13, 600), hero,
                                    QStringLiteral("ceo_hero_subtitle")));
    heroRow->addLayout(heroTexts, 1);
    column->addWidget(hero);

    // The four cards, two by two.
    struct StatCard {
        QString name;
        QString title;
        int value;
        QString icon;
        QColor colour;
        std::optional<ceo_dashboard::TrendDirection> trend;
        std::optional<QString> share;
        bool highlight;
    };
    const StatCard cards[] = {
        {QStringLiteral("ceo_card_active"), QStringLiteral("Aktywni dziś"), _state.activeToday,
         QStringLiteral("phone_android"), ceo_dashboard::premiumColour(),
         _state.activeToday >= 1 ? ceo_dashboard::TrendDirection::up : ceo_dashboard::TrendDirection::neutral,
         std::nullopt, false},
        {QStringLiteral("ceo_card_anon"), QStringLiteral("Niezalogowani"), _state.anon,
         QStringLiteral("person_outline"), ceo_dashboard::signedOutColour(), ceo_dashboard::TrendDirection::neutral,
         std::nullopt, false},
        {QStringLiteral("ceo_card_free"), QStringLiteral("FREE"), _state.free, QStringLiteral("person"),
         ceo_dashboard::freeColour(), std::nullopt,
         ceo_dashboard::percentage(_state.free, _state.total, 1, QStringLiteral("0")), false},
        {QStringLiteral("ceo_card_premium"), QStringLiteral("PREMIUM"), _state.premium, QStringLiteral("star"),
         ceo_dashboard::premiumColour(), std::nullopt,
         ceo_dashboard::percentage(_state.premium, _state.total, 1, QStringLiteral("0")), true},
    };
    auto *grid = new QGridLayout;
    grid->setSpacing(12);
    for (int i = 0; i < 4; ++i) {
        const StatCard &c = cards[i];
        auto *frame = new QFrame(box);
        frame->setObjectName(c.name);
        frame->setProperty("trend", c.trend ? ceo_dashboard::trendText(*c.trend) : QString());
        frame->setStyleSheet(
            QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 16px; }")
                .arg(c.name, Theme::hex(Theme::deskRaised), Theme::rgba(c.colour, c.highlight ? 0.7 : 0.25)));
        auto *inner = new QVBoxLayout(frame);
        inner->setContentsMargins(18, 16, 18, 16);
        inner->setSpacing(6);
        auto *top = new QHBoxLayout;
        top->setSpacing(6);
        top->addWidget(Icons::label(c.icon, 24, c.colour, frame));
        top->addStretch();
        if (c.trend) {
            const QString arrow = *c.trend == ceo_dashboard::TrendDirection::up     ? QStringLiteral("trending_up")
                                  : *c.trend == ceo_dashboard::TrendDirection::down ? QStringLiteral("trending_down")
                                                                                    : QStringLiteral("trending_flat");
            const QColor arrowColour = *c.trend == ceo_dashboard::TrendDirection::up ? ceo_dashboard::premiumColour()
                                       : *c.trend == ceo_dashboard::TrendDirection::down
                                           ? ceo_dashboard::deletedColour()
                                           : ceo_dashboard::signedOutColour();
            top->addWidget(Icons::label(arrow, 20, arrowColour, frame));
        }
        if (c.share) {
            QLabel *badge = plainLabel(*c.share + u'%', labelCss(c.colour, 12, 700), frame, c.name + u"_percent");
            badge->setStyleSheet(badge->styleSheet() +
                                 QStringLiteral("background: %1; border-radius: 8px; padding: 2px 8px;")
                                     .arg(Theme::rgba(c.colour, 0.15)));
            top->addWidget(badge);
        }
        inner->addLayout(top);
        auto *value = new ceo_dashboard::CountingLabel(c.value, ceo_dashboard::plainDigits, _countAnimation, frame);
        value->setObjectName(c.name + u"_value");
        value->setStyleSheet(labelCss(c.colour, 28, 800));
        inner->addWidget(value);
        inner->addWidget(plainLabel(c.title, labelCss(Theme::deskTextGrey, 13, 600), frame));
        if (c.highlight) {
            // The soft glow of a highlighted card.
            frame->setStyleSheet(frame->styleSheet() +
                                 QStringLiteral("QFrame#%1 { background: qradialgradient(cx:0.5, cy:0.5, radius:1,"
                                                " fx:0.5, fy:0.5, stop:0 %2, stop:1 %3); }")
                                     .arg(c.name, Theme::rgba(c.colour, 0.14), Theme::hex(Theme::deskRaised)));
        }
        grid->addWidget(frame, i / 2, i % 2);
    }
    column->addLayout(grid);
    QLabel *note = plainLabel(ceo_dashboard::cardSharesNote(_state.total), labelCss(Theme::deskTextGrey, 12), box,
                              QStringLiteral("ceo_card_shares_note"));
    note->setWordWrap(true);
    column->addWidget(note);
    return box;
}

QWidget *AdminCeoDashboardScreen::_buildGrowthChart(QWidget *parent) {
    if (_state.growth.isEmpty())
        return nullptr;
    QFrame *frame = ceo_dashboard::card(parent, QStringLiteral("ceo_growth"));
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(20, 18, 20, 14);
    column->setSpacing(12);
    const QString subtitle =
        _state.selectedDays == 1 ? QStringLiteral("Stan obecny") : ceo_dashboard::lastPeriodText(_state.selectedDays);
    column->addWidget(ceo_dashboard::heading(QStringLiteral("show_chart"), QStringLiteral("Wzrost użytkowników"),
                                             subtitle, ceo_dashboard::freeColour(), frame));
    auto *chart = new ceo_dashboard::GrowthChart(_state.growth, frame);
    chart->setMinimumHeight(240);
    column->addWidget(chart);
    return frame;
}

QWidget *AdminCeoDashboardScreen::_buildDailySignupsChart(QWidget *parent) {
    if (_state.daily.isEmpty())
        return nullptr;
    QFrame *frame = ceo_dashboard::card(parent, QStringLiteral("ceo_daily"));
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(20, 18, 20, 14);
    column->setSpacing(12);
    column->addWidget(ceo_dashboard::heading(QStringLiteral("bar_chart"), QStringLiteral("Nowe rejestracje dziennie"),
                                             QStringLiteral("FREE vs PREMIUM"), ceo_dashboard::premiumColour(), frame));
    auto *chart = new ceo_dashboard::DailySignupsChart(_state.daily, frame);
    chart->setMinimumHeight(220);
    column->addWidget(chart);
    auto *legend = new QHBoxLayout;
    legend->setSpacing(24);
    legend->addStretch();
    legend->addWidget(ceo_dashboard::legendItem(ceo_dashboard::freeColour(), QStringLiteral("FREE"), frame));
    legend->addWidget(ceo_dashboard::legendItem(ceo_dashboard::premiumColour(), QStringLiteral("PREMIUM"), frame));
    legend->addStretch();
    column->addLayout(legend);
    return frame;
}

QWidget *AdminCeoDashboardScreen::_buildDistributionPie(QWidget *parent) {
    const int accounts = _state.free + _state.premium;
    if (accounts == 0)
        return nullptr;
    QFrame *frame = ceo_dashboard::card(parent, QStringLiteral("ceo_distribution"));
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(20, 18, 20, 18);
    column->setSpacing(12);
    column->addWidget(ceo_dashboard::heading(QStringLiteral("pie_chart"), QStringLiteral("Rozkład użytkowników"),
                                             ceo_dashboard::ringSharesNote(accounts), Theme::appBarAccent, frame));
    auto *row = new QHBoxLayout;
    row->setSpacing(32);
    row->addStretch();
    row->addWidget(new ceo_dashboard::DistributionRing(_state.free, _state.premium, frame));
    auto *legend = new QVBoxLayout;
    legend->setSpacing(18);
    legend->addStretch();
    legend->addWidget(
        ceo_dashboard::pieLegendItem(ceo_dashboard::freeColour(), QStringLiteral("FREE"), _state.free,
                                     ceo_dashboard::percentage(_state.free, accounts, 1, QStringLiteral("0")), frame));
    legend->addWidget(ceo_dashboard::pieLegendItem(
        ceo_dashboard::premiumColour(), QStringLiteral("PREMIUM"), _state.premium,
        ceo_dashboard::percentage(_state.premium, accounts, 1, QStringLiteral("0")), frame));
    legend->addStretch();
    row->addLayout(legend);
    row->addStretch();
    column->addLayout(row);
    return frame;
}

QWidget *AdminCeoDashboardScreen::_buildDetailedStats(QWidget *parent) {
    QFrame *frame = ceo_dashboard::card(parent, QStringLiteral("ceo_details"));
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(20, 18, 20, 12);
    column->setSpacing(0);
    column->addWidget(ceo_dashboard::heading(QStringLiteral("insights"), QStringLiteral("Kluczowe wskaźniki"),
                                             QString(), Theme::appBarAccent, frame));
    column->addSpacing(8);
    struct DetailRow {
        QString name;
        QString label;
        QString subtitle;
        QString value;
        QString icon;
        QColor colour;
    };
    const DetailRow rows[] = {
        {QStringLiteral("ceo_conversion"), QStringLiteral("Współczynnik konwersji"), QStringLiteral("FREE → PREMIUM"),
         ceo_dashboard::percentage(_state.premium, _state.total, 2, QStringLiteral("0.00")) + u'%',
         QStringLiteral("trending_up"), ceo_dashboard::premiumColour()},
        {QStringLiteral("ceo_average"), QStringLiteral("Średnia dzienna rejestracja"),
         QStringLiteral("użytkowników/dzień"), ceo_dashboard::averageSignups(_state.daily),
         QStringLiteral("person_add"), ceo_dashboard::freeColour()},
        {QStringLiteral("ceo_deleted"), QStringLiteral("Usunięte konta"), QStringLiteral("soft deleted"),
         QString::number(_state.deleted), QStringLiteral("person_off"), ceo_dashboard::deletedColour()},
        {QStringLiteral("ceo_retention"), QStringLiteral("Retention (aktywni dziś)"),
         QStringLiteral("%1/%2").arg(_state.activeToday).arg(_state.total),
         _state.total < 1 ? QStringLiteral("0%")
                          : ceo_dashboard::percentage(_state.activeToday, _state.total, 1, {}) + u'%',
         QStringLiteral("favorite"), ceo_dashboard::freeColour()},
    };
    for (int i = 0; i < 4; ++i) {
        const DetailRow &r = rows[i];
        if (i > 0) {
            auto *rule = new QFrame(frame);
            rule->setFixedHeight(1);
            rule->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(Theme::hex(Theme::deskBorder)));
            column->addWidget(rule);
        }
        auto *line = new QWidget(frame);
        line->setObjectName(r.name);
        auto *row = new QHBoxLayout(line);
        row->setContentsMargins(0, 12, 0, 12);
        row->setSpacing(14);
        row->addWidget(Icons::label(r.icon, 22, r.colour, line));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(plainLabel(r.label, labelCss(Theme::deskTextBright, 14, 600), line));
        texts->addWidget(plainLabel(r.subtitle, labelCss(Theme::deskTextGrey, 12), line, r.name + u"_subtitle"));
        row->addLayout(texts, 1);
        row->addWidget(plainLabel(r.value, labelCss(r.colour, 18, 800), line, r.name + u"_value"));
        column->addWidget(line);
    }
    return frame;
}

QWidget *AdminCeoDashboardScreen::_buildErrorState(QWidget *parent) {
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("ceo_error"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(24, 100, 24, 0);
    column->setSpacing(14);
    column->addWidget(Icons::label(QStringLiteral("error_outline"), 64, ceo_dashboard::deletedColour(), box), 0,
                      Qt::AlignHCenter);
    QLabel *title = plainLabel(QStringLiteral("Wystąpił błąd"), labelCss(Theme::deskTextBright, 20, 700), box);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    QLabel *text = plainLabel(_state.error.value_or(QStringLiteral("Nieznany błąd")), labelCss(Theme::deskTextGrey, 14),
                              box, QStringLiteral("ceo_error_text"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    column->addWidget(text);
    auto *retry = new QPushButton(
        Icons::icon(QStringLiteral("refresh"), Theme::onPrimary),
        back_office::isPolish(this) ? QStringLiteral("Spróbuj ponownie") : QStringLiteral("Try again"), box);
    retry->setObjectName(QStringLiteral("ceo_retry"));
    retry->setCursor(Qt::PointingHandCursor);
    retry->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; font-weight: 700; padding: 10px 22px;"
                                        " border: none; border-radius: 12px; }")
                             .arg(Theme::hex(ceo_dashboard::freeColour()), Theme::hex(Theme::onPrimary)));
    connect(retry, &QPushButton::clicked, this, &AdminCeoDashboardScreen::reload);
    column->addWidget(retry, 0, Qt::AlignHCenter);
    return box;
}
