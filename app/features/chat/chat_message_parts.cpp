#include "features/chat/chat_message_parts.h"

#include "features/chat/chat_repository.h"

#include "core/detached.h"
#include "services/url_launcher.h"
#include "ui/flow_layout.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "ui/plain_label.h"
#include "widgets/clamped_label.h"
#include "widgets/network_image.h"

#include <QConicalGradient>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace chat_parts {

QString initials(const QString &name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("?");
    const QStringList words = trimmed.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() < 2)
        return trimmed.left(1).toUpper();
    return (words.at(0).left(1) + words.at(1).left(1)).toUpper();
}

QColor bubbleLevelColour(int level) {
    if (level < 4)
        return OrvantaTheme::chatLevel0;
    if (level < 8)
        return OrvantaTheme::chatLevel4;
    if (level < 12)
        return OrvantaTheme::chatLevel8;
    if (level < 16)
        return OrvantaTheme::chatLevel12;
    if (level < 20)
        return OrvantaTheme::chatLevel16;
    if (level < 24)
        return OrvantaTheme::chatLevel20;
    return OrvantaTheme::chatLevel24;
}

namespace {

QColor streakBand(int streak, const QColor &thirtyAndAbove) {
    if (streak < 7)
        return OrvantaTheme::chatStreak0;
    if (streak < 14)
        return OrvantaTheme::chatStreak7;
    if (streak < 30)
        return OrvantaTheme::chatStreak14;
    return thirtyAndAbove;
}

} // namespace

QColor bubbleStreakColour(int streak) {
    return streakBand(streak, OrvantaTheme::chatStreak30Bubble);
}

QColor tileLevelColour() {
    return OrvantaTheme::secondary;
}

QColor tileStreakColour(int streak) {
    return streakBand(streak, OrvantaTheme::chatStreak30Tile);
}

QList<Link> findLinks(const QString &text) {
    static const QRegularExpression pattern(
        QStringLiteral(
            "(?:https?://|www\\.)[^\\s<>\"]+|[A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(?:\\.[A-Za-z0-9-]+)*\\.[A-Za-z]{2,}"),
        QRegularExpression::CaseInsensitiveOption);
    QList<Link> links;
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const auto match = it.next();
        QString address = match.captured();
        while (address.endsWith(QLatin1Char('.')))
            address.chop(1);
        if (address.isEmpty())
            continue;
        Link link{match.capturedStart(), address, {}};
        const QString lower = address.toLower();
        if (lower.startsWith(QLatin1String("http://")) || lower.startsWith(QLatin1String("https://")))
            link.target = QUrl(address);
        else if (lower.startsWith(QLatin1String("www.")))
            link.target = QUrl(QStringLiteral("http://") + address);
        else
            link.target = QUrl(QStringLiteral("mailto:") + address);
        links.append(link);
    }
    return links;
}

QString linkedHtml(const QString &text, const QColor &linkColour) {
    QString html;
    qsizetype at = 0;
    for (const Link &link : findLinks(text)) {
        html += text.mid(at, link.start - at).toHtmlEscaped();
        html += QStringLiteral("<a href=\"%1\" style=\"color: %2; text-decoration: none;\">%3</a>")
                    .arg(link.target.toString(QUrl::FullyEncoded).toHtmlEscaped(), linkColour.name(),
                         link.text.toHtmlEscaped());
        at = link.start + link.text.size();
    }
    html += text.mid(at).toHtmlEscaped();
    html.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return html;
}

bool openLink(const QUrl &url) {
    const QString scheme = url.scheme().toLower();
    if (scheme == u"https" || scheme == u"http")
        return UrlLauncher::launchWeb(url);
    if (scheme == u"mailto")
        return UrlLauncher::launchMail(url);
    return false;
}

QLabel *linkedBody(const QString &text, QWidget *parent) {
    auto *body = new QLabel(parent);
    body->setObjectName(QStringLiteral("messageBody"));
    body->setTextFormat(Qt::RichText);
    body->setText(
        QStringLiteral("<div style=\"line-height: 150%;\">%1</div>").arg(linkedHtml(text, OrvantaTheme::primary)));
    body->setWordWrap(true);
    body->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    body->setOpenExternalLinks(false);
    body->setStyleSheet(labelCss(OrvantaTheme::chatBodyText, 15));
    QObject::connect(body, &QLabel::linkActivated, body, [](const QString &link) { openLink(QUrl(link)); });
    return body;
}

QLabel *badge(const QString &text, const QColor &colour, QWidget *parent, qreal borderAlpha) {
    QLabel *label = plainLabel(text, {}, parent);
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border: 1px solid %3; border-radius: 6px;"
                                        " padding: 1px 6px; font-size: 11px; font-weight: 700; }")
                             .arg(OrvantaTheme::rgba(colour), OrvantaTheme::rgba(colour, 0.15),
                                  OrvantaTheme::rgba(colour, borderAlpha)));
    return label;
}

// --- avatar -------------------------------------------------------------------------------------

ChatAvatar::ChatAvatar(const std::optional<QString> &avatarUrl, const QString &initials, Ring ring, QWidget *parent)
    : QWidget(parent), _ring(ring), _initials(initials) {
    setFixedSize(44, 44);
    if (ring != Ring::Ai && avatarUrl && !avatarUrl->trimmed().isEmpty()) {
        _image = new NetworkImage(NetworkImage::Fit::Cover, this);
        _image->setShowsBoxes(false);
        _image->setGeometry(2, 2, 40, 40);
        _image->setMask(QRegion(0, 0, 40, 40, QRegion::Ellipse));
        _image->setAttribute(Qt::WA_TransparentForMouseEvents);
        _image->setUrl(QUrl(*avatarUrl));
    }
}

void ChatAvatar::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(3, 3, 38, 38);
    p.setPen(Qt::NoPen);
    p.setBrush(OrvantaTheme::chatAvatarFill);
    p.drawEllipse(circle);
    const bool pictureShown = _image && _image->state() == NetworkImage::State::Loaded;
    if (_ring == Ring::Ai) {
        Icons::paint(p, QStringLiteral("smart_toy"), circle.adjusted(9, 9, -9, -9), OrvantaTheme::neonGreen);
    } else if (!pictureShown) {
        QFont font = p.font();
        font.setPixelSize(14);
        font.setBold(true);
        p.setFont(font);
        p.setPen(OrvantaTheme::withAlpha(OrvantaTheme::textPrimary, 179));
        p.drawText(circle, Qt::AlignCenter, _initials);
    }
    QPen pen;
    pen.setWidthF(2);
    if (_ring == Ring::Member) {
        QConicalGradient sweep(circle.center(), 90);
        sweep.setColorAt(0, OrvantaTheme::chatRingGold);
        sweep.setColorAt(0.5, OrvantaTheme::chatRingOrange);
        sweep.setColorAt(1, OrvantaTheme::chatRingGold);
        pen.setBrush(sweep);
    } else {
        pen.setColor(_ring == Ring::Ai ? OrvantaTheme::neonGreen : OrvantaTheme::secondary);
    }
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(1, 1, 42, 42));
}

// --- pending reactions ----------------------------------------------------------------------------

void PendingReactions::set(const QString &emoji, bool reacted) {
    _pending.insert(emoji, reacted);
    Q_EMIT changed();
}

void PendingReactions::toggleFinished(const QString &emoji, bool success) {
    if (!success) {
        drop(emoji);
        return;
    }
    QTimer::singleShot(settleMs, this, [this, emoji] { drop(emoji); });
}

void PendingReactions::reconcile(const QHash<QString, bool> &live) {
    QStringList agreeing;
    for (auto it = _pending.cbegin(); it != _pending.cend(); ++it)
        if (live.value(it.key(), false) == it.value())
            agreeing.append(it.key());
    if (agreeing.isEmpty())
        return;
    QTimer::singleShot(0, this, [this, agreeing, live] {
        for (const QString &emoji : agreeing)
            if (_pending.contains(emoji) && _pending.value(emoji) == live.value(emoji, false))
                drop(emoji);
    });
}

void PendingReactions::drop(const QString &emoji) {
    if (_pending.remove(emoji))
        Q_EMIT changed();
}

// --- reaction chips -------------------------------------------------------------------------------

namespace {

class Chip final : public QFrame {
public:
    Chip(const QString &emoji, int count, bool reacted, std::function<void()> onTap, QWidget *parent)
        : QFrame(parent), _onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("reactionChip"));
        setProperty("emoji", emoji);
        setProperty("reacted", reacted);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(8, 3, 8, 3);
        row->setSpacing(4);
        row->addWidget(plainLabel(emoji, labelCss(OrvantaTheme::textPrimary, 14), this));
        if (count > 0) {
            const QColor countColour =
                reacted ? OrvantaTheme::primary : OrvantaTheme::withAlpha(OrvantaTheme::textPrimary, 153);
            row->addWidget(plainLabel(QString::number(count), labelCss(countColour, 12, 600), this,
                                      QStringLiteral("reactionCount")));
        }
        setStyleSheet(
            QStringLiteral("QFrame#reactionChip { background: %1; border: 1px solid %2; border-radius: 12px; }")
                .arg(reacted ? OrvantaTheme::rgba(OrvantaTheme::primary, 0.2)
                             : OrvantaTheme::rgba(OrvantaTheme::chatAvatarFill),
                     reacted ? OrvantaTheme::rgba(OrvantaTheme::primary, 0.4)
                             : OrvantaTheme::rgba(OrvantaTheme::textPrimary, 0.08)));
        if (_onTap)
            setCursor(Qt::PointingHandCursor);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override {
        // Taken, so that a press on a chip neither swipes nor holds the message.
        event->setAccepted(bool(_onTap));
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (_onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            _onTap();
    }

private:
    std::function<void()> _onTap;
};

} // namespace

const QStringList &ReactionChips::broadcastDefaults() {
    static const QStringList defaults{QStringLiteral("❤️"), QStringLiteral("🚀"), QStringLiteral("📈")};
    return defaults;
}

ReactionChips::ReactionChips(supabase::SupabaseClient *client, Options options, QWidget *parent)
    : QWidget(parent), _client(client), _options(std::move(options)) {
    auto *flow = new FlowLayout(this, 6, 4);
    flow->setContentsMargins(0, 0, 0, 0);
    connect(&_pending, &PendingReactions::changed, this, &ReactionChips::rebuild);
    // A message still being sent has no reactions to follow.
    if (_client && !_options.messageId.startsWith(QLatin1String("temp_"))) {
        ChatRepository repository(*_client);
        auto stream = !_options.roomId.isEmpty() ? repository.watchRoomReactions(_options.roomId, _options.messageId)
                      : _options.withInitialRead ? repository.watchReactionsWithInitial(_options.messageId)
                                                 : repository.watchReactions(_options.messageId);
        QPointer<ReactionChips> self(this);
        _subscription = stream.listen([self](const QList<ReactionCount> &live) {
            if (self)
                self->setLive(live);
        });
    }
    rebuild();
}

void ReactionChips::setLive(const QList<ReactionCount> &live) {
    _live = live;
    QHash<QString, bool> states;
    for (const ReactionCount &r : _live)
        states.insert(r.emoji, r.hasUserReacted(_options.currentUserId));
    _pending.reconcile(states);
    rebuild();
}

QStringList ReactionChips::emojis() const {
    QStringList list;
    if (_options.broadcastRoom)
        list = broadcastDefaults();
    for (const ReactionCount &r : _live)
        if (!list.contains(r.emoji))
            list.append(r.emoji);
    return list;
}

int ReactionChips::count(const QString &emoji) const {
    for (const ReactionCount &r : _live)
        if (r.emoji == emoji)
            return r.count;
    return 0;
}

bool ReactionChips::isReacted(const QString &emoji) const {
    bool live = false;
    if (!_options.currentUserId.isEmpty())
        for (const ReactionCount &r : _live)
            if (r.emoji == emoji)
                live = r.hasUserReacted(_options.currentUserId);
    return _options.interactive ? _pending.shownState(emoji, live) : live;
}

void ReactionChips::toggle(const QString &emoji) {
    if (!_options.interactive)
        return;
    _pending.set(emoji, !isReacted(emoji));
    runDetached(runToggle(emoji));
}

QCoro::Task<> ReactionChips::runToggle(QString emoji) {
    QPointer<ReactionChips> self(this);
    bool ok = false;
    if (_toggler) {
        auto toggler = _toggler;
        ok = co_await toggler(emoji);
    } else if (_client) {
        ChatRepository repository(*_client);
        ok = co_await repository.toggleReaction(_options.messageId, emoji);
    }
    if (self)
        self->_pending.toggleFinished(emoji, ok);
}

void ReactionChips::rebuild() {
    auto *flow = static_cast<FlowLayout *>(layout());
    while (QLayoutItem *item = flow->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    const QStringList shown = emojis();
    for (const QString &emoji : shown) {
        std::function<void()> onTap;
        if (_options.interactive)
            onTap = [this, emoji] {
                toggle(emoji);
            };
        flow->addWidget(new Chip(emoji, count(emoji), isReacted(emoji), onTap, this));
    }
    setVisible(!shown.isEmpty());
    updateGeometry();
}

// --- swipe to reply -------------------------------------------------------------------------------

namespace {

class ReplyMarker final : public QWidget {
public:
    explicit ReplyMarker(QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("replyMarker"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    qreal opacity = 0;

protected:
    void paintEvent(QPaintEvent *) override {
        if (opacity <= 0)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(opacity);
        const QRectF circle(width() / 2.0 - 16, height() / 2.0 - 16, 32, 32);
        p.setPen(Qt::NoPen);
        p.setBrush(OrvantaTheme::withAlpha(OrvantaTheme::primary, 230));
        p.drawEllipse(circle);
        Icons::paint(p, QStringLiteral("reply"), circle.adjusted(7, 7, -7, -7), OrvantaTheme::textPrimary);
    }
};

} // namespace

SwipeToReplyFrame::SwipeToReplyFrame(QWidget *content, bool isMe, std::function<void()> onReply, QWidget *parent)
    : QWidget(parent)
    , _content(content)
    , _marker(new ReplyMarker(this))
    , _isMe(isMe)
    , _onReply(std::move(onReply))
    , _return(new QVariantAnimation(this))
    , _longPress(new QTimer(this)) {
    _content->setParent(this);
    _marker->lower();
    _return->setDuration(300);
    _return->setEasingCurve(QEasingCurve::OutCubic);
    connect(_return, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        _shownOffset = value.toReal();
        place();
    });
    _longPress->setSingleShot(true);
    _longPress->setInterval(longPressMs);
    connect(_longPress, &QTimer::timeout, this, [this] {
        _pressed = false;
        cancelDrag();
        if (_onLongPress)
            _onLongPress(mapFromGlobal(_pressAt).toPoint());
    });
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void SwipeToReplyFrame::setOnLongPress(std::function<void(QPoint)> onLongPress) {
    _onLongPress = std::move(onLongPress);
    setFocusPolicy(_onLongPress ? Qt::TabFocus : Qt::NoFocus);
}

void SwipeToReplyFrame::contextMenuEvent(QContextMenuEvent *event) {
    if (!_onLongPress) {
        event->ignore();
        return;
    }
    event->accept();
    _longPress->stop();
    _pressed = false;
    cancelDrag();
    _onLongPress(event->reason() == QContextMenuEvent::Keyboard ? keyboardPoint : event->pos());
}

void SwipeToReplyFrame::keyPressEvent(QKeyEvent *event) {
    const bool menuKey =
        event->key() == Qt::Key_Menu || (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier);
    if (menuKey && _onLongPress) {
        event->accept();
        _onLongPress(keyboardPoint);
        return;
    }
    QWidget::keyPressEvent(event);
}

void SwipeToReplyFrame::focusInEvent(QFocusEvent *event) {
    QWidget::focusInEvent(event);
    update();
}

void SwipeToReplyFrame::focusOutEvent(QFocusEvent *event) {
    QWidget::focusOutEvent(event);
    update();
}

void SwipeToReplyFrame::paintEvent(QPaintEvent *) {
    if (!hasFocus())
        return;
    // The keyboard's place in the list: a thin ring around the row.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(OrvantaTheme::withAlpha(OrvantaTheme::primary, 160), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);
}

void SwipeToReplyFrame::dragBy(qreal delta) {
    if (!_onReply || _replying || delta == 0)
        return;
    if (delta > 0 || _dragOffset > 0)
        setOffset(std::clamp(_dragOffset + delta, 0.0, maxOffset), false);
}

void SwipeToReplyFrame::endDrag() {
    if (!_onReply || _replying)
        return;
    if (_dragOffset <= replyThreshold) {
        setOffset(0, true);
        return;
    }
    // The marker's run, then the reply after the next frame, then back to rest 100 ms later.
    _replying = true;
    QPointer<SwipeToReplyFrame> self(this);
    QTimer::singleShot(300, this, [self] {
        QTimer::singleShot(0, self, [self] {
            if (self && self->_onReply)
                self->_onReply();
        });
        QTimer::singleShot(100, self, [self] {
            if (!self)
                return;
            self->_replying = false;
            self->setOffset(0, true);
        });
    });
}

void SwipeToReplyFrame::cancelDrag() {
    if (_dragOffset > 0 && !_replying)
        setOffset(0, true);
}

void SwipeToReplyFrame::setOffset(qreal offset, bool animateToZero) {
    _previousDragOffset = _dragOffset;
    _dragOffset = offset;
    _return->stop();
    if (animateToZero && offset == 0 && _previousDragOffset > 0) {
        _return->setStartValue(_shownOffset);
        _return->setEndValue(0.0);
        _return->start();
    } else {
        _shownOffset = offset;
    }
    static_cast<ReplyMarker *>(_marker)->opacity = std::clamp(_dragOffset / 40.0, 0.0, 1.0);
    place();
}

void SwipeToReplyFrame::place() {
    const int shift = qRound(_shownOffset);
    _content->setGeometry(_isMe ? -shift : shift, 0, width(), height());
    const int markerX =
        _isMe ? (_dragOffset > 0 ? width() - int(maxOffset) : width()) : (_dragOffset > 0 ? 0 : -int(maxOffset));
    _marker->setGeometry(markerX, 0, int(maxOffset), height());
    _marker->update();
}

int SwipeToReplyFrame::heightForWidth(int width) const {
    return _content->hasHeightForWidth() ? _content->heightForWidth(width) : _content->sizeHint().height();
}

QSize SwipeToReplyFrame::sizeHint() const {
    return _content->sizeHint();
}

QSize SwipeToReplyFrame::minimumSizeHint() const {
    return {0, _content->minimumSizeHint().height()};
}

void SwipeToReplyFrame::resizeEvent(QResizeEvent *) {
    place();
}

bool SwipeToReplyFrame::event(QEvent *event) {
    // The content is placed by hand, so its changes of size stop here unless passed on.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        place();
    }
    return QWidget::event(event);
}

void SwipeToReplyFrame::mousePressEvent(QMouseEvent *event) {
    // Only the primary button: a secondary click opens nothing.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    _pressed = true;
    _dragging = false;
    _pressAt = _lastAt = event->globalPosition();
    _longPress->start();
    event->accept();
}

void SwipeToReplyFrame::mouseMoveEvent(QMouseEvent *event) {
    if (!_pressed)
        return;
    const QPointF at = event->globalPosition();
    if (!_dragging && (at - _pressAt).manhattanLength() > 6) {
        _longPress->stop();
        _dragging = std::abs(at.x() - _pressAt.x()) >= std::abs(at.y() - _pressAt.y());
        if (!_dragging) {
            _pressed = false; // a vertical move belongs to the list
            return;
        }
    }
    if (_dragging)
        dragBy(at.x() - _lastAt.x());
    _lastAt = at;
}

void SwipeToReplyFrame::mouseReleaseEvent(QMouseEvent *) {
    _longPress->stop();
    const bool wasDragging = _dragging;
    _pressed = _dragging = false;
    if (wasDragging)
        endDrag();
}

// --- bubble box and sender header ----------------------------------------------------------------

BubbleBox::BubbleBox(bool isMe, bool isFirst, bool isLast, QWidget *parent)
    : QFrame(parent), _isMe(isMe), _isFirst(isFirst), _isLast(isLast) {
    setObjectName(QStringLiteral("bubbleBox"));
}

void BubbleBox::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal top = _isFirst ? 16 : 0;
    const qreal senderSide = _isLast ? 4 : 0;
    const qreal farSide = _isLast ? 16 : 0;
    const qreal bottomLeft = _isMe ? farSide : senderSide;
    const qreal bottomRight = _isMe ? senderSide : farSide;

    QPainterPath path;
    path.moveTo(box.left() + top, box.top());
    path.lineTo(box.right() - top, box.top());
    path.arcTo(QRectF(box.right() - 2 * top, box.top(), 2 * top, 2 * top), 90, -90);
    path.lineTo(box.right(), box.bottom() - bottomRight);
    path.arcTo(QRectF(box.right() - 2 * bottomRight, box.bottom() - 2 * bottomRight, 2 * bottomRight, 2 * bottomRight),
               0, -90);
    path.lineTo(box.left() + bottomLeft, box.bottom());
    path.arcTo(QRectF(box.left(), box.bottom() - 2 * bottomLeft, 2 * bottomLeft, 2 * bottomLeft), 270, -90);
    path.lineTo(box.left(), box.top() + top);
    path.arcTo(QRectF(box.left(), box.top(), 2 * top, 2 * top), 180, -90);
    path.closeSubpath();
    p.fillPath(path, _isMe ? OrvantaTheme::chatOwnBubble : OrvantaTheme::chatOtherBubble);

    // The sides always; the top only on the first of a run, the bottom only on the last.
    const QColor border = _isMe ? OrvantaTheme::withAlpha(OrvantaTheme::primary, 77)
                                : OrvantaTheme::withAlpha(OrvantaTheme::textPrimary, 20);
    if (_isFirst && _isLast) {
        p.strokePath(path, QPen(border, 1));
        return;
    }
    QPainterPath outline;
    if (_isFirst) {
        outline.moveTo(box.left(), box.bottom());
        outline.lineTo(box.left(), box.top() + top);
        outline.arcTo(QRectF(box.left(), box.top(), 2 * top, 2 * top), 180, -90);
        outline.lineTo(box.right() - top, box.top());
        outline.arcTo(QRectF(box.right() - 2 * top, box.top(), 2 * top, 2 * top), 90, -90);
        outline.lineTo(box.right(), box.bottom());
    } else if (_isLast) {
        outline.moveTo(box.right(), box.top());
        outline.lineTo(box.right(), box.bottom() - bottomRight);
        outline.arcTo(
            QRectF(box.right() - 2 * bottomRight, box.bottom() - 2 * bottomRight, 2 * bottomRight, 2 * bottomRight), 0,
            -90);
        outline.lineTo(box.left() + bottomLeft, box.bottom());
        outline.arcTo(QRectF(box.left(), box.bottom() - 2 * bottomLeft, 2 * bottomLeft, 2 * bottomLeft), 270, -90);
        outline.lineTo(box.left(), box.top());
    } else {
        outline.moveTo(box.left(), box.top());
        outline.lineTo(box.left(), box.bottom());
        outline.moveTo(box.right(), box.top());
        outline.lineTo(box.right(), box.bottom());
    }
    p.strokePath(outline, QPen(border, 1));
}

QWidget *buildSenderHeader(const SenderHeader &header, QWidget *parent) {
    auto *line = new QWidget(parent);
    line->setObjectName(QStringLiteral("senderLine"));
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(new ChatAvatar(header.avatarUrl, header.initials, header.ring, line), 0, Qt::AlignTop);

    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(6);
    if (!header.flag.isEmpty())
        nameRow->addWidget(
            plainLabel(header.flag, labelCss(OrvantaTheme::textPrimary, 14), line, QStringLiteral("senderFlag")));
    auto *name = new ClampedLabel(1, line);
    name->setObjectName(QStringLiteral("senderName"));
    name->setStyleSheet(labelCss(OrvantaTheme::textPrimary, 15, 700));
    name->setFullText(header.name);
    nameRow->addWidget(name, 0);
    for (QLabel *b : header.badges) {
        b->setParent(line);
        nameRow->addWidget(b);
    }
    nameRow->addStretch();
    column->addLayout(nameRow);

    auto *timeRow = new QHBoxLayout;
    timeRow->setSpacing(6);
    timeRow->addWidget(plainLabel(header.time, labelCss(OrvantaTheme::withAlpha(OrvantaTheme::textPrimary, 102), 11),
                                  line, QStringLiteral("senderTime")));
    if (!header.editedMark.isEmpty()) {
        QLabel *edited =
            plainLabel(header.editedMark, labelCss(OrvantaTheme::withAlpha(OrvantaTheme::textPrimary, 77), 10), line,
                       QStringLiteral("editedMark"));
        edited->setStyleSheet(edited->styleSheet() + QStringLiteral(" font-style: italic;"));
        timeRow->addWidget(edited);
    }
    timeRow->addStretch();
    column->addLayout(timeRow);
    row->addLayout(column, 1);
    return line;
}

} // namespace chat_parts
