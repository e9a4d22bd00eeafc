// Chat moderation and push messages against the local back end: reports and blocks read, closed
// and lifted by an administrator and refused (nothing changed) for a member; the server's stamps
// on a lifted block; the moderation screen following a report resolved elsewhere and driven end
// to end; manual_notifications written by administrators and managers and refused for members,
// its checks, one outbox row for each row that becomes sent on either path, and who receives it.
#include "features/admin/admin_moderation_screen.h"
#include "features/admin/manager_push_screen.h"
#include "services/manual_push_service.h"

#include "core/detached.h"
#include "supabase/backend_error.h"
#include "supabase/file_session_storage.h"
#include "supabase/supabase_client.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "widgets/desk_field.h"

#include "live_backend.h"
#include "test_support.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using supabase::BackendError;
using supabase::SupabaseClient;
using testing_support::runTask;
using testing_support::saveScreenshot;
using testing_support::waitUntil;

namespace {

// Every account in these tests is created and signed in with this one password.
constexpr auto kPassword = "correct horse 42";
// Limit for waits that depend on the server or its update channel. Waits for sheets and dialogs
// that open locally use waitUntil's own default instead.
constexpr int kLong = 15000;

// The standing grant() gives an account. Member means no extra write: the account stays as
// createConfirmedUser made it.
enum class Role { Member, Premium, Manager, Administrator };

// A signed-in user with a client of its own, so requests through it run under that user's rights,
// independently of the app's shared client. The unique_ptr makes it move-only; tests hold it by
// value and pass it by reference.
struct Account {
    QString id;
    QString email;
    std::unique_ptr<SupabaseClient> client;
};

// Fixture with three ways to reach the back end. The service client prepares data and reads back
// what is really stored, an Account's client acts as one particular user, and the SupabaseClient
// singleton is the one signInApp() signs in for the screens. Which client a request goes through
// is usually the point of the check, so don't swap them.
class ModerationBackend : public testing_support::LiveBackend {
protected:
    void SetUp() override {
        LiveBackend::SetUp();
        // A skip in the base SetUp returns only from that function. Without this check the setup
        // would go on and use an environment that isn't there.
        if (IsSkipped())
            return;
        // The singleton outlives a single test, so it is initialized once per process and later
        // tests reuse it. The directory is static for the same reason: the session file must last
        // as long as the client that writes to it.
        if (!SupabaseClient::isInitialized()) {
            static QTemporaryDir sessions;
            supabase::ClientOptions options;
            options.sessionStorage = std::make_shared<supabase::FileSessionStorage>(sessions.filePath("s.json"));
            runTask(SupabaseClient::initialize(env.url, env.anonKey, options));
        }
        // A fresh service client for each test; it stays null when the test is skipped.
        service = makeServiceClient();
    }
    void TearDown() override {
        // The widgets go first, while the session is still valid, and the short pump lets work
        // they left in the event loop finish before the sign-out below.
        root.reset();
        testing_support::pump(20);
        // open() changes the process-wide default locale, so it is set back here or a Polish test
        // would affect the next one.
        QLocale::setDefault(QLocale(QLocale::English));
        // Signs the app out so the next test doesn't inherit this account. The first condition
        // covers skipped tests, where instance() may not have been set up; the second covers tests
        // that never signed the app in.
        if (SupabaseClient::isInitialized() && SupabaseClient::instance().auth().currentUser())
            runTask(SupabaseClient::instance().auth().signOut());
    }

    // Gives the role by writing as the service. Administrator and premium are columns of
    // users_auth found by id, while a manager is a row in staff_emails found by email, which is
    // why both are passed. Both callers sign in first, so the session already exists when the role
    // is written.
    void grant(const QString &id, const QString &email, Role role) {
        if (role == Role::Administrator)
            runTask(service->from("users_auth").update(QJsonObject{{"is_admin", true}}).eq("id", id).execute());
        if (role == Role::Manager)
            runTask(service->from("staff_emails").insert(QJsonObject{{"list", "manager"}, {"email", email}}).execute());
        if (role == Role::Premium)
            runTask(service->from("users_auth")
                        .update(QJsonObject{{"membership_status", "premium"}})
                        .eq("id", id)
                        .execute());
    }
    // Creates the user, signs in on a separate client and only then grants the role, because the
    // id grant() needs comes from the session.
    Account account(Role role) {
        Account a;
        a.email = createConfirmedUser(kPassword);
        // The session file name is unique, so several accounts in one test don't overwrite each
        // other's session.
        a.client = makeClient(dir.filePath(unique("session") + ".json"));
        const auto session = runTask(a.client->auth().signInWithPassword(a.email, kPassword));
        a.id = session.user ? session.user->id : QString();
        grant(a.id, a.email, role);
        return a;
    }
    // Signs the app's own client in as a new account with this role.
    QString signInApp(Role role) {
        // Same order as account(), but on the singleton the screens use. The singleton holds one
        // session, so a test that changes role signs out before calling this again.
        const QString email = createConfirmedUser(kPassword);
        const auto session = runTask(SupabaseClient::instance().auth().signInWithPassword(email, kPassword));
        const QString id = session.user ? session.user->id : QString();
        grant(id, email, role);
        return id;
    }

    // Creates a group chat as the service and returns its id, or an empty string if the reply has
    // no row.
    QString room() {
        return runTask(service->from("chats")
                           .insert(QJsonObject{{"name", unique("room")}, {"type", "group"}})
                           .select("id")
                           .single()
                           .execute())
            .row()
            .value_or(QJsonObject())
            .value("id")
            .toString();
    }
    // A message written by the service in the member's name; throws when the server refuses it.
    QString post(const QString &roomId, const QString &userId, const QString &content) {
        return runTask(service->from("chat_messages")
                           .insert(QJsonObject{{"chat_id", roomId}, {"user_id", userId}, {"content", content}})
                           .select("id")
                           .single()
                           .execute())
            .row()
            .value_or(QJsonObject())
            .value("id")
            .toString();
    }
    // Files the report through the reporter's own client, so the server's rules for members apply
    // to the insert. The message_text is the same fixed text whatever message is reported; only
    // message_id ties the report to the real one.
    QString fileReport(Account &reporter, const QString &message, const QString &offender, const QString &reason) {
        return runTask(reporter.client->from("content_reports")
                           .insert(QJsonObject{{"message_id", message},
                                               {"message_text", "kup lajki tanio"},
                                               {"offender_user_id", offender},
                                               {"reported_by", reporter.id},
                                               {"reason", reason},
                                               {"status", "new"}})
                           .select("id")
                           .single()
                           .execute())
            .row()
            .value_or(QJsonObject())
            .value("id")
            .toString();
    }
    // Reads the row as the service, so the result doesn't depend on what a member may see. A
    // missing row gives an empty object, whose fields then read as an empty string or false.
    QJsonObject stored(const QString &table, const QString &id) {
        return runTask(service->from(table).select().eq("id", id).execute()).rows().value(0);
    }
    // The client decides what is measured: a member's client shows what that member receives, the
    // service client shows how many rows were written. Filtering on both source_table and
    // source_id keeps other notifications out of the count.
    QList<QJsonObject> outboxFor(SupabaseClient &client, const QString &notificationId) {
        return runTask(client.from("notifications_outbox")
                           .select("event_type, payload, source_table")
                           .eq("source_table", "manual_notifications")
                           .eq("source_id", notificationId)
                           .execute())
            .rows();
    }

    // Shows a new Screen inside a Navigator and returns it once visible. The pointer is valid only
    // until root is reset, in TearDown or by another call to open().
    template <typename Screen> Screen *open(const char *language = "pl") {
        root = std::make_unique<QWidget>();
        root->resize(1000, 860);
        // The default locale and the root widget's locale are both set before the screen is
        // constructed, so texts built in its constructor already use the chosen language.
        QLocale::setDefault(QLocale(QString::fromLatin1(language)));
        root->setLocale(QLocale(QString::fromLatin1(language)));
        auto *navigator = new Navigator(root.get());
        navigator->resize(root->size());
        root->show();
        auto *screen = new Screen;
        // The push is started without being awaited, so the test can go on to drive the screen.
        runDetached(ignore(navigator->push(screen)));
        waitUntil([&] { return screen->isVisible(); });
        return screen;
    }
    // Drops the QVariant result so the push can be handed to runDetached as a plain task. The task
    // is taken by value, which keeps it alive in this coroutine while it is awaited.
    static QCoro::Task<> ignore(QCoro::Task<QVariant> task) { co_await task; }
    // Finds a widget anywhere below root by object name, hidden or not; null if there is none. Use
    // visibleNamed() when being on screen matters.
    template <typename T = QWidget> T *find(const QString &name) const { return root->findChild<T *>(name); }
    // Text of the bar showing now, or an empty string when there is none, so it can be polled
    // before a bar appears. Bars still waiting are not included.
    QString snack() const {
        SnackBar *bar = SnackBar::current(root.get());
        return bar ? bar->text() : QString();
    }
    // Cards of one kind share an object name, so the right one is picked by the id stored in a
    // dynamic property. Hidden cards are passed over, so a null result means the card is not on
    // screen.
    QWidget *card(const QString &name, const char *property, const QString &id) const {
        for (QWidget *c : root->findChildren<QWidget *>(name))
            if (c->isVisible() && c->property(property).toString() == id)
                return c;
        return nullptr;
    }
    // The assertion returns from this helper only. A missing button is recorded as a failure and
    // the test carries on to its next line.
    static void click(QAbstractButton *button) {
        ASSERT_TRUE(button);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    bool visibleNamed(const QString &name) const { return find(name) && find(name)->isVisible(); }

    std::unique_ptr<QWidget> root;
    std::unique_ptr<SupabaseClient> service;
};

// Runs the write and turns its outcome into a string: the back end's error code, or "no error"
// when nothing was thrown. A refused check constraint gives "23514", for instance. Exceptions of
// other types pass through and fail the test.
QString codeOf(const std::function<void()> &write) {
    try {
        write();
    } catch (const BackendError &e) {
        return e.code();
    }
    return QStringLiteral("no error");
}

} // namespace

// Follows one report and one block from filing to lifting. Each refusal is checked twice, by the
// reply the caller gets and by the row the service reads afterwards.
TEST_F(ModerationBackend, AdministratorsCloseAndLiftMembersAreRefusedAndChangeNothing) {
    Account admin = account(Role::Administrator);
    Account reporter = account(Role::Member);
    Account troll = account(Role::Member);
    Account bystander = account(Role::Member);
    const QString roomId = room();
    const QString message = post(roomId, troll.id, "kup lajki tanio");
    const QString reportId = fileReport(reporter, message, troll.id, "spam");
    // Moves the report off "new" on purpose: the listing below then passes only if
    // segmentStatuses("new") covers "reviewing" too.
    runTask(service->from("content_reports").update({{"status", "reviewing"}}).eq("id", reportId).execute());

    // The administrator lists it under "new"; a bystander reads nothing and closes nothing.
    const auto listed = runTask(admin.client->from("content_reports")
                                    .select()
                                    .inList("status", AdminModerationScreen::segmentStatuses("new"))
                                    .eq("id", reportId)
                                    .execute());
    EXPECT_EQ(listed.rows().size(), 1);
    // A row the caller may not read is left out of the result rather than reported as an error, so
    // the check is for an empty list.
    EXPECT_TRUE(
        runTask(bystander.client->from("content_reports").select().eq("id", reportId).execute()).rows().isEmpty());
    // With select() the update returns the rows it changed. No rows means the update matched
    // nothing for this caller, without any error being thrown.
    EXPECT_TRUE(runTask(bystander.client->from("content_reports")
                            .update({{"status", "resolved"}})
                            .eq("id", reportId)
                            .select()
                            .execute())
                    .rows()
                    .isEmpty());
    EXPECT_TRUE(runTask(reporter.client->from("content_reports")
                            .update({{"status", "resolved"}})
                            .eq("id", reportId)
                            .select()
                            .execute())
                    .rows()
                    .isEmpty())
        << "not even the reporter";
    // The empty replies show only what each caller could see, so the service confirms that the
    // status didn't move.
    EXPECT_EQ(stored("content_reports", reportId).value("status").toString(), "reviewing");
    // The same update from an administrator returns one row, which shows that the refusals above
    // came from who was asking and not from the form of the request.
    EXPECT_EQ(runTask(admin.client->from("content_reports")
                          .update({{"status", "resolved"}})
                          .eq("id", reportId)
                          .select()
                          .execute())
                  .rows()
                  .size(),
              1);

    // A block, as the procedure writes it; the member cannot post.
    const QJsonObject blocked =
        runTask(admin.client
                    ->rpc("block_user_and_archive_messages",
                          {{"p_user_id", troll.id}, {"p_block_reason", "spam"}, {"p_report_id", reportId}})
                    .execute())
            .data.toObject();
    // The rest of the test needs the block, so it stops here if the procedure didn't succeed.
    ASSERT_TRUE(blocked.value("success").toBool());
    // post() writes through the service client, so this refusal depends on the message's author
    // and not on the caller's rights.
    EXPECT_NE(codeOf([&] { post(roomId, troll.id, "jeszcze raz"); }), "no error");
    const auto blocks = runTask(admin.client->from("admin_user_blocks")
                                    .select()
                                    .eq("blocked_user_id", troll.id)
                                    .eq("is_active", true)
                                    .execute())
                            .rows();
    // Exactly one active block is expected, and first() below needs a non-empty list.
    ASSERT_EQ(blocks.size(), 1);
    const QString blockId = blocks.first().value("id").toString();

    // Members cannot lift it, their own block included.
    for (Account *who : {&bystander, &troll}) {
        // Covers both an unrelated member and the blocked one. Neither gets an error; the update
        // simply returns no rows.
        EXPECT_TRUE(runTask(who->client->from("admin_user_blocks")
                                .update({{"is_active", false}})
                                .eq("id", blockId)
                                .select("id")
                                .execute())
                        .rows()
                        .isEmpty());
    }
    EXPECT_TRUE(stored("admin_user_blocks", blockId).value("is_active").toBool());

    // The administrator lifts it: the server stamps its own time and the caller, whatever was sent.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-5);
    // The sent unblocked_by and unblocked_at are deliberately false: another user's id and a date
    // in 1999. If the server kept either, the checks on the stored row would fail.
    const auto lifted = runTask(
        admin.client->from("admin_user_blocks")
            .update({{"is_active", false}, {"unblocked_by", bystander.id}, {"unblocked_at", "1999-01-01T00:00:00"}})
            .eq("id", blockId)
            .select("id")
            .execute());
    EXPECT_EQ(lifted.rows().size(), 1);
    const QJsonObject after = stored("admin_user_blocks", blockId);
    EXPECT_FALSE(after.value("is_active").toBool());
    EXPECT_EQ(after.value("unblocked_by").toString(), admin.id);
    const QDateTime at = QDateTime::fromString(after.value("unblocked_at").toString(), Qt::ISODateWithMs);
    // The five seconds on each side allow for a difference between the test machine's clock and
    // the server's, while the 1999 value still falls far below the lower bound.
    EXPECT_GE(at, before);
    EXPECT_LE(at, QDateTime::currentDateTimeUtc().addSecs(5));
    // Asked as the formerly blocked member. maybeSingle() lets zero rows be an ordinary answer, so
    // a lifted block shows as a row without a value instead of an error.
    EXPECT_FALSE(runTask(troll.client->from("admin_user_blocks")
                             .select("is_active, block_reason")
                             .eq("blocked_user_id", troll.id)
                             .eq("is_active", true)
                             .maybeSingle()
                             .execute())
                     .row()
                     .has_value())
        << "the chat's send check finds no block";
    EXPECT_EQ(codeOf([&] { post(roomId, troll.id, "wróciłem"); }), "no error");

    // A lifted block stays lifted; its stamps are not rewritten.
    EXPECT_EQ(
        codeOf([&] {
            // Making a lifted block active again raises an error, 42501 being PostgreSQL's code
            // for insufficient privilege. Blocking the user again therefore can't be done by
            // flipping this flag.
            runTask(admin.client->from("admin_user_blocks").update({{"is_active", true}}).eq("id", blockId).execute());
        }),
        "42501");
    // Unlike the attempt above, this one runs outside codeOf(), so an error would fail the test.
    // The server accepts the request but keeps the original stamp.
    runTask(admin.client->from("admin_user_blocks").update({{"unblocked_by", troll.id}}).eq("id", blockId).execute());
    EXPECT_EQ(stored("admin_user_blocks", blockId).value("unblocked_by").toString(), admin.id);
}

// Three reports take three routes: one is resolved outside the screen, one leads to a block and
// one is closed as no violation. The block is then lifted from the screen's blocked segment. After
// each step the stored rows are compared with what the screen says.
TEST_F(ModerationBackend, TheScreenFollowsAReportResolvedElsewhereAndIsDrivenEndToEnd) {
    Account reporter = account(Role::Member);
    Account troll = account(Role::Member);
    Account polite = account(Role::Member);
    const QString roomId = room();
    const QString spam = post(roomId, troll.id, "kup lajki tanio");
    const QString other = post(roomId, polite.id, "moim zdaniem złoto spadnie");
    const QString elsewhere = post(roomId, polite.id, "EURUSD long");
    const QString spamReport = fileReport(reporter, spam, troll.id, "spam");
    const QString fineReport = fileReport(reporter, other, polite.id, "other");
    const QString goneReport = fileReport(reporter, elsewhere, polite.id, "harassment");
    const QString adminId = signInApp(Role::Administrator);

    AdminModerationScreen *screen = open<AdminModerationScreen>("pl");
    // Waits for the subscription as well as the card: a change made before the channel is open
    // might never reach the screen, and the next step depends on it.
    ASSERT_TRUE(waitUntil([&] { return screen->isSubscribed() && card("reportCard", "reportId", goneReport); }, kLong));
    saveScreenshot(root.get(), "moderation_live_new_pl");

    // Resolved by another administrator: the update reaches this one's channel and the card leaves.
    runTask(service->from("content_reports").update({{"status", "resolved"}}).eq("id", goneReport).execute());
    ASSERT_TRUE(waitUntil(
        [&] {
            // The other report must still be listed, so a list that is merely empty during a
            // reload doesn't count as the card having left.
            return !screen->isLoading() && !card("reportCard", "reportId", goneReport) &&
                   card("reportCard", "reportId", spamReport);
        },
        kLong));

    // Block the spammer: the closed report first, then the counts.
    click(card("reportCard", "reportId", spamReport)->findChild<QPushButton *>("reportActions"));
    ASSERT_TRUE(waitUntil([&] { return visibleNamed("moderationSheet"); }));
    saveScreenshot(root.get(), "moderation_sheet_pl");
    click(find<QPushButton>("moderationAction_block"));
    ASSERT_TRUE(waitUntil([&] { return visibleNamed("moderationBlockDialog"); }));
    // The button is looked up inside its dialog because the block and unblock dialogs both name it
    // "moderationDialogOk".
    click(find("moderationBlockDialog")->findChild<QPushButton *>("moderationDialogOk"));
    ASSERT_TRUE(waitUntil([&] { return snack() == "Status zgłoszenia zaktualizowany na resolved"; }, kLong));
    // The status bar is showing and the block's summary waits behind it. The counts are 1 and 1
    // because the blocked member had posted a single message.
    EXPECT_EQ(SnackBar::queuedTexts(root.get()),
              QStringList{"Użytkownik zablokowany!\nZarchiwizowano: 1 wiadomości\nUsunięto: 1 wiadomości"});
    EXPECT_EQ(stored("content_reports", spamReport).value("status").toString(), "resolved");
    EXPECT_NE(codeOf([&] { post(roomId, troll.id, "jeszcze raz"); }), "no error");
    // Dismisses only the bar that is showing; the block's summary was still queued behind it.
    SnackBar::current(root.get())->dismiss();

    // Close the other as no violation.
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading() && card("reportCard", "reportId", fineReport) != nullptr; },
                          kLong));
    click(card("reportCard", "reportId", fineReport)->findChild<QPushButton *>("reportActions"));
    ASSERT_TRUE(waitUntil([&] { return visibleNamed("moderationSheet"); }));
    click(find<QPushButton>("moderationAction_no_violation"));
    // Searches the queued texts instead of the current bar, since the block's summary may still be
    // on screen ahead of this one.
    ASSERT_TRUE(waitUntil(
        [&] { return SnackBar::queuedTexts(root.get()).contains("Zgłoszenie oznaczone jako \"nie łamiące zasad\""); },
        kLong));
    EXPECT_EQ(stored("content_reports", fineReport).value("status").toString(), "resolved");
    // Closing as no violation must leave the reported message as it was written.
    EXPECT_EQ(stored("chat_messages", other).value("content").toString(), "moim zdaniem złoto spadnie");
    // Clears every remaining bar, because snack() reads only the current one and an older text
    // would hide the unblock message awaited below.
    while (SnackBar *bar = SnackBar::current(root.get()))
        bar->dismiss();

    // The block is listed with its accounts; lifting it lets the member write again.
    click(find<QPushButton>("moderationSegment_blocked"));
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading() && screen->selectedSegment() == "blocked"; }, kLong));
    QString blockId;
    // The list may hold blocks of accounts from other tests, so this test's block is found by the
    // blocked user's id and not by position.
    for (const QJsonObject &b : screen->blocks())
        if (b.value("blocked_user_id").toString() == troll.id)
            blockId = b.value("id").toString();
    ASSERT_FALSE(blockId.isEmpty());
    QWidget *blockCard = card("blockCard", "blockId", blockId);
    ASSERT_TRUE(blockCard);
    EXPECT_EQ(blockCard->findChild<QLabel *>("blockEmail")->text(), troll.email);
    EXPECT_EQ(blockCard->findChild<QLabel *>("blockReason")->text(), "Powód: spam");
    saveScreenshot(root.get(), "moderation_live_blocked_pl");
    click(blockCard->findChild<QPushButton *>("blockUnblock"));
    ASSERT_TRUE(waitUntil([&] { return visibleNamed("moderationUnblockDialog"); }));
    click(find("moderationUnblockDialog")->findChild<QPushButton *>("moderationDialogOk"));
    ASSERT_TRUE(waitUntil([&] { return snack() == "Użytkownik został odblokowany"; }, kLong));
    // The confirmation bar and the card's removal are awaited separately, so the order in which
    // they happen doesn't matter.
    ASSERT_TRUE(waitUntil([&] { return !card("blockCard", "blockId", blockId); }, kLong));
    // The stamp names the account signed in to the app, so the screen's request went out under
    // that administrator's session.
    EXPECT_EQ(stored("admin_user_blocks", blockId).value("unblocked_by").toString(), adminId);
    EXPECT_EQ(codeOf([&] { post(roomId, troll.id, "wróciłem"); }), "no error");
}

// The screen is opened directly under a member's session, so the refusal tested here has to come
// from the back end. The member can see the block, which makes the unblock button reachable.
TEST_F(ModerationBackend, AMemberWhoSeesTheirOwnBlockCannotLiftIt) {
    Account admin = account(Role::Administrator);
    const QString me = signInApp(Role::Member);
    // No p_report_id this time: a block doesn't have to come from a report.
    const QJsonObject blocked =
        runTask(admin.client->rpc("block_user_and_archive_messages", {{"p_user_id", me}, {"p_block_reason", "spam"}})
                    .execute())
            .data.toObject();
    ASSERT_TRUE(blocked.value("success").toBool());

    AdminModerationScreen *screen = open<AdminModerationScreen>("en");
    click(find<QPushButton>("moderationSegment_blocked"));
    // Exactly one block is expected because the member's session reads only their own.
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading() && screen->blocks().size() == 1; }, kLong));
    const QString blockId = screen->blocks().first().value("id").toString();
    click(card("blockCard", "blockId", blockId)->findChild<QPushButton *>("blockUnblock"));
    ASSERT_TRUE(waitUntil([&] { return visibleNamed("moderationUnblockDialog"); }));
    click(find("moderationUnblockDialog")->findChild<QPushButton *>("moderationDialogOk"));
    // Waits for any text, not the expected one, so a wrong message shows up in the comparison
    // below instead of as a timeout.
    ASSERT_TRUE(waitUntil([&] { return !snack().isEmpty(); }, kLong));
    // With the screen in English only the leading words are translated; the exception's own text
    // stays Polish.
    EXPECT_EQ(snack(), "Error unblocking user: Exception: Brak uprawnień do aktualizacji. Sprawdź polityki RLS w "
                       "Supabase.")
        << "an update no row took is no success";
    EXPECT_TRUE(stored("admin_user_blocks", blockId).value("is_active").toBool());
}

// Checks first who may write manual_notifications, then which values the table accepts. Every row
// is inserted unsent.
TEST_F(ModerationBackend, PushRowsByRoleAndTheTablesChecks) {
    const struct {
        const char *who;
        Role role;
        bool allowed;
    } roles[] = {{"administrator", Role::Administrator, true},
                 {"manager who is no administrator", Role::Manager, true},
                 {"member", Role::Member, false}};
    for (const auto &c : roles) {
        SCOPED_TRACE(c.who);
        Account a = account(c.role);
        Account other = account(Role::Member);
        QString id;
        const QString code = codeOf([&] {
            // created_by names another account on purpose, so the stored value shows whether the
            // server put the caller there instead. When the insert is refused, the exception
            // leaves id empty.
            id = runTask(a.client->from("manual_notifications")
                             .insert(QJsonObject{{"title", "Webinar"},
                                                 {"body", "Dziś 20:00"},
                                                 {"target_screen", "home"},
                                                 {"created_by", other.id},
                                                 {"is_sent", false}})
                             .select()
                             .single()
                             .execute())
                     .row()
                     .value_or(QJsonObject())
                     .value("id")
                     .toString();
        });
        // Compares two yes-or-no answers, so any error code counts as a refusal; the actual code
        // is printed if they differ.
        EXPECT_EQ(code == "no error", c.allowed) << code.toStdString();
        if (c.allowed)
            EXPECT_EQ(stored("manual_notifications", id).value("created_by").toString(), a.id) << "stamped";
        // An ordinary member reads no rows of this table, not even one that names them as its
        // author in the request.
        EXPECT_TRUE(runTask(other.client->from("manual_notifications").select().execute()).rows().isEmpty());
    }

    Account boss = account(Role::Administrator);
    // Each case lists only the fields that differ from a valid row, with the code expected from
    // the insert. 23514 is PostgreSQL's check violation. The title limit is tested from both
    // sides: 100 characters pass and 101 are refused.
    const struct {
        const char *what;
        QJsonObject fields;
        const char *code;
    } checks[] = {
        {"plain", {}, "no error"},
        {"title of 100", {{"title", QString(100, u'a')}}, "no error"},
        {"title of 101", {{"title", QString(101, u'a')}}, "23514"},
        {"blank title", {{"title", "   "}}, "23514"},
        {"body of 501", {{"body", QString(501, u'b')}}, "23514"},
        {"empty audience", {{"target_audience", QJsonArray()}}, "23514"},
        {"unknown group", {{"target_audience", QJsonArray{"FREE", "VIP"}}}, "23514"},
        {"a group twice", {{"target_audience", QJsonArray{"FREE", "FREE"}}}, "23514"},
        {"two groups", {{"target_audience", QJsonArray{"ANON", "PREMIUM"}}}, "no error"},
        {"German", {{"target_language", "de"}}, "23514"},
        {"English", {{"target_language", "en"}}, "no error"},
        {"host only", {{"external_url", "https://orvanta.pl"}}, "no error"},
        {"bare path", {{"external_url", "/signals"}}, "23514"},
        {"plain http", {{"external_url", "http://orvanta.pl/"}}, "23514"},
        {"a file", {{"external_url", "file:///etc/passwd"}}, "23514"},
        {"empty link", {{"external_url", ""}}, "23514"},
        {"unknown screen", {{"target_screen", "shop"}}, "23514"},
    };
    for (const auto &c : checks) {
        SCOPED_TRACE(c.what);
        QJsonObject row{{"title", "Webinar"}, {"body", "Dziś 20:00"}, {"is_sent", false}};
        // insert() replaces a key that is already there and adds one that isn't. "title of 101"
        // overwrites "Webinar", "German" adds target_language, and "plain" leaves the row
        // unchanged.
        for (auto it = c.fields.begin(); it != c.fields.end(); ++it)
            row.insert(it.key(), it.value());
        EXPECT_EQ(codeOf([&] { runTask(boss.client->from("manual_notifications").insert(row).execute()); }),
                  QString::fromLatin1(c.code));
    }
}

// Covers both ways a row becomes sent: inserted unsent and then updated, or inserted as sent. The
// service client counts the outbox rows written, and the members' clients show who can read them.
TEST_F(ModerationBackend, ARowThatBecomesSentIsAnnouncedOnceToItsAudience) {
    Account free = account(Role::Member);
    Account premium = account(Role::Premium);
    Account otherAdmin = account(Role::Administrator);

    // The admin composer's two steps: nothing announced while unsent, one row once sent.
    const QString adminId = signInApp(Role::Administrator);
    // The send call doesn't hand back the row's id, so a unique title is what finds the row
    // afterwards.
    const QString title = unique("Nowy kurs");
    ASSERT_TRUE(
        runTask(ManualPushService::sendPushNotification(title, "Zajrzyj do sygnałów", std::nullopt, "signals")));
    const QJsonObject sent =
        runTask(service->from("manual_notifications").select().eq("title", title).execute()).rows().value(0);
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_TRUE(sent.value("is_sent").toBool());
    EXPECT_FALSE(sent.value("sent_at").isNull());
    EXPECT_EQ(sent.value("created_by").toString(), adminId);
    const QString adminRow = sent.value("id").toString();
    const auto seenByFree = outboxFor(*free.client, adminRow);
    ASSERT_EQ(seenByFree.size(), 1);
    EXPECT_EQ(seenByFree.first().value("event_type").toString(), "MANUAL_PUSH");
    // Compares the whole payload, so an extra key fails as well. The title and body are repeated
    // in the _en fields, and there is no language or link key because none was given.
    EXPECT_EQ(seenByFree.first().value("payload").toObject(), QJsonObject({{"title", title},
                                                                           {"title_en", title},
                                                                           {"body", "Zajrzyj do sygnałów"},
                                                                           {"body_en", "Zajrzyj do sygnałów"},
                                                                           {"target_screen", "signals"}}));
    EXPECT_EQ(outboxFor(*premium.client, adminRow).size(), 1) << "no audience: everyone signed in";
    // Sent is final: a second send, or another administrator's update, changes and announces nothing.
    EXPECT_EQ(codeOf([&] {
                  runTask(SupabaseClient::instance()
                              .from("manual_notifications")
                              .update({{"is_sent", true}})
                              .eq("id", adminRow)
                              .execute());
              }),
              "42501");
    // The other administrator's update returns no rows and raises no error, unlike the sender's
    // own second attempt, which gets 42501.
    EXPECT_TRUE(runTask(otherAdmin.client->from("manual_notifications")
                            .update({{"is_sent", true}})
                            .eq("id", adminRow)
                            .select("id")
                            .execute())
                    .rows()
                    .isEmpty());
    // A draft that is never sent, to show that an insert alone announces nothing.
    const auto unsent =
        runTask(SupabaseClient::instance()
                    .from("manual_notifications")
                    .insert(QJsonObject{{"title", "szkic"}, {"body", "jeszcze nie"}, {"is_sent", false}})
                    .select("id")
                    .single()
                    .execute());
    // Read as the service, so an empty result isn't just a member's limited view.
    EXPECT_TRUE(outboxFor(*service, unsent.row().value_or(QJsonObject()).value("id").toString()).isEmpty());
    // Still one row after both repeated updates.
    EXPECT_EQ(outboxFor(*service, adminRow).size(), 1);

    // The manager composer's one insert, by audience: a free member gets a push for FREE, nobody
    // signed in one for ANON only.
    runTask(SupabaseClient::instance().auth().signOut());
    signInApp(Role::Manager);
    // What each audience should make visible to the free and the premium member. For {"ANON"} both
    // are false, yet the loop still expects one outbox row: it is written but neither of them may
    // read it.
    const struct {
        QStringList audience;
        bool freeSees;
        bool premiumSees;
    } cases[] = {{{"FREE"}, true, false},
                 {{"PREMIUM"}, false, true},
                 {{"ANON"}, false, false},
                 {{"ANON", "FREE", "PREMIUM"}, true, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.audience.join('+').toStdString());
        const QString pushTitle = unique("Dzień dobry");
        // Inserted with is_sent already true, so the announcement has to come from the insert
        // itself, with no update following.
        const QString id = runTask(SupabaseClient::instance()
                                       .from("manual_notifications")
                                       .insert(QJsonObject{{"title", pushTitle},
                                                           {"body", "Nowa lekcja"},
                                                           {"target_audience", QJsonArray::fromStringList(c.audience)},
                                                           {"target_language", "pl"},
                                                           {"target_screen", "home"},
                                                           {"is_sent", true}})
                                       .select("id")
                                       .single()
                                       .execute())
                               .row()
                               .value_or(QJsonObject())
                               .value("id")
                               .toString();
        EXPECT_EQ(outboxFor(*service, id).size(), 1);
        const auto freeRows = outboxFor(*free.client, id);
        EXPECT_EQ(freeRows.size(), c.freeSees ? 1 : 0);
        EXPECT_EQ(outboxFor(*premium.client, id).size(), c.premiumSees ? 1 : 0);
        // A member outside the audience has no row to inspect, so the payload is checked only when
        // one was returned.
        if (!freeRows.isEmpty())
            EXPECT_EQ(freeRows.first().value("payload").toObject().value("target_language").toString(), "pl");
    }
}

// Drives the manager's screen from choosing the audience to confirming, then follows the message
// to the row a free member reads.
TEST_F(ModerationBackend, TheManagerComposerSendsToFreeMembersInPolish) {
    Account free = account(Role::Member);
    signInApp(Role::Manager);
    open<ManagerPushScreen>("pl");
    click(find<QPushButton>("managerChip_FREE"));
    const QString title = unique("Dzień dobry!");
    // DeskField offers both a single-line and a multi-line editor; the title uses the first and
    // the message the second.
    find<DeskField>("managerTitle")->lineEdit()->setText(title);
    find<DeskField>("managerMessage")->textEdit()->setPlainText("Nowa lekcja czeka");
    click(find<QPushButton>("managerSend"));
    // Sending goes through a confirmation, so the second button can be clicked only once this has
    // appeared.
    ASSERT_TRUE(waitUntil([&] { return visibleNamed("managerConfirm"); }));
    click(find<QPushButton>("managerConfirmSend"));
    ASSERT_TRUE(waitUntil([&] { return snack() == "✓ Wysłano do: FREE (PL)"; }, kLong));
    const QJsonObject row =
        runTask(service->from("manual_notifications").select().eq("title", title).execute()).rows().value(0);
    // The array must hold FREE and nothing else, matching the one chip that was clicked.
    EXPECT_EQ(row.value("target_audience").toArray(), QJsonArray{"FREE"});
    const auto seen = outboxFor(*free.client, row.value("id").toString());
    ASSERT_EQ(seen.size(), 1);
    // The test never picks a language, so "pl" here is what the screen supplied when opened in
    // Polish.
    EXPECT_EQ(seen.first().value("payload").toObject().value("target_language").toString(), "pl");
}
