// The desktop notification service over fakes: which outbox inserts it keeps, how it reads a row,
// the texts in the operating system's language, the payload each type routes with, and where a
// kept notification shows (toast or system notification) and what a click on it does.

#include "core/clock.h"
#include "core/preferences.h"
#include "notifications/desktop_payload.h"
#include "providers/auth_provider.h"
#include "services/desktop_notification_service.h"
#include "services/local_notifier.h"
#include "supabase/realtime_channel.h"
#include "supabase/supabase_client.h"

#include "test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>

#include <gtest/gtest.h>

using supabase::PostgresChangePayload;
using testing_support::LogCapture;
using testing_support::runTask;

namespace {

// The platform's notifier: records what it was asked to show and keeps each click.
class FakeNotifier final : public LocalNotifier {
public:
    // One system notification as requested, with its callback kept so that a test can click it
    // later.
    struct Shown {
        QString title;
        QString body;
        std::function<void()> click;
    };
    // Lives outside the notifier because the service takes the notifier by unique_ptr. Fixture and
    // fake share this record, so it can be read without reaching into the service.
    struct State {
        int setups = 0;
        bool fail = false;
        QList<Shown> shown;
    };
    explicit FakeNotifier(std::shared_ptr<State> state) : _state(std::move(state)) {}
    void setup(const QString &appName) override {
        // Counted before the possible throw, so a setup that fails is recorded as an attempt.
        ++_state->setups;
        EXPECT_EQ(appName, QStringLiteral("Orvanta"));
        if (_state->fail)
            throw std::runtime_error("no notification server");
    }
    void show(const QString &title, const QString &body, std::function<void()> onClick) override {
        _state->shown.append({title, body, std::move(onClick)});
    }

private:
    std::shared_ptr<State> _state;
};

// Text that does not parse gives an empty object, not an error, so a typo in a table's payload
// would pass silently as {}.
QJsonObject json(const char *text) {
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// Wraps a row in the event shape the realtime feed delivers, so tests can hand it to the service
// without a channel.
PostgresChangePayload insertOf(const QJsonObject &row) {
    PostgresChangePayload event;
    event.schema = QStringLiteral("public");
    event.table = QStringLiteral("notifications_outbox");
    event.eventType = QStringLiteral("INSERT");
    event.newRecord = row;
    return event;
}

// The id goes in as a JSON number, as toLongLong turns "7" into 7; text that is no number would
// become 0. Rows with a text id or a missing field are therefore written as raw JSON.
QJsonObject row(const QString &id, const QString &eventType, const QJsonObject &payload) {
    return QJsonObject{{QStringLiteral("id"), id.toLongLong()},
                       {QStringLiteral("event_type"), eventType},
                       {QStringLiteral("payload"), payload},
                       {QStringLiteral("created_at"), QStringLiteral("2026-03-02T10:15:30.123456+00:00")}};
}

// The service under test is one instance for the whole process, so state left by one test would
// reach the next. SetUp resets it and installs fakes that write into this fixture's records;
// TearDown takes the fakes out again.
class DesktopNotifications : public ::testing::Test {
protected:
    void SetUp() override {
        // The lambda needs no capture because nowMs is static. Arrival times are thus fixed and
        // can be compared exactly.
        Clock::setForTesting([] { return nowMs; });
        service.resetForTesting();
        notifier = std::make_shared<FakeNotifier::State>();
        service.setNotifier(std::make_unique<FakeNotifier>(notifier));
        // Reads the member at each call, so a test changes the language just by assigning locale
        // before a delivery.
        service.setSystemLocaleSource([this] { return locale; });
        service.setMuteRowReaderForTesting([this](QString channelId) -> QCoro::Task<std::optional<QJsonObject>> {
            // Recorded before the failure is thrown, so a read that fails still appears among the
            // expected reads.
            muteReads.append(channelId);
            if (muteFails)
                throw std::runtime_error("mute read failed");
            // A channel without an entry in muteRows answers nullopt, which stands for no mute row
            // stored.
            co_return muteRows.contains(channelId) ? std::optional<QJsonObject>(muteRows.value(channelId))
                                                   : std::nullopt;
        });
        // Replaces navigation with a record, so tests can inspect the message a click would have
        // routed.
        service.setOpenerForTesting([this](NotificationMessage message) -> QCoro::Task<> {
            opened.append(message);
            co_return;
        });
        signIn();
        service.setAuthProvider(&auth);
        service.onToast = [this](const DesktopNotification &n) {
            toasts.append(n.id);
        };
        service.addListener([this] { ++notified; }, &context);
    }
    void TearDown() override {
        service.resetForTesting();
        // The hooks capture this fixture while the service outlives it, so they have to be
        // replaced before the fixture is destroyed.
        service.setMuteRowReaderForTesting({});
        service.setOpenerForTesting({});
        service.setSystemLocaleSource({});
        Clock::setForTesting(nullptr);
    }

    // Uses the same user id each time, so a second call looks like a renewed session of the same
    // member. Tests that want listeners to hear of the change call notifyListeners themselves.
    void signIn() {
        supabase::Session session;
        session.accessToken = QStringLiteral("access");
        session.refreshToken = QStringLiteral("refresh");
        session.user.id = QStringLiteral("11111111-1111-1111-1111-111111111111");
        auth.setSessionForTesting(session);
    }
    // A case of a table starts from a fresh service and empty records.
    void freshCase() {
        // GoogleTest builds the fixture once per test, not once per table row, so the loop runs
        // the pair by hand. The locale is left as it was, which is why callers assign it after
        // this call.
        TearDown();
        SetUp();
        muteReads.clear();
        muteRows.clear();
        muteFails = false;
        opened.clear();
        toasts.clear();
        // Cleared last so that nothing announced during SetUp is counted against the case.
        notified = 0;
    }
    // Calls the insert handler directly and runs it to its end, so the list, toasts and records
    // can be checked on the next line.
    void deliver(const QJsonObject &r) { runTask(service.onOutboxInsert(insertOf(r))); }
    // Initialises against a back end nobody answers on (loopback), so only the feed fails to join.
    void initializeOffline() {
        supabase::ClientOptions options;
        options.persistSession = false;
        // The client is kept in a member because the service is given only a raw pointer to it.
        client = runTask(
            supabase::SupabaseClient::create(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("anon"), options));
        // The client must be in place before initialize runs, since that is where the service
        // would start its feed.
        service.useClient(client.get());
        runTask(service.initialize());
    }

    static inline qint64 nowMs = 1767225600000; // 2026-01-01T00:00:00Z
    testing_support::TemporaryPreferences preferences;
    DesktopNotificationService &service = DesktopNotificationService::instance();
    AuthProvider auth;
    QObject context;
    std::unique_ptr<supabase::SupabaseClient> client;
    std::shared_ptr<FakeNotifier::State> notifier;
    // Polish is the default, so tests that set no locale expect the Polish texts.
    QLocale locale{QLocale::Polish, QLocale::Poland};
    QStringList muteReads;
    QHash<QString, QJsonObject> muteRows;
    bool muteFails = false;
    QList<NotificationMessage> opened;
    QStringList toasts;
    int notified = 0;
};

// --- which inserts are kept ---------------------------------------------------------------------

TEST_F(DesktopNotifications, FiltersBySessionCategoryAndRoomMute) {
    // The reads column holds the channel ids that must be looked up, in order. It shows that a
    // missing session or a category switched off ends the work before any mute read. Ids are
    // lower-cased and lose their _en ending first: VELKO_TRADINGROOM_EN is read as
    // velko_tradingroom. Only a real boolean true mutes, so the text "true" does not, and a failed
    // read counts as not muted.
    struct Case {
        const char *name;
        bool signedIn;
        std::optional<NotifCategory> switchedOff;
        const char *eventType;
        const char *payload;
        QHash<QString, QJsonObject> muteRows;
        bool muteFails;
        bool kept;
        QStringList reads;
    } cases[] = {
        {"noSession", false, {}, "SIGNAL_NEW", R"({"symbol":"eurusd"})", {}, false, false, {}},
        {"noSessionChat", false, {}, "CHAT_MESSAGE", R"({"channel_id":"analizy"})", {}, false, false, {}},
        {"chatOffReadsNoMute",
         true,
         NotifCategory::chat,
         "CHAT_MESSAGE",
         R"({"channel_id":"analizy"})",
         {},
         false,
         false,
         {}},
        {"signalsOff", true, NotifCategory::signals, "SIGNAL_CLOSED", "{}", {}, false, false, {}},
        {"otherCategoryOff", true, NotifCategory::blog, "SIGNAL_NEW", "{}", {}, false, true, {}},
        {"englishRoomInCapitalsReadsItsPolishTwin",
         true,
         {},
         "CHAT_MESSAGE",
         R"({"channel_id":"VELKO_TRADINGROOM_EN"})",
         {{"velko_tradingroom", json(R"({"is_muted":true})")}},
         false,
         false,
         {"velko_tradingroom"}},
        {"notMuted",
         true,
         {},
         "CHAT_MESSAGE",
         R"({"channel_id":"analizy"})",
         {{"analizy", json(R"({"is_muted":false})")}},
         false,
         true,
         {"analizy"}},
        {"mutedAsTextIsNotMuted",
         true,
         {},
         "CHAT_MESSAGE",
         R"({"channel_id":"analizy"})",
         {{"analizy", json(R"({"is_muted":"true"})")}},
         false,
         true,
         {"analizy"}},
        {"emptyChannelIdNeverMuted", true, {}, "CHAT_MESSAGE", R"({"channel_id":""})", {}, false, true, {}},
        {"noChannelIdNeverMuted", true, {}, "CHAT_MESSAGE", "{}", {}, false, true, {}},
        {"muteReadErrorIsShown",
         true,
         {},
         "CHAT_MESSAGE",
         R"({"channel_id":"community_en"})",
         {},
         true,
         true,
         {"community"}},
        {"unknownTypeHasNoCategory", true, NotifCategory::other, "SOMETHING_NEW", "{}", {}, false, true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        freshCase();
        // Must follow freshCase, which signs the member in again.
        if (!c.signedIn)
            auth.setSessionForTesting(std::nullopt);
        if (c.switchedOff)
            runTask(service.setCategoryEnabled(*c.switchedOff, false));
        muteRows = c.muteRows;
        muteFails = c.muteFails;
        // Switching a category off may itself notify, so the counter restarts here and measures
        // the delivery alone.
        notified = 0;
        LogCapture log;
        deliver(row("7", c.eventType, json(c.payload)));
        // A kept insert shows in three places at once, the list, one toast and one listener call;
        // a filtered one shows in none.
        EXPECT_EQ(service.notifications().size(), c.kept ? 1 : 0);
        EXPECT_EQ(toasts.size(), c.kept ? 1 : 0);
        EXPECT_EQ(notified, c.kept ? 1 : 0);
        EXPECT_EQ(muteReads, c.reads);
        // The failure is logged exactly when the read fails, although the notification is still
        // kept.
        EXPECT_EQ(log.contains("[DesktopNotif] Mute check error: mute read failed"), c.muteFails);
    }
}

TEST_F(DesktopNotifications, SwitchingACategoryOffKeepsItsEntriesAndIsStored) {
    // Arrives while signals are still on. The switch filters only at delivery, so this entry
    // survives both changes below, while rows 2 and 3 are refused: one entry is left.
    deliver(row("1", "SIGNAL_NEW", {}));
    runTask(service.setCategoryEnabled(NotifCategory::traderAnalyses, false));
    deliver(row("2", "VELKO_ANALYSIS", {}));
    runTask(service.setCategoryEnabled(NotifCategory::signals, false));
    deliver(row("3", "SIGNAL_NEW", {}));
    ASSERT_EQ(service.notifications().size(), 1);
    EXPECT_EQ(service.notifications().first().id, QStringLiteral("1"));
    EXPECT_EQ(Preferences::instance().getBool("desktop_notif_enabled_trader_analyses"), std::optional<bool>(false));
    EXPECT_EQ(Preferences::instance().getBool("desktop_notif_enabled_signals"), std::optional<bool>(false));
    // A category nobody touched gets no stored value, so switching one does not write out the
    // others.
    EXPECT_FALSE(Preferences::instance().contains("desktop_notif_enabled_chat"));
}

// --- reading a row --------------------------------------------------------------------------------

TEST_F(DesktopNotifications, ReadsIdTimeAndPayloadOfARowAndDropsABrokenOne) {
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(nowMs);
    // The row states .123456 seconds and QDateTime holds milliseconds, so the expected time ends
    // in 123. QDateTime compares instants, so the UTC value may be checked against one in another
    // zone.
    const QDateTime stated = QDateTime(QDate(2026, 3, 2), QTime(10, 15, 30, 123), QTimeZone::utc());
    // Rows differ in what is missing or of the wrong type. A missing or unreadable optional field
    // falls back: no id becomes the arrival time in milliseconds, a bad created_at becomes now,
    // and a numeric payload counts as empty. A payload given as text must itself parse to an
    // object, so "[1,2]" is refused though it is valid JSON. The body " SELL" comes from an empty
    // symbol, a space and the default direction.
    struct Case {
        const char *name;
        const char *row;
        bool kept;
        QString id;
        QDateTime createdAt;
        QString body;
    } cases[] = {
        {"whole", R"({"id":42,"event_type":"SIGNAL_NEW","payload":{"symbol":"xauusd","type":"buy"},
                      "created_at":"2026-03-02T10:15:30.123456+00:00"})",
         true, "42", stated, "XAUUSD BUY"},
        {"noIdTakesTheArrivalTime", R"({"event_type":"SIGNAL_NEW","payload":{}})", true, QString::number(nowMs), now,
         " SELL"},
        {"textId", R"({"id":"abc","event_type":"SIGNAL_NEW"})", true, "abc", now, " SELL"},
        {"badCreatedAtIsNow", R"({"id":1,"event_type":"SIGNAL_NEW","created_at":"yesterday"})", true, "1", now,
         " SELL"},
        {"payloadAsText", R"({"id":2,"event_type":"SIGNAL_NEW","payload":"{\"symbol\":\"btc\",\"type\":\"BUY\"}"})",
         true, "2", now, "BTC BUY"},
        {"payloadNumberIsEmpty", R"({"id":3,"event_type":"SIGNAL_NEW","payload":5})", true, "3", now, " SELL"},
        {"payloadTextNotJson", R"({"id":4,"event_type":"SIGNAL_NEW","payload":"{oops"})", false, {}, {}, {}},
        {"payloadTextNotAnObject", R"({"id":5,"event_type":"SIGNAL_NEW","payload":"[1,2]"})", false, {}, {}, {}},
        {"eventTypeNotText", R"({"id":6,"event_type":12,"payload":{}})", false, {}, {}, {}},
        {"noRow", "{}", false, {}, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        freshCase();
        LogCapture log;
        deliver(json(c.row));
        // An ASSERT, because first() below must not run on an empty list.
        ASSERT_EQ(service.notifications().size(), c.kept ? 1 : 0);
        if (c.kept) {
            const DesktopNotification &n = service.notifications().first();
            EXPECT_EQ(n.id, c.id);
            EXPECT_EQ(n.createdAt, c.createdAt);
            EXPECT_EQ(n.body, c.body);
            // Wrapping the name in a QByteArray compares the text; two char pointers would compare
            // addresses. The empty row is left out since the test expects no error line from it.
            EXPECT_FALSE(n.isRead);
        } else if (QByteArray(c.name) != "noRow") {
            EXPECT_TRUE(log.contains("[DesktopNotif] Error processing outbox insert: "))
                << log.lines().join('\n').toStdString();
        }
    }
    // A broken row does not stop the next one.
    deliver(json(R"({"id":8,"event_type":"SIGNAL_NEW","payload":"nope"})"));
    // The last table row kept nothing, so the list is empty before these two deliveries and the
    // single entry must be this one.
    deliver(json(R"({"id":9,"event_type":"SIGNAL_NEW"})"));
    ASSERT_EQ(service.notifications().size(), 1);
    EXPECT_EQ(service.notifications().first().id, QStringLiteral("9"));
}

// --- texts ----------------------------------------------------------------------------------------

TEST(DesktopNotificationTexts, EveryTypeInEnglishAndPolishWithTheEnglishFallingBackToPolish) {
    // The trader is matched in any case, so "BRASTOW" gives Brastow, and an unknown or missing one
    // gives Velkofxor. English texts take the _en field and fall back to the Polish one when it is
    // missing, empty or blank, as " " is. The reverse does not hold: a payload with only body_en
    // leaves the Polish body empty. Channel and event type are matched exactly, so OGLOSZENIA is
    // an ordinary chat and signal_new an unknown type.
    struct Case {
        const char *eventType;
        const char *payload;
        const char *enTitle;
        const char *enBody;
        const char *plTitle;
        const char *plBody;
    } cases[] = {
        {"SIGNAL_NEW", R"({"symbol":"eurusd","type":"buy limit","trader":"BRASTOW"})", "Brastow – New signal 📈",
         "EURUSD BUY", "Brastow – Nowy sygnał 📈", "EURUSD BUY"},
        {"SIGNAL_NEW", R"({"trader":"someone"})", "Velkofxor – New signal 📉", " SELL", "Velkofxor – Nowy sygnał 📉",
         " SELL"},
        {"SIGNAL_UPDATE", R"({"trader":"brastow","update_text":"SL to BE"})", "Brastow – Signal update", "SL to BE",
         "Brastow – Aktualizacja sygnału", "SL to BE"},
        {"SIGNAL_UPDATE", R"({"update_text":""})", "Velkofxor – Signal update", "Signal has been updated",
         "Velkofxor – Aktualizacja sygnału", "Sygnał został zaktualizowany"},
        {"SIGNAL_CLOSED", R"({"symbol":"gbpjpy","result":"+40 pips"})", "Velkofxor – Signal closed",
         "GBPJPY – +40 pips", "Velkofxor – Sygnał zamknięty", "GBPJPY – +40 pips"},
        {"CHAT_MESSAGE", R"({"author_display_name":"Ala","message_preview":"Hej","channel_id":"ogloszenia_en"})",
         "Ala · Broadcast", "Hej", "Ala · Kanał nadawczy", "Hej"},
        {"CHAT_MESSAGE", R"({"channel_id":"OGLOSZENIA"})", " · Chat", "Sent a message", " · Czat", "Wysłał wiadomość"},
        {"CHAT_MESSAGE", R"({"author_display_name":"Jan","channel_id":"velko_tradingroom_en"})",
         "Jan · VelkoFXOR Trading Room", "Sent a message", "Jan · VelkoFXOR Trading Room", "Wysłał wiadomość"},
        {"DAILY_OVERVIEW", "{}", "📊 Daily market overview is now available!",
         "Read the most important market insights for today.", "📊 Codzienny przegląd rynku już dostępny!",
         "Przeczytaj najważniejsze informacje dotyczące dnia dzisiejszego."},
        {"NEWS_HIGH_IMPACT", R"({"title":"Stopy w górę","title_en":"Rates up"})", "ORVANTA NEWS ‼\uFE0F", "Rates up",
         "ORVANTA NEWS ‼\uFE0F", "Stopy w górę"},
        {"NEWS_HIGH_IMPACT", R"({"title":"Stopy w górę","title_en":" "})", "ORVANTA NEWS ‼\uFE0F", "Stopy w górę",
         "ORVANTA NEWS ‼\uFE0F", "Stopy w górę"},
        {"NEWS_HIGH_IMPACT", "{}", "ORVANTA NEWS ‼\uFE0F", "Breaking news", "ORVANTA NEWS ‼\uFE0F", "Ważna wiadomość"},
        {"MANUAL_PUSH", R"({"title":"Webinar","title_en":"","body":"Dziś 20:00","body_en":null})", "Webinar",
         "Dziś 20:00", "Webinar", "Dziś 20:00"},
        {"MANUAL_PUSH", R"({"title_en":"Only English"})", "Only English", "", "Orvanta", ""},
        {"MANUAL_PUSH", "{}", "Orvanta", "", "Orvanta", ""},
        {"EVENT_NEW", R"({"event_name":"Live Q&A","title":"Spotkanie"})", "📅 New event", "Live Q&A",
         "📅 Nowe wydarzenie", "Live Q&A"},
        {"EVENT_NEW", R"({"title":"Spotkanie"})", "📅 New event", "Spotkanie", "📅 Nowe wydarzenie", "Spotkanie"},
        {"BLOG_NEW_FREE", R"({"title":"Złoto","title_en":"Gold"})", "📝 New post", "Gold", "📝 Nowy wpis", "Złoto"},
        {"BLOG_NEW_PREMIUM", R"({"title":"Złoto","title_en":""})", "⭐ New premium post", "Złoto", "⭐ Nowy wpis premium",
         "Złoto"},
        {"BRASTOW_ANALYSIS", R"({"body":"Analiza","body_en":"Analysis"})", "Brastow – New analysis", "Analysis",
         "Brastow – Nowa analiza", "Analiza"},
        {"VELKO_ANALYSIS", R"({"body":"Analiza"})", "Velkofxor – Analyses / Signals", "Analiza",
         "Velkofxor – Analizy / Sygnały", "Analiza"},
        {"ORVANTA_AI_ANALYSIS", R"({"body_en":"AI says"})", "Orvanta AI – New analysis", "AI says",
         "Orvanta AI – Nowa analiza", ""},
        {"signal_new", "{}", "Orvanta", "New notification", "Orvanta", "Nowe powiadomienie"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.eventType) + " " + c.payload);
        const QJsonObject payload = json(c.payload);
        // Both languages are built from the same payload, so each row also proves the fallback
        // between them.
        const auto en = DesktopNotificationService::buildTitleBody(c.eventType, payload, "en");
        const auto pl = DesktopNotificationService::buildTitleBody(c.eventType, payload, "pl");
        EXPECT_EQ(en.title, QString::fromUtf8(c.enTitle));
        EXPECT_EQ(en.body, QString::fromUtf8(c.enBody));
        EXPECT_EQ(pl.title, QString::fromUtf8(c.plTitle));
        EXPECT_EQ(pl.body, QString::fromUtf8(c.plBody));
    }
}

TEST_F(DesktopNotifications, TextsFollowTheOperatingSystemsLanguageEnglishOnlyForEnglish) {
    const QJsonObject payload = json(R"({"symbol":"eurusd","type":"BUY","trader":"brastow"})");
    // German and the C locale are here to show that any language but English ends in the Polish
    // texts, not in English ones.
    const struct {
        QLocale locale;
        const char *title;
    } cases[] = {{QLocale(QLocale::English, QLocale::UnitedKingdom), "Brastow – New signal 📈"},
                 {QLocale(QLocale::English, QLocale::UnitedStates), "Brastow – New signal 📈"},
                 {QLocale(QLocale::Polish, QLocale::Poland), "Brastow – Nowy sygnał 📈"},
                 {QLocale(QLocale::German, QLocale::Germany), "Brastow – Nowy sygnał 📈"},
                 {QLocale::c(), "Brastow – Nowy sygnał 📈"}};
    int id = 0;
    for (const auto &c : cases) {
        // The locale source installed in SetUp reads this member, so no new service is needed for
        // each row.
        locale = c.locale;
        deliver(row(QString::number(++id), "SIGNAL_NEW", payload));
        // New entries go to the front, so first() is the one just delivered.
        EXPECT_EQ(service.notifications().first().title, QString::fromUtf8(c.title)) << c.locale.name().toStdString();
    }
    // The en dash and the middle dot, as code points.
    EXPECT_TRUE(service.notifications().first().title.contains(QChar(0x2013)));
    // An empty payload has no author and no channel id, so the title keeps the bare separator with
    // its leading space, followed by the general chat label.
    EXPECT_EQ(DesktopNotificationService::buildTitleBody("CHAT_MESSAGE", {}, "pl").title,
              QStringLiteral(" ") + QChar(0x00B7) + QStringLiteral(" Czat"));
}

TEST_F(DesktopNotifications, APushForTheOtherLanguageIsNotShown) {
    // The device language is reduced to English or Polish before it is compared. A German system
    // therefore counts as Polish and shows the "pl" push. A push without a target is shown
    // whatever the language.
    const struct {
        QLocale locale;
        const char *target; // none: the push names no language
        bool shown;
    } cases[] = {
        {QLocale(QLocale::Polish, QLocale::Poland), "pl", true},
        {QLocale(QLocale::Polish, QLocale::Poland), "en", false},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), "en", true},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), "pl", false},
        {QLocale(QLocale::German, QLocale::Germany), "pl", true},
        {QLocale(QLocale::English, QLocale::UnitedStates), nullptr, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString() + " " + (c.target ? c.target : "none"));
        freshCase();
        // Set after freshCase and before the delivery, because the language is decided when the
        // row arrives.
        locale = c.locale;
        QJsonObject payload{{"title", "Webinar"}, {"body", "Dziś 20:00"}};
        // Without a target the key is left out altogether, so the last row tests an absent field
        // and not a null one.
        if (c.target)
            payload.insert("target_language", c.target);
        deliver(row("7", "MANUAL_PUSH", payload));
        EXPECT_EQ(service.notifications().size(), c.shown ? 1 : 0);
        EXPECT_EQ(toasts.size(), c.shown ? 1 : 0);
    }
}

// --- routing data ---------------------------------------------------------------------------------

TEST(DesktopPayload, EachTypeRoutesWithItsKeysAsText) {
    using Map = QMap<QString, QString>;
    // Taken from the code under test, because this table checks the keys that vary by type and not
    // the constant itself.
    const QString click = desktop_payload::clickAction;
    // Values leave as text, so 5 becomes "5". Signal types fill gaps with defaults: signal_id
    // becomes empty and a missing or null trader becomes velko. The free flag accepts true and
    // "true" but not "TRUE", and the target key is added only when it is set. A manual push
    // instead omits what is absent or null. An unknown type becomes generic and its own fields are
    // dropped.
    struct Case {
        const char *eventType;
        const char *payload;
        Map expected;
    } cases[] = {
        {"SIGNAL_UPDATE",
         R"({"update_text":"x"})",
         {{"type", "signal_update"}, {"signal_id", ""}, {"trader", "velko"}, {"is_free_signal", "false"}}},
        {"SIGNAL_NEW",
         R"({"signal_id":5,"trader":"brastow","is_free_signal":true})",
         {{"type", "signal_new"},
          {"signal_id", "5"},
          {"trader", "brastow"},
          {"is_free_signal", "true"},
          {"target", "main_free_signal"}}},
        {"SIGNAL_CLOSED",
         R"({"signal_id":"9","trader":null,"is_free_signal":"true"})",
         {{"type", "signal_closed"},
          {"signal_id", "9"},
          {"trader", "velko"},
          {"is_free_signal", "true"},
          {"target", "main_free_signal"}}},
        {"SIGNAL_NEW",
         R"({"is_free_signal":"TRUE"})",
         {{"type", "signal_new"}, {"signal_id", ""}, {"trader", "velko"}, {"is_free_signal", "false"}}},
        {"CHAT_MESSAGE",
         R"({"chat_id":"c1","target_channel":"analizy","message_id":77})",
         {{"type", "chat_message"},
          {"chat_id", "c1"},
          {"channel_id", ""},
          {"target_channel", "analizy"},
          {"message_id", "77"}}},
        {"DAILY_OVERVIEW",
         R"({"date":"2026-03-02"})",
         {{"type", "daily_overview"}, {"date", "2026-03-02"}, {"target", "main"}}},
        {"NEWS_HIGH_IMPACT",
         R"({"news_id":3})",
         {{"type", "news_high_impact"}, {"news_id", "3"}, {"target", "newsroom"}}},
        {"MANUAL_PUSH",
         R"({"external_url":"https://orvanta.pl/x","target_screen":null})",
         {{"type", "manual_push"}, {"external_url", "https://orvanta.pl/x"}}},
        {"MANUAL_PUSH", R"({"target_screen":"signals"})", {{"type", "manual_push"}, {"target_screen", "signals"}}},
        {"EVENT_NEW", R"({"event_id":"e"})", {{"type", "event_new"}, {"event_id", "e"}, {"target", "social"}}},
        {"BLOG_NEW_PREMIUM",
         R"({"post_id":"p"})",
         {{"type", "blog_new_premium"}, {"post_id", "p"}, {"target", "blog_post"}}},
        {"ORVANTA_AI_ANALYSIS",
         R"({"chat_id":"r","body":"b"})",
         {{"type", "orvanta_ai_analysis"}, {"chat_id", "r"}, {"message_id", ""}}},
        {"WHATEVER", R"({"a":1})", {{"type", "generic"}, {"target", "main"}}},
    };
    for (const Case &c : cases) {
        Map expected = c.expected;
        // Every type carries this entry, so it is added here once instead of in each row.
        expected.insert("click_action", click);
        // Compares whole maps, so a surplus key fails the case just as a missing one does.
        EXPECT_EQ(desktop_payload::forOutboxEvent(c.eventType, json(c.payload)), expected)
            << c.eventType << " " << c.payload;
    }
}

// --- the list, toasts and system notifications ----------------------------------------------------

TEST_F(DesktopNotifications, KeepsTheNewest80AndCountsUnread) {
    // One more than the limit: after 81 deliveries entry 1 is gone, and the list runs from 81 down
    // to 2.
    for (int i = 1; i <= 81; ++i)
        deliver(row(QString::number(i), "SIGNAL_NEW", {}));
    ASSERT_EQ(service.notifications().size(), 80);
    EXPECT_EQ(service.notifications().first().id, QStringLiteral("81"));
    EXPECT_EQ(service.notifications().last().id, QStringLiteral("2")) << "the 81st pushed the oldest out";
    EXPECT_EQ(service.unreadCount(), 80);

    // Drops the counts from the deliveries so that only the marking calls below are measured.
    notified = 0;
    service.markRead(QStringLiteral("40"));
    service.markRead(QStringLiteral("1")); // gone: nothing happens
    EXPECT_EQ(service.unreadCount(), 79);
    EXPECT_EQ(notified, 1);
    // Marks the remaining 79 entries with a single notification, which takes the counter from 1 to
    // 2.
    service.markAllRead();
    EXPECT_EQ(service.unreadCount(), 0);
    EXPECT_EQ(notified, 2);
}

TEST_F(DesktopNotifications, AToastWhileTheWindowIsActiveElseASystemNotification) {
    // Needed because the notifier is set up inside initialize; until then the service has none
    // ready and would show no system notification.
    initializeOffline();
    ASSERT_TRUE(service.localNotifierReady());
    // Only "resumed" counts as active. Without a toast handler an active window shows nothing at
    // all, as the 0, 0 row says: it does not fall back to a system notification.
    struct Case {
        const char *state;
        bool toastInstalled;
        int toasts;
        int system;
    } cases[] = {{"resumed", true, 1, 0}, {"resumed", false, 0, 0}, {"inactive", true, 0, 1},
                 {"hidden", true, 0, 1},  {"paused", false, 0, 1},  {"detached", true, 0, 1}};
    int id = 0;
    for (const Case &c : cases) {
        toasts.clear();
        notifier->shown.clear();
        service.lifecycleState = c.state;
        if (c.toastInstalled)
            service.onToast = [this](const DesktopNotification &n) {
                toasts.append(n.id);
            };
        else
            service.onToast = nullptr;
        // The service is not reset between these cases, so the list keeps growing and only the
        // difference of one can be checked.
        const int before = int(service.notifications().size());
        deliver(row(QString::number(++id), "SIGNAL_NEW", json(R"({"trader":"brastow","type":"BUY"})")));
        EXPECT_EQ(service.notifications().size(), before + 1) << c.state << "every kept one enters the list";
        EXPECT_EQ(toasts.size(), c.toasts) << c.state;
        // The records were cleared at the top of the loop, so the size is that of this delivery.
        // It has to be an ASSERT because first() follows.
        ASSERT_EQ(notifier->shown.size(), c.system) << c.state;
        if (c.system)
            EXPECT_EQ(notifier->shown.first().title, QStringLiteral("Brastow – Nowy sygnał 📈"));
    }
}

TEST_F(DesktopNotifications, ASystemClickOpensButLeavesTheEntryUnreadAPanelClickMarksIt) {
    initializeOffline();
    service.lifecycleState = QStringLiteral("inactive");
    // signal_id is a number here and is expected as the text "3" below, so the row's payload goes
    // through the routing conversion before it reaches the opener.
    deliver(row("15", "SIGNAL_NEW", json(R"({"trader":"brastow","signal_id":3,"is_free_signal":false})")));
    ASSERT_EQ(notifier->shown.size(), 1);

    notifier->shown.first().click();
    // The click callback is a plain function that cannot be awaited, so the test waits for the
    // opener to have recorded the message.
    ASSERT_TRUE(testing_support::waitUntil([&] { return opened.size() == 1; }));
    // The two ways in use different id prefixes, desktop_win_ for the system notification and
    // desktop_ for the panel, so opening row 15 both ways gives two distinct message ids.
    EXPECT_EQ(opened.first().messageId, std::optional<QString>("desktop_win_15"));
    EXPECT_EQ(opened.first().data.value("type"), QVariant(QStringLiteral("signal_new")));
    EXPECT_EQ(opened.first().data.value("signal_id"), QVariant(QStringLiteral("3")));
    EXPECT_EQ(opened.first().data.value("trader"), QVariant(QStringLiteral("brastow")));
    EXPECT_FALSE(service.notifications().first().isRead);
    EXPECT_EQ(service.unreadCount(), 1);

    // The panel's way in is a task, so runTask finishes it and the results can be checked at once.
    runTask(service.handleNotificationTap(service.notifications().first()));
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened.last().messageId, std::optional<QString>("desktop_15"));
    // Both ways must route with the same data; only the message id and the read mark differ.
    EXPECT_EQ(opened.last().data, opened.first().data);
    EXPECT_TRUE(service.notifications().first().isRead);
}

TEST_F(DesktopNotifications, ASignOutOrAnotherMemberEmptiesTheListAndItsBadge) {
    deliver(row("21", "SIGNAL_NEW", json(R"({"trader":"brastow","type":"BUY"})")));
    deliver(row("22", "SIGNAL_NEW", json(R"({"trader":"velko","type":"SELL"})")));
    ASSERT_EQ(service.notifications().size(), 2);
    ASSERT_EQ(service.unreadCount(), 2);
    const int before = notified;

    // The session's token renewed: the same member, the list stays.
    signIn();
    // The service learns of a session change through the provider's listeners and compares
    // members, not tokens. A renewal with the same user id must therefore keep both entries.
    auth.notifyListeners();
    EXPECT_EQ(service.notifications().size(), 2);

    auth.setSessionForTesting(std::nullopt);
    auth.notifyListeners();
    EXPECT_TRUE(service.notifications().isEmpty()) << "the visitor sees none of the member's";
    EXPECT_EQ(service.unreadCount(), 0);
    // Checks only that listeners were called, not how often, since the renewal above may or may
    // not have notified.
    EXPECT_GT(notified, before) << "the bell and the panel hear of it";

    signIn();
    auth.notifyListeners();
    // Puts one entry back, so that the change of member below has something to clear.
    deliver(row("23", "SIGNAL_NEW", json(R"({"trader":"brastow","type":"BUY"})")));
    ASSERT_EQ(service.notifications().size(), 1);
    supabase::Session other;
    other.accessToken = QStringLiteral("access-2");
    other.refreshToken = QStringLiteral("refresh-2");
    // Only the differing user id makes this another member. There is no sign-out in between, so
    // the list must be cleared on the direct change from one member to the next.
    other.user.id = QStringLiteral("22222222-2222-2222-2222-222222222222");
    auth.setSessionForTesting(other);
    auth.notifyListeners();
    EXPECT_TRUE(service.notifications().isEmpty()) << "another member starts with an empty list";
}

TEST_F(DesktopNotifications, ASystemNotificationClickRaisesTheWindowBeforeItOpens) {
    initializeOffline();
    service.lifecycleState = QStringLiteral("inactive");
    int raised = 0;
    // Starts at -1 so that a hook that never ran cannot be mistaken for one that ran with nothing
    // opened yet.
    int openedWhenRaised = -1;
    service.raiseWindow = [&] {
        ++raised;
        // Takes the count at the moment of raising; 0 proves that the opener had not run by then,
        // which a check after the click could not show.
        openedWhenRaised = int(opened.size());
    };
    deliver(row("31", "SIGNAL_NEW", json(R"({"trader":"brastow","signal_id":3})")));
    ASSERT_EQ(notifier->shown.size(), 1);
    notifier->shown.first().click();
    ASSERT_TRUE(testing_support::waitUntil([&] { return opened.size() == 1; }));
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(openedWhenRaised, 0) << "raised first, then routed";
    // A toast or a list entry is clicked inside the window: nothing to raise.
    runTask(service.handleNotificationTap(service.notifications().first()));
    EXPECT_EQ(raised, 1);
}

TEST_F(DesktopNotifications, WithoutANotificationServerTheListAndToastsGoOn) {
    // Has to be set before initializeOffline, because setup runs inside it.
    notifier->fail = true;
    // Written straight to the preferences before initialize, which is where the service loads the
    // stored switches.
    Preferences::instance().setBool("desktop_notif_enabled_blog", false);
    LogCapture log;
    initializeOffline();
    EXPECT_FALSE(service.localNotifierReady());
    EXPECT_TRUE(log.contains("[DesktopNotif] Windows notifier setup error: no notification server"));
    // The failed setup is caught and logged, so initialisation still reaches its end and only the
    // system notifications are missing.
    EXPECT_TRUE(log.contains("[DesktopNotif] ✅ Initialized"));
    EXPECT_FALSE(service.categoryEnabled().value(NotifCategory::blog)) << "stored switches are read at start";
    EXPECT_TRUE(service.categoryEnabled().value(NotifCategory::chat));

    service.lifecycleState = QStringLiteral("inactive");
    // With the window inactive this would be a system notification. As the notifier is not ready
    // it only enters the list, with no toast in its place.
    deliver(row("1", "SIGNAL_NEW", {}));
    service.lifecycleState = QStringLiteral("resumed");
    deliver(row("2", "SIGNAL_NEW", {}));
    deliver(row("3", "BLOG_NEW_FREE", {}));
    // Row 1 is listed, row 2 is listed and toasted, and row 3 is refused because blog was stored
    // as off: two entries and one toast.
    EXPECT_EQ(service.notifications().size(), 2);
    EXPECT_EQ(toasts, QStringList({"2"}));
    EXPECT_TRUE(notifier->shown.isEmpty());

    runTask(service.initialize());
    // The failed setup was counted too, so 1 also means that a second call does not try the
    // notifier again.
    EXPECT_EQ(notifier->setups, 1) << "initialize works once";
}

} // namespace
