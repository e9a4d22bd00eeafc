#include "features/chat/telegram_message_menu.h"

#include "l10n/s.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Edit and delete open their dialogs once the menu has gone.
constexpr int kActionDelayMs = 100;

QPushButton *entry(QFrame *menu, const QString &name, const QString &icon, const QString &text, bool danger) {
    const QColor colour = danger ? OrvantaTheme::error : OrvantaTheme::textPrimary;
    auto *button = new QPushButton(Icons::icon(icon, colour), text, menu);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setFlat(true);
    button->setStyleSheet(
        OrvantaTheme::css(QStringLiteral("QPushButton { color: %1; text-align: left; padding: 9px 14px; border: none;"
                                         " border-radius: 8px; font-size: 14px; }"
                                         "QPushButton:hover { background: @surfaceContainerHighest; }")
                              .arg(OrvantaTheme::hex(colour))));
    menu->layout()->addWidget(button);
    return button;
}

} // namespace

const QStringList &telegramMenuReactions() {
    static const QStringList emoji{QStringLiteral("👍"), QStringLiteral("❤️"), QStringLiteral("🤯"),
                                   QStringLiteral("🔥"), QStringLiteral("👎"),      QStringLiteral("😍"),
                                   QStringLiteral("👏")};
    return emoji;
}

QFrame *showTelegramMessageMenu(QWidget *context, bool isAdmin, bool isOwnMessage, const ChatMessage &message,
                                std::function<void()> onCopy, std::function<void()> onDelete,
                                std::function<void()> onEdit, std::function<void(const QString &)> onReaction,
                                QPoint position, TelegramMessageMenuExtras extras) {
    Q_UNUSED(message)
    const S &s = S::of(context);
    auto *menu = new QFrame(context, Qt::Popup | Qt::FramelessWindowHint);
    menu->setObjectName(QStringLiteral("telegram_message_menu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setAttribute(Qt::WA_StyledBackground);
    menu->setStyleSheet(OrvantaTheme::css(QStringLiteral(
        "QFrame#telegram_message_menu { background: @surface; border: 1px solid @fieldBorder; border-radius: 14px; }"
        "QPushButton[reaction=\"true\"] { background: transparent; border: none; border-radius: 18px;"
        " font-size: 22px; padding: 4px; }"
        "QPushButton[reaction=\"true\"]:hover { background: @surfaceContainerHighest; }")));
    auto *column = new QVBoxLayout(menu);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(2);

    const QPointer<QFrame> guard(menu);
    auto *reactions = new QHBoxLayout;
    reactions->setSpacing(2);
    for (const QString &emoji : telegramMenuReactions()) {
        auto *button = new QPushButton(emoji, menu);
        button->setProperty("reaction", true);
        button->setObjectName(QStringLiteral("menu_reaction"));
        button->setCursor(Qt::PointingHandCursor);
        button->setFixedSize(40, 40);
        QObject::connect(button, &QPushButton::clicked, menu, [guard, emoji, onReaction] {
            if (onReaction)
                onReaction(emoji);
            QTimer::singleShot(kActionDelayMs, guard, [guard] {
                if (guard)
                    guard->close();
            });
        });
        reactions->addWidget(button);
    }
    column->addLayout(reactions);
    auto *line = new QFrame(menu);
    line->setFixedHeight(1);
    line->setStyleSheet(OrvantaTheme::css(QStringLiteral("background: @fieldBorder;")));
    column->addWidget(line);

    // The later actions run after the menu has closed, even though the menu is gone by then.
    const auto later = [menu](QPushButton *button, std::function<void()> action) {
        QObject::connect(button, &QPushButton::clicked, menu, [menu, action] {
            menu->close();
            QTimer::singleShot(kActionDelayMs, qApp, action);
        });
    };
    if (onCopy) {
        auto *copy =
            entry(menu, QStringLiteral("menu_copy"), QStringLiteral("content_copy"), s.messageMenuCopy(), false);
        QObject::connect(copy, &QPushButton::clicked, menu, [menu, onCopy] {
            onCopy();
            menu->close();
        });
    }
    if (extras.onReply)
        later(entry(menu, QStringLiteral("menu_reply"), QStringLiteral("reply"), s.messageMenuReply(), false),
              extras.onReply);
    if (isOwnMessage && onEdit)
        later(entry(menu, QStringLiteral("menu_edit"), QStringLiteral("edit"), s.messageMenuEdit(), false), onEdit);
    if (isOwnMessage && onDelete)
        later(entry(menu, QStringLiteral("menu_delete"), QStringLiteral("delete"), s.messageMenuDelete(), true),
              onDelete);
    if (!isOwnMessage && extras.onReport)
        later(entry(menu, QStringLiteral("menu_report"), QStringLiteral("flag"), s.messageMenuReport(), true),
              extras.onReport);
    if (!isOwnMessage && extras.onBlock)
        later(entry(menu, QStringLiteral("menu_block"), QStringLiteral("block"), s.messageMenuBlock(), true),
              extras.onBlock);
    if (isAdmin && !isOwnMessage && extras.onModerate)
        later(entry(menu, QStringLiteral("menu_moderate"), QStringLiteral("shield"), s.messageMenuModerate(), true),
              extras.onModerate);

    menu->adjustSize();
    // Kept on the screen of the press.
    QPoint at = position;
    if (const QScreen *screen = QGuiApplication::screenAt(position)) {
        const QRect area = screen->availableGeometry();
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - menu->width())));
        at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - menu->height())));
    }
    menu->move(at);
    menu->show();
    return menu;
}
