#include "features/chat/chat_composer.h"

#include "features/chat/chat_photo_permission_gate.h"
#include "features/chat/chat_room_controller.h"
#include "features/chat/chat_terms.h"
#include "features/chat/social_constants.h"

#include "core/detached.h"
#include "core/log.h"
#include "core/stream.h"
#include "l10n/s.h"
#include "providers/auth_provider.h"
#include "supabase/supabase_client.h"
#include "toolkit/overlays.h"
#include "toolkit/provider.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "ui/plain_label.h"
#include "widgets/clamped_label.h"
#include "widgets/progress_ring.h"

#include <QCryptographicHash>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

using supabase::SupabaseClient;

namespace {

// Texts of the composer that are Polish in both languages.
const QString fieldHint = QStringLiteral("Wiadomość...");
const QString photoFallback = QStringLiteral("📷 Zdjęcie");
const QString messageFallback = QStringLiteral("Wiadomość");

void log(const QString &line) {
    Log::print(QStringLiteral("[CHAT_PHOTO] ") + line);
}

// The picker's failures that mean the system refused access to the pictures.
bool looksLikePermission(const QString &error) {
    const QString text = error.toLower();
    for (const char *word : {"permission", "access", "denied", "authorization"})
        if (text.contains(QLatin1String(word)))
            return true;
    return false;
}

void closeProgress(QPointer<QWidget> &progress) {
    if (progress)
        closeBarrierDialog(progress);
    progress = nullptr;
}

} // namespace

ChatComposer::ChatComposer(ChatRoomController &controller, QString chatId, QWidget *parent)
    : QWidget(parent), _controller(&controller), _chatId(std::move(chatId)) {
    setObjectName(QStringLiteral("chatComposer"));
    _termsCheck = ensureChatTermsBeforeSend;
    _uploader = [](ImageUploadService::PickedImage file, QString folder) {
        return ImageUploadService::uploadImage(std::move(file), std::move(folder));
    };
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    _stack = new QStackedWidget(this);
    _stack->addWidget(new QWidget);
    _stack->addWidget(buildPhotoOnly());
    _stack->addWidget(buildFull());
    column->addWidget(_stack);
    connect(&controller, &ChangeNotifier::changed, this, [this] { updateReplyPreview(); });
    // Once on the page's tree: the account decides what shows, and changes of it too.
    QTimer::singleShot(0, this, [this] {
        if ((_auth = Provider::maybeOf<AuthProvider>(this)))
            connect(_auth, &ChangeNotifier::changed, this, &ChatComposer::refresh);
        refresh();
    });
    refresh();
}

QWidget *ChatComposer::buildPhotoOnly() {
    auto *page = new QWidget;
    auto *row = new QHBoxLayout(page);
    row->setContentsMargins(16, 10, 16, 12);
    _addPhoto = new QPushButton(Icons::icon(QStringLiteral("image"), OrvantaTheme::onPrimary),
                                S::of(this).chatAddPhoto(), page);
    _addPhoto->setObjectName(QStringLiteral("chatAddPhoto"));
    _addPhoto->setCursor(Qt::PointingHandCursor);
    _addPhoto->setMinimumHeight(44);
    _addPhoto->setIconSize(QSize(20, 20));
    _addPhoto->setStyleSheet(
        QStringLiteral("QPushButton#chatAddPhoto { background: %1; color: %2; border: none;"
                       " border-radius: 22px; padding: 0 22px; font-size: 15px;"
                       " font-weight: 600; }")
            .arg(OrvantaTheme::rgba(OrvantaTheme::secondary), OrvantaTheme::rgba(OrvantaTheme::onPrimary)));
    connect(_addPhoto, &QPushButton::clicked, this, [this] { runDetached(pickAndSendImage()); });
    row->addStretch();
    row->addWidget(_addPhoto);
    row->addStretch();
    return page;
}

QWidget *ChatComposer::buildFull() {
    const S &s = S::of(this);
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("composerStrip"));
    page->setAttribute(Qt::WA_StyledBackground, true);
    page->setStyleSheet(
        QStringLiteral("QWidget#composerStrip { background: %1; border-top: 1px solid %2; }")
            .arg(OrvantaTheme::rgba(OrvantaTheme::deskSurface), OrvantaTheme::rgba(OrvantaTheme::deskBorder)));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(12, 8, 12, 10);
    column->setSpacing(8);

    _preview = new QFrame(page);
    _preview->setObjectName(QStringLiteral("replyPreview"));
    _preview->setStyleSheet(QStringLiteral("QFrame#replyPreview { background: %1; border-radius: 12px; }")
                                .arg(OrvantaTheme::rgba(OrvantaTheme::deskRaised)));
    auto *previewRow = new QHBoxLayout(_preview);
    previewRow->setContentsMargins(10, 8, 6, 8);
    previewRow->setSpacing(10);
    auto *stripe = new QWidget(_preview);
    stripe->setFixedSize(2, 36);
    stripe->setAttribute(Qt::WA_StyledBackground, true);
    stripe->setStyleSheet(QStringLiteral("background: %1;").arg(OrvantaTheme::rgba(OrvantaTheme::primary)));
    previewRow->addWidget(stripe);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    _previewName = plainLabel({}, labelCss(OrvantaTheme::primary, 13, 600), _preview, QStringLiteral("replyName"));
    texts->addWidget(_previewName);
    auto *body = new ClampedLabel(1, _preview);
    body->setObjectName(QStringLiteral("replyBody"));
    body->setStyleSheet(labelCss(OrvantaTheme::textSecondary, 13));
    _previewBody = body;
    texts->addWidget(body);
    previewRow->addLayout(texts, 1);
    auto *close = new QPushButton(Icons::icon(QStringLiteral("close"), OrvantaTheme::textSecondary), {}, _preview);
    close->setObjectName(QStringLiteral("replyClose"));
    close->setFixedSize(28, 28);
    close->setCursor(Qt::PointingHandCursor);
    close->setFlat(true);
    connect(close, &QPushButton::clicked, this, [this] { setReplyingTo(std::nullopt); });
    previewRow->addWidget(close, 0, Qt::AlignTop);
    _preview->hide();
    column->addWidget(_preview);

    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    _photo = new QPushButton(Icons::icon(QStringLiteral("photo_camera"), OrvantaTheme::textSecondary), {}, page);
    _photo->setObjectName(QStringLiteral("composerPhoto"));
    _photo->setFixedSize(sendButtonSize, sendButtonSize);
    _photo->setIconSize(QSize(22, 22));
    _photo->setCursor(Qt::PointingHandCursor);
    _photo->setFlat(true);
    connect(_photo, &QPushButton::clicked, this, [this] { runDetached(pickAndSendImage()); });
    row->addWidget(_photo, 0, Qt::AlignBottom);

    _field = new QPlainTextEdit(page);
    _field->setObjectName(QStringLiteral("composerField"));
    _field->setPlaceholderText(fieldHint);
    _field->setTabChangesFocus(true);
    _field->installEventFilter(this);
    _field->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _field->setStyleSheet(
        QStringLiteral("QPlainTextEdit#composerField { background: %1; color: %2; border: 1px solid %3;"
                       " border-radius: 18px; padding: 4px 10px; font-size: 14px; }")
            .arg(OrvantaTheme::rgba(OrvantaTheme::deskRaised), OrvantaTheme::rgba(OrvantaTheme::textPrimary),
                 OrvantaTheme::rgba(OrvantaTheme::deskBorder)));
    connect(_field, &QPlainTextEdit::textChanged, this, [this] {
        updateSendButton();
        fitField();
    });
    row->addWidget(_field, 1);

    _send = new QPushButton(Icons::icon(QStringLiteral("arrow_upward"), OrvantaTheme::onPrimary), {}, page);
    _send->setObjectName(QStringLiteral("composerSend"));
    _send->setFixedSize(sendButtonSize, sendButtonSize);
    _send->setIconSize(QSize(20, 20));
    _send->setCursor(Qt::PointingHandCursor);
    // Enter adds a line in the field; the shortcut that sends is told here.
    _send->setToolTip(s.chatSendTooltip());
    _send->setStyleSheet(
        QStringLiteral("QPushButton#composerSend { background: %1; border: none; border-radius: %2px; }")
            .arg(OrvantaTheme::rgba(OrvantaTheme::secondary))
            .arg(sendButtonSize / 2));
    connect(_send, &QPushButton::clicked, this, [this] { runDetached(sendMessage()); });
    _sendSpace = new QWidget(page);
    _sendSpace->setFixedSize(sendButtonSize, sendButtonSize);
    row->addWidget(_send, 0, Qt::AlignBottom);
    row->addWidget(_sendSpace, 0, Qt::AlignBottom);
    column->addLayout(row);
    updateSendButton();
    fitField();
    return page;
}

// --- state ----------------------------------------------------------------------------------------

bool ChatComposer::canSendMessages() const {
    SocialConstants::Poster poster;
    if (SupabaseClient::isInitialized())
        if (const auto user = SupabaseClient::instance().auth().currentUser())
            poster.userId = user->id;
    if (_controller && poster.userId != _controller->currentUserId())
        return false;
    poster.hasAccountProfile = _auth && _auth->userProfile.has_value();
    return SocialConstants::canPost(_chatId, poster);
}

void ChatComposer::refresh() {
    if (!canSendMessages())
        _mode = Mode::Hidden;
    else
        _mode = SocialConstants::isResultsRoom(_chatId) ? Mode::PhotoOnly : Mode::Full;
    _stack->setCurrentIndex(int(_mode));
    // No height at all when the reader may not post.
    _stack->setVisible(_mode != Mode::Hidden);
    updateReplyPreview();
}

bool ChatComposer::showsSendButton() const {
    return !_field->toPlainText().trimmed().isEmpty();
}

void ChatComposer::updateSendButton() {
    const bool show = showsSendButton();
    _send->setVisible(show);
    _sendSpace->setVisible(!show);
}

void ChatComposer::fitField() {
    // One to five lines, never above 120 px.
    const int lines = std::clamp(_field->document()->lineCount(), 1, maxFieldLines);
    const int height = _field->fontMetrics().lineSpacing() * lines + 18;
    _field->setFixedHeight(std::min(std::max(height, sendButtonSize), maxFieldHeight));
}

void ChatComposer::setReplyingTo(std::optional<QString> messageId) {
    _replyingToMessageId = std::move(messageId);
    updateReplyPreview();
    if (_replyingToMessageId && _mode == Mode::Full)
        _field->setFocus();
}

void ChatComposer::updateReplyPreview() {
    if (!_preview)
        return;
    const ChatMessage *target = nullptr;
    if (_replyingToMessageId && _controller)
        for (const ChatMessage &message : _controller->messages())
            if (message.id == *_replyingToMessageId) {
                target = &message;
                break;
            }
    if (!target) {
        _preview->hide();
        // The message went (deleted, or no longer loaded): the reply goes with it, after this frame.
        if (_replyingToMessageId) {
            const QString gone = *_replyingToMessageId;
            QTimer::singleShot(0, this, [this, gone] {
                if (_replyingToMessageId == gone)
                    setReplyingTo(std::nullopt);
            });
        }
        return;
    }
    _previewName->setText(target->senderDisplayName.value_or(S::of(this).chatUser()));
    QString body = target->body;
    if (body.isEmpty())
        body = target->hasImage() ? photoFallback : messageFallback;
    static_cast<ClampedLabel *>(_previewBody)->setFullText(body);
    _preview->show();
}

// --- sending --------------------------------------------------------------------------------------

bool ChatComposer::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _field && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (enter && (key->modifiers() & Qt::ControlModifier)) {
            if (showsSendButton())
                runDetached(sendMessage());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<> ChatComposer::sendMessage() {
    const QPointer<ChatComposer> self(this);
    const TermsCheck terms = _termsCheck;
    const bool accepted = co_await terms(this);
    if (!self || !accepted || !canSendMessages() || !_controller)
        co_return;
    const QString text = _field->toPlainText();
    const std::optional<QString> reply = _replyingToMessageId;
    _field->clear();
    setReplyingTo(std::nullopt);
    const QPointer<ChatRoomController> controller = _controller;
    const auto result = co_await controller->send(text, this, reply);
    if (!self)
        co_return;
    // A send that did not go gives the text and the reply back, unless new ones were started meanwhile.
    if (result.status == ChatRoomController::SendStatus::Failed ||
        result.status == ChatRoomController::SendStatus::Refused) {
        if (_field->toPlainText().isEmpty())
            _field->setPlainText(text);
        if (!_replyingToMessageId && reply)
            setReplyingTo(reply);
    }
}

QWidget *ChatComposer::openProgress() {
    auto *card = new ProgressRing(40, nullptr, true);
    card->setObjectName(QString::fromLatin1(progressName));
    BarrierDialogOptions options;
    options.dismissible = false;
    options.maxWidth = 96;
    runDetached([](QPointer<QWidget> host, QWidget *content, BarrierDialogOptions o) -> QCoro::Task<> {
        if (host)
            co_await showBarrierDialog(host, content, o);
    }(this, card, options));
    return card;
}

void ChatComposer::showError(const QString &text) {
    SnackBarOptions options;
    options.background = SnackBar::errorRed;
    SnackBar::show(this, text, options);
}

QCoro::Task<> ChatComposer::pickAndSendImage() {
    const QPointer<ChatComposer> self(this);
    log(QStringLiteral("Add photo button pressed."));
    const TermsCheck terms = _termsCheck;
    const bool accepted = co_await terms(this);
    if (!self)
        co_return;
    if (!accepted) {
        log(QStringLiteral("User did not accept chat terms, aborting."));
        co_return;
    }
    if (!canSendMessages()) {
        log(QStringLiteral("User cannot send messages in this chat, aborting."));
        co_return;
    }
    QPointer<QWidget> progress;
    std::optional<QString> caption;
    try {
        if (!ChatPhotoPermissionGate::ensurePhotoPermissionBeforeAttachment()) {
            log(QStringLiteral("Photo permission not granted, aborting."));
            co_return;
        }
        progress = openProgress();
        std::optional<ImageUploadService::PickedImage> file;
        try {
            file = ImageUploadService::pickImage(this);
        } catch (...) {
            const QString error = streamErrorMessage(std::current_exception());
            log(QStringLiteral("Error picking image: ") + error);
            closeProgress(progress);
            // The desktop has no settings page of the application's own, so the bar has no action.
            if (looksLikePermission(error)) {
                SnackBarOptions options;
                options.background = OrvantaTheme::orange;
                options.durationMs = permissionSnackMs;
                SnackBar::show(this, S::of(this).chatGalleryAccess(), options);
            }
            co_return;
        }
        closeProgress(progress);
        if (!file) {
            log(QStringLiteral("User cancelled image picker"));
            co_return;
        }
        progress = openProgress();
        const QString folder = QStringLiteral("chat-") + _chatId;
        const QByteArray digest = QCryptographicHash::hash(file->bytes, QCryptographicHash::Sha256);
        std::optional<QString> address;
        if (_unsentPhoto && _unsentPhoto->digest == digest && _unsentPhoto->folder == folder) {
            address = _unsentPhoto->address;
        } else {
            const Uploader upload = _uploader;
            address = co_await upload(std::move(*file), folder);
        }
        if (!self)
            co_return;
        closeProgress(progress);
        if (!address) {
            log(QStringLiteral("Upload failed"));
            showError(S::of(this).chatUploadError());
            co_return;
        }
        // The results room takes photos only; elsewhere the field's text is the caption.
        caption = SocialConstants::isResultsRoom(_chatId) ? QString() : _field->toPlainText().trimmed();
        const QString typed = _field->toPlainText();
        _field->clear();
        const std::optional<QString> reply = _replyingToMessageId;
        setReplyingTo(std::nullopt);
        const QPointer<ChatRoomController> controller = _controller;
        if (!controller)
            co_return;
        const auto result = co_await controller->sendImage(this, *address, reply, *caption);
        if (!self)
            co_return;
        if (result.status == ChatRoomController::SendStatus::Sent) {
            log(QStringLiteral("✅ Message with image sent successfully"));
            _unsentPhoto.reset();
        } else {
            if (result.status != ChatRoomController::SendStatus::Skipped)
                _unsentPhoto = UnsentPhoto{digest, folder, *address};
            if (_field->toPlainText().isEmpty())
                _field->setPlainText(typed);
            if (!_replyingToMessageId && reply)
                setReplyingTo(reply);
        }
    } catch (...) {
        const QString error = streamErrorMessage(std::current_exception());
        log(QStringLiteral("❌ Error in _pickAndSendImage: ") + error);
        if (!self)
            co_return;
        closeProgress(progress);
        showError(S::of(this).chatActionError(error));
    }
}
