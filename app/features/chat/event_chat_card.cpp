#include "features/chat/event_chat_card.h"

#include "core/clock.h"
#include "core/iso_date_time.h"
#include "features/market/scheduled_event.h"
#include "l10n/s.h"
#include "services/url_launcher.h"
#include "toolkit/overlays.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "ui/painted_glow.h"
#include "ui/plain_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The meeting kinds' own colours; nothing else in the app uses them.
const QColor zoomBlue{0x2D, 0x8C, 0xFF};
const QColor meetTeal{0x00, 0x89, 0x7B};
const QColor liveRed{0xE5, 0x39, 0x35};
const QColor webinarViolet{0x7C, 0x4D, 0xFF};

constexpr int cardRadius = 16;

// A whole number of minutes from a JSON number, its fraction cut; the default for anything else.
int wholeMinutes(const QJsonValue &value, int fallback) {
    if (!value.isDouble())
        return fallback;
    const double minutes = std::trunc(value.toDouble());
    if (!std::isfinite(minutes) || std::abs(minutes) > 1e7)
        return fallback;
    return int(minutes);
}

QString textOr(const QJsonValue &value, const QString &fallback) {
    return value.isString() ? value.toString() : fallback;
}

} // namespace

EventCardInfo EventCardInfo::fromMetadata(const QJsonObject &metadata) {
    EventCardInfo info;
    info.title = textOr(metadata.value(QStringLiteral("title")), QStringLiteral("Spotkanie"));
    info.eventType = textOr(metadata.value(QStringLiteral("event_type")), QStringLiteral("zoom")).toLower();
    info.description = textOr(metadata.value(QStringLiteral("description")), QString());
    const QJsonValue start = metadata.value(QStringLiteral("scheduled_at"));
    if (start.isString())
        info.scheduledAt = parseIsoDateTime(start.toString(), ZonelessTime::Local);
    info.durationMinutes = wholeMinutes(metadata.value(QStringLiteral("duration_minutes")), 60);
    info.unlockMinutesBefore = wholeMinutes(metadata.value(QStringLiteral("unlock_minutes_before")), 15);
    info.meetingLink = textOr(metadata.value(QStringLiteral("meeting_link")), QString());
    return info;
}

QString EventCardInfo::icon() const {
    if (eventType == u"zoom")
        return QStringLiteral("videocam");
    if (eventType == u"meet")
        return QStringLiteral("video_call");
    if (eventType == u"live")
        return QStringLiteral("live_tv");
    if (eventType == u"webinar")
        return QStringLiteral("cast_for_education");
    return QStringLiteral("event");
}

QColor EventCardInfo::colour() const {
    if (eventType == u"zoom")
        return zoomBlue;
    if (eventType == u"meet")
        return meetTeal;
    if (eventType == u"live")
        return liveRed;
    if (eventType == u"webinar")
        return webinarViolet;
    return OrvantaTheme::primary;
}

EventCardPhase EventCardPhase::at(const EventCardInfo &info, const QDateTime &now) {
    EventCardPhase phase;
    if (!info.scheduledAt)
        return phase;
    const QDateTime start = *info.scheduledAt;
    const QDateTime end = start.addSecs(qint64(info.durationMinutes) * 60);
    const QDateTime opens = start.addSecs(-qint64(info.unlockMinutesBefore) * 60);
    phase.isLinkActive = now > opens && now < end;
    // The message carries no live flag: the slot alone decides, by the rule every meeting screen uses.
    switch (meetingStateAt(start, info.durationMinutes, false, now)) {
    case MeetingState::Finished:
        phase.isEnded = true;
        break;
    case MeetingState::Live:
        phase.isLive = true;
        phase.remainingSeconds = now.secsTo(end);
        break;
    case MeetingState::Upcoming:
        phase.remainingSeconds = now.secsTo(start);
        break;
    }
    return phase;
}

QString EventCardPhase::countdownText(const S &s) const {
    if (isEnded)
        return s.chatEventEnded();
    if (isLive)
        return QStringLiteral("🔴 LIVE");
    const qint64 days = remainingSeconds / 86400;
    const qint64 hours = remainingSeconds % 86400 / 3600;
    const qint64 minutes = remainingSeconds % 3600 / 60;
    const qint64 seconds = remainingSeconds % 60;
    if (days > 0)
        return QStringLiteral("za %1 dni %2h").arg(days).arg(hours);
    if (hours > 0)
        return QStringLiteral("za %1h %2min").arg(hours).arg(minutes);
    if (minutes < 1)
        return QStringLiteral("za %1s").arg(seconds);
    return QStringLiteral("za %1min %2s").arg(minutes).arg(seconds);
}

QString EventCardPhase::buttonText(const EventCardInfo &info) const {
    if (isEnded)
        return QStringLiteral("Spotkanie zakończone");
    if (isLive)
        return QStringLiteral("DOŁĄCZ TERAZ");
    if (isLinkActive)
        return QStringLiteral("Dołącz do spotkania");
    if (!info.scheduledAt)
        return QStringLiteral("Oczekiwanie...");
    const QDateTime opens = info.scheduledAt->addSecs(-qint64(info.unlockMinutesBefore) * 60).toLocalTime();
    return QStringLiteral("Link aktywny od ") + opens.toString(QStringLiteral("HH:mm"));
}

EventChatCard::EventChatCard(const ChatMessage &message, QWidget *parent)
    : QFrame(parent)
    , _info(EventCardInfo::fromMetadata(message.metadata.value_or(QJsonObject{})))
    , _timer(new QTimer(this)) {
    setAttribute(Qt::WA_StyledBackground, false);
    const QColor kind = _info.colour();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 16);
    outer->setSpacing(12);

    auto *header = new QFrame(this);
    header->setObjectName(QStringLiteral("eventHeader"));
    header->setStyleSheet(QStringLiteral("#eventHeader { background: %1; border-top-left-radius: %2px;"
                                         " border-top-right-radius: %2px; }")
                              .arg(OrvantaTheme::rgba(kind, 0.2), QString::number(cardRadius)));
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 14, 16, 14);
    headerRow->setSpacing(12);
    auto *tile = new QLabel(header);
    tile->setFixedSize(44, 44);
    tile->setAlignment(Qt::AlignCenter);
    tile->setPixmap(Icons::pixmap(_info.icon(), 24, kind));
    tile->setStyleSheet(QStringLiteral("background: %1; border-radius: 12px;").arg(OrvantaTheme::rgba(kind, 0.25)));
    headerRow->addWidget(tile);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    QLabel *title = plainLabel(_info.title, labelCss(OrvantaTheme::textPrimary, 16, 700), header);
    title->setWordWrap(true);
    titles->addWidget(title);
    // A stored code such as "live_trading" reads as words.
    QLabel *type = plainLabel(_info.eventType.toUpper().replace(QLatin1Char('_'), QLatin1Char(' ')),
                              labelCss(kind, 11, 600, 1.2), header);
    type->setObjectName(QStringLiteral("event_type"));
    titles->addWidget(type);
    headerRow->addLayout(titles, 1);
    outer->addWidget(header);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(16, 0, 16, 0);
    body->setSpacing(12);
    if (!_info.description.isEmpty()) {
        QLabel *description =
            plainLabel(_info.description, labelCss(OrvantaTheme::withAlpha(OrvantaTheme::textPrimary, 204), 14), this);
        description->setWordWrap(true);
        body->addWidget(description);
    }
    auto *when = new QHBoxLayout;
    when->setSpacing(6);
    auto *clock = new QLabel(this);
    clock->setPixmap(Icons::pixmap(QStringLiteral("schedule"), 16, OrvantaTheme::textSecondary));
    when->addWidget(clock);
    _start = plainLabel(startText(), labelCss(OrvantaTheme::textSecondary, 13), this);
    when->addWidget(_start, 1);
    _countdown = plainLabel(QString(), QString(), this);
    when->addWidget(_countdown);
    body->addLayout(when);

    _button = new QPushButton(this);
    _button->setMinimumHeight(44);
    _button->setCursor(Qt::PointingHandCursor);
    connect(_button, &QPushButton::clicked, this, &EventChatCard::launchMeeting);
    body->addWidget(_button);
    outer->addLayout(body);

    setContentsMargins(16, 8, 16, 8);
    connect(_timer, &QTimer::timeout, this, &EventChatCard::tick);
    tick();
    _timer->start(1000);
}

QString EventChatCard::countdownText() const {
    return _phase.countdownText(S::of(this));
}

QString EventChatCard::startText() const {
    if (!_info.scheduledAt)
        return QStringLiteral("Data nieznana");
    return _info.scheduledAt->toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

void EventChatCard::tick() {
    _phase = EventCardPhase::at(_info, Clock::now());
    refresh();
}

void EventChatCard::refresh() {
    const QColor kind = _info.colour();
    const QColor chip = _phase.isLive ? OrvantaTheme::error : _phase.isEnded ? OrvantaTheme::textDisabled : kind;
    _countdown->setText(countdownText());
    _countdown->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 10px; padding: 3px 10px;"
                                             " font-size: 12px; font-weight: 700;")
                                  .arg(OrvantaTheme::rgba(chip), OrvantaTheme::rgba(chip, 0.18)));
    const bool enabled = _phase.isButtonEnabled(_info);
    _button->setText(_phase.buttonText(_info));
    _button->setEnabled(enabled);
    const QColor label = enabled ? OrvantaTheme::textPrimary : OrvantaTheme::textDisabled;
    _button->setIcon(Icons::icon(_phase.isLive ? QStringLiteral("play_arrow") : QStringLiteral("link"), label));
    _button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 12px;"
                       " font-size: 14px; font-weight: 700; padding: 0 16px; min-height: 44px; }")
            .arg(OrvantaTheme::rgba(enabled ? kind : OrvantaTheme::disabledFill), OrvantaTheme::rgba(label)));
    update();
}

void EventChatCard::changeEvent(QEvent *event) {
    QFrame::changeEvent(event);
    // The countdown's words follow the language of the window the card lands in.
    if (event->type() == QEvent::LocaleChange)
        refresh();
}

void EventChatCard::launchMeeting() {
    const QUrl url(_info.meetingLink, QUrl::StrictMode);
    // Only web addresses: a link from a message must not start a program or open a file.
    const bool web = url.isValid() && (url.scheme() == u"https" || url.scheme() == u"http") && !url.host().isEmpty();
    if (web && UrlLauncher::launch(url))
        return;
    SnackBar::showError(this, S::of(this).chatMeetingLinkError());
}

void EventChatCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor kind = _info.colour();
    const QRectF box = QRectF(contentsRect()).adjusted(1, 1, -1, -1);
    if (_phase.isLive)
        painted_glow::paint(p, box, cardRadius, GlowLook{OrvantaTheme::withAlpha(kind, 77), 12, 0});
    QLinearGradient fill(box.topLeft(), box.bottomRight());
    fill.setColorAt(0, OrvantaTheme::withAlpha(kind, 38));
    fill.setColorAt(1, OrvantaTheme::withAlpha(kind, 13));
    QPainterPath shape;
    shape.addRoundedRect(box, cardRadius, cardRadius);
    p.fillPath(shape, OrvantaTheme::deskSurface);
    p.fillPath(shape, fill);
    p.setPen(QPen(OrvantaTheme::withAlpha(kind, _phase.isLive ? 204 : 102), _phase.isLive ? 2 : 1));
    p.drawPath(shape);
}
