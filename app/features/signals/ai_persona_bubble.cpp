#include "features/signals/ai_persona_bubble.h"

#include "features/chat/watermarked_image.h"

#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "ui/plain_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// The persona's texts are the same in both languages.
const QString personaName = QStringLiteral("ORVANTA AI");
const QString botBadge = QStringLiteral("AI BOT");
const QString editedMark = QStringLiteral("  (edytowane)");
const QColor green = OrvantaTheme::neonGreen;

} // namespace

QString AiPersonaBubble::timeText(const ChatMessage &message) {
    const QDateTime shown =
        message.createdAt.timeSpec() == Qt::LocalTime ? message.createdAt : message.createdAt.toLocalTime();
    return shown.toString(QStringLiteral("HH:mm")) + (message.isEdited ? editedMark : QString());
}

AiPersonaBubble::AiPersonaBubble(ChatMessage message, QWidget *parent) : QWidget(parent), _message(std::move(message)) {
    setObjectName(QStringLiteral("aiPersonaBubble"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 12);
    row->setSpacing(10);

    auto *avatar = new QLabel(this);
    avatar->setObjectName(QStringLiteral("aiPersonaAvatar"));
    avatar->setFixedSize(36, 36);
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setPixmap(Icons::pixmap(QStringLiteral("smart_toy"), 20, green));
    avatar->setStyleSheet(QStringLiteral("QLabel#aiPersonaAvatar { background: %1; border-radius: 18px; }")
                              .arg(OrvantaTheme::rgba(OrvantaTheme::chatAvatarFill)));
    row->addWidget(avatar, 0, Qt::AlignTop);

    auto *card = new QFrame(this);
    card->setObjectName(QStringLiteral("aiPersonaCard"));
    card->setStyleSheet(QStringLiteral("QFrame#aiPersonaCard { background: %1; border: 1px solid %2;"
                                       " border-radius: 12px; }")
                            .arg(OrvantaTheme::rgba(OrvantaTheme::chatOtherBubble), OrvantaTheme::rgba(green, 0.25)));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(12, 10, 12, 12);
    column->setSpacing(8);

    auto *heading = new QHBoxLayout;
    heading->setSpacing(8);
    heading->addWidget(
        plainLabel(personaName, labelCss(OrvantaTheme::textPrimary, 13, 700), card, QStringLiteral("aiPersonaName")));
    auto *badge = new QFrame(card);
    badge->setObjectName(QStringLiteral("aiPersonaBadge"));
    badge->setStyleSheet(QStringLiteral("QFrame#aiPersonaBadge { background: %1; border: none; border-radius: 6px; }")
                             .arg(OrvantaTheme::rgba(green, 0.15)));
    auto *badgeRow = new QHBoxLayout(badge);
    badgeRow->setContentsMargins(6, 2, 6, 2);
    badgeRow->setSpacing(4);
    badgeRow->addWidget(Icons::label(QStringLiteral("smart_toy"), 11, green, badge));
    badgeRow->addWidget(plainLabel(botBadge, labelCss(green, 10, 700), badge));
    heading->addWidget(badge);
    heading->addStretch(1);
    heading->addWidget(plainLabel(timeText(_message), labelCss(OrvantaTheme::textDisabled, 11), card,
                                  QStringLiteral("aiPersonaTime")));
    column->addLayout(heading);

    QLabel *body =
        plainLabel(_message.body, labelCss(OrvantaTheme::chatBodyText, 14), card, QStringLiteral("aiPersonaBody"));
    body->setWordWrap(true);
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(body);

    if (_message.hasImage()) {
        _image = new WatermarkedImage(*_message.imageUrl, NetworkImage::Fit::Cover, {}, 8, false, card);
        _image->setObjectName(QStringLiteral("aiPersonaImage"));
        _image->setFixedHeight(200);
        // A picture that cannot be shown leaves no box behind.
        connect(_image->image(), &NetworkImage::stateChanged, this, [this](NetworkImage::State state) {
            if (state == NetworkImage::State::Failed && _image)
                _image->hide();
        });
        if (_image->image()->state() == NetworkImage::State::Failed)
            _image->hide();
        column->addWidget(_image);
    }
    row->addWidget(card, 1);
}

int AiPersonaBubble::heightForWidth(int width) const {
    return layout()->totalHeightForWidth(width);
}
