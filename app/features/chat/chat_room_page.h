#pragma once

#include "features/chat/chat_display_list.h"

#include <QCoroTask>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class BlockedUsersProvider;
class ChatComposer;
class ChatMessageList;
class ChatRoomController;
class Navigator;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTimer;
class TelegramMessageMenu;

namespace supabase {
class SupabaseClient;
}

// The doodles behind a room's messages: a 70-px grid of hearts, stars, circles, diamonds, flowers
// and dots, jittered and turned by a generator seeded with 42, so every paint is the same. Kept
// as one image per size.
QImage chatDoodlePattern(QSize size);

// The screen of one chat room: its header, its messages from the newest at the bottom upwards
// and, below them, the composer's strip or, for a reader who is not signed in, the way to sign in.
// It checks once who may open the room, then owns the room's controller until it closes.
class ChatRoomPage final : public QWidget {
    Q_OBJECT
public:
    static constexpr int refreshIntervalMs = 60000;
    static constexpr int viewMarkCount = 50;
    static constexpr double scrollButtonThreshold = 200;
    static constexpr double olderLoadDistance = 100;
    static constexpr int maxAreaWidth = 860;

    enum class View { Checking, Failed, Skeleton, Empty, Messages };

    ChatRoomPage(QString chatId, QString chatName, QWidget *parent = nullptr);
    // Over a client of its own (tests); the page keeps no ownership.
    ChatRoomPage(supabase::SupabaseClient &client, QString chatId, QString chatName, QWidget *parent = nullptr);
    ~ChatRoomPage() override;

    const QString &chatId() const { return _chatId; }
    const QString &chatName() const { return _chatName; }
    ChatRoomController *controller() const { return _controller.get(); }
    ChatMessageList *messageList() const { return _list; }
    View view() const;
    bool showsScrollToBottom() const { return _showScrollToBottom; }
    bool showsLoginBar() const;
    const std::optional<QString> &replyingToMessageId() const;
    // The composer's strip; none for a reader who is not signed in.
    ChatComposer *composer() const { return _composer; }
    // How many times the rows were derived from the controller's messages.
    int displayListBuilds() const { return _displayListBuilds; }
    QTimer *refreshTimer() const { return _refreshTimer; }

    // Jumps to a loaded message, one inside a group too; says so in a snack bar when it is not loaded.
    void scrollToMessageById(const QString &messageId);
    void scrollToMessage(const ChatMessage &message);
    // The menu of a message inside a group; `position` is its block's top-left corner (global).
    TelegramMessageMenu *showGroupedMessageMenu(const ChatMessage &message, bool isMe, QPoint position);

Q_SIGNALS:
    // The room name was tapped: the room's information.
    void roomInfoRequested();
    // The opening check and the first load ended (with the room open or not).
    void opened();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildHeader();
    void buildBody();
    QWidget *buildMessageArea();
    QWidget *buildEmptyState();
    QWidget *buildSkeleton();
    QWidget *buildLoginBar();
    QWidget *buildRow(const QList<ChatDisplayItem> &items, qsizetype index, QWidget *parent);
    bool quotesBlockedMember(const ChatMessage &message, const QString &userId) const;
    QWidget *buildBlockedPlaceholder(QWidget *parent);

    QCoro::Task<> checkProfileAndInitialize();
    QCoro::Task<> initializeChat();
    void createController(const QString &userId);
    // Pops this page when it is on top; answers its navigator.
    Navigator *leave();
    void startAutoRefresh();
    void markVisibleMessagesAsViewed();
    void controllerChanged();
    void updateView();
    void onScrolled(double offset);
    void onSettled(double offset);
    void placeScrollButton();
    void setReplyingTo(std::optional<QString> messageId);
    bool eventFilter(QObject *watched, QEvent *event) override;

    QPointer<supabase::SupabaseClient> _client;
    QString _chatId;
    QString _chatName;
    std::unique_ptr<ChatRoomController> _controller;
    QPointer<BlockedUsersProvider> _blocked;
    QTimer *_refreshTimer = nullptr;
    std::optional<QString> _replyingToMessageId;
    bool _showScrollToBottom = false;
    bool _started = false;
    bool _checkFailed = false;
    int _displayListBuilds = 0;

    QWidget *_failedBox = nullptr;
    QStackedWidget *_stack = nullptr;   // progress | message area
    QStackedWidget *_content = nullptr; // skeleton | empty | list
    QWidget *_messageStack = nullptr;
    ChatMessageList *_list = nullptr;
    QPushButton *_scrollButton = nullptr;
    QWidget *_composerArea = nullptr;
    ChatComposer *_composer = nullptr;
};
