#pragma once

#include "features/chat/image_upload_service.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class AuthProvider;
class ChatRoomController;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

// The bottom strip of a chat room for a signed-in reader: who may post here decides what it shows
// (nothing, the results room's photo button, or the reply preview over the photo button, the text
// field and the send button). It sends texts and photos through the room's controller and holds
// the reply being prepared. The rule only shapes the strip; the server decides what is posted.
class ChatComposer final : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxFieldLines = 5;
    static constexpr int maxFieldHeight = 120;
    static constexpr int sendButtonSize = 36;
    static constexpr int permissionSnackMs = 6000;

    enum class Mode { Hidden, PhotoOnly, Full };

    ChatComposer(ChatRoomController &controller, QString chatId, QWidget *parent = nullptr);

    Mode mode() const { return _mode; }
    bool canSendMessages() const;
    QPlainTextEdit *field() const { return _field; }
    QPushButton *sendButton() const { return _send; }
    QPushButton *photoButton() const { return _photo; }
    QPushButton *addPhotoButton() const { return _addPhoto; }
    QWidget *replyPreview() const { return _preview; }
    // Whether the send button shows: the text, without the white space around it, is not empty.
    bool showsSendButton() const;

    const std::optional<QString> &replyingToMessageId() const { return _replyingToMessageId; }
    void setReplyingTo(std::optional<QString> messageId);

    QCoro::Task<> sendMessage();
    QCoro::Task<> pickAndSendImage();

    // The chat terms before a send: true when accepted (after the terms screen when needed).
    using TermsCheck = std::function<QCoro::Task<bool>(QWidget *context)>;
    void setTermsCheck(TermsCheck check) { _termsCheck = std::move(check); }
    using Uploader = std::function<QCoro::Task<std::optional<QString>>(ImageUploadService::PickedImage, QString)>;
    void setUploader(Uploader uploader) { _uploader = std::move(uploader); }

    // What the photo flow's progress dialog shows while it is up (tests look for it).
    static inline const char *progressName = "chatPhotoProgress";

protected:
    // Ctrl+Enter sends; a plain Enter keeps breaking the line.
    bool eventFilter(QObject *watched, QEvent *event) override;

public Q_SLOTS:
    // Follows the account (who may post) and the room's messages (the reply's target).
    void refresh();

private:
    QWidget *buildFull();
    QWidget *buildPhotoOnly();
    void updateReplyPreview();
    void updateSendButton();
    void fitField();
    QWidget *openProgress();
    void showError(const QString &text);

    QPointer<ChatRoomController> _controller;
    QString _chatId;
    QPointer<AuthProvider> _auth;
    Mode _mode = Mode::Hidden;
    std::optional<QString> _replyingToMessageId;
    TermsCheck _termsCheck;
    Uploader _uploader;
    // The photo of the last send that did not go as far as this device knows: the same photo sent
    // again goes under the address it was uploaded to, so that the send's key, which names the
    // address, finds a message the server stored though its answer was lost.
    struct UnsentPhoto {
        QByteArray digest;
        QString folder;
        QString address;
    };
    std::optional<UnsentPhoto> _unsentPhoto;

    QStackedWidget *_stack = nullptr;
    QPlainTextEdit *_field = nullptr;
    QPushButton *_send = nullptr;
    QWidget *_sendSpace = nullptr;
    QPushButton *_photo = nullptr;
    QPushButton *_addPhoto = nullptr;
    QWidget *_preview = nullptr;
    QLabel *_previewName = nullptr;
    QLabel *_previewBody = nullptr;
};
