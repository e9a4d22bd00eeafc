#pragma once

#include "features/chat/chat_message.h"
#include "features/chat/chat_repository.h"
#include "features/chat/realtime_message.h"

#include "core/stream.h"
#include "toolkit/change_notifier.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <optional>
#include <utility>

class ChatScrollView;

namespace supabase {
class SupabaseClient;
}

// The message state of one open chat room and its only writer: the cache-first first load, older
// pages, refreshes, realtime changes, optimistic sends of texts and images, and keeping the view at
// the newest message. Nothing here puts the room into an error state: reads that fail keep what is
// shown, and a failed send is answered to its caller with the room still on screen. The room page creates one per room,
// listens to it and destroys it with itself; no listener hears anything after that.
class ChatRoomController final : public ChangeNotifier {
    Q_OBJECT
public:
    static constexpr int minimumLoadingMs = 300;
    static constexpr int nearNewestOffset = 300;
    // A refresh reads again this far behind the newest message a server page confirmed: a message
    // whose transaction began before the page was read but ended after it carries the earlier time.
    static constexpr int refreshOverlapMs = 10000;
    // A refresh page full of one instant is read again this much larger, up to the largest page.
    static constexpr int largestRefreshPage = 800;

    enum class SendStatus {
        Sent,
        Skipped, // a blank text or nobody signed in: nothing was shown
        Refused, // a blocked account, a filtered text or an incomplete profile: a snack bar said why
        Failed,  // the write failed: the optimistic copy is gone, the caller puts the text back
    };
    struct SendResult {
        SendStatus status = SendStatus::Skipped;
        QString error; // the failure's text when Failed
    };

    ChatRoomController(supabase::SupabaseClient &client, QString chatId, QString currentUserId,
                       QObject *parent = nullptr);
    ~ChatRoomController() override;

    const QString &chatId() const { return _chatId; }
    const QString &currentUserId() const { return _currentUserId; }
    // Newest first.
    const QList<ChatMessage> &messages() const { return _messages; }
    bool isLoading() const { return _isLoading; }
    const QSet<QString> &knownIds() const { return _knownIds; }
    const QSet<QString> &deletedIds() const { return _deletedIds; }
    // The newest time up to which a page of the server's showed the room whole; the next refresh
    // reads from there. None before the first page; a page of an empty room confirms from the start.
    const std::optional<QDateTime> &confirmedUpTo() const { return _confirmedUpTo; }

    // Not owned; the list clears it when it goes.
    void setScrollView(ChatScrollView *view) { _scrollView = view; }

    // Never fails: an unreadable cached copy is dropped, a failed read keeps what is shown.
    QCoro::Task<> loadInitial();
    QCoro::Task<> loadOlderMessages();
    QCoro::Task<> refreshMessages();

    void mergeMessages(const QList<ChatMessage> &incoming);
    void upsertMessage(const ChatMessage &message);
    void replaceOptimistic(const QString &tempId, const ChatMessage &saved);
    void handleRealtime(const RealtimeMessage &event);

    // Listens to the room's channel; falls back to the message stream when subscribing fails.
    void attachRealtime();
    void attachStream();

    // Feedback goes to snack bars over `context` while it exists; the profile wizard is pushed
    // on its navigator.
    QCoro::Task<SendResult> send(QString text, QWidget *context, std::optional<QString> replyToMessageId = {});
    QCoro::Task<SendResult> sendImage(QWidget *context, QString imageUrl, std::optional<QString> replyToMessageId,
                                      QString caption);

    // After the next frame; unless forced only when the reader is near the newest message.
    void scrollToBottom(bool force = false);

    // Whether a send failure's text says that the row policies refused it (a profile without a
    // nickname): "RLS" or "row-level security" in any case.
    static bool mentionsRowSecurity(const QString &text);

private:
    struct Outgoing;
    QCoro::Task<SendResult> sendOutgoing(Outgoing outgoing, QPointer<QWidget> context);
    QCoro::Task<> networkLoad();
    QCoro::Task<bool> isBlocked(QString userId);
    void showProfileHint(QPointer<QWidget> context, bool withAction);
    void sortNewestFirst();
    void scheduleCacheUpdate();
    void writeCache();
    void removeId(const QString &id);
    bool loadFromCache();
    void confirmPage(const QList<ChatMessage> &page);
    QString sendKeyFor(const QString &signature) const;
    void rememberUnconfirmed(const QString &signature, const QString &clientId);
    void forgetSendKey(const QString &clientId);

    QPointer<supabase::SupabaseClient> _client;
    ChatRepository _repository;
    QString _chatId;
    QString _currentUserId;
    QList<ChatMessage> _messages;
    bool _isLoading = true;
    StreamSubscription _subscription;
    QSet<QString> _knownIds;
    QSet<QString> _deletedIds;
    ChatScrollView *_scrollView = nullptr;
    std::optional<QDateTime> _confirmedUpTo;
    // Sends that failed as far as this device knows, by what they carry (signature, key): a retry
    // of the same message goes with the same key, so that the server stores it once.
    QList<std::pair<QString, QString>> _unconfirmedSends;
    bool _cacheUpdateScheduled = false;
    bool _disposed = false;
};
