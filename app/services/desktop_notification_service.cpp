#include "services/desktop_notification_service.h"

#include "core/clock.h"
#include "core/detached.h"
#include "core/iso_date_time.h"
#include "core/json_fields.h"
#include "core/log.h"
#include "core/preferences.h"
#include "core/stream.h"
#include "notifications/desktop_payload.h"
#include "notifications/notification_router.h"
#include "providers/auth_provider.h"
#include "services/chat_notifications_service.h"
#include "services/local_notifier.h"
#include "supabase/supabase_client.h"

#include <QJsonDocument>

#include <algorithm>
#include <exception>
#include <stdexcept>

using supabase::PostgresChangeEvent;
using supabase::PostgresChangePayload;
using supabase::RealtimeSubscribeStatus;
using supabase::SupabaseClient;

namespace {

std::optional<QString> textOf(const QJsonObject &payload, const QString &key) {
    return json_fields::anyAsText(payload, key);
}

QString textOr(const QJsonObject &payload, const QString &key, const QString &fallback = {}) {
    return textOf(payload, key).value_or(fallback);
}

// The English text when it says something, else the Polish one: a blank English twin means that
// nobody translated it, not that the notification should read empty.
QString englishOr(const QJsonObject &payload, const QString &englishKey, const QString &polishKey,
                  const QString &fallback = {}) {
    const auto english = textOf(payload, englishKey);
    if (english && !english->trimmed().isEmpty())
        return *english;
    return textOr(payload, polishKey, fallback);
}

QString pick(const QString &language, const QString &english, const QString &polish) {
    return language == u"en" ? english : polish;
}

// The row's payload: an object as it is, text holding an object decoded, anything else empty. Text
// that holds no object is a broken row.
QJsonObject payloadOf(const QJsonValue &value) {
    if (value.isObject())
        return value.toObject();
    if (!value.isString())
        return {};
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(value.toString().toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        throw std::invalid_argument("payload is not JSON: " + error.errorString().toStdString());
    if (!document.isObject())
        throw std::invalid_argument("payload is not a JSON object");
    return document.object();
}

QVariantMap routingDataOf(const DesktopNotification &notification) {
    QVariantMap data;
    for (auto it = notification.data.constBegin(); it != notification.data.constEnd(); ++it)
        data.insert(it.key(), it.value().isNull() ? QString() : it.value());
    return data;
}

} // namespace

DesktopNotificationService &DesktopNotificationService::instance() {
    static DesktopNotificationService *service = new DesktopNotificationService;
    return *service;
}

DesktopNotificationService::DesktopNotificationService() {
    for (NotifCategory category : categories())
        _categoryEnabled.insert(category, true);
}

DesktopNotificationService::~DesktopNotificationService() = default;

const QList<NotifCategory> &DesktopNotificationService::categories() {
    static const QList<NotifCategory> all{NotifCategory::signals, NotifCategory::traderAnalyses, NotifCategory::market,
                                          NotifCategory::blog,    NotifCategory::chat,           NotifCategory::other};
    return all;
}

QString DesktopNotificationService::prefKey(NotifCategory category) {
    switch (category) {
    case NotifCategory::signals:
        return QStringLiteral("signals");
    case NotifCategory::traderAnalyses:
        return QStringLiteral("trader_analyses");
    case NotifCategory::market:
        return QStringLiteral("market");
    case NotifCategory::blog:
        return QStringLiteral("blog");
    case NotifCategory::chat:
        return QStringLiteral("chat");
    case NotifCategory::other:
        return QStringLiteral("other");
    }
    return {};
}

QStringList DesktopNotificationService::eventTypes(NotifCategory category) {
    switch (category) {
    case NotifCategory::signals:
        return {QStringLiteral("SIGNAL_NEW"), QStringLiteral("SIGNAL_UPDATE"), QStringLiteral("SIGNAL_CLOSED")};
    case NotifCategory::traderAnalyses:
        return {QStringLiteral("BRASTOW_ANALYSIS"), QStringLiteral("VELKO_ANALYSIS"),
                QStringLiteral("ORVANTA_AI_ANALYSIS")};
    case NotifCategory::market:
        return {QStringLiteral("DAILY_OVERVIEW"), QStringLiteral("NEWS_HIGH_IMPACT"), QStringLiteral("EVENT_NEW")};
    case NotifCategory::blog:
        return {QStringLiteral("BLOG_NEW_FREE"), QStringLiteral("BLOG_NEW_PREMIUM")};
    case NotifCategory::chat:
        return {QStringLiteral("CHAT_MESSAGE")};
    case NotifCategory::other:
        return {QStringLiteral("MANUAL_PUSH")};
    }
    return {};
}

std::optional<NotifCategory> DesktopNotificationService::categoryForEvent(const QString &eventType) {
    for (NotifCategory category : categories())
        if (eventTypes(category).contains(eventType))
            return category;
    return std::nullopt;
}

SupabaseClient &DesktopNotificationService::_supabase() const {
    if (_client)
        return *_client;
    return SupabaseClient::instance();
}

void DesktopNotificationService::setNotifier(std::unique_ptr<LocalNotifier> notifier) {
    _notifier = std::move(notifier);
}

// --- start-up -------------------------------------------------------------------------------------

QCoro::Task<> DesktopNotificationService::initialize() {
    if (_initialized)
        co_return;
    _initialized = true;
    _loadPreferences();
    _initLocalNotifications();
    _subscribeToOutbox();
    Log::print(QStringLiteral("[DesktopNotif] ✅ Initialized"));
    if (_listOwner)
        runDetached(_loadRecent(*_listOwner));
}

void DesktopNotificationService::_loadPreferences() {
    for (NotifCategory category : categories())
        if (const auto stored = Preferences::instance().getBool(preferencePrefix + prefKey(category)))
            _categoryEnabled[category] = *stored;
}

void DesktopNotificationService::_initLocalNotifications() {
    try {
        if (!_notifier)
            _notifier = LocalNotifier::fromEngine();
        _notifier->setup(QStringLiteral("Orvanta"));
        _localNotifierReady = true;
        Log::print(QStringLiteral("[DesktopNotif] Windows local notifications ready"));
    } catch (...) {
        Log::print(QStringLiteral("[DesktopNotif] Windows notifier setup error: ") +
                   streamErrorMessage(std::current_exception()));
    }
}

void DesktopNotificationService::_subscribeToOutbox() {
    _channel = _supabase().channel(channelName);
    _channel
        ->onPostgresChanges(PostgresChangeEvent::Insert, QStringLiteral("public"),
                            QStringLiteral("notifications_outbox"), QString(),
                            [this](const PostgresChangePayload &event) { runDetached(onOutboxInsert(event)); })
        .subscribe([](RealtimeSubscribeStatus status, const QString &) {
            Log::print(QStringLiteral("[DesktopNotif] Realtime status: ") +
                       supabase::realtimeSubscribeStatusName(status));
        });
}

void DesktopNotificationService::dispose() {
    _disposed = true;
    if (_channel) {
        QPointer<supabase::RealtimeChannel> channel = _channel;
        _channel.clear();
        // The channel lives on a client; one that is gone took its channels with it.
        if (_client || SupabaseClient::isInitialized())
            runDetached(_supabase().removeChannel(channel));
    }
    disconnect(this, &ChangeNotifier::changed, nullptr, nullptr);
}

void DesktopNotificationService::resetForTesting() {
    if (_channel)
        dispose();
    disconnect(this, &ChangeNotifier::changed, nullptr, nullptr);
    disconnect(_accountWatch);
    _authProvider.clear();
    _listOwner.reset();
    lifecycleState = QStringLiteral("resumed");
    onToast = nullptr;
    raiseWindow = nullptr;
    _notifications.clear();
    for (NotifCategory category : categories())
        _categoryEnabled[category] = true;
    _initialized = false;
    _disposed = false;
    _localNotifierReady = false;
}

QString DesktopNotificationService::lifecycleStateName(Qt::ApplicationState state) {
    switch (state) {
    case Qt::ApplicationActive:
        return QStringLiteral("resumed");
    case Qt::ApplicationInactive:
        return QStringLiteral("inactive");
    case Qt::ApplicationHidden:
        return QStringLiteral("hidden");
    case Qt::ApplicationSuspended:
        return QStringLiteral("paused");
    }
    return QStringLiteral("inactive");
}

// --- one insert -----------------------------------------------------------------------------------

QCoro::Task<std::optional<DesktopNotification>> DesktopNotificationService::_accept(QJsonObject row) {
    const qint64 arrivalMs = Clock::nowMs();
    const QJsonValue eventTypeValue = row.value(QStringLiteral("event_type"));
    if (!eventTypeValue.isUndefined() && !eventTypeValue.isNull() && !eventTypeValue.isString())
        throw std::invalid_argument("event_type is not text");
    const QString eventType = eventTypeValue.toString();
    const QJsonObject payload = payloadOf(row.value(QStringLiteral("payload")));
    const QString id = json_fields::anyAsText(row, QStringLiteral("id")).value_or(QString::number(arrivalMs));
    QDateTime createdAt = QDateTime::fromMSecsSinceEpoch(arrivalMs);
    if (const QJsonValue created = row.value(QStringLiteral("created_at")); created.isString())
        if (const auto parsed = parseIsoDateTime(created.toString(), ZonelessTime::Utc))
            createdAt = *parsed;

    if (!_shouldShowNotification())
        co_return std::nullopt;
    if (const auto category = categoryForEvent(eventType); category && !_categoryEnabled.value(*category))
        co_return std::nullopt;
    // The server cannot know a desktop's language: a push for the other language stops here.
    if (eventType == u"MANUAL_PUSH") {
        const auto language = textOf(payload, QStringLiteral("target_language"));
        if (language && !language->isEmpty() && language->toLower() != currentLanguage())
            co_return std::nullopt;
    }
    if (eventType == u"CHAT_MESSAGE") {
        const QString channelId = textOr(payload, QStringLiteral("channel_id")).toLower();
        if (!channelId.isEmpty() && co_await _isChannelMuted(channelId))
            co_return std::nullopt;
        if (_disposed)
            co_return std::nullopt;
    }

    const TitleBody texts = buildTitleBody(eventType, payload, currentLanguage());
    DesktopNotification notification;
    notification.id = id;
    notification.eventType = eventType;
    notification.title = texts.title;
    notification.body = texts.body;
    notification.data = desktop_payload::forOutboxEvent(eventType, payload);
    notification.createdAt = createdAt;
    co_return notification;
}

QCoro::Task<> DesktopNotificationService::onOutboxInsert(PostgresChangePayload event) {
    if (_disposed)
        co_return;
    std::exception_ptr failure;
    try {
        const QJsonObject row = event.newRecord;
        if (row.isEmpty())
            co_return;
        const std::optional<DesktopNotification> accepted = co_await _accept(row);
        if (!accepted || _disposed)
            co_return;
        const DesktopNotification &notification = *accepted;
        if (_holds(notification.id))
            co_return; // read with the recent ones a moment ago
        _notifications.prepend(notification);
        while (_notifications.size() > maxNotifications)
            _notifications.removeLast();
        notifyListeners();

        if (lifecycleState == u"resumed") {
            if (onToast)
                onToast(notification);
        } else {
            _showSystemNotification(notification);
        }
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    Log::print(QStringLiteral("[DesktopNotif] Error processing outbox insert: ") + streamErrorMessage(failure) +
               QStringLiteral("\n"));
}

void DesktopNotificationService::setAuthProvider(AuthProvider *provider) {
    disconnect(_accountWatch);
    _authProvider = provider;
    if (provider)
        _accountWatch = connect(provider, &ChangeNotifier::changed, this, &DesktopNotificationService::_followAccount);
    _followAccount();
}

void DesktopNotificationService::_followAccount() {
    const std::optional<supabase::Session> session =
        _authProvider ? _authProvider->currentSession() : std::optional<supabase::Session>();
    const std::optional<QString> owner = session ? std::optional<QString>(session->user.id) : std::nullopt;
    if (owner == _listOwner)
        return;
    _listOwner = owner;
    // One member's notifications are never shown to the next one at this machine.
    if (!_notifications.isEmpty()) {
        _notifications.clear();
        notifyListeners();
    }
    if (_initialized && owner)
        runDetached(_loadRecent(*owner));
}

bool DesktopNotificationService::_holds(const QString &id) const {
    return std::any_of(_notifications.begin(), _notifications.end(),
                       [&id](const DesktopNotification &n) { return n.id == id; });
}

QString DesktopNotificationService::_seenKey(const QString &owner) {
    return QStringLiteral("desktop_notif_seen_until_") + owner;
}

void DesktopNotificationService::_rememberSeen() {
    if (!_listOwner || _notifications.isEmpty() || unreadCount() > 0)
        return;
    Preferences::instance().setString(_seenKey(*_listOwner),
                                      formatIsoDateTime(_notifications.first().createdAt.toUTC()));
}

QCoro::Task<> DesktopNotificationService::_loadRecent(QString owner) {
    // The feed brings only what is sent while the app runs; what was sent before this member signed
    // in here (a push to all, a signal) is read back from the outbox, as far as it lets them.
    std::exception_ptr failure;
    try {
        const QDateTime since = Clock::now().toUTC().addDays(-recentDays);
        const auto result = co_await _supabase()
                                .from(QStringLiteral("notifications_outbox"))
                                .select(QStringLiteral("id,event_type,payload,created_at"))
                                .gte(QStringLiteral("created_at"), formatIsoDateTime(since))
                                .order(QStringLiteral("created_at"), supabase::Order::Desc)
                                .limit(maxNotifications)
                                .execute();
        if (_disposed || _listOwner != owner)
            co_return;
        const std::optional<QDateTime> seenUntil = [&]() -> std::optional<QDateTime> {
            const auto stored = Preferences::instance().getString(_seenKey(owner));
            return stored ? parseIsoDateTime(*stored, ZonelessTime::Utc) : std::nullopt;
        }();
        QList<DesktopNotification> recent;
        for (const QJsonObject &row : result.rows()) {
            std::optional<DesktopNotification> accepted;
            try {
                accepted = co_await _accept(row);
            } catch (const std::exception &e) {
                Log::print(QStringLiteral("[DesktopNotif] Error processing outbox insert: ") +
                           QString::fromUtf8(e.what()));
            }
            if (_disposed || _listOwner != owner)
                co_return;
            if (!accepted || _holds(accepted->id))
                continue;
            accepted->isRead = seenUntil && accepted->createdAt <= *seenUntil;
            recent.append(*accepted);
        }
        if (recent.isEmpty())
            co_return;
        // Live arrivals while this was read are newer: they stay first.
        _notifications.append(recent);
        std::stable_sort(
            _notifications.begin(), _notifications.end(),
            [](const DesktopNotification &a, const DesktopNotification &b) { return a.createdAt > b.createdAt; });
        while (_notifications.size() > maxNotifications)
            _notifications.removeLast();
        notifyListeners();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    Log::print(QStringLiteral("[DesktopNotif] Error reading recent notifications: ") + streamErrorMessage(failure));
}

bool DesktopNotificationService::_shouldShowNotification() const {
    return _authProvider && _authProvider->currentSession().has_value();
}

QCoro::Task<bool> DesktopNotificationService::_isChannelMuted(QString channelId) {
    static const QHash<QString, QString> polishTwins{
        {QStringLiteral("ogloszenia_en"), QStringLiteral("ogloszenia")},
        {QStringLiteral("analizy_en"), QStringLiteral("analizy")},
        {QStringLiteral("community_en"), QStringLiteral("community")},
        {QStringLiteral("dyskusja_free_en"), QStringLiteral("dyskusja_free")},
        {QStringLiteral("velko_tradingroom_en"), QStringLiteral("velko_tradingroom")},
        {QStringLiteral("brastow_tradingroom_en"), QStringLiteral("brastow_tradingroom")},
        {QStringLiteral("orvanta_ai_tradingroom_en"), QStringLiteral("orvanta_ai_tradingroom")}};
    std::exception_ptr failure;
    try {
        const QString mapped = polishTwins.value(channelId, channelId);
        QCoro::Task<std::optional<QJsonObject>> read = _muteRowReader ? _muteRowReader(mapped) : _readMuteRow(mapped);
        const auto row = co_await std::move(read);
        co_return row && row->value(QStringLiteral("is_muted")) == QJsonValue(true);
    } catch (...) {
        failure = std::current_exception();
    }
    Log::print(QStringLiteral("[DesktopNotif] Mute check error: ") + streamErrorMessage(failure));
    co_return false;
}

QCoro::Task<std::optional<QJsonObject>> DesktopNotificationService::_readMuteRow(QString channelId) {
    SupabaseClient &client = _supabase();
    const auto user = client.auth().currentUser();
    if (!user)
        co_return std::nullopt;
    co_return co_await ChatNotificationsService::readMuteRow(client, user->id, channelId);
}

// --- showing and opening --------------------------------------------------------------------------

void DesktopNotificationService::_showSystemNotification(const DesktopNotification &notification) {
    if (!_localNotifierReady || !_notifier)
        return;
    _notifier->show(notification.title, notification.body,
                    [this, notification] { _onWindowsNotificationTap(notification); });
}

void DesktopNotificationService::_onWindowsNotificationTap(const DesktopNotification &notification) {
    try {
        if (raiseWindow)
            raiseWindow();
        runDetached(
            _open(NotificationMessage{QStringLiteral("desktop_win_") + notification.id, routingDataOf(notification)}));
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("[DesktopNotif] Error handling Windows tap: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> DesktopNotificationService::handleNotificationTap(DesktopNotification notification) {
    markRead(notification.id);
    NotificationMessage message{QStringLiteral("desktop_") + notification.id, routingDataOf(notification)};
    QCoro::Task<> opening = _open(std::move(message));
    co_await std::move(opening);
}

QCoro::Task<> DesktopNotificationService::_open(NotificationMessage message) {
    QCoro::Task<> opening = _opener ? _opener(std::move(message))
                                    : NotificationRouter::instance().handleNotificationOpen(std::move(message));
    co_await std::move(opening);
}

// --- the list and the switches --------------------------------------------------------------------

int DesktopNotificationService::unreadCount() const {
    return int(std::count_if(_notifications.begin(), _notifications.end(),
                             [](const DesktopNotification &n) { return !n.isRead; }));
}

void DesktopNotificationService::markRead(const QString &id) {
    for (DesktopNotification &notification : _notifications) {
        if (notification.id == id) {
            notification.isRead = true;
            _rememberSeen();
            notifyListeners();
            return;
        }
    }
}

void DesktopNotificationService::markAllRead() {
    for (DesktopNotification &notification : _notifications)
        notification.isRead = true;
    _rememberSeen();
    notifyListeners();
}

QCoro::Task<> DesktopNotificationService::setCategoryEnabled(NotifCategory category, bool enabled) {
    _categoryEnabled[category] = enabled;
    notifyListeners();
    Preferences::instance().setBool(preferencePrefix + prefKey(category), enabled);
    co_return;
}

// --- titles and bodies ----------------------------------------------------------------------------

QString DesktopNotificationService::currentLanguage() const {
    const QLocale locale = _systemLocale ? _systemLocale() : QLocale::system();
    return locale.language() == QLocale::English ? QStringLiteral("en") : QStringLiteral("pl");
}

QString DesktopNotificationService::traderDisplayName(const QString &trader) {
    return trader.toLower() == u"brastow" ? QStringLiteral("Brastow") : QStringLiteral("Velkofxor");
}

QString DesktopNotificationService::channelDisplayName(const QString &channelId, const QString &language) {
    struct Room {
        QStringList ids;
        QString english;
        QString polish;
    };
    static const QList<Room> rooms{{{QStringLiteral("ogloszenia"), QStringLiteral("ogloszenia_en")},
                                    QStringLiteral("Broadcast"),
                                    QStringLiteral("Kanał nadawczy")},
                                   {{QStringLiteral("analizy"), QStringLiteral("analizy_en")},
                                    QStringLiteral("Group Analysis"),
                                    QStringLiteral("Analizy grupowe")},
                                   {{QStringLiteral("community"), QStringLiteral("community_en")},
                                    QStringLiteral("Discussion"),
                                    QStringLiteral("Dyskusja")},
                                   {{QStringLiteral("dyskusja_free"), QStringLiteral("dyskusja_free_en")},
                                    QStringLiteral("Free Discussion"),
                                    QStringLiteral("Dyskusja FREE")},
                                   {{QStringLiteral("wyniki")}, QStringLiteral("Results"), QStringLiteral("Wyniki")},
                                   {{QStringLiteral("velko_tradingroom_en")},
                                    QStringLiteral("VelkoFXOR Trading Room"),
                                    QStringLiteral("VelkoFXOR Trading Room")}};
    for (const Room &room : rooms)
        if (room.ids.contains(channelId))
            return pick(language, room.english, room.polish);
    return pick(language, QStringLiteral("Chat"), QStringLiteral("Czat"));
}

DesktopNotificationService::TitleBody DesktopNotificationService::buildTitleBody(const QString &eventType,
                                                                                 const QJsonObject &payload,
                                                                                 const QString &language) {
    const bool en = language == u"en";
    const QString trader = traderDisplayName(textOr(payload, QStringLiteral("trader")));
    const QString symbol = textOr(payload, QStringLiteral("symbol")).toUpper();
    const bool buy = textOr(payload, QStringLiteral("type")).toUpper().contains(u"BUY");
    const QString side = buy ? QStringLiteral("BUY") : QStringLiteral("SELL");
    const QString arrow = buy ? QStringLiteral("📈") : QStringLiteral("📉");
    // The text of a language pair, the English one first.
    auto tr = [&](const char *english, const char *polish) {
        return en ? QString::fromUtf8(english) : QString::fromUtf8(polish);
    };
    // Bodies with an English twin: English as long as it says something, else Polish.
    auto bilingual = [&](const char *englishKey, const char *polishKey) {
        const QString polish = QString::fromLatin1(polishKey);
        return en ? englishOr(payload, QString::fromLatin1(englishKey), polish) : textOr(payload, polish);
    };

    if (eventType == u"SIGNAL_NEW")
        return {trader + tr(" – New signal ", " – Nowy sygnał ") + arrow, symbol + u' ' + side};
    if (eventType == u"SIGNAL_UPDATE") {
        QString body = textOr(payload, QStringLiteral("update_text"));
        if (body.isEmpty())
            body = tr("Signal has been updated", "Sygnał został zaktualizowany");
        return {trader + tr(" – Signal update", " – Aktualizacja sygnału"), body};
    }
    if (eventType == u"SIGNAL_CLOSED")
        return {trader + tr(" – Signal closed", " – Sygnał zamknięty"),
                symbol + QStringLiteral(" – ") + textOr(payload, QStringLiteral("result"))};
    if (eventType == u"CHAT_MESSAGE") {
        const QString room = channelDisplayName(textOr(payload, QStringLiteral("channel_id")), language);
        QString body = textOr(payload, QStringLiteral("message_preview"));
        if (body.isEmpty())
            body = tr("Sent a message", "Wysłał wiadomość");
        return {textOr(payload, QStringLiteral("author_display_name")) + QStringLiteral(" · ") + room, body};
    }
    if (eventType == u"DAILY_OVERVIEW")
        return {tr("📊 Daily market overview is now available!", "📊 Codzienny przegląd rynku już dostępny!"),
                tr("Read the most important market insights for today.",
                   "Przeczytaj najważniejsze informacje dotyczące dnia dzisiejszego.")};
    if (eventType == u"NEWS_HIGH_IMPACT") {
        QString body = bilingual("title_en", "title");
        if (body.isEmpty())
            body = tr("Breaking news", "Ważna wiadomość");
        return {QStringLiteral("ORVANTA NEWS ‼\uFE0F"), body};
    }
    if (eventType == u"MANUAL_PUSH") {
        const QString orvanta = QStringLiteral("Orvanta");
        const QString title = en ? englishOr(payload, QStringLiteral("title_en"), QStringLiteral("title"), orvanta)
                                 : textOr(payload, QStringLiteral("title"), orvanta);
        return {title, bilingual("body_en", "body")};
    }
    if (eventType == u"EVENT_NEW") {
        const QString body =
            textOf(payload, QStringLiteral("event_name")).value_or(textOr(payload, QStringLiteral("title")));
        return {tr("📅 New event", "📅 Nowe wydarzenie"), body};
    }
    if (eventType == u"BLOG_NEW_FREE")
        return {tr("📝 New post", "📝 Nowy wpis"), bilingual("title_en", "title")};
    if (eventType == u"BLOG_NEW_PREMIUM")
        return {tr("⭐ New premium post", "⭐ Nowy wpis premium"), bilingual("title_en", "title")};
    if (eventType == u"BRASTOW_ANALYSIS")
        return {tr("Brastow – New analysis", "Brastow – Nowa analiza"), bilingual("body_en", "body")};
    if (eventType == u"VELKO_ANALYSIS")
        return {tr("Velkofxor – Analyses / Signals", "Velkofxor – Analizy / Sygnały"), bilingual("body_en", "body")};
    if (eventType == u"ORVANTA_AI_ANALYSIS")
        return {tr("Orvanta AI – New analysis", "Orvanta AI – Nowa analiza"), bilingual("body_en", "body")};
    return {QStringLiteral("Orvanta"), tr("New notification", "Nowe powiadomienie")};
}
