#include "features/chat/chat_message_bubble.h"

#include "features/chat/chat_display_list.h"
#include "features/chat/chat_message_actions.h"
#include "features/chat/chat_message_parts.h"
#include "features/chat/event_chat_card.h"
#include "features/chat/social_constants.h"
#include "features/chat/watermarked_image.h"
#include "features/social/country_entry.h"

#include "l10n/s.h"
#include "services/timezone_service.h"
#include "ui/orvanta_theme.h"
#include "ui/plain_label.h"
#include "widgets/clamped_label.h"
#include "widgets/image_zoom_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

using namespace chat_parts;

namespace {

// Texts of the bubble that are the same in both languages.
const QString aiPersonaName = QStringLiteral("Orvanta AI");

class ReplyQuote final : public QFrame {
public:
    ReplyQuote(std::function<void()> onTap, QWidget *parent) : QFrame(parent), _onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("replyQuote"));
        setStyleSheet(
            QStringLiteral("QFrame#replyQuote { background: %1; border: none; border-left: 2px solid %2;"
                           " border-radius: 8px; }")
                .arg(OrvantaTheme::rgba(OrvantaTheme::textPrimary, 0.05), OrvantaTheme::rgba(OrvantaTheme::primary)));
        if (_onTap)
            setCursor(Qt::PointingHandCursor);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override { event->setAccepted(bool(_onTap)); }
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (_onTap && rect().contains(event->position().toPoint()))
            _onTap();
    }

private:
    std::function<void()> _onTap;
};

} // namespace

ChatMessageBubble::ChatMessageBubble(ChatMessage message, Options options, QWidget *parent)
    : QWidget(parent), _message(std::move(message)), _options(std::move(options)) {
    setObjectName(QStringLiteral("chatMessageBubble"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    if (_message.isEventCard()) {
        // The meeting's card alone: no bubble, sender line, reactions, swipe or hold.
        column->addWidget(new EventChatCard(_message, this));
        column->setContentsMargins(0, 0, 0, 12);
        return;
    }
    column->setContentsMargins(0, 0, 0, _options.isLastInGroup ? 12 : 0);

    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    QWidget *bubble = buildBubble();
    if (_options.isMe) {
        line->addSpacing(40);
        line->addStretch(1);
        line->addWidget(bubble);
    } else {
        line->addWidget(bubble);
        line->addStretch(1);
        line->addSpacing(40);
    }
    _swipe = new SwipeToReplyFrame(row, _options.isMe, _options.onReply, this);
    if (_options.onLongPress)
        _swipe->setOnLongPress([this](QPoint) { _options.onLongPress(_message); });
    else
        _swipe->setOnLongPress([this](QPoint) { showMessageOptions(); });
    column->addWidget(_swipe);
}

QWidget *ChatMessageBubble::box() const {
    return _box;
}

TelegramMessageMenu *ChatMessageBubble::showMessageOptions() {
    QWidget *host = _options.actionsHost ? _options.actionsHost : window();
    ChatMessageActions::Request request;
    request.variant = ChatMessageActions::Variant::Bubble;
    request.message = _message;
    request.isMe = _options.isMe;
    request.isAdmin = ChatMessageActions::readerIsAdmin(this);
    request.onReply = _options.onReply;
    // The chips hold the pending state of a reaction on its way; when the list has remade this
    // row meanwhile, the reaction still goes to the back end.
    const QPointer<ReactionChips> chips = _reactions;
    const ChatMessageActions::Backend backend = ChatMessageActions::backendFor(host);
    request.onReaction = [chips, toggle = backend.toggleReaction, id = _message.id](const QString &emoji) {
        if (chips)
            chips->toggle(emoji);
        else if (toggle)
            toggle(id, emoji);
    };
    QWidget *anchor = _swipe ? static_cast<QWidget *>(_swipe) : this;
    request.position = anchor->size().isEmpty() ? QPoint() : anchor->mapToGlobal(QPoint(0, 0));
    if (!anchor->size().isEmpty())
        request.row = QRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    return ChatMessageActions::openMenu(host, std::move(request), backend);
}

QWidget *ChatMessageBubble::buildBubble() {
    const S &s = S::of(this);
    _box = new BubbleBox(_options.isMe, _options.isFirstInGroup, _options.isLastInGroup);
    auto *column = new QVBoxLayout(_box);
    column->setContentsMargins(12, _options.isFirstInGroup ? 10 : 4, 12, _options.isLastInGroup ? 10 : 4);
    column->setSpacing(6);

    if (_options.isFirstInGroup) {
        SenderHeader header;
        const QString sender = _message.senderUserId;
        if (_options.isAiPersona) {
            header.ring = ChatAvatar::Ring::Ai;
            header.name = aiPersonaName;
            header.badges.append(badge(QStringLiteral("🤖 AI"), OrvantaTheme::neonGreen, nullptr, 0.35));
        } else {
            header.avatarUrl = _message.senderAvatarUrl;
            header.initials = initials(_message.senderDisplayName.value_or(QStringLiteral("U")));
            header.ring = SocialConstants::isTrader(sender) ? ChatAvatar::Ring::Trader : ChatAvatar::Ring::Member;
            header.name = _message.senderDisplayName.value_or(s.chatUser());
            const QString code = _message.senderCountryCode.value_or(QString());
            if (SocialConstants::showCountryFlags(_options.chatId) && code.size() == 2)
                header.flag = social::countryFlagEmoji(code);
            if (_message.senderLevel && *_message.senderLevel > 0)
                header.badges.append(badge(QStringLiteral("⭐ %1").arg(*_message.senderLevel),
                                           bubbleLevelColour(*_message.senderLevel), nullptr));
            if (_message.senderStreak && *_message.senderStreak > 0)
                header.badges.append(badge(QStringLiteral("🔥 %1").arg(*_message.senderStreak),
                                           bubbleStreakColour(*_message.senderStreak), nullptr));
            if (SocialConstants::isOwner(sender))
                header.badges.append(badge(QStringLiteral("✔ CEO"), OrvantaTheme::secondary, nullptr));
            else if (SocialConstants::isTrader(sender))
                header.badges.append(badge(QStringLiteral("✔ Trader"), OrvantaTheme::secondary, nullptr));
        }
        header.time = ChatDisplayList::localTime(_message.createdAt, &TimezoneService::toUserTimezone)
                          .toString(QStringLiteral("HH:mm"));
        if (_message.isEdited)
            header.editedMark = s.chatEdited();
        column->addWidget(buildSenderHeader(header, _box));
    }

    if (QWidget *quote = buildReplyQuote(_box))
        column->addWidget(quote);

    if (!_message.body.isEmpty()) {
        column->addWidget(linkedBody(_message.body, _box));
    }

    if (QWidget *image = buildImage(_box))
        column->addWidget(image);

    ReactionChips::Options chips;
    chips.messageId = _message.id;
    chips.roomId = _message.chatId;
    chips.broadcastRoom = _options.chatId && SocialConstants::isBroadcastRoom(*_options.chatId);
    chips.interactive = true;
    chips.currentUserId = _options.currentUserId;
    _reactions = new ReactionChips(_options.client, chips, _box);
    column->addWidget(_reactions);
    return _box;
}

QWidget *ChatMessageBubble::buildReplyQuote(QWidget *parent) {
    const QString target = _message.replyToMessageId.value_or(QString());
    const QString body = _message.replyToBody.value_or(QString());
    if (target.isEmpty() || _options.hideReplyQuote || body.trimmed().isEmpty())
        return nullptr;
    std::function<void()> onTap;
    if (_options.onReplyTap)
        onTap = [this, target] {
            _options.onReplyTap(target);
        };
    if (_options.quotesBlockedMember) {
        // Hidden as the blocked member's own messages are: no name, no text, nothing to jump to.
        auto *quote = new ReplyQuote({}, parent);
        auto *column = new QVBoxLayout(quote);
        column->setContentsMargins(10, 6, 10, 6);
        QLabel *hidden = plainLabel(S::of(this).chatBlockedMessage(),
                                    labelCss(OrvantaTheme::withAlpha(OrvantaTheme::textPrimary, 128), 13), quote,
                                    QStringLiteral("quoteBlocked"));
        hidden->setStyleSheet(hidden->styleSheet() + QStringLiteral(" font-style: italic;"));
        column->addWidget(hidden);
        return quote;
    }
    auto *quote = new ReplyQuote(onTap, parent);
    auto *column = new QVBoxLayout(quote);
    column->setContentsMargins(10, 6, 10, 6);
    column->setSpacing(2);
    column->addWidget(plainLabel(_message.replyToSenderDisplayName.value_or(S::of(this).chatUser()),
                                 labelCss(OrvantaTheme::primary, 12, 600), quote, QStringLiteral("quoteSender")));
    auto *text = new ClampedLabel(1, quote);
    text->setObjectName(QStringLiteral("quoteBody"));
    text->setStyleSheet(labelCss(OrvantaTheme::withAlpha(OrvantaTheme::textPrimary, 179), 13));
    text->setFullText(body);
    column->addWidget(text);
    return quote;
}

QWidget *ChatMessageBubble::buildImage(QWidget *parent) {
    if (!_message.hasImage())
        return nullptr;
    const bool watermark = _options.chatId && SocialConstants::isResultsRoom(*_options.chatId);
    auto *image = new WatermarkedImage(
        *_message.imageUrl, NetworkImage::Fit::Cover, [this] { openImage(); }, 12, watermark, parent);
    image->setObjectName(QStringLiteral("messageImage"));
    image->setMaximumHeight(300);
    image->setMinimumHeight(120);
    _image = image;
    return image;
}

void ChatMessageBubble::openImage() {
    auto *image = static_cast<WatermarkedImage *>(_image);
    if (!image || image->image()->state() != NetworkImage::State::Loaded)
        return;
    ImageZoomDialog *zoom = ImageZoomDialog::open(image->image()->image(), 0.9, this);
    zoom->setObjectName(QStringLiteral("chatImageZoom"));
    zoom->addCloseButton();
    // The results room's mark goes with its pictures wherever they are shown.
    if (image->watermark())
        zoom->setWatermark(WatermarkedImage::whiteMark(512), WatermarkedImage::watermarkOpacity);
}

QStringList ChatMessageBubble::badgeTexts() const {
    QStringList texts;
    if (!_box)
        return texts;
    if (QWidget *line = _box->findChild<QWidget *>(QStringLiteral("senderLine")))
        for (QLabel *label : line->findChildren<QLabel *>())
            if (label->objectName().isEmpty())
                texts.append(label->text());
    return texts;
}

int ChatMessageBubble::heightForWidth(int width) const {
    const_cast<ChatMessageBubble *>(this)->applyWidth(width);
    return layout()->totalHeightForWidth(width);
}

void ChatMessageBubble::applyWidth(int width) {
    if (!_box)
        return;
    _box->setMaximumWidth(std::max(120, int(width * 0.85)));
    if (_image)
        _image->setMaximumWidth(std::max(120, int(width * 0.65)));
}

void ChatMessageBubble::resizeEvent(QResizeEvent *event) {
    applyWidth(width());
    QWidget::resizeEvent(event);
}
