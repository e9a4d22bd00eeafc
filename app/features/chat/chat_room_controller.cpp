#include "features/chat/chat_room_controller.h"

#include "features/chat/chat_error.h"
#include "features/chat/chat_scroll_view.h"
#include "features/social/profile_setup_wizard.h"
#include "features/social/profiles_repository.h"

#include "core/clock.h"
#include "core/detached.h"
#include "core/log.h"
#include "l10n/s.h"
#include "services/app_log_service.h"
#include "services/cache_service.h"
#include "services/content_moderation_service.h"
#include "supabase/supabase_client.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"

#include <QCoroTimer>
#include <QTimer>
#include <QUuid>

#include <algorithm>

using supabase::BackendError;
using supabase::SupabaseClient;

namespace {

// Texts kept in one language for both.
const QString blockedText =
    QStringLiteral("Twoje konto zostało zablokowane przez administratora.\nNie możesz wysyłać wiadomości.");
const QString filteredText = QStringLiteral("Your message violates community rules and was not sent.");

QList<QJsonObject> toMaps(const QList<ChatMessage> &messages) {
    QList<QJsonObject> maps;
    maps.reserve(messages.size());
    for (const ChatMessage &m : messages)
        maps.append(m.toMap());
    return maps;
}

void sortByTime(QList<ChatMessage> &messages, bool newestFirst) {
    std::stable_sort(messages.begin(), messages.end(), [newestFirst](const ChatMessage &a, const ChatMessage &b) {
        return newestFirst ? a.createdAt > b.createdAt : a.createdAt < b.createdAt;
    });
}

qsizetype indexOf(const QList<ChatMessage> &messages, const QString &id) {
    for (qsizetype i = 0; i < messages.size(); ++i)
        if (messages.at(i).id == id)
            return i;
    return -1;
}

QCoro::Task<> waitForMinimumLoading(qint64 startMs) {
    const qint64 left = ChatRoomController::minimumLoadingMs - (Clock::nowMs() - startMs);
    if (left > 0)
        co_await QCoro::sleepFor(std::chrono::milliseconds(left));
}

QString oldRowId(const QJsonObject &raw) {
    for (const char *key : {"old", "oldRecord", "old_record"}) {
        const QJsonValue row = raw.value(QLatin1String(key));
        if (row.isObject())
            return row.toObject().value(QStringLiteral("id")).toString();
    }
    return {};
}

} // namespace

struct ChatRoomController::Outgoing {
    QString body;
    std::optional<QString> imageUrl;
    QString messageType;
    std::optional<QString> replyToMessageId;
};

namespace {

constexpr int keptSendKeys = 20;

QString sendSignature(const QString &userId, const QString &chatId, const QString &body,
                      const std::optional<QString> &imageUrl, const QString &type,
                      const std::optional<QString> &replyTo) {
    const QStringList parts{userId, chatId, type, body, imageUrl.value_or(QString()), replyTo.value_or(QString())};
    QStringList escaped;
    for (const QString &p : parts)
        escaped.append(QString::number(p.size()) + u':' + p);
    return escaped.join(u'|');
}

} // namespace

QString ChatRoomController::sendKeyFor(const QString &signature) const {
    for (const auto &[sig, key] : _unconfirmedSends)
        if (sig == signature)
            return key;
    // A new message, or the same words again while the first is still on its way: a key of its own.
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

void ChatRoomController::rememberUnconfirmed(const QString &signature, const QString &clientId) {
    forgetSendKey(clientId);
    _unconfirmedSends.append({signature, clientId});
    while (_unconfirmedSends.size() > keptSendKeys)
        _unconfirmedSends.removeFirst();
}

void ChatRoomController::forgetSendKey(const QString &clientId) {
    _unconfirmedSends.removeIf([&](const std::pair<QString, QString> &entry) { return entry.second == clientId; });
}

ChatRoomController::ChatRoomController(SupabaseClient &client, QString chatId, QString currentUserId, QObject *parent)
    : ChangeNotifier(parent)
    , _client(&client)
    , _repository(client)
    , _chatId(std::move(chatId))
    , _currentUserId(std::move(currentUserId)) {}

ChatRoomController::~ChatRoomController() {
    _disposed = true;
    _subscription.cancel();
}

// --- loading -------------------------------------------------------------------------------------

bool ChatRoomController::loadFromCache() {
    const auto cached = CacheService::getCachedChatMessages(_chatId);
    if (!cached || cached->isEmpty())
        return false;
    QList<ChatMessage> messages;
    for (const QJsonObject &map : *cached)
        messages.append(ChatMessage::fromMap(map));
    sortByTime(messages, false);
    mergeMessages(messages);
    return true;
}

QCoro::Task<> ChatRoomController::loadInitial() {
    const QPointer<ChatRoomController> self(this);
    const qint64 start = Clock::nowMs();
    _isLoading = true;
    notifyListeners();
    bool fromCache = false;
    try {
        fromCache = loadFromCache();
    } catch (const std::exception &e) {
        // A copy that does not read would fail every opening until it expires: it goes, and the
        // room loads from the back end.
        Log::print(QStringLiteral("⚠️ [CHAT_ROOM] Cached messages unreadable, dropped: ") +
                   QString::fromUtf8(e.what()));
        CacheService::invalidateCache(QStringLiteral("chat_messages_") + _chatId);
    }
    if (!fromCache) {
        co_await networkLoad();
        if (!self)
            co_return;
    }
    co_await waitForMinimumLoading(start);
    if (!self)
        co_return;
    _isLoading = false;
    notifyListeners();
    if (fromCache)
        runDetached(networkLoad());
}

QCoro::Task<> ChatRoomController::networkLoad() {
    const QPointer<ChatRoomController> self(this);
    const QString chatId = _chatId;
    std::optional<QList<ChatMessage>> fetched;
    try {
        fetched = co_await _repository.fetchInitial(chatId);
    } catch (const BackendError &) {
        // Logged by the repository.
    }
    if (!self)
        co_return;
    // A failed read says nothing about the room: the shown list and its cached copy stay.
    if (!fetched)
        co_return;
    CacheService::cacheChatMessages(chatId, toMaps(*fetched));
    confirmPage(*fetched);
    mergeMessages(*fetched);
}

void ChatRoomController::confirmPage(const QList<ChatMessage> &page) {
    // Oldest first; an empty page of the whole room confirms it from the start.
    const QDateTime upTo = page.isEmpty() ? QDateTime::fromMSecsSinceEpoch(0, Qt::UTC) : page.last().createdAt;
    if (!_confirmedUpTo || upTo > *_confirmedUpTo)
        _confirmedUpTo = upTo;
}

QCoro::Task<> ChatRoomController::loadOlderMessages() {
    if (_messages.isEmpty())
        co_return;
    const QPointer<ChatRoomController> self(this);
    QList<ChatMessage> older;
    try {
        older = co_await _repository.fetchOlder(_messages.last().createdAt, _chatId);
    } catch (const BackendError &) {
        // Nothing older is added; the next scroll to the end asks again.
    }
    if (!self)
        co_return;
    bool added = false;
    for (const ChatMessage &m : older) {
        if (indexOf(_messages, m.id) >= 0)
            continue;
        _messages.append(m); // older pages stay out of knownIds
        added = true;
    }
    if (!added)
        co_return;
    sortNewestFirst();
    scheduleCacheUpdate();
    notifyListeners();
}

QCoro::Task<> ChatRoomController::refreshMessages() {
    const QPointer<ChatRoomController> self(this);
    const QString chatId = _chatId;
    if (!_confirmedUpTo) {
        // No page of the server's yet (the room came from the cache): the newest page.
        std::optional<QList<ChatMessage>> newest;
        try {
            newest = co_await _repository.fetchNewest(chatId);
        } catch (const BackendError &) {
        }
        if (!self || !newest)
            co_return;
        if (!newest->isEmpty() || _messages.isEmpty())
            mergeMessages(*newest);
        if (!newest->isEmpty())
            confirmPage(*newest);
        co_return;
    }
    // From the newest message a page confirmed, never from what a send or a realtime event put on
    // screen (a copy's time is the device's clock; an event may have been dropped before it): the
    // pages read from a little before it, inclusive, and the merge keeps each id once.
    QDateTime from = _confirmedUpTo->addMSecs(-refreshOverlapMs);
    int limit = ChatRepository::pageSize;
    while (true) {
        std::optional<QList<ChatMessage>> page;
        try {
            page = co_await _repository.fetchFrom(chatId, from, limit);
        } catch (const BackendError &) {
        }
        if (!self || !page)
            co_return;
        if (!page->isEmpty()) {
            mergeMessages(*page);
            confirmPage(*page);
        }
        if (page->size() < limit)
            co_return;
        // The next page starts at the last one's time, so that messages of that instant cut off
        // by the limit come with it; a page of one instant alone is read again larger.
        const QDateTime last = page->last().createdAt;
        if (last > from) {
            from = last;
            limit = ChatRepository::pageSize;
        } else if (limit < largestRefreshPage) {
            limit = std::min(limit * 2, largestRefreshPage);
        } else {
            from = last.addMSecs(1);
        }
    }
}

// --- list updates --------------------------------------------------------------------------------

void ChatRoomController::sortNewestFirst() {
    sortByTime(_messages, true);
}

void ChatRoomController::mergeMessages(const QList<ChatMessage> &incoming) {
    if (incoming.isEmpty()) {
        _messages.clear();
        _knownIds.clear();
        notifyListeners();
        return;
    }
    QSet<QString> incomingIds;
    for (const ChatMessage &m : incoming)
        incomingIds.insert(m.id);
    QList<ChatMessage> merged;
    merged.reserve(_messages.size() + incoming.size());
    for (const ChatMessage &m : std::as_const(_messages)) {
        if (!incomingIds.contains(m.id) && _deletedIds.contains(m.id)) {
            _knownIds.remove(m.id);
            _deletedIds.remove(m.id);
            continue;
        }
        merged.append(m);
    }
    for (const ChatMessage &m : incoming) {
        const qsizetype at = indexOf(merged, m.id);
        if (!_knownIds.contains(m.id)) {
            if (at >= 0)
                merged[at] = m;
            else
                merged.append(m);
            _knownIds.insert(m.id);
        } else if (at >= 0 && (merged.at(at).body != m.body || merged.at(at).isEdited != m.isEdited)) {
            merged[at] = m;
        }
        // A known id without an entry was removed since: it stays out.
    }
    _messages = std::move(merged);
    sortNewestFirst();
    if (incoming.size() >= ChatRepository::pageSize)
        scheduleCacheUpdate();
    notifyListeners();
}

void ChatRoomController::upsertMessage(const ChatMessage &message) {
    const qsizetype at = indexOf(_messages, message.id);
    if (at >= 0)
        _messages[at] = message;
    else
        _messages.append(message);
    _knownIds.insert(message.id);
    sortNewestFirst();
    if (!message.isPending)
        scheduleCacheUpdate();
    notifyListeners();
}

void ChatRoomController::replaceOptimistic(const QString &tempId, const ChatMessage &saved) {
    _messages.removeIf([&](const ChatMessage &m) { return m.id == tempId; });
    const qsizetype at = indexOf(_messages, saved.id);
    if (at >= 0)
        _messages[at] = saved;
    else
        _messages.append(saved);
    _knownIds.remove(tempId);
    _knownIds.insert(saved.id);
    sortNewestFirst();
    scheduleCacheUpdate();
    notifyListeners();
}

void ChatRoomController::removeId(const QString &id) {
    _messages.removeIf([&](const ChatMessage &m) { return m.id == id; });
}

void ChatRoomController::handleRealtime(const RealtimeMessage &event) {
    const QString op = event.op().toUpper();
    if (op == u"INSERT" && event.newMessage) {
        const ChatMessage &m = *event.newMessage;
        const qsizetype at = indexOf(_messages, m.id);
        if (at >= 0) {
            _messages[at] = m;
        } else {
            _messages.append(m);
            sortNewestFirst();
        }
        _knownIds.insert(m.id);
        scheduleCacheUpdate();
        notifyListeners();
        scrollToBottom();
    } else if (op == u"UPDATE" && event.newMessage) {
        const qsizetype at = indexOf(_messages, event.newMessage->id);
        if (at < 0)
            return;
        _messages[at] = *event.newMessage;
        notifyListeners();
    } else if (op == u"DELETE" && event.oldMessage) {
        removeId(event.oldMessage->id);
        notifyListeners();
    } else if (op == u"DELETE") {
        const QString id = oldRowId(event.raw);
        if (id.isEmpty())
            return;
        _deletedIds.insert(id);
        removeId(id);
        notifyListeners();
    }
}

void ChatRoomController::scheduleCacheUpdate() {
    if (_cacheUpdateScheduled)
        return;
    _cacheUpdateScheduled = true;
    // Its own turn of the event loop: the list change and its notification come first.
    QTimer::singleShot(0, this, [this] {
        _cacheUpdateScheduled = false;
        writeCache();
    });
}

void ChatRoomController::writeCache() {
    QList<ChatMessage> newest = _messages.mid(0, CacheService::maxChatMessages);
    sortByTime(newest, false);
    CacheService::cacheChatMessages(_chatId, toMaps(newest));
}

// --- live sources --------------------------------------------------------------------------------

void ChatRoomController::attachRealtime() {
    _subscription.cancel();
    try {
        const QPointer<ChatRoomController> self(this);
        _subscription = _repository.realtimeChanges(_chatId).listen(
            [self](const RealtimeMessage &event) {
                if (self && !self->_disposed)
                    self->handleRealtime(event);
            },
            [](std::exception_ptr) {});
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("⚠️ [CHAT_ROOM] Realtime failed, using the message stream: ") +
                   QString::fromUtf8(e.what()));
        attachStream();
    }
}

void ChatRoomController::attachStream() {
    _subscription.cancel();
    try {
        const QPointer<ChatRoomController> self(this);
        _subscription = _repository.streamMessages(_chatId).listen(
            [self](const QList<ChatMessage> &messages) {
                if (self && !self->_disposed)
                    self->mergeMessages(messages);
            },
            [](std::exception_ptr) {});
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("⚠️ [CHAT_ROOM] Message stream failed: ") + QString::fromUtf8(e.what()));
    }
}

void ChatRoomController::scrollToBottom(bool force) {
    const QPointer<ChatRoomController> self(this);
    QTimer::singleShot(0, this, [self, force] {
        if (!self || !self->_scrollView || !self->_scrollView->isAttached())
            return;
        if (!force && self->_scrollView->offset() >= nearNewestOffset)
            return;
        self->_scrollView->animateTo(0, 250);
    });
}

// --- sending -------------------------------------------------------------------------------------

bool ChatRoomController::mentionsRowSecurity(const QString &text) {
    return text.contains(QLatin1String("RLS"), Qt::CaseInsensitive) ||
           text.contains(QLatin1String("row-level security"), Qt::CaseInsensitive);
}

QCoro::Task<ChatRoomController::SendResult> ChatRoomController::send(QString text, QWidget *context,
                                                                     std::optional<QString> replyToMessageId) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        co_return SendResult{};
    // Named first: GCC 12 loses temporaries built inside an awaited expression.
    Outgoing outgoing{trimmed, std::nullopt, QStringLiteral("text"), replyToMessageId};
    const QPointer<QWidget> guard(context);
    co_return co_await sendOutgoing(std::move(outgoing), guard);
}

QCoro::Task<ChatRoomController::SendResult> ChatRoomController::sendImage(QWidget *context, QString imageUrl,
                                                                          std::optional<QString> replyToMessageId,
                                                                          QString caption) {
    const QString trimmed = caption.trimmed();
    const QString type = trimmed.isEmpty() ? QStringLiteral("image") : QStringLiteral("mixed");
    Outgoing outgoing{trimmed, imageUrl, type, replyToMessageId};
    const QPointer<QWidget> guard(context);
    co_return co_await sendOutgoing(std::move(outgoing), guard);
}

QCoro::Task<bool> ChatRoomController::isBlocked(QString userId) {
    const QPointer<SupabaseClient> client = _client;
    try {
        if (!client)
            co_return false;
        const auto result = co_await client->from(QStringLiteral("admin_user_blocks"))
                                .select(QStringLiteral("is_active, block_reason"))
                                .eq(QStringLiteral("blocked_user_id"), userId)
                                .eq(QStringLiteral("is_active"), true)
                                .maybeSingle()
                                .execute();
        const auto row = result.row();
        co_return row && row->value(QStringLiteral("is_active")).toBool();
    } catch (const std::exception &e) {
        // Fails open: the server refuses a blocked sender's rows on its own.
        Log::print(QStringLiteral("[CHAT_ROOM] Error checking user block status: ") + QString::fromUtf8(e.what()));
        co_return false;
    }
}

void ChatRoomController::showProfileHint(QPointer<QWidget> context, bool withAction) {
    if (!context)
        return;
    const S &s = S::of(context);
    SnackBarOptions options;
    if (!withAction)
        options.background = SnackBar::errorRed; // it explains a failed send
    if (withAction) {
        options.actionLabel = s.chatCompleteProfileAction();
        const QPointer<ChatRoomController> self(this);
        options.onAction = [self, context] {
            if (!context)
                return;
            Navigator *navigator = Navigator::maybeOf(context);
            if (!navigator)
                return;
            auto opening = [](QPointer<ChatRoomController> self, QPointer<Navigator> navigator) -> QCoro::Task<> {
                auto *wizard = new ProfileSetupWizard(*self->_client);
                const QVariant done = co_await navigator->push(wizard);
                if (!self || !self->_client || done.toBool() != true)
                    co_return;
                try {
                    ProfilesRepository profiles(*self->_client);
                    co_await profiles.refreshCompleteness();
                } catch (const std::exception &e) {
                    Log::print(QStringLiteral("⚠️ [CHAT_ROOM] Profile refresh failed: ") +
                               QString::fromUtf8(e.what()));
                }
            };
            runDetached(opening(self, QPointer<Navigator>(navigator)));
        };
    }
    SnackBar::show(context, s.chatCompleteProfile(), options);
}

QCoro::Task<ChatRoomController::SendResult> ChatRoomController::sendOutgoing(Outgoing outgoing,
                                                                             QPointer<QWidget> context) {
    const QPointer<ChatRoomController> self(this);
    if (!_client)
        co_return SendResult{};
    const auto user = _client->auth().currentUser();
    if (!user)
        co_return SendResult{};
    const QString userId = user->id;

    const bool blocked = co_await isBlocked(userId);
    if (!self)
        co_return SendResult{SendStatus::Refused, {}};
    if (blocked) {
        if (context)
            SnackBar::showError(context, blockedText);
        co_return SendResult{SendStatus::Refused, {}};
    }

    if (!outgoing.body.isEmpty() && ContentModerationService::isObjectionable(outgoing.body)) {
        if (context)
            SnackBar::showError(context, filteredText);
        AppLogService::ModerationDetails details;
        details.messageText = outgoing.body;
        runDetached(AppLogService::instance().logModerationEvent(QStringLiteral("ugc_blocked_local"), details));
        co_return SendResult{SendStatus::Refused, {}};
    }

    bool complete = true;
    try {
        ProfilesRepository profiles(*_client);
        complete = co_await profiles.isProfileComplete();
    } catch (const std::exception &) {
        // No answer about the profile: the server's policy decides, and its refusal brings the hint.
    }
    if (!self)
        co_return SendResult{SendStatus::Refused, {}};
    if (!complete) {
        showProfileHint(context, true);
        co_return SendResult{SendStatus::Refused, {}};
    }

    ChatMessage optimistic;
    optimistic.id = QStringLiteral("temp_") + QString::number(Clock::nowMs());
    optimistic.chatId = _chatId;
    optimistic.senderUserId = userId;
    optimistic.body = outgoing.body;
    optimistic.imageUrl = outgoing.imageUrl;
    optimistic.messageType = outgoing.messageType;
    optimistic.createdAt = Clock::now().toUTC();
    optimistic.senderDisplayName = QStringLiteral("You");
    optimistic.replyToMessageId = outgoing.replyToMessageId;
    optimistic.isPending = true;
    const QString tempId = optimistic.id;
    upsertMessage(optimistic);
    scrollToBottom(true);

    // The same message sent again after a failure carries the same key: stored once.
    const QString signature = sendSignature(userId, _chatId, outgoing.body, outgoing.imageUrl, outgoing.messageType,
                                            outgoing.replyToMessageId);
    const QString clientId = sendKeyFor(signature);
    ChatRepository repository(*_client);
    std::optional<ChatMessage> saved;
    QString failure;
    try {
        if (outgoing.imageUrl)
            saved =
                co_await repository.sendImageMessage(outgoing.body, _chatId, *outgoing.imageUrl, outgoing.messageType,
                                                     outgoing.replyToMessageId, userId, clientId);
        else
            saved =
                co_await repository.sendMessage(_chatId, outgoing.body, userId, outgoing.replyToMessageId, clientId);
    } catch (const ChatError &e) {
        failure = e.message();
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!saved) {
        // The answer may have been lost after the server stored the message: ask for it by its key
        // before telling the member it failed.
        try {
            saved = co_await repository.findSent(userId, clientId);
        } catch (const std::exception &e) {
            Log::print(QStringLiteral("⚠️ [CHAT_ROOM] Could not ask whether the send was stored: ") +
                       QString::fromUtf8(e.what()));
        }
        if (saved)
            Log::print(QStringLiteral("[CHAT_ROOM] The send was stored though its answer was lost: ") + saved->id);
    }
    if (self) {
        if (saved)
            forgetSendKey(clientId);
        else
            rememberUnconfirmed(signature, clientId);
    }
    if (!self)
        co_return saved ? SendResult{SendStatus::Sent, {}} : SendResult{SendStatus::Failed, failure};
    if (saved) {
        replaceOptimistic(tempId, *saved);
        co_return SendResult{SendStatus::Sent, {}};
    }

    // The room stays on screen: the copy goes, the caller puts the text back, a snack bar says why.
    removeId(tempId);
    _knownIds.remove(tempId);
    notifyListeners();
    Log::print(QStringLiteral("❌ [CHAT_ROOM] Send failed: ") + failure);
    if (mentionsRowSecurity(failure))
        showProfileHint(context, false);
    else if (context)
        SnackBar::showError(context, failure);
    co_return SendResult{SendStatus::Failed, failure};
}
