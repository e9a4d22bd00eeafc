// The three trading-room feeds over a scripted back end on 127.0.0.1 that serves each room's
// posts, their reactions and the signal lists, and records what the feeds write: day separators,
// reactions, the message menu per role, posting, refused edits, language switches, the first
// trader's signal lists and the AI persona's how-to. Screenshots of each in both languages.

#include "fake_http_server.h"

#include "features/analyses/feeds/brastow_analyses_chat.h"
#include "features/analyses/feeds/feed_post_list.h"
#include "features/analyses/feeds/orvanta_ai_analyses_chat.h"
#include "features/analyses/feeds/velko_analyses_chat.h"
#include "features/auth/user_profile.h"
#include "features/chat/image_upload_service.h"
#include "features/signals/signal_card_v2.h"

#include "core/clock.h"
#include "l10n/s.h"
#include "providers/auth_provider.h"
#include "services/signals_service.h"
#include "services/timezone_service.h"
#include "supabase/realtime_channel.h"
#include "supabase/supabase_client.h"
#include "toolkit/overlays.h"
#include "toolkit/provider.h"

#include "test_support.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDialog>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using supabase::ClientOptions;
using supabase::SupabaseClient;
using testing_support::FakeHttpServer;
using testing_support::pump;
using testing_support::runTask;
using testing_support::saveScreenshot;
using testing_support::waitUntil;
using Reply = FakeHttpServer::Reply;
using Request = FakeHttpServer::Request;

namespace {

// The token answer returns this id as the signed-in user, so it ties the session to the data: a
// reaction row carrying it counts as the user's own, and uploads and posts are expected to name
// it.
const QString kUserId = QStringLiteral("6f1c2d3e-4b5a-4c6d-8e7f-0a1b2c3d4e5f");
// Tuesday 10 March 2026, 15:00 UTC.
const QDateTime kNow(QDate(2026, 3, 10), QTime(15, 0), Qt::UTC);

// Month and year are fixed to those of kNow, so a day number reads directly as a distance from
// today: 10 is today, 9 is yesterday, and anything lower is an older date.
QDateTime utc(int day, int hour, int minute = 0) {
    return QDateTime(QDate(2026, 3, day), QTime(hour, minute), Qt::UTC);
}

// Builds one row as the back end would return it. The number n is padded to twelve digits at the
// end of the id, so n = 3 ends in 000000000003; give each post of a test its own n, because a
// lookup by id stops at the first match across the rooms.
QJsonObject post(const QString &room, int n, const QString &body, const QDateTime &at, const QJsonObject &extra = {}) {
    QJsonObject row{{"id", QStringLiteral("70570000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'))},
                    {"chat_id", room},
                    {"user_id", "7e1c0000-0000-4000-8000-00000000d003"},
                    {"sender_user_id", "7e1c0000-0000-4000-8000-00000000d003"},
                    {"body", body},
                    {"content", body},
                    {"message_type", "text"},
                    {"created_at", at.toString(Qt::ISODateWithMs)},
                    {"views_count", 0}};
    // The extra fields go in last because insert replaces an existing key: passing views_count 41
    // overrides the default 0, while image_url is simply added.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        row.insert(it.key(), it.value());
    return row;
}

// Odd numbers give a gold BUY and even ones a EURUSD SELL, with the same prices for both.
// signalRow(11, false) is therefore a closed XAUUSD BUY and signalRow(12, false) a closed EURUSD
// SELL.
QJsonObject signalRow(int n, bool active) {
    QJsonObject row{{"id", QStringLiteral("5e000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'))},
                    {"symbol", n % 2 ? "XAUUSD" : "EURUSD"},
                    {"type", n % 2 ? "BUY" : "SELL"},
                    {"entry", "2315.50"},
                    {"sl", 2305.0},
                    {"tp", 2335.0},
                    {"description", "Wybicie z konsolidacji. TP2: 2345"},
                    {"description_en", "Breakout from the range. TP2: 2345"},
                    {"is_active", active},
                    {"created_at", utc(9, 8).toString(Qt::ISODate)}};
    // Only a closed signal has an outcome and a closing time, here eight hours after it was
    // created. An active row lacks both keys rather than carrying them empty.
    if (!active) {
        row.insert("result", "+25 pips ✅");
        row.insert("closed_at", utc(9, 16).toString(Qt::ISODate));
    }
    return row;
}

// Produces a genuinely decodable PNG, since the tests pass it through image loading and scaling as
// well as serving it for downloads. The slanted line makes the picture recognisable in the
// screenshots.
QByteArray png(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(13, 17, 23));
    QPainter painter(&image);
    painter.setPen(QPen(QColor(0, 207, 255), 6));
    painter.drawLine(20, height - 40, width - 20, 40);
    // Painting has to be finished before the image is encoded, and the painter would otherwise
    // stay active on it until the end of the function.
    painter.end();
    QByteArray bytes;
    // The buffer writes straight into bytes, which is why bytes is declared first and outlives it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A live feed of raw signal rows per listener, counting who listens.
struct SignalSource {
    // One subscription. Each call of the source makes its own, so the tests can tell a replaced
    // subscription from one that is still listening.
    struct Listener {
        StreamController<SignalsService::ActiveRows> controller{false};
        bool cancelled = false;
    };
    // Cancelled listeners stay in this list. Its size is the number of subscriptions ever made,
    // while live() gives those still open; comparing the two shows whether old ones were released.
    std::vector<std::shared_ptr<Listener>> made;
    // The latest list, kept so that a later subscriber also starts with it. A test may fill it
    // before the feed opens, as the signals test does with its two closed rows.
    QList<QJsonObject> rows;

    // The returned function captures this object by pointer, so it must not be called after the
    // SignalSource is gone. The fixture owns both sources and resets the service in TearDown,
    // before they are destroyed.
    SignalsService::Source source() {
        return [this] {
            auto listener = std::make_shared<Listener>();
            // The callback is held by the controller, which the listener owns. A shared pointer
            // here would make the listener keep itself alive, so a weak one is captured and
            // checked when the cancel arrives.
            listener->controller.setOnCancel([weak = std::weak_ptr<Listener>(listener)] {
                if (auto l = weak.lock())
                    l->cancelled = true;
            });
            // The current rows are put on the stream before it is handed out, so a new subscriber
            // receives a first list, possibly an empty one, without any call of emit().
            listener->controller.add(rows);
            made.push_back(listener);
            return listener->controller.stream();
        };
    }
    int live() const {
        return int(std::count_if(made.begin(), made.end(), [](const auto &l) { return !l->cancelled; }));
    }
    // Stores the list before sending it, so subscribers who come later start from the same state
    // as those who get it now. Cancelled listeners are skipped because nobody reads them any more.
    void emit(const QList<QJsonObject> &next) {
        rows = next;
        for (const auto &l : made)
            if (!l->cancelled)
                l->controller.add(rows);
    }
};

// The scripted data, the recorded requests and the switches live in the fixture, and gtest builds
// a new one for each test, so nothing recorded leaks into the next. The handler reads these
// members when a request arrives, which lets a test change the back end while a feed is open.
class Feeds : public ::testing::Test {
protected:
    void SetUp() override {
        // Freezing the clock keeps today on 10 March whenever the tests run, and makes the
        // timestamp of an edit exactly comparable with kNow.
        Clock::setForTesting([] { return kNow.toMSecsSinceEpoch(); });
        runTask(TimezoneService::initialize());
        // Warsaw is one hour ahead of UTC on these dates, so the daytime posts of the tests fall
        // on the same calendar day in both. Only the separator test picks zones where the day
        // differs.
        runTask(TimezoneService::setSelectedTimezone(QStringLiteral("Europe/Warsaw")));
        // The handler is installed before the client is initialised, so that a request made during
        // start-up already finds its answer.
        server.setHandler([this](const Request &r) { return answer(r); });
        ClientOptions options;
        // Sessions are not stored, so each test starts signed out and has to call signIn() itself.
        options.persistSession = false;
        runTask(SupabaseClient::initialize(server.url().toString(QUrl::StripTrailingSlash), "anon-key-of-the-test",
                                           options));
        // The sources have to be in place before open(), because the first trader's feed
        // subscribes while it is being opened.
        SignalsService::setSource(active.source());
        SignalsService::setClosedSource(closed.source());
        // The trailing slash is stripped because the tests append paths that begin with one when
        // they build picture links.
        base = server.url().toString(QUrl::StripTrailingSlash);
    }
    // The order matters. The window goes first, while the client, the signal sources and the clock
    // its widgets may use still exist, and the short pump lets pending deletions and cancellations
    // run. Channels are removed before the client that owns them is disposed, and the real clock
    // returns last.
    void TearDown() override {
        root.reset();
        pump(20);
        SignalsService::resetSource();
        runTask(SupabaseClient::instance().removeAllChannels());
        SupabaseClient::dispose();
        TimezoneService::resetForTesting();
        Clock::setForTesting(nullptr);
    }

    // Routes a request by its path, first match wins, and anything unlisted gets a 404. Writes are
    // recorded but not applied to rooms or reactions, so a later read still returns the scripted
    // rows whatever the feed has posted, edited or deleted.
    Reply answer(const Request &r) {
        const QString path = r.path();
        if (path == "/auth/v1/token")
            return FakeHttpServer::jsonValue(
                200, QJsonObject{{"access_token", "access-token-of-the-test"},
                                 {"refresh_token", "refresh-token-of-the-test"},
                                 {"token_type", "bearer"},
                                 {"expires_in", 3600},
                                 {"user", QJsonObject{{"id", kUserId}, {"email", "ann@example.com"}}}});
        if (path == "/rest/v1/chat_messages_v") {
            // Filters arrive in the form eq.value, and mid(3) drops the operator. Without an id
            // filter the result is empty, and the request is treated as a list request for a room.
            const QString id = r.query("id").mid(3);
            if (!id.isEmpty()) {
                // A lookup by id searches all the rooms and answers with a bare object instead of
                // an array, the form a single-row request expects. With no match the answer is a
                // 406 with the matching PostgREST code.
                for (const auto &room : rooms)
                    for (const QJsonObject &row : room)
                        if (row.value("id").toString() == id)
                            return FakeHttpServer::jsonValue(200, row);
                return FakeHttpServer::jsonValue(406, QJsonObject{{"code", "PGRST116"}, {"message", "no rows"}});
            }
            const QString room = r.query("chat_id").mid(3);
            QJsonArray rows;
            QList<QJsonObject> list = rooms.value(room);
            // The list goes out newest first. Comparing the times as text is enough because post()
            // writes them all in UTC in one fixed-width ISO format, so alphabetical order is also
            // time order.
            std::sort(list.begin(), list.end(), [](const QJsonObject &a, const QJsonObject &b) {
                return a.value("created_at").toString() > b.value("created_at").toString();
            });
            for (const QJsonObject &row : list)
                rows.append(row);
            Reply reply = FakeHttpServer::jsonValue(200, rows);
            // The delay is looked up per room, and a room without an entry gets 0. Slowing one
            // room only is what lets an answer for it arrive after another room's.
            reply.delayMs = delays.value(room);
            return reply;
        }
        if (path == "/rest/v1/chat_message_reaction_counts") {
            const QString message = r.query("message_id").mid(3);
            // Tallies the raw reaction rows into one group per emoji, in order of first
            // appearance. Two 🔥 rows and one 👍 row for a message become 🔥 with a count of 2 and
            // both user ids, then 👍 with a count of 1.
            QList<QJsonObject> groups;
            for (const QJsonObject &row : reactions) {
                if (row.value("message_id").toString() != message)
                    continue;
                // Looks for the group of this emoji; end() means the row is the first with it, and
                // a group with a count of 0 is added, which the increment below then turns into 1.
                auto group = std::find_if(groups.begin(), groups.end(),
                                          [&](const QJsonObject &g) { return g["emoji"] == row["emoji"]; });
                if (group == groups.end()) {
                    groups.append({{"message_id", message},
                                   {"emoji", row["emoji"]},
                                   {"reaction_count", 0},
                                   {"user_ids", QJsonArray()}});
                    // Appending can move the list's storage and invalidate the old iterator, so it
                    // is taken again and now points at the new last group.
                    group = groups.end() - 1;
                }
                (*group)["reaction_count"] = (*group)["reaction_count"].toInt() + 1;
                // toArray() returns a copy, so the extended array has to be written back into the
                // group or the added user would be lost.
                QJsonArray users = (*group)["user_ids"].toArray();
                users.append(row["user_id"]);
                (*group)["user_ids"] = users;
            }
            QJsonArray rows;
            for (const QJsonObject &g : groups)
                rows.append(g);
            return FakeHttpServer::jsonValue(200, rows);
        }
        if (path == "/rest/v1/chat_message_reactions") {
            // Anything other than a read is only noted and acknowledged with an empty body: 201
            // for an added reaction, 204 for the rest.
            if (r.method != "GET") {
                reactionWrites.append(r);
                return FakeHttpServer::json(r.method == "POST" ? 201 : 204, QByteArray());
            }
            const QString message = r.query("message_id").mid(3);
            QJsonArray rows;
            for (const QJsonObject &row : reactions)
                if (row.value("message_id").toString() == message)
                    rows.append(row);
            return FakeHttpServer::jsonValue(200, rows);
        }
        if (path == "/rest/v1/chat_messages") {
            // Recorded before the answer is chosen, so a refused edit or delete is counted among
            // the writes as well.
            writes.append(r);
            if (r.method == "POST")
                return FakeHttpServer::json(201, QByteArray());
            // An edit or delete returns the rows it touched. An empty array with status 200 is how
            // PostgREST answers when a row policy hides the row from the user: no error, just
            // nothing changed. The feed has to notice that by itself, and changesRows = false
            // plays this case.
            return FakeHttpServer::jsonValue(200, changesRows ? QJsonArray{QJsonObject{{"id", r.query("id").mid(3)}}}
                                                              : QJsonArray());
        }
        if (path.startsWith("/storage/v1/object/chat-images/")) {
            // Noted before the success check, so a rejected upload also counts as an attempt; the
            // failed upload test expects exactly one.
            uploads.append(r);
            if (!uploadsWork)
                return FakeHttpServer::jsonValue(400, QJsonObject{{"statusCode", "400"}, {"message", "invalid image"}});
            Reply reply = FakeHttpServer::jsonValue(
                200, QJsonObject{{"Key", path.mid(QStringLiteral("/storage/v1/object/").size())}});
            // A delay above zero holds the upload open long enough for a test to look at the feed
            // while it is still sending.
            reply.delayMs = uploadDelayMs;
            return reply;
        }
        if (path.endsWith("_updates"))
            return FakeHttpServer::jsonValue(200, QJsonArray());
        // Each public picture link gets the same drawn chart, whatever file it names, so posts can
        // refer to invented file names.
        if (path.startsWith("/storage/v1/object/public/"))
            return Reply{200, png(800, 360), "image/png"};
        return FakeHttpServer::jsonValue(404, QJsonObject{{"message", "no such path"}});
    }

    // Signing in has two halves that must agree: the client's session, which supplies the user id
    // for writes, and the provider's profile, which carries the administrator flag. Listeners are
    // notified by hand because the profile is assigned directly. The tests call this before
    // open().
    void signIn(bool admin) {
        runTask(SupabaseClient::instance().auth().signInWithPassword("ann@example.com", "pw"));
        auth.userProfile = auth::UserProfile{"mem_ann", "ann@example.com", {}, {}, {}, {}, admin};
        auth.notifyListeners();
    }

    // Builds a window with one feed in it and returns after the first load. The previous window is
    // destroyed when root is replaced, so a feed pointer from an earlier call is dangling after
    // the next one. Room contents, reactions and delays have to be set beforehand to affect the
    // first load.
    template <typename Feed> Feed *open(const char *language, QSize size = QSize(760, 820)) {
        root = std::make_unique<QWidget>();
        root->resize(size);
        // The locale is set before the feed exists, because the feed takes its room from it; set
        // later, it would count as a language switch and cause another load.
        root->setLocale(QLocale(QString::fromLatin1(language)));
        // The provider has to be in the widget tree before the feed is created under it, so that
        // the feed can find it among its ancestors.
        auto *scope = new ProviderScope(root.get());
        scope->provideValue<AuthProvider>(&auth);
        auto *layout = new QVBoxLayout(root.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto *feed = new Feed(root.get());
        layout->addWidget(feed);
        root->show();
        // This is an EXPECT because gtest's ASSERT macros return without a value and cannot be
        // used in a function that returns one. After a timeout the test therefore goes on with a
        // feed that is still loading.
        EXPECT_TRUE(waitUntil([feed] { return !feed->isLoading(); }));
        pump(50);
        return feed;
    }

    // Changing the root's locale is enough: Qt passes it on to child widgets that have no locale
    // of their own, and the feed reacts by moving to the other room. The new room's posts may
    // arrive after the short pump, so callers wait for them.
    void switchLanguage(const char *language) {
        root->setLocale(QLocale(QString::fromLatin1(language)));
        pump(20);
    }

    template <typename T = QWidget> QList<T *> all(const QString &name) const { return root->findChildren<T *>(name); }
    // The day labels and bodies as they stand from top to bottom.
    QStringList column(TradingRoomFeed *feed) const {
        QStringList out;
        // findChildren() returns widgets in the order of the object tree, which need not be the
        // order on screen, so the cards are sorted by their global y position.
        QList<QWidget *> cards = feed->findChildren<QWidget *>("feed_post_card");
        std::sort(cards.begin(), cards.end(),
                  [](QWidget *a, QWidget *b) { return a->mapToGlobal(QPoint()).y() < b->mapToGlobal(QPoint()).y(); });
        for (QWidget *card : cards) {
            // A card shares its parent with its own day separator, so the search starts at that
            // parent. isHidden() asks whether the separator itself was hidden, independent of
            // whether the window around it is visible.
            auto *separator = card->parentWidget()->findChild<QWidget *>("feed_day_separator");
            if (separator && !separator->isHidden())
                out.append("— " + separator->findChild<QLabel *>("feed_day_label")->text());
            // A post without text adds an empty string, so it still takes a place in the expected
            // list.
            out.append(card->findChild<QLabel *>("feed_post_body")->text());
        }
        return out;
    }
    // An empty string stands for no snack bar, which lets a test check that nothing was reported.
    QString snackText() const {
        SnackBar *bar = SnackBar::current(root.get());
        return bar ? bar->text() : QString();
    }
    QList<Request> writesOf(const QByteArray &method) const {
        QList<Request> out;
        for (const Request &r : writes)
            if (r.method == method)
                out.append(r);
        return out;
    }

    // Declared first, so it is constructed before the other fixture members and destroyed after
    // them.
    testing_support::TemporaryPreferences prefs;
    FakeHttpServer server;
    QString base;
    AuthProvider auth;
    SignalSource active;
    SignalSource closed;
    std::unique_ptr<QWidget> root;
    // Posts by room id, in any order, since the handler sorts them for each list request.
    // Appending while a feed is open imitates a post that another client has just written.
    QHash<QString, QList<QJsonObject>> rooms;
    QHash<QString, int> delays;
    QList<QJsonObject> reactions;
    QList<Request> writes;
    QList<Request> uploads;
    QList<Request> reactionWrites;
    // Set to false to make edits and deletes succeed with no row touched.
    bool changesRows = true;
    bool uploadsWork = true;
    int uploadDelayMs = 0;
};

} // namespace

// --- rules -------------------------------------------------------------------------------------

TEST_F(Feeds, DaySeparatorsFollowTheUserZone) {
    // The posts and both label lists run in parallel, newest first: the label at index i belongs
    // above post i, and an empty one means no separator there.
    struct Case {
        const char *zone;
        QList<QDateTime> newestFirst;
        QStringList polish;
        QStringList english;
    };
    // A day's label sits on its oldest post, as that one stands at the top of its day on screen.
    // In the first case 12:00 and 9:00 are both the 10th, so index 0 stays empty and index 1 gets
    // the label for today.
    const Case cases[] = {
        // Three days: each day's first post carries its day, the newest included.
        {"Europe/Warsaw",
         {utc(10, 12), utc(10, 9), utc(9, 20), utc(8, 10), utc(8, 9)},
         {"", "Dzisiaj", "Wczoraj", "", "8 marca 2026"},
         {"", "Today", "Yesterday", "", "8 March 2026"}},
        {"Europe/Warsaw", {utc(10, 14)}, {"Dzisiaj"}, {"Today"}},
        {"Europe/Warsaw", {utc(3, 14)}, {"3 marca 2026"}, {"3 March 2026"}},
        // 20:30 UTC on the 9th is already the 10th in Tokyo: it stands under today, apart from
        // the post of 14:00 UTC the same UTC day.
        {"Asia/Tokyo", {utc(9, 20, 30), utc(9, 14)}, {"Dzisiaj", "Wczoraj"}, {"Today", "Yesterday"}},
        // And 23:30 UTC is still the 9th in New York's evening.
        {"America/New_York", {utc(10, 3, 30), utc(9, 23, 30)}, {"", "Wczoraj"}, {"", "Yesterday"}},
    };
    // The zone alone decides the grouping. New York is four hours behind UTC here, so 03:30 on the
    // 10th is 23:30 on the 9th and 23:30 on the 9th is 19:30 the same day: both posts share one
    // label, on the older of them.
    for (const Case &c : cases) {
        runTask(TimezoneService::setSelectedTimezone(QString::fromLatin1(c.zone)));
        // "Today" is the user-zone date, as the list takes it from TimezoneService::now().
        const QDate today(2026, 3, 10);
        EXPECT_EQ(
            TradingRoomFeed::separatorLabels(c.newestFirst, today, S::forLanguage(u"pl"), QLocale(QLocale::Polish)),
            c.polish)
            << c.zone;
        EXPECT_EQ(
            TradingRoomFeed::separatorLabels(c.newestFirst, today, S::forLanguage(u"en"), QLocale(QLocale::English)),
            c.english)
            << c.zone;
    }
}

TEST_F(Feeds, InitialsOfTheAuthor) {
    // At most two words count, and extra spaces make no empty words: " a  b c " gives AB. A blank
    // or missing name falls back to the letter passed in, and capitalising has to work beyond
    // ASCII, as the Ł shows.
    const std::pair<std::optional<QString>, QString> cases[] = {
        {QStringLiteral("jan kowalski"), "JK"},
        {QStringLiteral("Velkofxor"), "V"},
        {QStringLiteral(" a  b c "), "AB"},
        {QStringLiteral("   "), "V"},
        {std::nullopt, "V"},
        {QStringLiteral("łukasz"), "Ł"},
    };
    for (const auto &[name, expected] : cases)
        EXPECT_EQ(TradingRoomFeed::initials(name, "V"), expected) << name.value_or("<none>").toStdString();
}

// --- reading -----------------------------------------------------------------------------------

TEST_F(Feeds, AMemberReadsThreeDaysWithReactionsAndTheMenuOffersOnlyReactionsAndCopy) {
    const QString pl = TradingRooms::velko().polish;
    // Four posts over three days cover the variants: one with views, one with a picture and its
    // own sender name, one that is a picture without text, and a plain one as the newest.
    rooms[pl] = {
        post(pl, 1, "XAUUSD: plan na tydzień, strefa popytu 2310.", utc(8, 9), QJsonObject{{"views_count", 41}}),
        post(pl, 2, "Wybicie z konsolidacji, wykres poniżej.", utc(9, 10),
             QJsonObject{{"image_url", QString(base + "/storage/v1/object/public/analysis-images/demo/chart-1.png")},
                         {"sender_display_name", "Velko Dorvik"}}),
        post(pl, 3, "", utc(9, 11), QJsonObject{{"image_url", QString(base + "/storage/v1/object/public/x.png")}}),
        post(pl, 4, "Pierwszy cel osiągnięty, SL na wejście.", utc(10, 13))};
    // All three belong to the second post: the user and somebody else chose 🔥, and somebody else
    // 👍, so exactly one chip may be marked as the user's own.
    reactions = {{{"id", "r1"}, {"message_id", rooms[pl][1]["id"]}, {"user_id", kUserId}, {"emoji", "🔥"}},
                 {{"id", "r2"}, {"message_id", rooms[pl][1]["id"]}, {"user_id", "other"}, {"emoji", "🔥"}},
                 {{"id", "r3"}, {"message_id", rooms[pl][1]["id"]}, {"user_id", "other"}, {"emoji", "👍"}}};
    signIn(false);
    auto *feed = open<VelkoAnalysesChat>("pl");
    EXPECT_EQ(feed->chatId(), pl);
    // The empty string after the second post is the picture without text. It has no separator in
    // front of it because the post an hour earlier already opened that day.
    EXPECT_EQ(column(feed), (QStringList{"— 8 marca 2026", "XAUUSD: plan na tydzień, strefa popytu 2310.", "— Wczoraj",
                                         "Wybicie z konsolidacji, wykres poniżej.", "", "— Dzisiaj",
                                         "Pierwszy cel osiągnięty, SL na wejście."}));
    EXPECT_FALSE(feed->findChild<QWidget *>("feed_input_bar")->isVisible()) << "members get no input bar";
    // The counts come from a request of their own, so the chips may appear after the posts and
    // have to be waited for.
    ASSERT_TRUE(waitUntil([&] { return all("feed_reaction_chip").size() == 2; }));
    QStringList chips;
    for (QPushButton *chip : all<QPushButton>("feed_reaction_chip"))
        chips.append(chip->text() + (chip->property("mine").toBool() ? " (mine)" : ""));
    EXPECT_EQ(chips, (QStringList{"🔥 2 (mine)", "👍 1"}));
    EXPECT_EQ(all("feed_post_views_icon").size(), 1) << "only the post with views shows the eye";
    EXPECT_EQ(all("feed_post_picture").size(), 2);
    pump(300);
    saveScreenshot(root.get(), "feed_velko_member_pl");

    // The menu: the seven reactions and copy; an empty body has nothing to copy.
    const QList<ChatMessage> shown = feed->_getMessages();
    // _getMessages() lists the newest post first, unlike messages(), which starts with the oldest.
    // shown.first() is therefore post 4 and shown.at(1) is post 3, the picture without text. The
    // last argument is false for a member and true for an administrator.
    QWidget *menu = feed->_showTelegramMenu(shown.first(), root->mapToGlobal(QPoint(200, 300)), false);
    EXPECT_EQ(menu->findChildren<QPushButton *>("menu_reaction").size(), 7);
    EXPECT_NE(menu->findChild<QPushButton *>("menu_copy"), nullptr);
    EXPECT_EQ(menu->findChild<QPushButton *>("menu_edit"), nullptr);
    EXPECT_EQ(menu->findChild<QPushButton *>("menu_delete"), nullptr);
    QTest::mouseClick(menu->findChild<QPushButton *>("menu_copy"), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Pierwszy cel osiągnięty, SL na wejście.");
    EXPECT_EQ(snackText(), "Skopiowano do schowka");
    QWidget *imageOnly = feed->_showTelegramMenu(shown.at(1), QPoint(10, 10), false);
    EXPECT_EQ(imageOnly->findChild<QPushButton *>("menu_copy"), nullptr);
    imageOnly->close();

    // A tap on the user's own reaction removes it.
    QTest::mouseClick(all<QPushButton>("feed_reaction_chip").first(), Qt::LeftButton);
    // The write runs asynchronously after the click, so the test waits until the back end has seen
    // it.
    ASSERT_TRUE(waitUntil([&] { return !reactionWrites.isEmpty(); }));
    EXPECT_EQ(reactionWrites.first().method, QByteArray("DELETE"));
    // The delete must be limited to the user's own row; with the message filter alone it would
    // reach other people's reactions too.
    EXPECT_EQ(reactionWrites.first().query("user_id"), "eq." + kUserId);
}

TEST_F(Feeds, AnAdministratorsMenuAddsEditAndDeleteAndAGuestsTapChangesNothing) {
    const QString en = TradingRooms::brastow().english;
    // A single post is enough, since the test is about what its menu offers; its id is compared
    // with the filter of the delete later.
    rooms[en] = {post(en, 1, "BTCUSD: waiting for the 65k breakout.", utc(10, 9))};
    signIn(true);
    auto *feed = open<BrastowAnalysesChat>("en");
    EXPECT_EQ(feed->chatId(), en);
    EXPECT_TRUE(feed->findChild<QWidget *>("feed_input_bar")->isVisible());
    QWidget *menu = feed->_showTelegramMenu(feed->_getMessages().first(), root->mapToGlobal(QPoint(260, 260)), true);
    EXPECT_NE(menu->findChild<QPushButton *>("menu_copy"), nullptr);
    EXPECT_NE(menu->findChild<QPushButton *>("menu_edit"), nullptr);
    EXPECT_NE(menu->findChild<QPushButton *>("menu_delete"), nullptr);
    EXPECT_EQ(menu->findChild<QPushButton *>("menu_report"), nullptr) << "no report on the feeds";
    pump(50);
    saveScreenshot(menu, "feed_message_menu_admin_en");
    QTest::mouseClick(menu->findChild<QPushButton *>("menu_delete"), Qt::LeftButton);
    // Choosing delete in the menu only opens a confirmation, and the request is sent after the
    // second click. The test waits because the dialog may open after the click has returned.
    ASSERT_TRUE(waitUntil([&] { return root->findChild<QDialog *>("feed_delete_dialog"); }));
    auto *dialog = root->findChild<QDialog *>("feed_delete_dialog");
    saveScreenshot(dialog, "feed_delete_dialog_en");
    QTest::mouseClick(dialog->findChild<QPushButton *>("feed_delete_confirm"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return snackText() == "Message deleted"; }));
    ASSERT_EQ(writesOf("DELETE").size(), 1);
    EXPECT_EQ(writesOf("DELETE").first().query("id"), "eq." + rooms[en][0]["id"].toString());

    // Signed out: chips show, a tap writes nothing.
    runTask(SupabaseClient::instance().auth().signOut());
    // Both halves of the sign-in are undone, the session above and the profile here, so no
    // leftover profile can make the feed treat the guest as an administrator.
    auth.userProfile.reset();
    auth.notifyListeners();
    runTask(feed->_toggleReaction(rooms[en][0]["id"].toString(), "👍"));
    EXPECT_TRUE(reactionWrites.isEmpty());
    // The notice of the earlier deletion may still be showing or may have timed out by now, so
    // both states are accepted and only a new text would fail.
    EXPECT_TRUE(snackText() == "Message deleted" || snackText().isEmpty()) << "nothing new is shown";
}

TEST_F(Feeds, RealtimeInsertsAreShownOnceAndInOrder) {
    const QString pl = TradingRooms::brastow().polish;
    rooms[pl] = {post(pl, 1, "pierwszy", utc(10, 9)), post(pl, 2, "drugi", utc(10, 10))};
    signIn(false);
    auto *feed = open<BrastowAnalysesChat>("pl");
    // The rows have to be in the room before the handler runs, because _handleInserted() gets just
    // an id and the content must come from the back end.
    rooms[pl].append(post(pl, 3, "trzeci", utc(10, 11)));
    rooms[pl].append(post(pl, 4, "spóźniony", utc(10, 9, 30)));
    runTask(feed->_handleInserted(rooms[pl][2]["id"].toString()));
    // The same id a second time imitates a repeated notification, which must not add the post
    // again.
    runTask(feed->_handleInserted(rooms[pl][2]["id"].toString()));
    runTask(feed->_handleInserted(rooms[pl][3]["id"].toString()));
    QStringList bodies;
    for (const ChatMessage &m : feed->messages())
        bodies.append(m.body);
    // The late post was announced last but dates from 9:30, so it belongs between 9:00 and 10:00:
    // the order follows the creation time, not the arrival.
    EXPECT_EQ(bodies, (QStringList{"pierwszy", "spóźniony", "drugi", "trzeci"}));
    // A load that brings the same posts adds none.
    runTask(feed->_loadMessages());
    EXPECT_EQ(feed->messages().size(), 4);
    pump(50);
    EXPECT_EQ(column(feed).last(), "trzeci") << "the newest at the bottom";
}

// The feed opens at the newest post, also when its page is laid out while it scrolls there (the
// list appears with the first load, a hub opened by a notification is still being built).
TEST_F(Feeds, TheFeedEndsAtTheNewestPostWhenItsPageIsLaidOutOnTheWay) {
    const QString pl = TradingRooms::velko().polish;
    const QString words = QStringLiteral("Złoto wybija z konsolidacji na wykresie godzinowym, cel przy oporze. ");
    // Forty long posts, a minute apart, are far taller than the window, so there is a real
    // distance to scroll and the newest is known to be number 40.
    for (int i = 0; i < 40; ++i)
        rooms[pl].append(
            post(pl, i + 1, QStringLiteral("wpis %1 ").arg(i + 1) + words.repeated(3), utc(10, 9).addSecs(60 * i)));
    signIn(false);
    auto *feed = open<VelkoAnalysesChat>("pl");
    auto *list = feed->findChild<feeds::PostList *>();
    ASSERT_NE(list, nullptr);
    QScrollBar *bar = list->verticalScrollBar();
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 0; }));
    pump(400); // past the 300 ms of the scroll
    EXPECT_EQ(bar->value(), bar->maximum()) << "the first load ends at the newest post";
    EXPECT_TRUE(column(feed).last().startsWith("wpis 40 "));

    // Starting from the middle gives the scroll some way to go, and the resize comes before it has
    // finished. Narrower cards wrap into more lines and raise the maximum, so a target fixed at
    // the start would stop short of the newest post.
    bar->setValue(bar->maximum() / 2);
    const int before = bar->maximum();
    list->animateToNewest();
    root->resize(520, 820); // narrower: the cards grow taller on the way
    pump(600);
    // Proves that the layout really grew; otherwise the next check could pass without testing a
    // moving end.
    EXPECT_GT(bar->maximum(), before);
    EXPECT_EQ(bar->value(), bar->maximum()) << "at " << bar->value() << " of " << bar->maximum();
}

// --- language ----------------------------------------------------------------------------------

TEST_F(Feeds, TwoLanguageSwitchesLeaveOneChannelOneTimerAndOneSignalPair) {
    const QString pl = TradingRooms::velko().polish;
    const QString en = TradingRooms::velko().english;
    // Each room gets one post in its own language, so the text of the first message shows which
    // room is loaded.
    rooms[pl] = {post(pl, 1, "po polsku", utc(10, 9))};
    rooms[en] = {post(en, 2, "in English", utc(10, 9))};
    signIn(false);
    auto *feed = open<VelkoAnalysesChat>("pl");
    EXPECT_EQ(active.live(), 1);
    EXPECT_EQ(closed.live(), 1);
    switchLanguage("en");
    ASSERT_TRUE(
        waitUntil([&] { return !feed->messages().isEmpty() && feed->messages().first().body == "in English"; }));
    EXPECT_EQ(feed->chatId(), en);
    switchLanguage("pl");
    ASSERT_TRUE(waitUntil([&] { return !feed->messages().isEmpty() && feed->messages().first().body == "po polsku"; }));
    EXPECT_EQ(feed->chatId(), pl);
    pump(100);
    int channels = 0;
    // Only channels of this feed's topic are counted, each comparison adding 0 or 1. A switch that
    // subscribed again without removing the old channel would give more than one.
    for (supabase::RealtimeChannel *c : SupabaseClient::instance().realtime().channels())
        channels += c->topic().endsWith("velko_analyses_chat");
    EXPECT_EQ(channels, 1);
    EXPECT_EQ(feed->realtimeChannel()->topic(), "realtime:velko_analyses_chat");
    int timers = 0;
    // Stopped timers that still exist do not count; what matters is that only one keeps triggering
    // refreshes.
    for (QTimer *t : feed->findChildren<QTimer *>("feed_refresh_timer"))
        timers += t->isActive();
    EXPECT_EQ(timers, 1);
    EXPECT_EQ(feed->refreshTimer()->interval(), 5000);
    EXPECT_EQ(active.live(), 1) << "one live pair of signal subscriptions";
    EXPECT_EQ(closed.live(), 1);
    // Three subscriptions were made, one on opening and one for each of the two switches. With a
    // single live one left, the first two must have been cancelled.
    EXPECT_EQ(active.made.size(), 3u);
}

TEST_F(Feeds, ALoadForThePreviousRoomThatLandsAfterASwitchIsDropped) {
    const QString pl = TradingRooms::orvantaAi().polish;
    const QString en = TradingRooms::orvantaAi().english;
    rooms[pl] = {post(pl, 1, "po polsku", utc(10, 9))};
    rooms[en] = {post(en, 2, "in English", utc(10, 9))};
    signIn(false);
    auto *feed = open<OrvantaAiAnalysesChat>("pl");
    // Slowed down only now, after open(), so the first load stays quick and just the next request
    // for the Polish room is late.
    delays[pl] = 800;
    // The load starts for the Polish room and is kept unfinished while the language changes.
    // English answers without delay, so its posts are in place before the Polish answer arrives.
    auto stale = feed->_loadMessages();
    switchLanguage("en");
    ASSERT_TRUE(
        waitUntil([&] { return !feed->messages().isEmpty() && feed->messages().first().body == "in English"; }));
    // Waiting for the old load to finish makes sure its answer has been handled before the list is
    // checked; checking earlier would prove nothing.
    runTask(std::move(stale));
    ASSERT_EQ(feed->messages().size(), 1);
    EXPECT_EQ(feed->messages().first().body, "in English");
}

// --- posting -----------------------------------------------------------------------------------

TEST_F(Feeds, AnUnreadablePictureShowsTheRedPickFailedMessage) {
    QTemporaryDir dir;
    // The name ends in .png but the content is plain text, so the failure has to come from
    // decoding and not from the extension.
    const QString file = dir.filePath("notatki.png");
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("not an image");
    }
    // Replaces the file dialog, which would otherwise wait for a person. The replacement is not
    // part of the fixture, so it is taken out again at the end of the test.
    ImageUploadService::setPickerForTesting([file](QWidget *) { return file; });
    signIn(true);
    auto *feed = open<VelkoAnalysesChat>("pl");
    auto *pick = feed->findChild<QPushButton *>("feed_pick_picture");
    ASSERT_NE(pick, nullptr);
    pick->click();
    pump(20);
    EXPECT_TRUE(snackText().startsWith("Blad wybierania zdjecia: ")) << snackText().toStdString();
    ASSERT_NE(SnackBar::current(root.get()), nullptr);
    EXPECT_EQ(SnackBar::current(root.get())->background(), SnackBar::errorRed);
    EXPECT_FALSE(feed->findChild<QWidget *>("feed_picked_strip")->isVisible()) << "nothing was picked";
    ImageUploadService::setPickerForTesting({});
}

TEST_F(Feeds, APictureAlonePostsTheCameraAndASecondSendIsIgnored) {
    const QString pl = TradingRooms::velko().polish;
    signIn(true);
    auto *feed = open<VelkoAnalysesChat>("pl");
    QTemporaryDir dir;
    // The space and the brackets are deliberate: each such character becomes an underscore in the
    // upload name and the extension turns into jpg, so wykres (1).png ends up as wykres__1_.jpg.
    const QString file = dir.filePath("wykres (1).png");
    {
        // The inner block closes the file, so all bytes are on disk before it is read back.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(png(3000, 1500));
    }
    ImageUploadService::Encoding encoding;
    encoding.maxWidth = TradingRoomFeed::pictureMaxWidth;
    // Zero means no limit on the height. From 3000 by 1500 the width limit gives a factor of 0.4,
    // and 1500 times 0.4 is 600.
    encoding.maxHeight = 0;
    encoding.quality = TradingRoomFeed::pictureQuality;
    auto picked = ImageUploadService::prepareImage(file, encoding);
    ASSERT_TRUE(picked);
    QImage scaled;
    scaled.loadFromData(picked->bytes);
    EXPECT_EQ(scaled.size(), QSize(1200, 600)) << "1200 px wide at most, the height follows";
    feed->setSelectedImage(picked);
    pump(50);
    EXPECT_TRUE(feed->findChild<QWidget *>("feed_picked_strip")->isVisible());
    EXPECT_EQ(feed->findChild<QLabel *>("feed_picked_label")->text(), "Zdjecie wybrane");
    saveScreenshot(root.get(), "feed_velko_admin_input_pl");

    uploadDelayMs = 300;
    // The call returns while the upload is still waiting for its answer, so the busy flags can be
    // checked right away, without running the event loop.
    auto first = feed->_sendMessage();
    EXPECT_TRUE(feed->isSending());
    EXPECT_TRUE(feed->isUploadingImage());
    EXPECT_FALSE(feed->findChild<QPushButton *>("feed_send")->isEnabled());
    // Enter while the send runs does nothing.
    QTest::keyClick(feed->messageInput(), Qt::Key_Return);
    // A direct second call goes past the disabled button, so the send itself has to refuse while
    // another is running. One upload and one POST at the end show that neither the key press nor
    // this call got through.
    runTask(feed->_sendMessage());
    runTask(std::move(first));
    ASSERT_EQ(uploads.size(), 1);
    EXPECT_TRUE(
        uploads.first().path().startsWith("/storage/v1/object/chat-images/" + kUserId + "/chat_images/" + pl + "/"));
    EXPECT_TRUE(uploads.first().path().endsWith("_wykres__1_.jpg"));
    ASSERT_EQ(writesOf("POST").size(), 1);
    const QJsonObject row = QJsonDocument::fromJson(writesOf("POST").first().body).object();
    // A post needs some text, so a picture without any is sent with the camera as its content.
    EXPECT_EQ(row["content"].toString(), "📷");
    EXPECT_EQ(row["chat_id"].toString(), pl);
    EXPECT_EQ(row["user_id"].toString(), kUserId);
    EXPECT_TRUE(row["image_url"].toString().endsWith("_wykres__1_.jpg"));
    // Only a successful send clears the picked picture; the next test shows that a failed one
    // keeps it.
    EXPECT_FALSE(feed->selectedImage());
    EXPECT_FALSE(feed->isSending());
}

TEST_F(Feeds, AFailedUploadSendsNothingAndKeepsTheInputAndPicture) {
    signIn(true);
    auto *feed = open<BrastowAnalysesChat>("pl");
    // Switched off after opening; from here on each upload gets a 400.
    uploadsWork = false;
    QTemporaryDir dir;
    const QString file = dir.filePath("chart.png");
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(png(400, 300));
    }
    feed->setSelectedImage(ImageUploadService::prepareImage(file));
    // The spaces around the text show afterwards that the field was left exactly as typed, not
    // replaced by a trimmed copy.
    feed->messageInput()->setPlainText("  BTCUSD: wybicie  ");
    runTask(feed->_sendMessage());
    EXPECT_EQ(uploads.size(), 1);
    EXPECT_TRUE(writesOf("POST").isEmpty()) << "neither a post without its picture nor an empty one";
    EXPECT_EQ(snackText(), "Błąd wysyłania: nie udało się przesłać zdjęcia");
    EXPECT_EQ(feed->messageInput()->toPlainText(), "  BTCUSD: wybicie  ");
    EXPECT_TRUE(feed->selectedImage());
    EXPECT_FALSE(feed->isSending());
    EXPECT_TRUE(feed->findChild<QPushButton *>("feed_send")->isEnabled());

    // Signed out, a text fails before any write.
    feed->setSelectedImage(std::nullopt);
    runTask(SupabaseClient::instance().auth().signOut());
    // The text kept from the failed attempt is still in the field, so there is something to send
    // and the missing session is the reason for stopping.
    runTask(feed->_sendMessage());
    EXPECT_EQ(snackText(), "Błąd wysyłania: User not authenticated");
    EXPECT_TRUE(writesOf("POST").isEmpty());
}

TEST_F(Feeds, EditsSendUtcAndARefusalIsReportedWithTheFeedsText) {
    const QString pl = TradingRooms::velko().polish;
    rooms[pl] = {post(pl, 1, "stara treść", utc(10, 9))};
    signIn(true);
    auto *feed = open<VelkoAnalysesChat>("pl");
    const QString id = rooms[pl][0]["id"].toString();
    // Only spaces remain empty after trimming, so the edit ends before any request and without a
    // message.
    runTask(feed->_updateMessage(id, "   "));
    EXPECT_TRUE(writesOf("PATCH").isEmpty()) << "a blank edit sends nothing";
    EXPECT_TRUE(snackText().isEmpty());

    runTask(feed->_updateMessage(id, "  nowa treść "));
    ASSERT_EQ(writesOf("PATCH").size(), 1);
    const QJsonObject values = QJsonDocument::fromJson(writesOf("PATCH").first().body).object();
    EXPECT_EQ(values["content"].toString(), "nowa treść");
    EXPECT_TRUE(values["is_edited"].toBool());
    EXPECT_TRUE(values["edited_at"].toString().endsWith("Z")) << values["edited_at"].toString().toStdString();
    // The frozen clock makes the exact comparison possible. A local time would read 16:00 in
    // Warsaw, and marked as UTC it would be an hour off.
    EXPECT_EQ(QDateTime::fromString(values["edited_at"].toString(), Qt::ISODateWithMs), kNow);
    EXPECT_EQ(snackText(), "Wiadomosc zaktualizowana");

    // From here the back end answers 200 with no rows, so the feed can recognise the refusal only
    // by the empty result.
    changesRows = false;
    runTask(feed->_updateMessage(id, "jeszcze raz"));
    EXPECT_EQ(snackText(), "Blad aktualizacji: wiadomość nie została zmieniona");
    runTask(feed->_deleteMessage(id));
    EXPECT_EQ(snackText(), "Blad usuwania: wiadomość nie została zmieniona");

    // The edit dialog, filled with the post.
    feed->_showEditMessageDialog(feed->messages().first());
    // The dialog is already open when the call returns, so it can be inspected here. It shows the
    // old text because the scripted back end records edits without changing the room.
    auto *dialog = root->findChild<QDialog *>("feed_edit_dialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QPlainTextEdit *>("feed_edit_field")->toPlainText(), "stara treść");
    saveScreenshot(dialog, "feed_edit_dialog_pl");
    dialog->reject();
}

// --- the first trader's signals ------------------------------------------------------------------

TEST_F(Feeds, TheSignalsButtonLightsWhileASignalIsActiveAndTheListsFollowTheFilter) {
    signIn(false);
    // Filled before the feed opens, so the two closed signals are the first list its subscription
    // receives.
    closed.rows = {signalRow(11, false), signalRow(12, false)};
    auto *feed = open<VelkoAnalysesChat>("pl");
    QWidget *button = feed->signalsButton();
    ASSERT_TRUE(waitUntil([&] { return feed->closedSignals().size() == 2; }));
    EXPECT_TRUE(feed->activeSignals().isEmpty());
    pump(50);
    // Closed signals alone must not light the badge, which is why they are loaded first while the
    // active list is still empty.
    EXPECT_FALSE(feed->showsLiveBadge());

    active.emit({signalRow(1, true)});
    ASSERT_TRUE(waitUntil([&] { return feed->activeSignals().size() == 1; }, 4000));
    pump(50);
    EXPECT_TRUE(feed->showsLiveBadge()) << "lit without a tap, in the chat view";
    EXPECT_TRUE(feed->showsChat());
    // The animation is checked by counting repaints over a short time, which does not depend on
    // how a single frame looks.
    const int repaints = feed->pulseRepaints();
    pump(300);
    EXPECT_GT(feed->pulseRepaints(), repaints) << "the pulse runs";
    saveScreenshot(root.get(), "feed_velko_live_chat_pl");

    QTest::mouseClick(button, Qt::LeftButton);
    pump(50);
    EXPECT_FALSE(feed->showsChat());
    EXPECT_EQ(feed->findChildren<SignalCardV2 *>().size(), 1);
    saveScreenshot(root.get(), "feed_velko_signals_active_pl");
    QTest::mouseClick(feed->findChild<QPushButton *>("feed_filter_closed"), Qt::LeftButton);
    pump(50);
    EXPECT_EQ(feed->findChildren<SignalCardV2 *>().size(), 2) << "from the held list, no new request";
    switchLanguage("en");
    pump(100);
    saveScreenshot(root.get(), "feed_velko_signals_closed_en");

    // Both lists are emptied while the closed filter is still selected, so the text to expect is
    // the one for closed signals, in the language chosen last.
    closed.emit({});
    active.emit({});
    ASSERT_TRUE(waitUntil([&] { return feed->activeSignals().isEmpty() && feed->closedSignals().isEmpty(); }, 4000));
    pump(50);
    EXPECT_FALSE(feed->showsLiveBadge());
    EXPECT_EQ(feed->findChild<QLabel *>("feed_signals_empty_text")->text(), "No closed signals");
}

// --- the AI persona's how-to ---------------------------------------------------------------------

TEST_F(Feeds, TheHowToStartsClosedOpensWithinAThirdOfTheWindowAndSpeaksTheRoomsLanguage) {
    signIn(false);
    // No posts are scripted, so the empty state is on screen together with the how-to. The low
    // window makes the height limit matter.
    auto *feed = open<OrvantaAiAnalysesChat>("pl", QSize(720, 560));
    EXPECT_FALSE(feed->isHowToExpanded());
    EXPECT_EQ(feed->findChild<QWidget *>("ai_how_to_holder")->height(), 0);
    EXPECT_EQ(feed->findChild<QLabel *>("ai_how_to_title")->text(), "Jak rozgrywać sygnały?");
    EXPECT_EQ(feed->findChild<QLabel *>("feed_empty_subtitle")->text(), "Orvanta AI wkrótce opublikuje nowe analizy");
    QTest::mouseClick(feed->findChild<QWidget *>("ai_how_to_bar"), Qt::LeftButton);
    // Gives the panel time to finish opening before its height is measured.
    pump(450);
    EXPECT_TRUE(feed->isHowToExpanded());
    const int holder = feed->findChild<QWidget *>("ai_how_to_holder")->height();
    EXPECT_GT(holder, 100);
    // 0.35 of the 560 pixels is 196, with one more pixel allowed for rounding. Taller content must
    // not push the panel beyond that.
    EXPECT_LE(holder, int(560 * 0.35) + 1);
    EXPECT_TRUE(feed->findChild<QWidget *>("feed_empty_state")->isVisible()) << "the empty state stays below";
    saveScreenshot(root.get(), "feed_ai_how_to_open_pl");

    switchLanguage("en");
    pump(100);
    EXPECT_TRUE(feed->isHowToExpanded()) << "a change of language keeps it open";
    EXPECT_EQ(feed->findChild<QLabel *>("ai_how_to_title")->text(), "How to play signals?");
    EXPECT_EQ(feed->findChildren<QLabel *>("ai_how_to_rule_title").first()->text(), "Automatic AI signals");
    EXPECT_EQ(feed->findChild<QLabel *>("feed_subtitle")->text(), "AI Signals");
    saveScreenshot(root.get(), "feed_ai_how_to_open_en");
}

TEST_F(Feeds, TheThreeFeedsInBothLanguages) {
    // Each pair of rooms gets a Polish and an English version of the same two posts, one from
    // yesterday and one from today with a picture, so the screenshots show a separator for each
    // day.
    for (const TradingRoomPair *pair : {&TradingRooms::velko(), &TradingRooms::brastow(), &TradingRooms::orvantaAi()}) {
        rooms[pair->polish] = {post(pair->polish, 1, "Plan na dziś: czekamy na dane z USA o 14:30.", utc(9, 9)),
                               post(pair->polish, 2, "Złoto H4: strefa popytu 2310-2315, wykres poniżej.", utc(10, 8),
                                    QJsonObject{{"image_url", QString(base + "/storage/v1/object/public/chart.png")},
                                                {"views_count", 12}})};
        rooms[pair->english] = {
            post(pair->english, 3, "Today's plan: waiting for the US data at 14:30.", utc(9, 9)),
            post(pair->english, 4, "Gold H4: demand zone 2310-2315, chart below.", utc(10, 8),
                 QJsonObject{{"image_url", QString(base + "/storage/v1/object/public/chart.png")}})};
    }
    // Signed in as an administrator, so the screenshots include the input bar as well.
    signIn(true);
    for (const char *language : {"pl", "en"}) {
        // Each open() destroys the window before it, so a feed has to be checked and captured
        // before the next one opens.
        open<VelkoAnalysesChat>(language);
        // Leaves time for the pictures to arrive and for the scroll to the newest post to end
        // before the capture.
        pump(400);
        saveScreenshot(root.get(), QStringLiteral("feed_velko_%1").arg(language));
        auto *brastow = open<BrastowAnalysesChat>(language);
        pump(400);
        EXPECT_EQ(brastow->findChild<QLabel *>("feed_title")->text(), "Tradingroom Brastow");
        saveScreenshot(root.get(), QStringLiteral("feed_brastow_%1").arg(language));
        auto *ai = open<OrvantaAiAnalysesChat>(language);
        pump(400);
        EXPECT_EQ(ai->findChildren<QLabel *>("feed_post_author").first()->text(), "ORVANTA AI");
        saveScreenshot(root.get(), QStringLiteral("feed_ai_%1").arg(language));
    }
}
