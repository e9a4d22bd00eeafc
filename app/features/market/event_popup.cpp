#include "features/market/event_popup.h"

#include "core/clock.h"
#include "core/log.h"
#include "features/market/scheduled_events_service.h"
#include "features/onboarding/onboarding_coach_service.h"
#include "l10n/s.h"
#include "navigation/push_navigation.h"
#include "services/timezone_service.h"
#include "services/url_launcher.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "ui/painted_glow.h"
#include "ui/plain_label.h"

#include <QCoroTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

constexpr int kWidth = 400;
constexpr int kPadding = 24;
constexpr int kRadius = 24;

// Wrapped lines take the height their text needs at the card's inner width: the barrier sizes the
// card by its height hint, which knows nothing of wrapping.
QLabel *wrapped(QLabel *label, int width) {
    label->setWordWrap(true);
    label->ensurePolished();
    label->setMinimumHeight(label->heightForWidth(width));
    return label;
}

QWidget *greyBox(QWidget *parent, const QString &name) {
    auto *box = new QFrame(parent);
    box->setObjectName(name);
    box->setStyleSheet(OrvantaTheme::css(QStringLiteral("QFrame#%1 { background: @textPrimary/0.06; border: 1px solid "
                                                        "@textPrimary/0.08; border-radius: 14px; }")
                                             .arg(name)));
    return box;
}

// "Dzisiaj", or the weekday and date with Polish names in every language.
QString dayLine(const ScheduledEvent &event, const QDateTime &start) {
    if (event.isToday())
        return QStringLiteral("Dzisiaj");
    return QLocale(QLocale::Polish, QLocale::Poland).toString(start.date(), QStringLiteral("dddd, d MMMM"));
}

} // namespace

EventPopup::EventPopup(ScheduledEvent event, std::function<void()> onClose, QWidget *parent)
    : QFrame(parent), _event(std::move(event)), _onClose(std::move(onClose)) {
    setObjectName(QStringLiteral("event_popup"));
    _live = _event.stateAt(Clock::now()) == MeetingState::Live;
    _linkUsable = _event.isLinkActive || _live;
    _accent = _live ? OrvantaTheme::error : OrvantaTheme::primary; // red or cyan
    setFixedWidth(kWidth);
    setAttribute(Qt::WA_TranslucentBackground);

    const int inner = kWidth - 2 * kPadding;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kPadding, kPadding, kPadding, 16);
    column->setSpacing(16);
    column->addWidget(_buildHeader(_accent, _live));

    auto *title = plainLabel(_event.title, labelCss(OrvantaTheme::textPrimary, 22, 700), this,
                             QStringLiteral("event_popup_title"));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(wrapped(title, inner));
    if (!_event.description.value_or(QString()).isEmpty()) {
        auto *description = plainLabel(*_event.description, labelCss(OrvantaTheme::textSecondary, 14), this,
                                       QStringLiteral("event_popup_description"));
        description->setAlignment(Qt::AlignCenter);
        column->addWidget(wrapped(description, inner));
    }
    column->addWidget(_buildDateTimeBox(_accent));
    column->addWidget(_buildJoinButton(_accent, _linkUsable, _live));

    auto *close = new QPushButton(QStringLiteral("Zamknij"), this);
    close->setObjectName(QStringLiteral("event_popup_close"));
    close->setCursor(Qt::PointingHandCursor);
    close->setStyleSheet(OrvantaTheme::css(
        QStringLiteral("QPushButton { background: transparent; color: @textSecondary; border: none; padding: 6px;"
                       " font-size: 14px; font-weight: 600; } QPushButton:hover { color: @textPrimary; }")));
    connect(close, &QPushButton::clicked, this, [this] {
        if (_onClose)
            _onClose();
    });
    column->addWidget(close, 0, Qt::AlignHCenter);

    auto *glow = new GlowUnderlay(this, kRadius);
    glow->setLook({OrvantaTheme::withAlpha(_accent, 90), 28, 0});
}

QWidget *EventPopup::_buildHeader(const QColor &accent, bool live) {
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);

    auto *badge = new QLabel(_event.eventTypeIcon(), header);
    badge->setObjectName(QStringLiteral("event_popup_badge"));
    badge->setFixedSize(52, 52);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(QStringLiteral("QLabel#event_popup_badge { background: %1; border: 1px solid %2;"
                                        " border-radius: 26px; font-size: 24px; }")
                             .arg(OrvantaTheme::rgba(accent, 0.18), OrvantaTheme::rgba(accent, 0.6)));
    row->addWidget(badge);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    texts->addWidget(
        plainLabel(_event.eventTypeName(), labelCss(accent, 16, 700), header, QStringLiteral("event_popup_type")));
    if (live) {
        auto *pill = new QFrame(header);
        pill->setObjectName(QStringLiteral("event_popup_live"));
        pill->setStyleSheet(OrvantaTheme::css(QStringLiteral("QFrame#event_popup_live { background: @error; "
                                                             "border-radius: 10px; }")));
        auto *pillRow = new QHBoxLayout(pill);
        pillRow->setContentsMargins(10, 4, 12, 4);
        pillRow->setSpacing(6);
        auto *dot = new QFrame(pill);
        dot->setObjectName(QStringLiteral("event_popup_live_dot"));
        dot->setFixedSize(8, 8);
        dot->setStyleSheet(OrvantaTheme::css(QStringLiteral("QFrame#event_popup_live_dot { background: @textPrimary;"
                                                            " border-radius: 4px; }")));
        pillRow->addWidget(dot);
        pillRow->addWidget(plainLabel(QStringLiteral("LIVE NOW"), labelCss(OrvantaTheme::textPrimary, 12, 800, 0.8),
                                      pill, QStringLiteral("event_popup_live_text")));
        texts->addWidget(pill, 0, Qt::AlignLeft);
    } else {
        texts->addWidget(plainLabel(_event.timeUntilStartFormatted(), labelCss(OrvantaTheme::textSecondary, 14), header,
                                    QStringLiteral("event_popup_countdown")));
    }
    row->addLayout(texts, 1);
    return header;
}

QWidget *EventPopup::_buildDateTimeBox(const QColor &accent) {
    // The back end stores true instants: the user reads them on their own clock.
    const QDateTime start = TimezoneService::toUserTimezone(_event.scheduledAt);
    QWidget *box = greyBox(this, QStringLiteral("event_popup_when"));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(14);
    row->addWidget(Icons::label(QStringLiteral("event"), 28, accent, box), 0, Qt::AlignVCenter);

    auto *lines = new QVBoxLayout;
    lines->setSpacing(4);
    lines->addWidget(plainLabel(dayLine(_event, start), labelCss(OrvantaTheme::textPrimary, 15, 700), box,
                                QStringLiteral("event_popup_day")));
    lines->addWidget(plainLabel(QStringLiteral("o ") + start.toString(QStringLiteral("HH:mm")),
                                labelCss(accent, 15, 700), box, QStringLiteral("event_popup_time")));
    row->addLayout(lines, 1);

    auto *duration = new QVBoxLayout;
    duration->setSpacing(4);
    duration->addWidget(Icons::label(QStringLiteral("timer"), 20, OrvantaTheme::textSecondary, box), 0,
                        Qt::AlignHCenter);
    duration->addWidget(plainLabel(QString::number(_event.durationMinutes) + QStringLiteral(" min"),
                                   labelCss(OrvantaTheme::textSecondary, 13, 600), box,
                                   QStringLiteral("event_popup_duration")),
                        0, Qt::AlignHCenter);
    row->addLayout(duration);
    return box;
}

QWidget *EventPopup::_buildJoinButton(const QColor &accent, bool linkUsable, bool live) {
    const QString link = _event.meetingLink.value_or(QString());
    if (!_event.hasMeetingLink) {
        QWidget *box = greyBox(this, QStringLiteral("event_popup_no_link"));
        auto *row = new QHBoxLayout(box);
        row->setContentsMargins(16, 14, 16, 14);
        auto *text = plainLabel(notYetLinkText, labelCss(OrvantaTheme::textSecondary, 14, 600), box,
                                QStringLiteral("event_popup_join_text"));
        text->setAlignment(Qt::AlignCenter);
        row->addWidget(text);
        return box;
    }
    if (linkUsable && !link.isEmpty()) {
        const S &s = S::of(this);
        auto *button = new QPushButton(live ? s.meetingJoinNow() : s.meetingJoin(), this);
        button->setObjectName(QStringLiteral("event_popup_join"));
        button->setCursor(Qt::PointingHandCursor);
        button->setIcon(
            Icons::icon(live ? QStringLiteral("videocam") : QStringLiteral("login"), OrvantaTheme::textPrimary));
        button->setIconSize(QSize(22, 22));
        const QColor fill = live ? OrvantaTheme::error : accent;
        button->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 14px;"
                           " font-size: 15px; font-weight: 800; padding: 0 16px; min-height: 52px; max-height: 52px; }"
                           " QPushButton:hover { background: %3; }")
                .arg(OrvantaTheme::hex(fill), OrvantaTheme::hex(OrvantaTheme::textPrimary),
                     OrvantaTheme::hex(fill.lighter(112))));
        connect(button, &QPushButton::clicked, this, [this] { _openMeetingLink(); });
        return button;
    }
    // The back end gives the link out only from the unlock lead on.
    QWidget *box = greyBox(this, QStringLiteral("event_popup_locked"));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(10);
    const QString lockIcon =
        Icons::has(QStringLiteral("lock_clock")) ? QStringLiteral("lock_clock") : QStringLiteral("lock");
    row->addStretch();
    row->addWidget(Icons::label(lockIcon, 20, OrvantaTheme::textSecondary, box));
    row->addWidget(plainLabel(QStringLiteral("Link aktywny %1 min przed spotkaniem").arg(_event.unlockMinutesBefore),
                              labelCss(OrvantaTheme::textSecondary, 14, 600), box,
                              QStringLiteral("event_popup_join_text")));
    row->addStretch();
    return box;
}

void EventPopup::_openMeetingLink() {
    const QString link = _event.meetingLink.value_or(QString());
    if (link.isEmpty())
        return;
    try {
        const QUrl url(link, QUrl::StrictMode);
        if (!url.isValid())
            throw std::invalid_argument("not an address: " + url.errorString().toStdString());
        // Only https opens: a link from the back end must not start a local program.
        if (UrlLauncher::canLaunch(url) && UrlLauncher::launch(url))
            return;
        SnackBarOptions options;
        options.background = SnackBar::errorRed;
        SnackBar::show(this, S::of(this).meetingCannotOpenLink(), options);
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("❌ [EVENT_POPUP] Error opening link: ") + QString::fromUtf8(e.what()));
    }
}

void EventPopup::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(1, 1, -1, -1);
    QLinearGradient fill(card.topLeft(), card.bottomRight());
    fill.setColorAt(0, OrvantaTheme::meetingCardTop);
    fill.setColorAt(1, OrvantaTheme::meetingCardBottom);
    QPainterPath path;
    path.addRoundedRect(card, kRadius, kRadius);
    painter.fillPath(path, fill);
    painter.setPen(QPen(OrvantaTheme::withAlpha(_accent, 150), 1.5));
    painter.drawPath(path);
}

QCoro::Task<> EventPopup::checkAndShow(QWidget *context, QString userStatus) {
    QPointer<QWidget> screen(context);
    try {
        const std::optional<ScheduledEvent> event = co_await ScheduledEventsService::getUpcomingEvent(userStatus);
        if (!event) {
            Log::print(QStringLiteral("📅 [EVENT_POPUP] No upcoming events"));
            co_return;
        }
        const MeetingState state = event->stateAt(Clock::now());
        if (state == MeetingState::Finished) {
            Log::print(QStringLiteral("📅 [EVENT_POPUP] Event already ended: ") + event->title);
            co_return;
        }
        if (state == MeetingState::Live) {
            Log::print(QStringLiteral("📅 [EVENT_POPUP] 🔴 LIVE event: ") + event->title);
        } else {
            const qint64 seconds = std::max<qint64>(0, Clock::now().secsTo(event->scheduledAt));
            Log::print(QStringLiteral("📅 [EVENT_POPUP] 📆 Upcoming event: %1 (in %2h %3min)")
                           .arg(event->title)
                           .arg(seconds / 3600)
                           .arg(seconds % 3600 / 60));
        }
        // Nothing records a shown meeting: each new main screen offers it again until it ends.
        // Never over the onboarding or its tour: they go first, the meeting after them.
        while (screen && OnboardingCoachService::isRunning())
            co_await QCoro::sleepFor(std::chrono::milliseconds(onboardingPollMs));
        if (!screen)
            co_return;
        co_await show(screen, *event);
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("❌ [EVENT_POPUP] Error checking events: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> EventPopup::show(QWidget *context, ScheduledEvent event) {
    if (!context)
        co_return;
    Log::print(QStringLiteral("📅 [EVENT_POPUP] Showing popup for: ") + event.title + QStringLiteral(" (") +
               (event.isLiveNow ? QStringLiteral("LIVE") : QStringLiteral("upcoming")) + u')');
    // Over the app's root navigator when there is one, so that no pushed screen hides it.
    QWidget *host = PushNavigation::navigatorKey().currentState();
    if (!host || host->window() != context->window())
        host = context;
    // Built inside the window, so that it speaks the window's language from the start.
    auto *popup = new EventPopup(std::move(event), {}, host->window());
    popup->_onClose = [popup] {
        closeBarrierDialog(popup);
    };
    BarrierDialogOptions options;
    options.barrierOpacity = 0.8;
    options.maxWidth = kWidth;
    co_await showBarrierDialog(host, popup, options);
}
