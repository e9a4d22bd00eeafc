#include "features/chat/telegram_message_menu.h"

#include "core/log.h"
#include "l10n/s.h"
#include "toolkit/overlays.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"

#include <QApplication>
#include <QEasingCurve>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace {

// The administrator's entries read the same in both languages.
const QString adminDeleteText = QStringLiteral("Delete (Admin)");
const QString adminBlockText = QStringLiteral("Block User (Admin)");

constexpr int emojiCell = 34;
// Below this a row leaves too little for the reactions at 0.7 of its width.
constexpr int minimumRowWidth = 400;
constexpr int emojiSize = 24;

// One reaction: grows with an elastic bounce on a faint white circle once picked.
class EmojiButton final : public QPushButton {
public:
    EmojiButton(const QString &emoji, QWidget *parent) : QPushButton(parent), _emoji(emoji) {
        setObjectName(QStringLiteral("menu_reaction"));
        setProperty("emoji", emoji);
        setAccessibleName(emoji);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(emojiCell, emojiCell);
        setFlat(true);
    }
    void setProgress(qreal t) {
        _progress = t;
        update();
    }
    qreal scale() const { return 1 + 0.5 * QEasingCurve(QEasingCurve::OutElastic).valueForProgress(_progress); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF centre = QRectF(rect()).center();
        if (_progress > 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(OrvantaTheme::withAlpha(OrvantaTheme::textPrimary, 38));
            p.drawEllipse(centre, emojiCell / 2.0, emojiCell / 2.0);
        }
        p.translate(centre);
        p.scale(scale(), scale());
        QFont font = this->font();
        font.setPixelSize(emojiSize * 3 / 4 + 2);
        p.setFont(font);
        p.setPen(OrvantaTheme::textPrimary);
        const QRectF box(-emojiCell / 2.0, -emojiCell / 2.0, emojiCell, emojiCell);
        p.drawText(box, Qt::AlignCenter, _emoji);
    }

private:
    QString _emoji;
    qreal _progress = 0;
};

QPushButton *entry(QWidget *list, const QString &name, const QString &icon, const QString &text, bool destructive) {
    const QColor textColour =
        destructive ? OrvantaTheme::chatMenuDanger : OrvantaTheme::withAlpha(OrvantaTheme::textPrimary, 230);
    const QColor iconColour =
        destructive ? OrvantaTheme::chatMenuDanger : OrvantaTheme::withAlpha(OrvantaTheme::textPrimary, 128);
    auto *button = new QPushButton(list);
    button->setObjectName(name);
    button->setAccessibleName(text);
    button->setCursor(Qt::PointingHandCursor);
    button->setFlat(true);
    button->setFixedHeight(44);
    button->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; border-radius: 8px; }"
                                         "QPushButton:hover { background: %1; }")
                              .arg(OrvantaTheme::rgba(OrvantaTheme::textPrimary, 0.06)));
    auto *row = new QHBoxLayout(button);
    row->setContentsMargins(16, 0, 16, 0);
    auto *label = new QLabel(text, button);
    label->setObjectName(QStringLiteral("menuEntryText"));
    label->setTextFormat(Qt::PlainText);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setStyleSheet(
        QStringLiteral("color: %1; font-size: 15px; background: transparent;").arg(OrvantaTheme::rgba(textColour)));
    row->addWidget(label, 1);
    QLabel *glyph = Icons::label(icon, 20, iconColour, button);
    glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(glyph);
    list->layout()->addWidget(button);
    return button;
}

QFrame *box(QWidget *parent, const QString &name, int radius) {
    auto *frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: %3px; }")
                             .arg(name, OrvantaTheme::rgba(OrvantaTheme::chatMenuBox))
                             .arg(radius));
    return frame;
}

} // namespace

const QStringList &telegramMenuReactions() {
    static const QStringList emoji{QStringLiteral("👍"), QStringLiteral("❤️"), QStringLiteral("🤯"),
                                   QStringLiteral("🔥"), QStringLiteral("👎"),      QStringLiteral("😍"),
                                   QStringLiteral("👏")};
    return emoji;
}

QRect telegramMenuGeometry(QSize area, int pressY, bool isMe, int safeTop, int safeBottom) {
    const int width = qRound(area.width() * 0.7);
    const int maxHeight = qRound(area.height() * 0.5);
    const int left = isMe ? area.width() - width - 16 : 16;
    int top = std::max(pressY - 60, safeTop + 100);
    if (top + maxHeight > area.height() - safeBottom - 50)
        top = area.height() - maxHeight - safeBottom - 50;
    return QRect(left, top, width, maxHeight);
}

TelegramMessageMenu::TelegramMessageMenu(QWidget *context, bool isAdmin, bool isMe, ChatMessage message,
                                         QPoint position, Actions actions)
    : BlurredWindowOverlay(context)
    , _message(std::move(message))
    , _isAdmin(isAdmin)
    , _isMe(isMe)
    , _position(position)
    , _actions(std::move(actions)) {
    setObjectName(QStringLiteral("telegram_message_menu"));
    setAttribute(Qt::WA_DeleteOnClose);

    _panel = new QFrame(this);
    _panel->setObjectName(QStringLiteral("menuPanel"));
    auto *column = new QVBoxLayout(_panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    QFrame *emoji = buildEmojiRow();
    column->addWidget(emoji, 0, _isMe ? Qt::AlignRight : Qt::AlignLeft);
    _list = buildActionList();
    column->addWidget(_list);
    column->addStretch(1);

    connect(this, &BlurredWindowOverlay::dismissRequested, this, [this] { dismiss(); });

    _controller = new QVariantAnimation(this);
    _controller->setDuration(animationMs);
    _controller->setStartValue(0.0);
    _controller->setEndValue(1.0);
    connect(_controller, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setProgress(value.toDouble()); });

    placePanel();
    show();
    setFocus();
    // Drawn as an image while it scales in; the live panel takes over at the end.
    _panelImage = _panel->grab();
    _panel->hide();
    connect(_controller, &QVariantAnimation::finished, this, [this] {
        if (_closing)
            return;
        _panel->show();
        // The keyboard starts on the first reaction.
        if (auto *first = _panel->findChild<QPushButton *>(QStringLiteral("menu_reaction")))
            first->setFocus(Qt::OtherFocusReason);
    });
    _controller->start();
}

QFrame *TelegramMessageMenu::buildEmojiRow() {
    QFrame *row = box(this, QStringLiteral("menuEmojiRow"), 20);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(6, 4, 6, 4);
    line->setSpacing(2);
    for (const QString &emoji : telegramMenuReactions()) {
        auto *button = new EmojiButton(emoji, row);
        auto *controller = new QVariantAnimation(this);
        controller->setDuration(emojiMs);
        controller->setStartValue(0.0);
        controller->setEndValue(1.0);
        connect(controller, &QVariantAnimation::valueChanged, button,
                [button](const QVariant &value) { button->setProgress(value.toDouble()); });
        _emojiControllers.insert(emoji, controller);
        connect(button, &QPushButton::clicked, this, [this, emoji] { tapEmoji(emoji); });
        line->addWidget(button);
    }
    return row;
}

QFrame *TelegramMessageMenu::buildActionList() {
    const S &s = S::of(parentWidget() ? parentWidget() : this);
    QFrame *list = box(this, QStringLiteral("menuActions"), 12);
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(0);
    const TelegramMessageMenuExtras &extras = _actions.extras;

    // Reply and copy close the menu at once; the rest may open a dialog, so they wait for it to go.
    const auto now = [this](QPushButton *button, std::function<void()> action) {
        connect(button, &QPushButton::clicked, this, [this, action] {
            action();
            dismiss();
        });
    };
    const auto later = [this](QPushButton *button, std::function<void()> action) {
        connect(button, &QPushButton::clicked, this, [this, action] { dismiss(action); });
    };
    if (extras.onReply)
        now(entry(list, QStringLiteral("menu_reply"), QStringLiteral("reply"), s.messageMenuReply(), false),
            extras.onReply);
    if (_actions.onCopy)
        now(entry(list, QStringLiteral("menu_copy"), QStringLiteral("content_copy"), s.messageMenuCopy(), false),
            _actions.onCopy);
    if (_isMe && _actions.onEdit)
        later(entry(list, QStringLiteral("menu_edit"), QStringLiteral("edit"), s.messageMenuEdit(), false),
              _actions.onEdit);
    if (_isMe && _actions.onDelete)
        later(entry(list, QStringLiteral("menu_delete"), QStringLiteral("delete"), s.messageMenuDelete(), true),
              _actions.onDelete);
    if (!_isMe && extras.onReport)
        later(entry(list, QStringLiteral("menu_report"), QStringLiteral("flag"), s.messageMenuReport(), false),
              extras.onReport);
    if (!_isMe && extras.onBlock)
        later(entry(list, QStringLiteral("menu_block"), QStringLiteral("block"), s.messageMenuBlock(), true),
              extras.onBlock);
    if (_isAdmin && !_isMe) {
        auto *separator = new QWidget(list);
        separator->setObjectName(QStringLiteral("menuSeparator"));
        separator->setFixedHeight(9);
        auto *lineBox = new QVBoxLayout(separator);
        lineBox->setContentsMargins(0, 4, 0, 4);
        auto *line = new QFrame(separator);
        line->setFixedHeight(1);
        line->setStyleSheet(QStringLiteral("background: %1;").arg(OrvantaTheme::rgba(OrvantaTheme::textPrimary, 0.1)));
        lineBox->addWidget(line);
        column->addWidget(separator);
        if (extras.onAdminDelete)
            later(entry(list, QStringLiteral("menu_admin_delete"), QStringLiteral("delete_forever"), adminDeleteText,
                        true),
                  extras.onAdminDelete);
        if (extras.onAdminBlock)
            later(entry(list, QStringLiteral("menu_admin_block"), QStringLiteral("person_off"), adminBlockText, true),
                  extras.onAdminBlock);
    }
    return list;
}

QStringList TelegramMessageMenu::entryNames() const {
    QStringList names;
    for (QObject *child : _list->children())
        if (auto *widget = qobject_cast<QWidget *>(child))
            names.append(widget->objectName() == QLatin1String("menuSeparator") ? QStringLiteral("separator")
                                                                                : widget->objectName());
    return names;
}

void TelegramMessageMenu::placePanel() {
    const QPoint press = parentWidget() ? parentWidget()->mapFromGlobal(_position) : _position;
    // Within the message's row, so that on a wide window the menu stays beside its message.
    QRect row = rect();
    if (const QRect given = _actions.extras.row; given.isValid() && parentWidget())
        row = QRect(parentWidget()->mapFromGlobal(given.topLeft()), given.size()).intersected(rect());
    if (row.width() < minimumRowWidth)
        row = rect();
    const QRect area = telegramMenuGeometry(QSize(row.width(), height()), press.y(), _isMe).translated(row.left(), 0);
    _panel->setFixedWidth(std::max(0, area.width()));
    QLayout *column = _panel->layout();
    const int wanted =
        column->hasHeightForWidth() ? column->totalHeightForWidth(area.width()) : column->totalSizeHint().height();
    const int height = std::min(wanted, area.height());
    _panel->setGeometry(area.left(), area.top(), area.width(), std::max(0, height));
}

void TelegramMessageMenu::resizeEvent(QResizeEvent *event) {
    BlurredWindowOverlay::resizeEvent(event);
    if (_panel)
        placePanel();
}

void TelegramMessageMenu::setProgress(qreal value) {
    setFade(QEasingCurve(QEasingCurve::OutCubic).valueForProgress(value));
}

void TelegramMessageMenu::paintOverBackdrop(QPainter &painter) {
    if (_panel->isVisible() || _panelImage.isNull())
        return;
    // Scaled from the corner on the message's side, fading in with the backdrop.
    const qreal t = _controller->currentValue().toDouble();
    const qreal scale = std::max(0.0, QEasingCurve(QEasingCurve::OutBack).valueForProgress(t));
    const QRect at = _panel->geometry();
    painter.save();
    painter.setOpacity(fade());
    painter.translate(_isMe ? at.topRight() : at.topLeft());
    painter.scale(scale, scale);
    painter.drawPixmap(QPointF(_isMe ? -at.width() : 0, 0), _panelImage);
    painter.restore();
}

void TelegramMessageMenu::tapEmoji(const QString &emoji) {
    if (_closing)
        return;
    Log::print(QStringLiteral("[TELEGRAM_MENU] 🎯 Emoji tapped: ") + emoji);
    _selectedEmoji = emoji;
    if (QVariantAnimation *controller = _emojiControllers.value(emoji))
        controller->start();
    Log::print(QStringLiteral("[TELEGRAM_MENU] ✅ Calling onReaction for: ") + emoji);
    if (_actions.onReaction)
        _actions.onReaction(emoji);
    QPointer<TelegramMessageMenu> self(this);
    QTimer::singleShot(actionDelayMs, this, [self] {
        if (self && !self->_closing) {
            self->_closing = true;
            self->close();
        }
    });
}

void TelegramMessageMenu::dismiss(std::function<void()> then) {
    if (_closing)
        return;
    _closing = true;
    releaseWindowInput(this);
    if (_panel->isVisible())
        _panelImage = _panel->grab();
    _panel->hide();
    _controller->stop();
    _controller->setDirection(QAbstractAnimation::Backward);
    _controller->setCurrentTime(animationMs);
    connect(_controller, &QVariantAnimation::finished, this, [this, then] {
        // The action outlives the menu, so that a dialog it opens is not closed with it.
        if (then)
            QTimer::singleShot(actionDelayMs, qApp, then);
        close();
    });
    _controller->start();
}

TelegramMessageMenu *showTelegramMessageMenu(QWidget *context, bool isAdmin, bool isMe, const ChatMessage &message,
                                             std::function<void()> onCopy, std::function<void()> onDelete,
                                             std::function<void()> onEdit,
                                             std::function<void(const QString &)> onReaction, QPoint position,
                                             TelegramMessageMenuExtras extras) {
    TelegramMessageMenu::Actions actions;
    actions.onCopy = std::move(onCopy);
    actions.onDelete = std::move(onDelete);
    actions.onEdit = std::move(onEdit);
    actions.onReaction = std::move(onReaction);
    actions.extras = std::move(extras);
    return new TelegramMessageMenu(context, isAdmin, isMe, message, position, std::move(actions));
}
