#include "features/chat/chat_room_info.h"

#include "features/chat/chat_notifications_modal.h"
#include "features/chat/chat_room_controller.h"
#include "features/chat/chat_room_page.h"
#include "features/chat/chat_search_sheet.h"
#include "features/chat/tappable_row.h"
#include "features/social/blocked_users_provider.h"

#include "l10n/s.h"
#include "toolkit/overlays.h"
#include "toolkit/provider.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "ui/plain_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

ChatRoomInfo::ChatRoomInfo(const QString &chatName, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("chatRoomInfo"));
    setAttribute(Qt::WA_StyledBackground, true);
    setMaximumSize(maxWidth, maxHeight);
    setStyleSheet(OrvantaTheme::css(QStringLiteral(
        "QWidget#chatRoomInfo { background: @deskSurface; border: 1px solid @deskBorder; border-radius: 12px; }")));
    auto *column = new QVBoxLayout(this);
    // Inside the 1-px border, so the divider does not cross it.
    column->setContentsMargins(1, 1, 1, 12);
    column->setSpacing(0);
    column->addWidget(buildHeader(chatName));
    auto *divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setAttribute(Qt::WA_StyledBackground, true);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(OrvantaTheme::rgba(OrvantaTheme::deskBorder)));
    column->addWidget(divider);
    column->addSpacing(8);
    const S &s = S::of(this);
    column->addWidget(
        buildInfoOption(QStringLiteral("search"), s.chatInfoSearch(), s.chatInfoSearchSubtitle(), searchChoice));
    column->addWidget(
        buildInfoOption(QStringLiteral("notifications_off"), s.chatInfoMute(), s.chatInfoMuteSubtitle(), muteChoice));
}

QWidget *ChatRoomInfo::buildHeader(const QString &chatName) {
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(16, 14, 10, 14);
    row->setSpacing(12);
    auto *tile = plainLabel(ChatSearchSheet::initialOf(chatName), labelCss(OrvantaTheme::deskAccent, 15, 700), header,
                            QStringLiteral("chatInfoInitial"));
    tile->setFixedSize(32, 32);
    tile->setAlignment(Qt::AlignCenter);
    tile->setStyleSheet(
        tile->styleSheet() +
        QStringLiteral(" background: %1; border-radius: 8px;").arg(OrvantaTheme::rgba(OrvantaTheme::deskAccent, 0.15)));
    row->addWidget(tile);
    auto *name =
        plainLabel(chatName, labelCss(OrvantaTheme::textPrimary, 16, 700), header, QStringLiteral("chatInfoName"));
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(name, 1);
    auto *close = new QToolButton(header);
    close->setObjectName(QStringLiteral("chatInfoClose"));
    close->setIcon(Icons::icon(QStringLiteral("close"), OrvantaTheme::deskTextGrey));
    close->setIconSize(QSize(20, 20));
    close->setFixedSize(32, 32);
    close->setAutoRaise(true);
    close->setCursor(Qt::PointingHandCursor);
    close->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    connect(close, &QToolButton::clicked, this, [this] { closeBarrierDialog(this); });
    row->addWidget(close);
    return header;
}

QWidget *ChatRoomInfo::buildInfoOption(const QString &icon, const QString &title, const QString &subtitle,
                                       const QString &choice, const QColor &color) {
    const QColor tint = color.isValid() ? color : OrvantaTheme::chatSearchAccent;
    auto *option = new TappableRow([this, choice] { closeBarrierDialog(this, choice); }, 10, this);
    option->setObjectName(QStringLiteral("chatInfoOption_") + choice);
    auto *row = new QHBoxLayout(option);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(14);
    auto *box = new QLabel(option);
    box->setFixedSize(40, 40);
    box->setAlignment(Qt::AlignCenter);
    box->setPixmap(Icons::pixmap(icon, 22, tint));
    box->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px;").arg(OrvantaTheme::rgba(tint, 0.15)));
    row->addWidget(box);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(plainLabel(title, labelCss(color.isValid() ? color : OrvantaTheme::textPrimary, 15, 600), option,
                                QStringLiteral("chatInfoOptionTitle")));
    texts->addWidget(plainLabel(subtitle, labelCss(OrvantaTheme::withAlpha(OrvantaTheme::textPrimary, 128), 12), option,
                                QStringLiteral("chatInfoOptionSubtitle")));
    row->addLayout(texts, 1);
    row->addWidget(Icons::label(QStringLiteral("chevron_right"), 20,
                                OrvantaTheme::withAlpha(OrvantaTheme::textPrimary, 77), option));
    return option;
}

// --- the flow from the room page ------------------------------------------------------------------

QCoro::Task<> ChatRoomInfo::showChatInfo(QPointer<ChatRoomPage> page) {
    if (!page)
        co_return;
    BarrierDialogOptions options;
    options.maxWidth = maxWidth;
    // Built under the page so that it speaks the page's language; the dialog takes it over.
    auto *dialog = new ChatRoomInfo(page->chatName(), page);
    const QVariant choice = co_await showBarrierDialog(page, dialog, options);
    if (!page)
        co_return;
    if (choice.toString() == searchChoice) {
        co_await showSearchDialog(page);
    } else if (choice.toString() == muteChoice) {
        // Per-room muting lives in the chat notification settings; the option opens them.
        BarrierDialogOptions modalOptions;
        modalOptions.maxWidth = ChatNotificationsModal::maxWidth;
        auto *modal = new ChatNotificationsModal(page);
        co_await showBarrierDialog(page, modal, modalOptions);
    }
}

QCoro::Task<> ChatRoomInfo::showSearchDialog(QPointer<ChatRoomPage> page) {
    if (!page)
        co_return;
    // The blocked members' messages are hidden in the room; the search does not bring them back.
    ChatSearchSheet::Source source = [page] {
        QList<ChatMessage> shown;
        if (!page || !page->controller())
            return shown;
        const auto *blocked = Provider::maybeOf<BlockedUsersProvider>(page);
        const QString me = page->controller()->currentUserId();
        for (const ChatMessage &m : page->controller()->messages())
            if (!blocked || m.senderUserId == me || !blocked->isUserBlocked(m.senderUserId))
                shown.append(m);
        return shown;
    };
    auto *sheet = new ChatSearchSheet(page->chatId(), std::move(source), page);
    const QVariant picked = co_await showModalBottomSheet(page, sheet);
    if (page && picked.typeId() == QMetaType::QString)
        page->scrollToMessageById(picked.toString());
}
