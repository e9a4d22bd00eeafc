#pragma once

#include "features/analyses/bilingual_text.h"
#include "features/chat/chat_message.h"
#include "features/chat/chat_repository.h"
#include "features/chat/image_upload_service.h"
#include "services/trading_rooms.h"
#include "supabase/query_builder.h"
#include "supabase/realtime_channel.h"
#include "toolkit/deferred_rebuild.h"

#include <QColor>
#include <QCoroTask>
#include <QDate>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTimer;
class S;

namespace feeds {
class PostList;
}

// The texts in which the three trading-room feeds differ. The first trader's feed gives one form
// (without Polish diacritics) for both languages.
struct TradingRoomFeedTexts {
    BilingualText headerTitle;
    BilingualText headerSubtitle;
    BilingualText emptySubtitle;
    BilingualText inputHint;
    BilingualText pickedPicture;
    BilingualText pickFailed;
    BilingualText deleteTitle;
    BilingualText deleteQuestion;
    BilingualText deleteButton;
    BilingualText deleted;
    BilingualText deleteFailed;
    BilingualText editTitle;
    BilingualText editHint;
    BilingualText edited;
    BilingualText editFailed;
    // Whether the failure texts (pick, delete, edit) are followed by the failure's own text.
    bool failuresCarryReason = false;
};

// What makes one feed of the family.
struct TradingRoomFeedConfig {
    QString tag; // the console tag, "[VelkoAnalysesChat]"
    QString channelName;
    TradingRoomPair rooms;
    QColor accent;
    QColor gradientEnd;
    TradingRoomFeedTexts texts;
    QString defaultInitial;
    QString defaultAuthor;
    QString badge;
    bool botAuthor = false; // the robot and "ORVANTA AI" on every post, never the sender's own
    // The header's subtitle and the empty state's follow the bound room's language instead of the
    // string table.
    bool subtitlesByRoomLanguage = false;
};

// A trading-room feed: one fixed room of the back end (the Polish or the English one, by the app
// language) as a stream of posts by one author, oldest at the top, with emoji reactions under
// each post. Members read and react; administrators also post text and pictures and edit and
// delete posts. It re-reads the newest 100 posts every 5 s and listens on a realtime channel for
// inserted rows. The three feeds derive from it and add their header and extras.
class TradingRoomFeed : public QWidget {
    Q_OBJECT
public:
    static constexpr int windowSize = 100;
    static constexpr int refreshMs = 5000;
    static constexpr int pictureMaxWidth = 1200;
    static constexpr int pictureQuality = 70;

    ~TradingRoomFeed() override;

    const TradingRoomFeedConfig &config() const { return _config; }
    const QString &chatId() const { return _chatId; }
    const QString &languageCode() const { return _languageCode; }
    // Oldest first.
    const QList<ChatMessage> &messages() const { return _messages; }
    bool isLoading() const { return _isLoading; }
    bool isSending() const { return _isSending; }
    bool isUploadingImage() const { return _isUploadingImage; }
    const std::optional<ImageUploadService::PickedImage> &selectedImage() const { return _selectedImage; }
    supabase::RealtimeChannel *realtimeChannel() const { return _realtimeChannel; }
    QTimer *refreshTimer() const { return _refreshTimer; }
    QPlainTextEdit *messageInput() const { return _messageController; }
    bool isAdmin() const;
    // The signed-in user's id, whose reactions are highlighted; none when signed out.
    std::optional<QString> currentUserId() const;
    ChatRepository *chatRepository() const { return _chatRepository.get(); }

    // The posts in display order, newest first.
    QList<ChatMessage> _getMessages() const;

    // The day separators of a window of posts (newest first): for each post the label of the
    // separator above it, empty for none. A post gets one when it is the oldest shown or the post
    // above it belongs to another day; days and "today" are dates in the user's zone.
    static QStringList separatorLabels(const QList<QDateTime> &newestFirst, const QDate &today, const S &s,
                                       const QLocale &locale);
    // Two or more words give the first letters of the first two, one word its first letter;
    // upper-cased. Blank gives `fallback`.
    static QString initials(const std::optional<QString> &displayName, const QString &fallback);

    QCoro::Task<> _loadMessages();
    void _subscribeToRealtime();
    void _startAutoRefresh();
    void _scrollToBottom();
    // A row that the channel reported inserted: read again from the view and shown unless held.
    QCoro::Task<> _handleInserted(QString id);

    QCoro::Task<> _toggleReaction(QString postId, QString emoji);
    QWidget *_showTelegramMenu(const ChatMessage &post, const QPoint &position, bool isAdmin);

    void _pickImage();
    // Takes a picked image as the next post's picture (what the picker hands over).
    void setSelectedImage(std::optional<ImageUploadService::PickedImage> image);
    QCoro::Task<> _sendMessage();
    void _showEditMessageDialog(const ChatMessage &post);
    QCoro::Task<> _updateMessage(QString postId, QString text);
    void _showDeleteConfirmationDialog(const ChatMessage &post);
    QCoro::Task<> _deleteMessage(QString postId);

protected:
    TradingRoomFeed(TradingRoomFeedConfig config, QWidget *parent);

    // Builds the panel; the feeds call it at the end of their constructors, so that the hooks
    // below are theirs.
    void initFeed();

    // The bar above the body; by default the title bar with the "LIVE" pill.
    virtual QWidget *buildHeader();
    // What stands above the posts once loaded (nothing by default).
    virtual QWidget *buildAbovePosts() { return nullptr; }
    // The chat view (body and input bar) as the panel shows it; a feed may put it beside views of
    // its own.
    virtual QWidget *wrapChatView(QWidget *chatView) { return chatView; }
    // After the room has been (re)bound, before the refresh timer starts.
    virtual void onRoomBound() {}
    // Part of every rebuild, for the feed's own widgets.
    virtual void rebuildExtras() {}

    bool isPolish() const;
    QString text(const BilingualText &t) const;
    void log(const QString &line) const;
    void setState() { _setState.schedule(); }

    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void bindLanguage();
    void rebuild();
    QWidget *buildChatView();
    QWidget *buildTitleBar();
    QWidget *buildEmptyState();
    QWidget *buildMessageInput();
    void refreshInputBar();
    void showSuccess(const QString &message);
    void showFailure(const QString &message);
    QString failureText(const BilingualText &t, const QString &reason) const;
    void unsubscribeChannel();
    void applyLoad(const QString &forChat, QList<ChatMessage> posts);
    // Runs an edit or delete that answers the changed rows; none changed is a refusal.
    QCoro::Task<> changePost(supabase::QueryBuilder query, BilingualText done, BilingualText failed,
                             QString failureLog);

    TradingRoomFeedConfig _config;
    QString _chatId;
    QString _languageCode = QStringLiteral("pl");
    bool _initialized = false;
    QList<ChatMessage> _messages;
    bool _isLoading = true;
    bool _scrollOnFirstLoad = true;
    bool _isSending = false;
    bool _isUploadingImage = false;
    std::optional<ImageUploadService::PickedImage> _selectedImage;
    QPlainTextEdit *_messageController = nullptr;
    QPointer<supabase::RealtimeChannel> _realtimeChannel;
    QTimer *_refreshTimer = nullptr;
    std::unique_ptr<ChatRepository> _chatRepository;
    bool _listeningToAuth = false;

    QStackedWidget *_body = nullptr;
    QStackedWidget *_postsOrEmpty = nullptr;
    feeds::PostList *_list = nullptr;
    QWidget *_abovePosts = nullptr;
    QLabel *_emptyTitle = nullptr;
    QLabel *_emptySubtitle = nullptr;
    QLabel *_headerTitle = nullptr;
    QLabel *_headerSubtitle = nullptr;
    QWidget *_inputBar = nullptr;
    QWidget *_pickedStrip = nullptr;
    QLabel *_pickedThumb = nullptr;
    QLabel *_pickedLabel = nullptr;
    QPushButton *_pictureButton = nullptr;
    QPushButton *_sendButton = nullptr;
    QWidget *_sendSpinner = nullptr;
    DeferredRebuild _setState;
};
