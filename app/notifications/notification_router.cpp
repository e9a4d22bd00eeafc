/*
 * Turns an opened notification or link into navigation. An open is debounced, remembered as
 * pending and dispatched on its deep link, then its type or target, then its screen. The chosen
 * handler waits for a visible navigator, sends anonymous users to the login gate where the
 * destination asks for it, and replaces the stack; a two-step open also pushes a second screen
 * over a main tab behind a cover. The pending message is shared state: while it is set, a failed
 * wait schedules a later retry, and several openers clear it once they have a navigator.
 */
#include "notifications/notification_router.h"

#include "core/clock.h"
#include "core/detached.h"
#include "core/env_loader.h"
#include "core/error_text.h"
#include "core/log.h"
#include "features/chat/social_constants.h"
#include "navigation/push_navigation.h"
#include "notifications/notification_destination.h"
#include "providers/auth_provider.h"
#include "services/trading_rooms.h"
#include "services/url_launcher.h"
#include "toolkit/navigator.h"
#include "toolkit/provider.h"
#include "ui/orvanta_theme.h"
#include "widgets/progress_ring.h"

#include <QCoroTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

void log(const QString &message) {
    Log::print(QStringLiteral("[NOTIFICATION_ROUTER] ") + message);
}

// The timer is a local of the coroutine, so it lives in the coroutine frame until its timeout
// resumes the wait.
QCoro::Task<> timerSleep(int ms) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
}

// One replaceable function for the whole process; setSleepForTesting writes through the returned
// reference and pause calls it.
NotificationRouter::Sleep &sleeper() {
    static NotificationRouter::Sleep sleep = timerSleep;
    return sleep;
}

// A missing key read with QVariantMap::value gives an invalid QVariant, while a JSON null
// converted to a map gives a nullptr one. Both count as null; empty text does not.
bool isNullValue(const QVariant &value) {
    return !value.isValid() || value.typeId() == QMetaType::Nullptr;
}

bool isPresent(const QVariantMap &map, const QString &key) {
    const auto it = map.constFind(key);
    return it != map.constEnd() && !isNullValue(*it);
}

// A key read as optional text: absent or null gives none; a value of another kind is an error.
std::optional<QString> optionalText(const QVariantMap &map, const QString &key) {
    if (!isPresent(map, key))
        return std::nullopt;
    const QVariant value = map.value(key);
    // JSON params such as {"signalId": 42} hold a number, so reading signalId raises here instead
    // of converting it to "42". The exception ends the navigation, and handleNotificationOpen logs
    // it.
    if (value.typeId() != QMetaType::QString)
        throw std::invalid_argument(QStringLiteral("the value of \"%1\" is a %2, not text")
                                        .arg(key, QString::fromLatin1(value.typeName()))
                                        .toStdString());
    return value.toString();
}

// Unlike optionalText this never raises over the kind of value: an absent key, a null or a number
// is simply not equal. The comparison is case-sensitive, so "CHAT_MESSAGE" does not match
// "chat_message".
bool textEquals(const QVariantMap &map, const QString &key, QStringView expected) {
    const QVariant value = map.value(key);
    return value.typeId() == QMetaType::QString && value.toString() == expected;
}

QString orNull(const std::optional<QString> &text) {
    return text ? *text : QStringLiteral("null");
}

// Maps are logged as JSON, which the log's redaction reads.
QString describe(const QVariantMap &map) {
    return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact));
}

// For the log only. If a key is repeated, the map keeps its last value, whereas queryValue returns
// the first: with "trader=a&trader=b" the log shows b and the navigation uses a.
QString describeQuery(const QUrl &url) {
    QVariantMap map;
    for (const auto &[key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
        map.insert(key, value);
    return describe(map);
}

// The hasQueryItem test separates an absent key from an empty one: "token=" gives empty text, no
// token key gives none.
std::optional<QString> queryValue(const QUrl &url, const QString &key) {
    const QUrlQuery query(url);
    if (!query.hasQueryItem(key))
        return std::nullopt;
    return query.queryItemValue(key, QUrl::FullyDecoded);
}

// "Ready": the key holds a navigator that is still part of a shown window.
bool isReady(const Navigator *navigator) {
    return navigator && navigator->isVisible();
}

// The full-window cover of a two-step open.
class LoadingCover final : public QWidget {
public:
    LoadingCover() {
        setObjectName(QStringLiteral("notification_router_cover"));
        // Tells Qt not to clear the background before painting, which obliges paintEvent to fill
        // the whole rectangle; pixels left out would show stale content.
        setAttribute(Qt::WA_OpaquePaintEvent);
        auto *column = new QVBoxLayout(this);
        column->setAlignment(Qt::AlignCenter);
        column->setSpacing(16);
        // The ring and the label are children of the cover, so they are destroyed with it and need
        // no cleanup of their own.
        auto *ring = new ProgressRing(40, this);
        ring->setFixedSize(40, 40);
        ring->setColour(OrvantaTheme::redirectAccent);
        ring->setStrokeWidth(3);
        column->addWidget(ring, 0, Qt::AlignHCenter);
        auto *label = new QLabel(NotificationRouter::coverText, this);
        label->setObjectName(QStringLiteral("notification_router_cover_text"));
        label->setTextFormat(Qt::PlainText);
        QFont font = label->font();
        font.setPixelSize(14);
        label->setFont(font);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, OrvantaTheme::textSoft);
        label->setPalette(palette);
        column->addWidget(label, 0, Qt::AlignHCenter);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter(this).fillRect(rect(), OrvantaTheme::screenBackground);
    }
};

} // namespace

// The instance is allocated once on first use and is never deleted, so no destructor runs at exit.
NotificationRouter &NotificationRouter::instance() {
    static NotificationRouter *_instance = new NotificationRouter;
    return *_instance;
}

// An empty function restores the timer-based sleep, so pause has something callable after either
// kind of call.
void NotificationRouter::setSleepForTesting(Sleep sleep) {
    sleeper() = sleep ? std::move(sleep) : Sleep(timerSleep);
}

// Each delay of the router goes through here, the retry of a pending message included, so a single
// substituted sleep controls them all.
QCoro::Task<> NotificationRouter::pause(int ms) {
    // The sleep object lives in static storage, so a coroutine lambda in its place keeps its captures.
    co_await sleeper()(ms);
}

QWidget *NotificationRouter::loadingCover() const {
    return _loadingOverlay;
}

// Clearing the pending message also disarms a retry that is already sleeping: retryPendingLater
// finds nothing when it wakes and ends. Clearing the open time lets the next open pass the
// debounce.
void NotificationRouter::resetForTesting() {
    hideLoadingOverlay();
    _lastOpenTime.reset();
    _pendingMessage.reset();
}

// --- Rooms ---------------------------------------------------------------------------------

const QList<NotificationRouter::ChatRoomEntry> &NotificationRouter::chatRooms() {
    // Built once on first use. The lookups below scan from the top and take the first match, so
    // the order would matter if two entries shared an id or a key. Channel keys must be written in
    // lower case, because chatNameFromChannel lowers its input before comparing.
    static const QList<ChatRoomEntry> rooms = [] {
        const auto room = [](const QString &id, const char *channel, const char *name) {
            return ChatRoomEntry{id, QString::fromLatin1(channel), QString::fromLatin1(name)};
        };
        return QList<ChatRoomEntry>{
            room(SocialConstants::resultsRoom, "wyniki", "Results"),
            room(SocialConstants::broadcastRoomPl, "ogloszenia", "Broadcast Channel"),
            room(SocialConstants::groupAnalysisRoomPl, "analizy", "Group Analysis"),
            room(SocialConstants::premiumRoomPl, "community", "Premium Discussion"),
            room(SocialConstants::freeRoomPl, "dyskusja_free", "Discussion FREE"),
            room(TradingRooms::velko().polish, "velko_tradingroom", "Velko Trading Room"),
            room(SocialConstants::broadcastRoomEn, "ogloszenia_en", "Broadcast Channel"),
            room(SocialConstants::groupAnalysisRoomEn, "analizy_en", "Group Analysis"),
            room(SocialConstants::premiumRoomEn, "community_en", "Premium Discussion"),
            room(SocialConstants::freeRoomEn, "dyskusja_free_en", "Discussion FREE"),
            room(TradingRooms::velko().english, "velko_tradingroom_en", "Velko Trading Room"),
            room(TradingRooms::brastow().polish, "brastow_tradingroom", "Brastow Trading Room"),
            room(TradingRooms::brastow().english, "brastow_tradingroom_en", "Brastow Trading Room"),
            room(TradingRooms::orvantaAi().polish, "orvanta_ai_tradingroom", "Orvanta AI"),
            room(TradingRooms::orvantaAi().english, "orvanta_ai_tradingroom_en", "Orvanta AI"),
        };
    }();
    return rooms;
}

// An id outside the table gives empty text, which isBroadcastChannel rejects, so an anonymous user
// is sent to the login gate for an unknown room.
QString NotificationRouter::channelIdFromChatId(const QString &chatId) {
    for (const ChatRoomEntry &room : chatRooms())
        if (room.id == chatId)
            return room.channelKey;
    return {};
}

// The channel key is tried first, in any letter case, and the room id only when no key matches.
// "ANALIZY_EN" gives "Group Analysis" whatever the id is; an unknown channel with a listed id
// gives that room's name; with neither the title is "Chat".
QString NotificationRouter::chatNameFromChannel(const QString &channel, const QString &chatId) {
    const QString key = channel.toLower();
    for (const ChatRoomEntry &room : chatRooms())
        if (!key.isEmpty() && room.channelKey == key)
            return room.displayName;
    for (const ChatRoomEntry &room : chatRooms())
        if (room.id == chatId)
            return room.displayName;
    return QStringLiteral("Chat");
}

// Expects a key as channelIdFromChatId returns it, since the match is exact. The answer decides
// which rooms navigateToChatRoom opens for anonymous users.
bool NotificationRouter::isBroadcastChannel(const QString &channelKey) {
    return channelKey == u"ogloszenia" || channelKey == u"ogloszenia_en";
}

// Decides whether an https link opens the reset screen inside the application or goes to the
// external launcher. Scheme, exact path, the type "recovery" and the host must all fit; a link
// without a type fails the second test.
bool NotificationRouter::isRecoveryLink(const QUrl &link) {
    if (link.scheme() != u"https" || link.path() != u"/auth/v1/verify")
        return false;
    if (queryValue(link, QStringLiteral("type")) != QStringLiteral("recovery"))
        return false;
    const QString host = link.host().toLower();
    if (host.isEmpty())
        return false;
    const QString configuredHost = QUrl(EnvLoader::getOptional(QStringLiteral("SUPABASE_URL"))).host().toLower();
    // Without a configured address the host here is empty, and the check falls through to the
    // backend domain instead of matching.
    if (!configuredHost.isEmpty() && host == configuredHost)
        return true;
    const QString domain = EnvLoader::backendDomain().toLower();
    // The leading dot limits the match to real subdomains: for a domain d, the host "x.d" passes,
    // while "xd" and d itself do not. The emptiness test is needed because an empty domain would
    // otherwise match a host that ends in a dot.
    return !domain.isEmpty() && host.endsWith(u'.' + domain);
}

// --- Entry ---------------------------------------------------------------------------------

QCoro::Task<> NotificationRouter::handleNotificationOpen(NotificationMessage message) {
    const qint64 now = Clock::nowMs();
    // Only an accepted open records its time, so repeated attempts inside the window do not extend
    // it. A retried pending message comes through this method too and is held to the same window.
    if (_lastOpenTime && now - *_lastOpenTime < debounceMs) {
        log(QStringLiteral("Debounced navigation attempt"));
        co_return;
    }
    _lastOpenTime = now;
    log(QStringLiteral("Handling notification: ") + orNull(message.messageId));
    log(QStringLiteral("Data: ") + describe(message.data));
    // Must be set before dispatch: getCurrentContextWithRetry schedules a retry only while a
    // message is pending. A newer open overwrites an older one, so only the latest is retried.
    _pendingMessage = message;
    // Failures of the handlers end here as log lines, so the awaiting caller sees a normal
    // completion even when nothing was opened.
    try {
        co_await dispatch(message.data);
    } catch (const std::exception &e) {
        log(QStringLiteral("Error handling notification: ") + errorText(e));
    } catch (...) {
        log(QStringLiteral("Error handling notification: unknown error"));
    }
}

// Picks one handler per payload. A deep link wins over everything else, a known type or the
// free-signal target comes next, and the screen key is consulted only when neither applies.
QCoro::Task<> NotificationRouter::dispatch(QVariantMap data) {
    // The test is for presence, so even an empty text takes this path; handleDeepLink then finds
    // the URL invalid and logs that, and the type is not consulted.
    if (const auto link = optionalText(data, QStringLiteral("deep_link"))) {
        log(QStringLiteral("Processing deep_link: ") + *link);
        co_await handleDeepLink(*link);
        co_return;
    }
    const auto is = [&data](QStringView type) { return textEquals(data, QStringLiteral("type"), type); };
    const QString type = data.value(QStringLiteral("type")).toString();
    const bool signal = is(u"signal_new") || is(u"signal_update") || is(u"signal_closed");
    // The free-signal target makes a payload known by itself, whatever its type says. A new type
    // has to be added here as well as in the routing chain below, or it falls through to the
    // screen key.
    const bool known = is(u"chat_message") || is(u"blog_new_free") || is(u"blog_new_premium") ||
                       is(u"news_high_impact") || is(u"daily_overview") || is(u"manual_push") ||
                       is(u"brastow_analysis") || is(u"velko_analysis") || is(u"orvanta_ai_analysis") ||
                       textEquals(data, QStringLiteral("target"), u"main_free_signal") || signal;
    if (!known) {
        if (const auto screen = optionalText(data, QStringLiteral("screen"))) {
            const auto params = optionalText(data, QStringLiteral("params"));
            log(QStringLiteral("Processing screen: ") + *screen + QStringLiteral(", params: ") + orNull(params));
            co_await handleScreenDestination(*screen, params);
        } else {
            log(QStringLiteral("No valid routing data found"));
        }
        co_return;
    }
    // This chain chooses only the log line; the second one does the routing. Both must keep the
    // same order. Types other than the signal ones are tested before the target, so a chat_message
    // that also carries main_free_signal opens the chat, while a signal_new with that target opens
    // the home tab.
    if (is(u"chat_message")) {
        log(QStringLiteral("Processing chat message notification"));
    } else if (is(u"blog_new_free") || is(u"blog_new_premium")) {
        log(QStringLiteral("Processing blog post notification: ") + type);
    } else if (is(u"news_high_impact")) {
        log(QStringLiteral("Processing newsroom notification"));
    } else if (is(u"daily_overview")) {
        log(QStringLiteral("Processing daily overview notification"));
    } else if (is(u"manual_push")) {
        log(QStringLiteral("Processing manual push notification"));
    } else if (is(u"brastow_analysis")) {
        log(QStringLiteral("Processing Brastow analysis notification"));
    } else if (is(u"velko_analysis")) {
        log(QStringLiteral("Processing Velkofxor analysis notification"));
    } else if (is(u"orvanta_ai_analysis")) {
        log(QStringLiteral("Processing Orvanta AI analysis notification"));
    } else if (textEquals(data, QStringLiteral("target"), u"main_free_signal")) {
        log(QStringLiteral("Processing free signal notification - routing to main screen free signal section"));
    } else {
        log(QStringLiteral("Processing signal notification: ") + type);
    }
    log(QStringLiteral("Full data payload: ") + describe(data));

    if (is(u"chat_message")) {
        co_await handleChatMessage(data);
    } else if (is(u"blog_new_free") || is(u"blog_new_premium")) {
        co_await handleBlogPost(data);
    } else if (is(u"news_high_impact")) {
        log(QStringLiteral("Newsroom data: ") + describe(data));
        co_await openNewsroom();
    } else if (is(u"daily_overview")) {
        log(QStringLiteral("Daily overview data: ") + describe(data));
        co_await openHomeForDailyOverview();
    } else if (is(u"manual_push")) {
        co_await handleManualPush(data);
    } else if (is(u"brastow_analysis")) {
        co_await handleTraderAnalysis(data, QStringLiteral("Brastow"), QStringLiteral("/trader/brastow"),
                                      QStringLiteral("TraderHubBrastowScreen"));
    } else if (is(u"velko_analysis")) {
        co_await handleTraderAnalysis(data, QStringLiteral("Velkofxor"), QStringLiteral("/trader/velko"),
                                      QStringLiteral("TraderHubVelkoScreen"));
    } else if (is(u"orvanta_ai_analysis")) {
        co_await handleTraderAnalysis(data, QStringLiteral("Orvanta AI"), QStringLiteral("/trader/ai"),
                                      QStringLiteral("TraderHubOrvantaAiScreen"));
    } else if (textEquals(data, QStringLiteral("target"), u"main_free_signal")) {
        co_await openHomeWithFreeSignalSection();
    } else {
        // Catches free signals whose payload has the flag but not the target, which the branch
        // above has already taken. The flag may be a boolean or the text "true"; any other value
        // is routed as an ordinary signal.
        const QVariant free = data.value(QStringLiteral("is_free_signal"));
        if ((free.typeId() == QMetaType::Bool && free.toBool()) ||
            (free.typeId() == QMetaType::QString && free.toString() == u"true")) {
            log(QStringLiteral("Free signal detected - routing to main screen free signal section"));
            co_await openHomeWithFreeSignalSection();
        } else {
            co_await handleSignal(data);
        }
    }
}

// --- Waiting for the navigator ---------------------------------------------------------------

QCoro::Task<NotificationRouter::Context> NotificationRouter::getCurrentContextWithRetry(int maxRetries, int delay) {
    for (int attempt = 1; attempt <= maxRetries; ++attempt) {
        Navigator *navigator = PushNavigation::navigatorKey().currentState();
        if (!navigator)
            log(QStringLiteral("Could not get current context from navigator key"));
        else if (isReady(navigator))
            co_return Context(navigator);
        if (attempt < maxRetries) {
            log(QStringLiteral("Context not available or not ready, retrying... (%1/%2)").arg(attempt).arg(maxRetries));
            co_await pause(delay);
        }
    }
    log(QStringLiteral("Could not get context after %1 retries").arg(maxRetries));
    // The retry runs detached, so the caller gets its empty context at once and can finish.
    // Openers that have already cleared the pending message get no retry from a later failed wait.
    if (_pendingMessage) {
        log(QStringLiteral("⚠️ Scheduling retry for pending notification after 2 seconds..."));
        runDetached(retryPendingLater());
    }
    co_return Context();
}

QCoro::Task<> NotificationRouter::retryPendingLater() {
    co_await pause(retryPendingMs);
    // While this slept, an opener may have reached a navigator and cleared the message, or a newer
    // open may have replaced it. The first case ends the retry, the second retries the newer
    // message.
    if (!_pendingMessage)
        co_return;
    log(QStringLiteral("🔄 Retrying pending notification..."));
    // Copied out before the reset, which destroys the stored message. handleNotificationOpen
    // stores it again if it accepts the open, so a wait that fails once more schedules the next
    // retry.
    const NotificationMessage message = *_pendingMessage;
    _pendingMessage.reset();
    co_await handleNotificationOpen(message);
}

// Gives the application time to start before it looks for a navigator. With 15 tries the pauses
// add up to 500 + 14 × 400 = 6100 ms. An empty result has already been logged, so callers just
// return.
QCoro::Task<NotificationRouter::Context> NotificationRouter::longWait(int tries, QString failureLine) {
    co_await pause(500);
    Context context = co_await getCurrentContextWithRetry(tries, 400);
    if (!context) {
        log(failureLine);
        co_return Context();
    }
    // From here the notification counts as delivered: a later failed wait, such as the second one
    // in twoStepOpen, will not run it again.
    _pendingMessage.reset();
    if (!isReady(context)) {
        log(QStringLiteral("Navigator context not mounted"));
        co_return Context();
    }
    co_return context;
}

// A missing context or a missing AuthProvider counts as anonymous, so when the sign-in state
// cannot be read the members-only screens lead to the login gate.
bool NotificationRouter::isAnonymous(Navigator *context) const {
    const AuthProvider *auth = context ? Provider::maybeOf<AuthProvider>(context) : nullptr;
    return !auth || auth->isAnonymous();
}

// --- Cover and navigation patterns -------------------------------------------------------------

void NotificationRouter::showLoadingOverlay(Navigator *context) {
    // Removing an earlier cover first keeps at most one on screen. navigateToSignals relies on
    // this, because twoStepOpen shows the cover a second time.
    hideLoadingOverlay();
    // The navigator currently held by the key is preferred; the one passed in is used only if the
    // key holds none.
    Navigator *navigator = PushNavigation::navigatorKey().currentState();
    if (!navigator)
        navigator = context;
    if (!navigator) {
        log(QStringLiteral("Could not show loading overlay: no navigator"));
        return;
    }
    auto *cover = new LoadingCover;
    navigator->insertOverlay(cover);
    _loadingOverlay = cover;
}

void NotificationRouter::hideLoadingOverlay() {
    QWidget *cover = _loadingOverlay;
    // The field is cleared before the cover is removed, so a repeated call finds nothing to do.
    _loadingOverlay = nullptr;
    if (!cover)
        return;
    // A cover that sits in a navigator has to leave through it; one with any other parent, or
    // none, is deleted once control returns to the event loop.
    if (auto *navigator = qobject_cast<Navigator *>(cover->parentWidget()))
        navigator->removeOverlay(cover);
    else
        cover->deleteLater();
}

void NotificationRouter::replaceStack(Navigator *context, const QString &route, const QVariant &arguments) {
    // The route's own task completes when it leaves the stack; nobody waits for that.
    context->pushNamedAndRemoveUntil(route, {}, arguments);
}

// The tab index travels as the argument of the "/main" route, which is how callers choose the tab
// to show.
void NotificationRouter::replaceWithMain(Navigator *context, int tab) {
    replaceStack(context, QStringLiteral("/main"), tab);
}

void NotificationRouter::openLoginGateNow(Navigator *context) {
    log(QStringLiteral("ANON user → LoginGate"));
    replaceStack(context, QStringLiteral("/login-gate"));
}

// Makes a main tab the base of the stack and pushes the target over it, so that going back from
// the target leads to that tab. The cover hides the tab in between. Each way out has to call
// hideLoadingOverlay, or the cover would stay over the window.
QCoro::Task<> NotificationRouter::twoStepOpen(Context context, int tab, QString route, QVariant arguments,
                                              QString targetName) {
    showLoadingOverlay(context);
    replaceWithMain(context, tab);
    co_await pause(300);
    // The navigator is looked up again because the stack was replaced and time has passed since
    // the first one was found. Ten tries 100 ms apart pause for at most 900 ms.
    const Context second = co_await getCurrentContextWithRetry(10, 100);
    if (!second || !isReady(second)) {
        log(QStringLiteral("⚠️ Could not get context for ") + targetName + QStringLiteral(" push"));
        hideLoadingOverlay();
        co_return;
    }
    second->pushNamed(route, arguments);
    // The cover stays for another 200 ms after the push, so the new screen has time to appear
    // beneath it.
    co_await pause(200);
    hideLoadingOverlay();
}

// --- Screens and links ---------------------------------------------------------------------

QCoro::Task<> NotificationRouter::handleScreenDestination(QString screen, std::optional<QString> params) {
    const auto destination = toNotificationDestination(screen);
    if (!destination) {
        log(QStringLiteral("Unknown screen destination: ") + screen);
        co_await openHome();
        co_return;
    }
    QVariantMap map;
    // Unusable params are logged but do not stop the navigation; the map just stays empty. The
    // text "[1]" parses yet is not an object, so home still opens, while signalDetail then stops
    // for want of a signalId.
    if (params && !params->isEmpty()) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(params->toUtf8(), &error);
        if (error.error != QJsonParseError::NoError)
            log(QStringLiteral("Error parsing params: ") + error.errorString());
        else if (!document.isObject())
            log(QStringLiteral("Error parsing params: the parameters are not a JSON object"));
        else
            map = document.object().toVariantMap();
    }
    log(QStringLiteral("Screen destination: ") + notificationDestinationText(*destination) +
        QStringLiteral(", params: ") + describe(map));
    switch (*destination) {
    case NotificationDestination::signalDetail: {
        const auto signalId = optionalText(map, QStringLiteral("signalId"));
        const auto trader = optionalText(map, QStringLiteral("trader"));
        // Only absence stops the open. An empty signalId goes on, since the trader decides which
        // screen is shown.
        if (!signalId) {
            log(QStringLiteral("Missing signalId in params"));
            co_return;
        }
        co_await openSignalDetail(*signalId, trader);
        break;
    }
    case NotificationDestination::macroCalendar:
        co_await openMacroCalendar();
        break;
    case NotificationDestination::login:
        co_await openLoginGate(optionalText(map, QStringLiteral("redirect")));
        break;
    case NotificationDestination::home:
        co_await openHome();
        break;
    case NotificationDestination::newsroom:
        co_await openNewsroom();
        break;
    }
}

// Strict parsing leaves a malformed link invalid, and the exception thrown for it is caught in
// this same method. The catch also covers the scheme handlers, so their standard exceptions are
// logged as deep link errors.
QCoro::Task<> NotificationRouter::handleDeepLink(QString link) {
    try {
        const QUrl uri(link, QUrl::StrictMode);
        if (!uri.isValid())
            throw std::invalid_argument(uri.errorString().toStdString());
        log(QStringLiteral("Parsed URI: ") + uri.toString());
        const QString scheme = uri.scheme().toLower();
        if (scheme == u"orvanta")
            co_await handleOrvantaScheme(uri);
        else if (scheme == u"https")
            co_await handleHttpsScheme(uri);
        else
            log(QStringLiteral("Unsupported scheme: ") + scheme);
    } catch (const std::exception &e) {
        log(QStringLiteral("Error parsing deep link: ") + errorText(e));
    }
}

// Only the path selects the screen, compared exactly; the host part of the link is not looked at.
// An unknown path opens home, whereas a signal link without a signalId opens nothing.
QCoro::Task<> NotificationRouter::handleOrvantaScheme(QUrl link) {
    const QString path = link.path();
    log(QStringLiteral("Orvanta path: ") + path + QStringLiteral(", params: ") + describeQuery(link));
    if (path == u"/signal/detail") {
        const auto signalId = queryValue(link, QStringLiteral("signalId"));
        if (!signalId) {
            log(QStringLiteral("Missing signalId parameter"));
            co_return;
        }
        co_await openSignalDetail(*signalId, queryValue(link, QStringLiteral("trader")));
    } else if (path == u"/macro/calendar") {
        co_await openMacroCalendar();
    } else if (path == u"/auth/login") {
        co_await openLoginGate(queryValue(link, QStringLiteral("redirect")));
    } else if (path == u"/home") {
        co_await openHome();
    } else {
        log(QStringLiteral("Unknown orvanta path: ") + path);
        co_await openHome();
    }
}

QCoro::Task<> NotificationRouter::handleHttpsScheme(QUrl link) {
    const QString text = link.toString();
    log(QStringLiteral("Processing HTTPS link: ") + text);
    // Tested before the launcher, because a recovery link is an https link too and would otherwise
    // leave the application.
    if (isRecoveryLink(link)) {
        log(QStringLiteral("Password reset link detected"));
        co_await openResetPassword(queryValue(link, QStringLiteral("token")));
        co_return;
    }
    log(QStringLiteral("Opening external link: ") + text);
    if (!UrlLauncher::canLaunch(link)) {
        log(QStringLiteral("Cannot launch URL: ") + text);
        co_return;
    }
    if (!UrlLauncher::launch(link))
        log(QStringLiteral("Error launching URL: the platform did not open it"));
}

// There is no anonymous check, as someone resetting a password is normally signed out. The wait is
// 15 tries at 400 ms, without the leading pause of longWait.
QCoro::Task<> NotificationRouter::openResetPassword(std::optional<QString> token) {
    log(QStringLiteral("Opening reset password screen, token: ") +
        (token ? QStringLiteral("provided") : QStringLiteral("null")) + QStringLiteral(", type: recovery"));
    const Context context = co_await getCurrentContextWithRetry(15, 400);
    if (!context) {
        log(QStringLiteral("Could not get context for reset password navigation"));
        co_return;
    }
    if (!isReady(context)) {
        log(QStringLiteral("Navigator context not mounted"));
        co_return;
    }
    QVariantMap arguments{{QStringLiteral("type"), QStringLiteral("recovery")}};
    // The token argument is left out when the link has none, so the reset screen can tell a
    // missing token from an empty one.
    if (token)
        arguments.insert(QStringLiteral("token"), *token);
    replaceStack(context, QStringLiteral("/reset-password"), arguments);
}

// --- Signals -------------------------------------------------------------------------------

QCoro::Task<> NotificationRouter::handleSignal(QVariantMap payload) {
    log(QStringLiteral("Signal notification data: ") + describe(payload));
    const auto signalId = optionalText(payload, QStringLiteral("signal_id"));
    const auto trader = optionalText(payload, QStringLiteral("trader"));
    const auto type = optionalText(payload, QStringLiteral("type"));
    // Empty counts as missing, because the desktop payload writes empty text when the record has
    // no signal_id. Both branches end in openSignalsAfterLongWait with the same trader and differ
    // only in what they log.
    if (signalId && !signalId->isEmpty()) {
        log(QStringLiteral("Opening signal: ") + *signalId + QStringLiteral(" (trader: ") + orNull(trader) +
            QStringLiteral(", type: ") + orNull(type) + u')');
        co_await openSignalDetail(*signalId, trader);
    } else {
        log(QStringLiteral("Missing signal_id, falling back to signals list"));
        co_await openSignalsWithTrader(trader);
    }
}

QCoro::Task<> NotificationRouter::openSignalDetail(QString signalId, std::optional<QString> trader) {
    // The id is only logged: the hubs and the signals tab take none.
    log(QStringLiteral("Opening signal detail: ") + signalId + QStringLiteral(", trader: ") + orNull(trader));
    co_await openSignalsAfterLongWait(QStringLiteral("Could not get context for signal navigation after retries"), trader);
}

QCoro::Task<> NotificationRouter::openSignalsWithTrader(std::optional<QString> trader) {
    log(QStringLiteral("Opening signals (trader: ") + orNull(trader) + u')');
    co_await openSignalsAfterLongWait(QStringLiteral("Could not get context for signals navigation after retries"), trader);
}

// The shared path of both signal openers: wait for a navigator, send anonymous users to the login
// gate, then choose the screen by trader. The order matters because the sign-in state is read
// through the navigator found by the wait.
QCoro::Task<> NotificationRouter::openSignalsAfterLongWait(QString failureLine, std::optional<QString> trader) {
    const Context context = co_await longWait(15, failureLine);
    if (!context)
        co_return;
    if (isAnonymous(context)) {
        openLoginGateNow(context);
        co_return;
    }
    co_await navigateToSignals(context, trader);
}

// Used for a manual push to the signals screen. It takes the default retry count without the
// leading pause and passes no trader, so the signals tab opens directly.
QCoro::Task<> NotificationRouter::openSignals() {
    log(QStringLiteral("Opening signals"));
    const Context context = co_await getCurrentContextWithRetry();
    if (!context)
        co_return;
    if (isAnonymous(context)) {
        openLoginGateNow(context);
        co_return;
    }
    co_await navigateToSignals(context, std::nullopt);
}

// Chooses by trader in any letter case: "Velko" opens its hub over the social tab, "brastow"
// likewise, and another name or an empty text shows the signals tab. Without a trader the tab
// opens with no cover at all.
QCoro::Task<> NotificationRouter::navigateToSignals(Context context, std::optional<QString> trader) {
    if (!isReady(context))
        co_return;
    if (!trader) {
        replaceWithMain(context, signalsTab);
        co_return;
    }
    // Raised before the trader is compared. The hub branches leave hiding it to twoStepOpen; the
    // last branch has to hide it itself.
    showLoadingOverlay(context);
    const QString key = trader->toLower();
    if (key == u"velko") {
        log(QStringLiteral("User → MainNavigationScreen(Social) → TraderHubVelkoScreen"));
        co_await twoStepOpen(context, socialTab, QStringLiteral("/trader/velko"), {},
                             QStringLiteral("TraderHubVelkoScreen"));
    } else if (key == u"brastow") {
        log(QStringLiteral("User → MainNavigationScreen(Social) → TraderHubBrastowScreen"));
        co_await twoStepOpen(context, socialTab, QStringLiteral("/trader/brastow"), {},
                             QStringLiteral("TraderHubBrastowScreen"));
    } else {
        replaceWithMain(context, signalsTab);
        hideLoadingOverlay();
    }
}

// Open to anonymous users, so there is no login gate here. The route receives only the dashboard
// tab; the section appears in the log lines alone.
QCoro::Task<> NotificationRouter::openHomeWithFreeSignalSection() {
    log(QStringLiteral("Opening home with free signal section"));
    const Context context = co_await getCurrentContextWithRetry();
    if (!context)
        co_return;
    _pendingMessage.reset();
    if (!isReady(context)) {
        log(QStringLiteral("Navigator context not mounted"));
        co_return;
    }
    log(QStringLiteral("User → MainNavigationScreen(Home) → Free Signal Section"));
    replaceWithMain(context, dashboardTab);
}

// --- Trader analyses, overview, newsroom, articles -------------------------------------------

QCoro::Task<> NotificationRouter::handleTraderAnalysis(QVariantMap payload, QString subject, QString route,
                                                       QString targetName) {
    log(subject + QStringLiteral(" analysis notification: ") + describe(payload));
    // A short wait of ten tries, at most 900 ms of pauses. The pending message is not cleared
    // here, so a failed second wait in twoStepOpen can still schedule a retry.
    const Context context = co_await getCurrentContextWithRetry(10, 100);
    if (!context || !isReady(context)) {
        log(QStringLiteral("⚠️ Could not get context for ") + subject + QStringLiteral(" analysis"));
        co_return;
    }
    co_await twoStepOpen(context, socialTab, route, {}, targetName);
}

// No sign-in check is made. An empty result from longWait covers a navigator that is missing and
// one that is not visible, so a single test is enough.
QCoro::Task<> NotificationRouter::openHomeForDailyOverview() {
    log(QStringLiteral("Opening home for daily overview"));
    const Context context = co_await longWait(15, QStringLiteral("Could not get context for home navigation after retries"));
    if (!context)
        co_return;
    log(QStringLiteral("User → MainNavigationScreen(Home)"));
    replaceWithMain(context, dashboardTab);
}

// Reached from both the news_high_impact type and the newsroom screen name. The payload is not
// passed in, so the list opens and not a particular news item.
QCoro::Task<> NotificationRouter::openNewsroom() {
    log(QStringLiteral("Opening newsroom"));
    const Context context =
        co_await longWait(15, QStringLiteral("Could not get context for newsroom navigation after retries"));
    if (!context)
        co_return;
    log(QStringLiteral("User → MainNavigationScreen(Tools) → NewsScreen"));
    co_await twoStepOpen(context, analysesTab, QStringLiteral("/newsroom"), {}, QStringLiteral("NewsScreen"));
}

QCoro::Task<> NotificationRouter::handleBlogPost(QVariantMap payload) {
    log(QStringLiteral("Blog post data: ") + describe(payload));
    const auto postId = optionalText(payload, QStringLiteral("post_id"));
    const auto type = optionalText(payload, QStringLiteral("type"));
    // An empty post_id, which the desktop payload writes when the record has none, is treated like
    // an absent one and leads to the list.
    if (postId && !postId->isEmpty()) {
        log(QStringLiteral("Opening blog post: ") + *postId + QStringLiteral(" (type: ") + orNull(type) + u')');
        co_await openBlogPost(*postId, type);
    } else {
        log(QStringLiteral("Missing post_id, falling back to blog list"));
        co_await openBlogList();
    }
}

QCoro::Task<> NotificationRouter::openBlogPost(QString postId, std::optional<QString> type) {
    Q_UNUSED(type);
    log(QStringLiteral("Opening blog post: ") + postId);
    const Context context =
        co_await longWait(15, QStringLiteral("Could not get context for blog post navigation after retries"));
    if (!context)
        co_return;
    // Checked before any cover or route is shown, so an anonymous user goes straight to the login
    // gate without seeing the tab.
    if (isAnonymous(context)) {
        openLoginGateNow(context);
        co_return;
    }
    log(QStringLiteral("User → MainNavigationScreen(Blog) → TraderAnalysisDetailScreen: ") + postId);
    // The route argument is the post id as plain text, not a map as for the chat room.
    co_await twoStepOpen(context, analysesTab, QStringLiteral("/trader-analysis-detail"), postId,
                         QStringLiteral("TraderAnalysisDetailScreen"));
}

QCoro::Task<> NotificationRouter::openBlogList() {
    co_await openAfterShortWait(QStringLiteral("Opening blog list"), true, QStringLiteral("User → BlogListScreen"),
                                QStringLiteral("/main"), analysesTab);
}

// --- Chat ----------------------------------------------------------------------------------

QCoro::Task<> NotificationRouter::handleChatMessage(QVariantMap payload) {
    log(QStringLiteral("Chat message data: ") + describe(payload));
    const auto targetChannel = optionalText(payload, QStringLiteral("target_channel"));
    const auto messageId = optionalText(payload, QStringLiteral("message_id"));
    const auto chatId = optionalText(payload, QStringLiteral("chat_id"));
    const auto channelId = optionalText(payload, QStringLiteral("channel_id"));
    log(QStringLiteral("Target channel: ") + orNull(targetChannel));
    log(QStringLiteral("Message ID: ") + orNull(messageId));
    log(QStringLiteral("Chat ID: ") + orNull(chatId));
    log(QStringLiteral("Channel ID: ") + orNull(channelId));
    if (!chatId || chatId->isEmpty()) {
        log(QStringLiteral("Missing chat_id, falling back to social"));
        co_await openSocial();
        co_return;
    }
    // channel_id wins whenever it is present, even as empty text; target_channel is used only when
    // it is absent. With an empty channel the title comes from the chat id.
    const QString channel = channelId ? *channelId : targetChannel.value_or(QString());
    const QString name = chatNameFromChannel(channel, *chatId);
    log(QStringLiteral("Navigating directly to chat room: ") + *chatId + QStringLiteral(" (") + name + u')');
    co_await navigateToChatRoom(*chatId, name);
}

// Waits longer than the other openers: 500 ms, then up to 20 tries at 400 ms, 500 + 19 × 400 =
// 8100 ms of pauses. On failure the pending message is left set, because the scheduled retry needs
// it.
QCoro::Task<> NotificationRouter::navigateToChatRoom(QString chatId, QString name) {
    co_await pause(500);
    const Context context = co_await getCurrentContextWithRetry(20, 400);
    if (!context) {
        log(QStringLiteral("⚠️ Could not get context for chat navigation after retries"));
        log(QStringLiteral("⚠️ Pending notification will be retried automatically"));
        co_return;
    }
    _pendingMessage.reset();
    if (!isReady(context)) {
        log(QStringLiteral("Navigator context not mounted"));
        co_return;
    }
    // The key comes from the room id and not from the payload's channel, so the access test below
    // concerns the room that will really open. A payload naming "ogloszenia" with another room's
    // id still leads an anonymous user to the login gate.
    const QString channelKey = channelIdFromChatId(chatId);
    if (isAnonymous(context)) {
        if (!isBroadcastChannel(channelKey)) {
            log(QStringLiteral("ANON user → LoginGate (non-broadcast channel)"));
            replaceStack(context, QStringLiteral("/login-gate"));
            co_return;
        }
        log(QStringLiteral("ANON user accessing Broadcast channel - ALLOWED"));
    }
    log(QStringLiteral("User → MainNavigationScreen(Social) → ChatRoomPage: ") + chatId + QStringLiteral(" (") + name +
        u')');
    // The map keys are what the "/chat-room" route receives, so renaming one means changing that
    // screen as well.
    const QVariantMap arguments{{QStringLiteral("chatId"), chatId}, {QStringLiteral("chatName"), name}};
    co_await twoStepOpen(context, socialTab, QStringLiteral("/chat-room"), arguments, QStringLiteral("ChatRoomPage"));
}

// --- Manual push and the plain destinations --------------------------------------------------

QCoro::Task<> NotificationRouter::handleManualPush(QVariantMap payload) {
    log(QStringLiteral("Manual push data: ") + describe(payload));
    log(QStringLiteral("Data keys: ") + payload.keys().join(QStringLiteral(", ")));
    const QVariant external = payload.value(QStringLiteral("external_url"));
    log(QStringLiteral("external_url value: ") + (isNullValue(external) ? QStringLiteral("null") : external.toString()));
    const QVariant target = payload.value(QStringLiteral("target_screen"));
    log(QStringLiteral("target_screen value: ") + (isNullValue(target) ? QStringLiteral("null") : target.toString()));

    if (!isNullValue(external) && !external.toString().isEmpty()) {
        // Converted with toString, so a value that is not text is tried as an address instead of
        // raising. target_screen below goes through optionalText and does raise.
        const QString address = external.toString();
        log(QStringLiteral("Opening external URL: ") + address);
        const QUrl url(address, QUrl::StrictMode);
        // Only what the launcher allows (https with a host) leaves the application.
        if (!UrlLauncher::canLaunch(url)) {
            log(QStringLiteral("Cannot launch external URL: ") + address);
            co_await openHome();
        } else if (UrlLauncher::launch(url)) {
            log(QStringLiteral("Successfully launched external URL"));
        } else {
            log(QStringLiteral("Error launching external URL: the platform did not open it"));
            co_await openHome();
        }
        co_return;
    }

    // Absent and null both mean "home", and a name not listed below ends there too, so a push with
    // an unfamiliar screen still opens something.
    const QString screen = optionalText(payload, QStringLiteral("target_screen")).value_or(QStringLiteral("home"));
    log(QStringLiteral("Navigating to target screen: ") + screen);
    const QString key = screen.toLower();
    if (key == u"signals")
        co_await openSignals();
    else if (key == u"macro")
        co_await openMacroCalendar();
    else if (key == u"social")
        co_await openSocial();
    else if (key == u"profile")
        co_await openProfile();
    else
        co_await openHome();
}

// The common form of the plain destinations: log, wait with the default retries, check membership,
// replace the stack. For "/main" the arguments carry the tab index; an empty userLine skips the
// second log line.
QCoro::Task<> NotificationRouter::openAfterShortWait(QString openingLine, bool membersOnly, QString userLine,
                                                     QString route, QVariant arguments) {
    log(openingLine);
    const Context context = co_await getCurrentContextWithRetry();
    if (!context)
        co_return;
    // The sign-in state is looked at only for members-only destinations, so home, social and the
    // login gate open for anyone.
    if (membersOnly && isAnonymous(context)) {
        openLoginGateNow(context);
        co_return;
    }
    if (!userLine.isEmpty())
        log(userLine);
    replaceStack(context, route, arguments);
}

QCoro::Task<> NotificationRouter::openProfile() {
    co_await openAfterShortWait(QStringLiteral("Opening profile"), true, QStringLiteral("User → ProfileScreen"),
                                QStringLiteral("/main"), profileTab);
}

// Not members-only, so a chat message without a chat_id can fall back here for anonymous users
// too; the gate for single rooms is in navigateToChatRoom.
QCoro::Task<> NotificationRouter::openSocial() {
    co_await openAfterShortWait(QStringLiteral("Opening social"), false, QStringLiteral("User → SocialScreen"),
                                QStringLiteral("/main"), socialTab);
}

// The common fallback for unknown screens, unknown paths and external links that fail to open in a
// manual push. It must stay open to anonymous users, or those fallbacks would end at the login
// gate.
QCoro::Task<> NotificationRouter::openHome() {
    co_await openAfterShortWait(QStringLiteral("Opening home"), false, {}, QStringLiteral("/main"), dashboardTab);
}

// Opens a route of its own with no arguments, unlike the neighbouring destinations that are tabs
// of "/main".
QCoro::Task<> NotificationRouter::openMacroCalendar() {
    co_await openAfterShortWait(QStringLiteral("Opening macro calendar"), true, {}, QStringLiteral("/macroCalendar"), {});
}

QCoro::Task<> NotificationRouter::openLoginGate(std::optional<QString> redirect) {
    // The redirect is only logged.
    co_await openAfterShortWait(QStringLiteral("Opening login gate, redirect: ") + orNull(redirect), false, {},
                                QStringLiteral("/login-gate"), {});
}
