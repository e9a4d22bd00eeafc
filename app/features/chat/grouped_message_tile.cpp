#include "features/chat/grouped_message_tile.h"

#include "features/chat/chat_display_list.h"
#include "features/chat/chat_message_parts.h"
#include "features/chat/social_constants.h"
#include "features/chat/watermarked_image.h"
#include "features/social/country_entry.h"

#include "l10n/s.h"
#include "services/timezone_service.h"
#include "ui/orvanta_theme.h"
#include "ui/plain_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace chat_parts;

GroupedMessageTile::GroupedMessageTile(QList<ChatMessage> messages, Options options, QWidget *parent)
    : QWidget(parent), _messages(std::move(messages)), _options(std::move(options)) {
    setObjectName(QStringLiteral("groupedMessageTile"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 12);
    if (_messages.isEmpty())
        return;
    _isMe = _messages.front().senderUserId == _options.currentUserId;

    auto *box = new BubbleBox(_isMe, true, true);
    _box = box;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(0);
    for (qsizetype i = 0; i < _messages.size(); ++i) {
        QWidget *block = buildBlock(_messages.at(i), i == 0, i == _messages.size() - 1, box);
        _blocks.append(block);
        column->addWidget(block);
    }

    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    if (_isMe) {
        line->addSpacing(40);
        line->addStretch(1);
        line->addWidget(box);
    } else {
        line->addWidget(box);
        line->addStretch(1);
        line->addSpacing(40);
    }
    std::function<void()> onReply;
    if (_options.onSwipeReply)
        onReply = [this] {
            _options.onSwipeReply(_messages.back().id);
        };
    _swipe = new SwipeToReplyFrame(row, _isMe, onReply, this);
    _swipe->setOnLongPress([this](QPoint at) {
        if (!_options.onLongPress)
            return;
        // From the keyboard: the newest message of the run.
        if (at == SwipeToReplyFrame::keyboardPoint && !_blocks.isEmpty())
            at = _swipe->mapFromGlobal(_blocks.back()->mapToGlobal(_blocks.back()->rect().center()));
        const QPoint global = _swipe->mapToGlobal(at);
        for (qsizetype i = 0; i < _blocks.size(); ++i) {
            QWidget *block = _blocks.at(i);
            if (block->rect().contains(block->mapFromGlobal(global)))
                return _options.onLongPress(_messages.at(i),
                                            block->size().isEmpty() ? QPoint() : block->mapToGlobal(QPoint(0, 0)));
        }
    });
    outer->addWidget(_swipe);
}

QWidget *GroupedMessageTile::buildBlock(const ChatMessage &message, bool isFirst, bool isLast, QWidget *parent) {
    Q_UNUSED(isLast);
    const S &s = S::of(this);
    auto *block = new QWidget(parent);
    block->setObjectName(QStringLiteral("groupBlock"));
    block->setMinimumHeight(44);
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(14, isFirst ? 14 : 0, 14, 0);
    column->setSpacing(0);

    if (isFirst) {
        SenderHeader header;
        const QString sender = message.senderUserId;
        header.avatarUrl = message.senderAvatarUrl;
        header.initials = initials(message.senderDisplayName.value_or(QStringLiteral("U")));
        header.ring = SocialConstants::isTrader(sender) ? ChatAvatar::Ring::Trader : ChatAvatar::Ring::Member;
        header.name = message.senderDisplayName.value_or(s.chatUser());
        const QString code = message.senderCountryCode.value_or(QString());
        if (SocialConstants::showCountryFlags(_options.chatId) && code.size() == 2)
            header.flag = social::countryFlagEmoji(code);
        if (message.senderLevel && *message.senderLevel > 0)
            header.badges.append(badge(QStringLiteral("⭐ %1").arg(*message.senderLevel), tileLevelColour(), nullptr));
        if (message.senderStreak && *message.senderStreak > 0)
            header.badges.append(badge(QStringLiteral("🔥 %1").arg(*message.senderStreak),
                                       tileStreakColour(*message.senderStreak), nullptr));
        if (SocialConstants::isTrader(sender))
            header.badges.append(
                badge(SocialConstants::isOwner(sender) ? QStringLiteral("✔ CEO") : QStringLiteral("✔ Trader"),
                      OrvantaTheme::secondary, nullptr));
        header.time = ChatDisplayList::localTime(message.createdAt, &TimezoneService::toUserTimezone)
                          .toString(QStringLiteral("HH:mm"));
        column->addWidget(buildSenderHeader(header, block));
    }

    if (!message.body.isEmpty()) {
        column->addSpacing(isFirst ? 10 : 2);
        column->addWidget(linkedBody(message.body, block));
    }

    if (message.hasImage()) {
        column->addSpacing(isFirst ? 10 : 4);
        const bool watermark = _options.chatId && SocialConstants::isResultsRoom(*_options.chatId);
        // A tap on a grouped image does nothing.
        auto *image = new WatermarkedImage(*message.imageUrl, NetworkImage::Fit::Cover, {}, 12, watermark, block);
        image->setObjectName(QStringLiteral("messageImage"));
        image->setMaximumHeight(300);
        image->setMinimumHeight(120);
        _images.append(image);
        column->addWidget(image);
    }

    ReactionChips::Options chips;
    chips.messageId = message.id;
    chips.roomId = message.chatId;
    chips.broadcastRoom = _options.chatId && SocialConstants::isBroadcastRoom(*_options.chatId);
    chips.interactive = false;
    chips.withInitialRead = true;
    chips.currentUserId = _options.currentUserId;
    auto *reactions = new ReactionChips(_options.client, chips, block);
    if (!reactions->emojis().isEmpty() || _options.client)
        column->addSpacing(8);
    column->addWidget(reactions);
    return block;
}

QStringList GroupedMessageTile::badgeTexts() const {
    QStringList texts;
    if (_blocks.isEmpty())
        return texts;
    if (QWidget *line = _blocks.front()->findChild<QWidget *>(QStringLiteral("senderLine")))
        for (QLabel *label : line->findChildren<QLabel *>())
            if (label->objectName().isEmpty())
                texts.append(label->text());
    return texts;
}

int GroupedMessageTile::heightForWidth(int width) const {
    const_cast<GroupedMessageTile *>(this)->applyWidth(width);
    return layout()->totalHeightForWidth(width);
}

void GroupedMessageTile::applyWidth(int width) {
    if (_box)
        _box->setMaximumWidth(std::max(120, int(width * 0.85)));
    for (QWidget *image : _images)
        image->setMaximumWidth(std::max(120, int(width * 0.65)));
}

void GroupedMessageTile::resizeEvent(QResizeEvent *event) {
    applyWidth(width());
    QWidget::resizeEvent(event);
}
