// Chat moderation and the two push composers over a scripted back end on 127.0.0.1, for what the
// real one will not do on demand: every form of a procedure's answer, a close that comes back
// empty, lookups of a block's accounts that fail, a lift of a block that changes no row, the
// admin composer's second step failing. Also their rules: the tables of status, reason and stamp
// texts, the block card's placeholders, the audience and its description, the field checks.
// Screenshots of the segments, the sheet, a block card and both composers.
#include "features/admin/admin_moderation_screen.h"
#include "features/admin/admin_panel_screen.h"
#include "features/admin/manager_push_screen.h"
#include "features/admin/manual_push_screen.h"

#include "core/detached.h"
#include "providers/auth_provider.h"
#include "supabase/supabase_client.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "toolkit/provider.h"
#include "widgets/desk_field.h"

#include "fake_http_server.h"
#include "test_support.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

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
using Screen = AdminModerationScreen;

// --- Rules ---------------------------------------------------------------------------------------

TEST(ModerationRules, StatusAndReasonTextsInBothLanguages) {
    // An unlisted status is expected to show its own text in capitals whatever the language, so
    // "escalated" reads "ESCALATED" in both columns. Its empty QColor marks that the table has no
    // colour to compare for it.
    const struct {
        const char *status;
        const char *pl;
        const char *en;
        QColor colour;
    } statuses[] = {{"new", "NOWY", "NEW", QColor(0x00, 0xCF, 0xFF)},
                    {"reviewing", "W TRAKCIE", "IN PROGRESS", QColor(0xFF, 0xD6, 0x0A)},
                    {"resolved", "ROZWIĄZANY", "RESOLVED", QColor(0x00, 0xD4, 0x6E)},
                    {"escalated", "ESCALATED", "ESCALATED", QColor()}};
    for (const auto &c : statuses) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(Screen::_getStatusText(c.status, true), QString::fromUtf8(c.pl));
        EXPECT_EQ(Screen::_getStatusText(c.status, false), QString::fromUtf8(c.en));
        // QColor() is invalid, so the "escalated" row skips the comparison here. The check after
        // the loop covers it instead, by demanding the same colour for two unlisted statuses
        // without fixing its value.
        if (c.colour.isValid())
            EXPECT_EQ(Screen::_getStatusColor(c.status), c.colour);
    }
    EXPECT_EQ(Screen::_getStatusColor("escalated"), Screen::_getStatusColor("whatever")) << "one grey for the rest";

    // The last row is an empty reason: it must give the same text and icon as "other", so a report
    // filed without a reason still gets a readable card.
    const struct {
        const char *reason;
        const char *pl;
        const char *en;
        const char *icon;
    } reasons[] = {{"harassment", "Nękanie / nienawiść", "Harassment / hate", "psychology"},
                   {"violence", "Groźby / przemoc", "Threats / violence", "warning"},
                   {"spam", "Spam / oszustwo", "Spam / fraud", "report"},
                   {"sexual_content", "Treści seksualne", "Sexual content", "block"},
                   {"other", "Inne", "Other", "flag"},
                   {"", "Inne", "Other", "flag"}};
    for (const auto &c : reasons) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(Screen::_getReasonText(c.reason, true), QString::fromUtf8(c.pl));
        EXPECT_EQ(Screen::_getReasonText(c.reason, false), QString::fromUtf8(c.en));
        EXPECT_EQ(Screen::_getReasonIcon(c.reason), QString::fromLatin1(c.icon));
    }
    // The segment named "new" covers two statuses, so a report that has moved on to "reviewing"
    // stays in the moderator's list. The screen test below sees the same pair in the request as
    // status=in.(new,reviewing).
    EXPECT_EQ(Screen::segmentStatuses("new"), QStringList({"new", "reviewing"})) << "nothing else would list them";
    EXPECT_EQ(Screen::segmentStatuses("resolved"), QStringList({"resolved"}));
}

TEST(ModerationRules, StampsShowTheirOwnFieldsAndAnOffsetShowsUtc) {
    // A stamp with an offset is turned into UTC, so 10:15:30+02:00 shows as 08:15, while one
    // without an offset keeps its own clock time. Seconds and fractions are dropped. Text that is
    // no time comes back unchanged rather than as an empty line.
    const struct {
        QJsonValue stamp;
        const char *shown;
    } cases[] = {{"2026-03-02T10:15:30.123456+00:00", "02.03.2026 10:15"},
                 {"2026-03-02T10:15:30Z", "02.03.2026 10:15"},
                 {"2026-03-02T10:15:30+02:00", "02.03.2026 08:15"},
                 {"2026-03-02T10:15:30", "02.03.2026 10:15"},
                 {"not a time", "not a time"}};
    for (const auto &c : cases)
        EXPECT_EQ(Screen::stampText(c.stamp), QString::fromUtf8(c.shown)) << c.stamp.toString().toStdString();
}

TEST(ModerationRules, ABlockCardsPlaceholdersNamesAndMembership) {
    // The row as the blocks table gives it holds bare account ids. enrichBlock() is handed the two
    // looked-up accounts separately, and each of them may be absent.
    const QJsonObject row{{"id", "b1"}, {"blocked_user_id", "u1"}, {"blocked_by", "a1"}};
    // Names are joined first and the blanks cut from the ends afterwards: "ola" and " Nowak " give
    // "ola  Nowak", with both inner blanks kept. The display name falls back to the e-mail and
    // then to the placeholder; the administrator falls back from first name to e-mail to "Admin".
    // An empty first name counts as a missing one, and an absent membership reads FREE.
    const struct {
        const char *what;
        std::optional<QJsonObject> user;
        std::optional<QJsonObject> admin;
        const char *name;
        const char *email;
        const char *letter;
        const char *by;
        const char *status;
    } cases[] = {
        {"no account rows", std::nullopt, std::nullopt, "Nieznany email", "Nieznany email", "N", "Admin", "FREE"},
        {"names",
         QJsonObject{
             {"email", "ola@x.pl"}, {"first_name", "ola"}, {"last_name", " Nowak "}, {"membership_status", "premium"}},
         QJsonObject{{"email", "boss@x.pl"}, {"first_name", "Jan"}}, "ola  Nowak", "ola@x.pl", "O", "Jan", "PREMIUM"},
        {"e-mails only", QJsonObject{{"email", "ola@x.pl"}}, QJsonObject{{"email", "boss@x.pl"}}, "ola@x.pl",
         "ola@x.pl", "O", "boss@x.pl", "FREE"},
        {"administrator without e-mail", QJsonObject{{"first_name", "Ewa"}}, QJsonObject{{"first_name", ""}}, "Ewa",
         "Nieznany email", "E", "Admin", "FREE"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QJsonObject block = Screen::enrichBlock(row, c.user, c.admin);
        EXPECT_EQ(Screen::blockDisplayName(block), QString::fromUtf8(c.name));
        EXPECT_EQ(Screen::blockEmail(block), QString::fromUtf8(c.email));
        // The letter is taken from the display name, not from the e-mail, and is made a capital:
        // "ola" gives "O". With no account at all it is the first letter of the placeholder, hence
        // "N".
        EXPECT_EQ(Screen::avatarLetter(Screen::blockDisplayName(block)), QString::fromUtf8(c.letter));
        EXPECT_EQ(Screen::blockedByText(block), QString::fromUtf8(c.by));
        EXPECT_EQ(Screen::membershipText(block), QString::fromUtf8(c.status));
    }
    // Even when both lookups bring nothing, the nested account objects exist and carry the ids
    // from the block's own row, so code that reads the id from them still finds it.
    const QJsonObject unknown = Screen::enrichBlock(row, std::nullopt, std::nullopt);
    EXPECT_EQ(unknown.value("blocked_user").toObject().value("id").toString(), "u1");
    EXPECT_EQ(unknown.value("blocked_by_user").toObject().value("id").toString(), "a1");
    EXPECT_EQ(Screen::avatarLetter(""), "?");
    // An empty e-mail is treated like a missing one. The name then falls back to the same
    // placeholder, which is why it stands twice in the question, once for the name and once for
    // the address. Here the placeholder follows the language argument.
    const QJsonObject noEmail = Screen::enrichBlock(row, QJsonObject{{"email", ""}}, std::nullopt);
    EXPECT_EQ(Screen::unblockQuestion(noEmail, false),
              "Are you sure you want to unblock user:\n\nUnknown email\nUnknown email\n\nThe user will be able to "
              "write in chats again.");
    EXPECT_EQ(Screen::unblockQuestion(noEmail, true),
              "Czy na pewno chcesz odblokować użytkownika:\n\nNieznany email\nNieznany email\n\nUżytkownik będzie "
              "mógł ponownie pisać w chatach.");
}

TEST(PushRules, FieldLimitsCountUtf16UnitsAsTypedAndBlanksAreMissing) {
    const QString astral = QString::fromUtf8("😀"); // two UTF-16 units
    // The title takes 100 units and the body 500, counted before blanks are cut. One blank and 99
    // letters make 100 and pass; a second blank makes 101 and fails, though the trimmed text is 99
    // long. The emoji counts twice: 99 + 2 = 101 fails, 98 + 2 = 100 passes. Text of blanks alone
    // passes the length but counts as missing.
    const struct {
        const char *what;
        QString text;
        bool titleOk;
        bool bodyOk;
    } cases[] = {
        {"100 units", QString(100, u'a'), true, true},
        {"101 units", QString(101, u'a'), false, true},
        {"99 units and an astral character", QString(99, u'a') + astral, false, true},
        {"98 units and an astral character", QString(98, u'a') + astral, true, true},
        {"100 units with a blank around", u' ' + QString(99, u'a'), true, true},
        {"101 units with blanks around", u' ' + QString(99, u'a') + u' ', false, true},
        {"blanks only", QStringLiteral("   "), false, false},
        {"empty", QString(), false, false},
        {"500 units", QString(500, u'b'), false, true},
        {"501 units", QString(501, u'b'), false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The checks return an optional message, where no value means the text is accepted. Both
        // composers are held to the same limits here; the manager's functions also take a language
        // flag, which must not change the verdict.
        EXPECT_EQ(!ManualPushScreen::titleError(c.text).has_value(), c.titleOk);
        EXPECT_EQ(!ManagerPushScreen::titleError(c.text, true).has_value(), c.titleOk);
        EXPECT_EQ(!ManualPushScreen::descriptionError(c.text).has_value(), c.bodyOk);
        EXPECT_EQ(!ManagerPushScreen::messageError(c.text, false).has_value(), c.bodyOk);
    }
    // The exact messages, since the loop above looks just at whether there is one. A text of
    // blanks gives the "required" message and not the length one.
    EXPECT_EQ(ManualPushScreen::titleError("  "), "Nagłówek jest wymagany");
    EXPECT_EQ(ManualPushScreen::titleError(QString(101, u'a')), "Nagłówek nie może być dłuższy niż 100 znaków");
    EXPECT_EQ(ManualPushScreen::descriptionError(""), "Opis jest wymagany");
    EXPECT_EQ(ManualPushScreen::descriptionError(QString(501, u'a')), "Opis nie może być dłuższy niż 500 znaków");
    EXPECT_EQ(ManagerPushScreen::titleError("", false), "Title is required");
    EXPECT_EQ(ManagerPushScreen::titleError(QString(101, u'a'), true), "Maksymalnie 100 znaków");
    EXPECT_EQ(ManagerPushScreen::messageError(" ", true), "Treść jest wymagana");
    EXPECT_EQ(ManagerPushScreen::messageError(QString(501, u'a'), false), "Max 500 characters");
}

TEST(PushRules, TheAdminLinkIsAnAbsoluteHttpsAddressWithAHost) {
    // The link is optional, so an empty or blank one passes, and blanks around a real address are
    // tolerated. A port, a query and a fragment are allowed. Relative paths, other schemes, a
    // missing host, a user name before the host and a blank inside the address are refused.
    const struct {
        const char *link;
        bool accepted;
    } cases[] = {
        {"", true},
        {"   ", true},
        {"https://orvanta.pl", true},
        {"https://orvanta.pl/", true},
        {" https://www.youtube.com/watch?v=abc#t=10 ", true},
        {"https://orvanta.pl:8443/kurs", true},
        {"/signals", false},
        {"http://orvanta.pl/", false},
        {"file:///etc/passwd", false},
        {"orvanta://signals", false},
        {"javascript:alert(1)", false},
        {"https://", false},
        {"https://user@orvanta.pl/", false},
        {"https://orvanta.pl/a b", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.link);
        EXPECT_EQ(!ManualPushScreen::linkError(c.link).has_value(), c.accepted);
    }
    EXPECT_EQ(ManualPushScreen::linkError("/x"), "Podaj prawidłowy URL");
}

TEST(PushRules, TheAudienceKeepsItsOrderAndItsDescriptionNamesTheLanguage) {
    using Audience = ManagerPushScreen::Audience;
    // A default Audience means all users, and selected() spells that out as the three groups, so
    // callers get a full list without looking at the flag. The description, on the other hand, has
    // its own words for this state.
    const Audience all;
    EXPECT_EQ(all.selected(), QStringList({"ANON", "FREE", "PREMIUM"}));
    EXPECT_EQ(ManagerPushScreen::targetDescription(all, "pl", true), "Wszyscy użytkownicy (PL)");
    EXPECT_EQ(ManagerPushScreen::targetDescription(all, "en", false), "All users (EN)");

    // Tapping a group while all users is set starts a fresh choice with that group; it does not
    // take the group out of the three. So PREMIUM gives {PREMIUM}, then ANON adds to it, and
    // selected() lists ANON first. toggledGroup() returns a new value, which is why the const
    // "all" can be reused below.
    const Audience premiumThenAnon = all.toggledGroup("PREMIUM").toggledGroup("ANON");
    EXPECT_EQ(premiumThenAnon.selected(), QStringList({"ANON", "PREMIUM"})) << "never the order of the taps";
    EXPECT_EQ(ManagerPushScreen::targetDescription(premiumThenAnon, "en", true), "ANON + PREMIUM (EN)");
    EXPECT_EQ(all.toggledGroup("FREE").selected(), QStringList({"FREE"})) << "a chip while all is set";

    // Switching all users off leaves nobody chosen, not the three groups. The description then
    // turns into a prompt, without a language behind it.
    const Audience none = all.toggledAll();
    EXPECT_TRUE(none.selected().isEmpty());
    EXPECT_EQ(ManagerPushScreen::targetDescription(none, "pl", true), "Wybierz odbiorców");
    EXPECT_EQ(ManagerPushScreen::targetDescription(none, "en", false), "Select recipients");

    // Choosing the three groups one by one gives the same list as all users, but the description
    // goes on naming the groups: the state remembers how the choice was made, not just who is in
    // it.
    const Audience byHand = none.toggledGroup("FREE").toggledGroup("ANON").toggledGroup("PREMIUM");
    EXPECT_EQ(byHand.selected(), all.selected()) << "the same audience as all users";
    EXPECT_EQ(ManagerPushScreen::targetDescription(byHand, "pl", true), "ANON + FREE + PREMIUM (PL)");
    // The group flags must be cleared when all users is set again; otherwise the next tap on a
    // chip would start from old groups instead of from that one alone.
    const Audience again = byHand.toggledAll();
    EXPECT_TRUE(again.all);
    EXPECT_FALSE(again.anon || again.free || again.premium) << "all users clears the groups";
}

// --- Screens over a scripted back end -------------------------------------------------------------

namespace {

// The same id stands in the first block's blocked_by and in the scripted account lookup below. The
// two must agree for the card to show "Orvanta Team" instead of the placeholder.
const QString kAdminId = QStringLiteral("ad000000-0000-4000-8000-000000000001");

// The message and offender ids are built from the report's id, so "r1" belongs to message "m-r1"
// and user "u-r1". The tests compare these in the bodies of the procedure calls, so changing the
// prefixes breaks those comparisons.
QJsonObject report(const QString &id, const QString &status, const QString &reason = QStringLiteral("spam")) {
    return {{"id", id},
            {"message_id", QString(QStringLiteral("m-") + id)},
            {"message_text", "Zarabiaj 5000 zł dziennie, pisz na priv!"},
            {"offender_user_id", QString(QStringLiteral("u-") + id)},
            {"reason", reason},
            {"status", status},
            {"created_at", "2026-03-02T10:15:30.123456+00:00"}};
}

// Runs the moderation screen against a local server whose answers are held in the members below. A
// test changes a member and the next request gets the new answer, with no need to set the handler
// again. Requests are recorded in three lists, by kind, so a test can also prove that something
// was not sent.
class ModerationScreens : public ::testing::Test {
public:
    void SetUp() override {
        // The handler is in place before the client is set up, so no request can arrive
        // unanswered. It captures the fixture itself and reads the members at the time of each
        // request.
        server.setHandler([this](const Request &r) { return answer(r); });
        ClientOptions options;
        // Without a stored session the tests do not pass a sign-in on to each other or to the
        // machine they run on.
        options.persistSession = false;
        // The trailing slash is cut from the base address because answer() compares whole paths
        // that begin with a single slash.
        runTask(SupabaseClient::initialize(server.url().toString(QUrl::StripTrailingSlash), "anon-key-of-the-test",
                                           options));
        reports = QJsonArray{report("r1", "new"), report("r2", "reviewing", "harassment")};
        // The two blocks are opposites: both accounts of "b1" can be looked up and it has a
        // reason; for "b2" the user lookup finds no row, the administrator lookup fails with a
        // server error, and there is no reason.
        blocks = QJsonArray{QJsonObject{{"id", "b1"},
                                        {"blocked_user_id", "u-known"},
                                        {"blocked_by", kAdminId},
                                        {"blocked_at", "2026-03-01T08:00:00+00:00"},
                                        {"block_reason", "spam"},
                                        {"is_active", true}},
                            QJsonObject{{"id", "b2"},
                                        {"blocked_user_id", "u-gone"},
                                        {"blocked_by", "ad-gone"},
                                        {"blocked_at", "2026-02-01T08:00:00+00:00"},
                                        {"is_active", true}}};
    }
    void TearDown() override {
        // The order matters. The widgets go first, while the client they use still exists; the
        // short pump then lets work already queued run out; only afterwards is the client disposed
        // of. The default locale belongs to the whole process, so it is put back for the tests
        // that follow.
        root.reset();
        pump(20);
        QLocale::setDefault(QLocale(QLocale::English));
        SupabaseClient::dispose();
    }

    Reply answer(const Request &r) {
        const QString path = r.path();
        if (path == "/rest/v1/content_reports") {
            if (r.method == "GET") {
                // The query is kept decoded, so tests can search it for plain text such as
                // status=in.(new,reviewing) instead of its percent-encoded form.
                reads.append(r.url.query(QUrl::FullyDecoded));
                return FakeHttpServer::jsonValue(200, reports);
            }
            // Whatever is not a GET on this table is recorded as a write. The answer lists the
            // rows that were changed, so an empty array stands for an update that went through
            // without changing anything.
            writes.append(r);
            return FakeHttpServer::jsonValue(200, closeAnswer);
        }
        if (path.startsWith("/rest/v1/rpc/")) {
            // Keeps the procedure's name and its body as one line: mid(13) drops the 13 characters
            // of "/rest/v1/rpc/", so a call reads "delete_message_and_archive {...}".
            calls.append(path.mid(13) + u' ' + QString::fromUtf8(r.body));
            return FakeHttpServer::jsonValue(200, procedureAnswer);
        }
        if (path == "/rest/v1/admin_user_blocks") {
            if (r.method == "GET")
                return FakeHttpServer::jsonValue(200, blocks);
            writes.append(r);
            return FakeHttpServer::jsonValue(200, liftAnswer);
        }
        if (path == "/rest/v1/users_auth") {
            // The value carries the filter's operator, as in "eq.u-known", so the comparisons
            // below include the "eq." prefix.
            const QString id = r.query("id");
            if (id == "eq.u-known")
                return FakeHttpServer::jsonValue(200, QJsonArray{QJsonObject{{"id", "u-known"},
                                                                             {"email", "kamil@demo.orvanta.test"},
                                                                             {"first_name", "Kamil"},
                                                                             {"last_name", "Spamer"},
                                                                             {"membership_status", "free"}}});
            if (id == "eq." + kAdminId)
                return FakeHttpServer::jsonValue(
                    200,
                    QJsonArray{QJsonObject{
                        {"id", kAdminId}, {"email", "admin@x"}, {"first_name", "Orvanta"}, {"last_name", "Team"}}});
            // A lookup can go wrong in two ways: this account gets a server error, while an
            // unknown id such as "u-gone" gets a successful but empty list. The block card must
            // show its placeholders in both cases and still appear.
            if (id == "eq.ad-gone")
                return FakeHttpServer::json(500, R"({"message": "lookup failed"})");
            return FakeHttpServer::jsonValue(200, QJsonArray());
        }
        return FakeHttpServer::json(404, R"({"message": "no such path"})");
    }

    // Builds a new window and pushes the screen onto its navigator, then waits until the first
    // load is over, so the caller can look at cards at once. Replacing root destroys the window
    // before it, which lets a test open the screen repeatedly. Pointers to widgets from an earlier
    // call are dead after that.
    Screen *open(const char *language) {
        root = std::make_unique<QWidget>();
        root->resize(1000, 820);
        QLocale::setDefault(QLocale(QString::fromLatin1(language)));
        // The locale is set twice on purpose: as the default for the process and on the window
        // itself, whose children inherit it.
        root->setLocale(QLocale(QString::fromLatin1(language)));
        auto *navigator = new Navigator(root.get());
        navigator->resize(root->size());
        root->show();
        auto *screen = new Screen;
        // push() is started without waiting for its result, because open() has to carry on while
        // the screen is still showing.
        runDetached(ignore(navigator->push(screen)));
        EXPECT_TRUE(waitUntil([&] { return screen->isVisible() && !screen->isLoading(); }));
        return screen;
    }
    // Drops the QVariant that push() yields, so that the task has the plain type handed to
    // runDetached(). It is static and public because the composers' fixture uses it as well.
    static QCoro::Task<> ignore(QCoro::Task<QVariant> task) { co_await task; }

    template <typename T = QWidget> T *find(const QString &name) const { return root->findChild<T *>(name); }
    // An empty string means that no bar is showing, so tests wait for it to become non-empty.
    // Texts still waiting their turn are not seen here; SnackBar::queuedTexts() gives those.
    QString snack() const {
        SnackBar *bar = SnackBar::current(root.get());
        return bar ? bar->text() : QString();
    }
    // findChildren() also returns hidden widgets, so counting cards or empty lines without this
    // filter could include ones that are not on the screen.
    QList<QWidget *> visible(const QString &name) const {
        QList<QWidget *> shown;
        for (QWidget *w : root->findChildren<QWidget *>(name))
            if (w->isVisible())
                shown << w;
        return shown;
    }
    // Finds a visible card by the id it carries as a property, whose name depends on the kind of
    // card: "reportId" for "reportCard", otherwise "blockId". Gives null when there is none, so
    // callers must check before using it.
    QWidget *card(const QString &name, const QString &id) const {
        for (QWidget *c : visible(name))
            if (c->property(name == "reportCard" ? "reportId" : "blockId").toString() == id)
                return c;
        return nullptr;
    }
    static void click(QAbstractButton *button) {
        // ASSERT_TRUE leaves just this function when it fails. The test is marked as failed, but
        // its next line still runs, so a missing button shows up again as a wait that times out.
        ASSERT_TRUE(button);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Opens the sheet of a report and picks one of its entries.
    void act(const QString &reportId, const QString &action, const QString &screenshot = {}) {
        QWidget *c = card("reportCard", reportId);
        ASSERT_TRUE(c);
        click(c->findChild<QPushButton *>("reportActions"));
        // The sheet opens some time after the click, so it is waited for. It is looked up anew on
        // each round, because until then the lookup gives null.
        ASSERT_TRUE(waitUntil([&] { return find("moderationSheet") && find("moderationSheet")->isVisible(); }));
        if (!screenshot.isEmpty())
            saveScreenshot(root.get(), screenshot);
        click(find<QPushButton>("moderationAction_" + action));
    }
    void confirmDialog(const QString &name) {
        ASSERT_TRUE(waitUntil([&] { return find(name) && find(name)->isVisible(); }));
        // The button is searched for inside the named dialog, since the delete, block and unblock
        // dialogs use the same object name for it.
        click(find(name)->findChild<QPushButton *>("moderationDialogOk"));
    }

    FakeHttpServer server;
    std::unique_ptr<QWidget> root;
    QJsonArray reports;
    QJsonArray blocks;
    // The three default answers all stand for success, so a test sets just the one it wants to see
    // fail.
    QJsonValue procedureAnswer = QJsonObject{{"success", true}};
    QJsonValue closeAnswer = QJsonArray{QJsonObject{{"id", "r1"}, {"status", "resolved"}}};
    QJsonValue liftAnswer = QJsonArray{QJsonObject{{"id", "b1"}}};
    QStringList reads;
    QStringList calls;
    QList<Request> writes;
};

} // namespace

TEST_F(ModerationScreens, SegmentsListReportsNewestFirstWithEmptyStatesAndTheBlocks) {
    Screen *screen = open("pl");
    // Both reports are listed although one is "reviewing", because the first segment asks for both
    // statuses.
    ASSERT_EQ(visible("reportCard").size(), 2);
    EXPECT_TRUE(reads.first().contains("status=in.(new,reviewing)")) << reads.first().toStdString();
    EXPECT_TRUE(reads.first().contains("order=created_at.desc"));
    QWidget *first = card("reportCard", "r1");
    EXPECT_EQ(first->findChild<QLabel *>("reportStatus")->text(), "NOWY");
    EXPECT_EQ(first->findChild<QLabel *>("reportDate")->text(), "02.03.2026 10:15");
    EXPECT_EQ(first->findChild<QLabel *>("reportReason")->text(), "Spam / oszustwo");
    EXPECT_EQ(card("reportCard", "r2")->findChild<QLabel *>("reportStatus")->text(), "W TRAKCIE");
    saveScreenshot(root.get(), "moderation_new_pl");

    // Emptied before the click, since changing the segment reads the list again and takes whatever
    // the script holds at that moment.
    reports = QJsonArray();
    click(find<QPushButton>("moderationSegment_resolved"));
    // Waiting for the end of loading alone could succeed at once, before the click has started
    // anything. Asking for the segment, or for the two block cards further down, ties the wait to
    // the new state.
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading() && screen->selectedSegment() == "resolved"; }));
    EXPECT_TRUE(reads.last().contains("status=in.(resolved)"));
    ASSERT_EQ(visible("moderationEmptyLine").size(), 1);
    EXPECT_EQ(find<QLabel>("moderationEmptyTitle")->text(), "Brak raportów");
    EXPECT_EQ(static_cast<QLabel *>(visible("moderationEmptyLine").first())->text(),
              "Nie ma raportów o statusie \"resolved\"");

    click(find<QPushButton>("moderationSegment_blocked"));
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading() && visible("blockCard").size() == 2; }));
    QWidget *known = card("blockCard", "b1");
    EXPECT_EQ(known->findChild<QLabel *>("blockName")->text(), "Kamil Spamer");
    EXPECT_EQ(known->findChild<QLabel *>("blockAt")->text(), "Zablokowany: 01.03.2026 08:00");
    EXPECT_EQ(known->findChild<QLabel *>("blockReason")->text(), "Powód: spam");
    EXPECT_EQ(known->findChild<QLabel *>("blockBy")->text(), "Zablokował: Orvanta Team");
    EXPECT_EQ(known->findChild<QLabel *>("blockStatus")->text(), "Status: FREE");
    // Neither account could be read: the placeholders, and no reason line for a block without one.
    QWidget *gone = card("blockCard", "b2");
    EXPECT_EQ(gone->findChild<QLabel *>("blockName")->text(), "Nieznany email");
    EXPECT_EQ(gone->findChild<QLabel *>("blockAvatarLetter")->text(), "N");
    EXPECT_EQ(gone->findChild<QLabel *>("blockBy")->text(), "Zablokował: Admin");
    // The label for the reason is not created at all when the block has none, so the lookup gives
    // null; a hidden or empty label would fail here.
    EXPECT_FALSE(gone->findChild<QLabel *>("blockReason"));
    saveScreenshot(root.get(), "moderation_blocked_pl");

    blocks = QJsonArray();
    click(find<QAbstractButton>("moderationRefresh"));
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading() && screen->blocks().isEmpty(); }));
    // Taken from the visible widgets, because a plain lookup by name returns the first match in
    // the tree, whether or not it is on the screen.
    EXPECT_EQ(static_cast<QLabel *>(visible("moderationEmptyTitle").first())->text(),
              "Brak zablokowanych użytkowników");
    EXPECT_EQ(static_cast<QLabel *>(visible("moderationEmptyLine").first())->text(),
              "Wszyscy użytkownicy mają dostęp do aplikacji");
}

TEST_F(ModerationScreens, EveryFormOfAProcedureAnswerThatIsNoSuccessIsAFailure) {
    // Success means the JSON value true and nothing else: the text "true", a missing field and a
    // null answer all count as failure. The server's own error text is shown when there is one,
    // otherwise the general message.
    const struct {
        const char *what;
        QJsonValue answer;
        const char *pl;
        const char *en;
    } cases[] = {
        {"success false, no error", QJsonObject{{"success", false}},
         "Błąd usuwania wiadomości: Exception: Nieznany błąd", "Error deleting message: Exception: Unknown error"},
        {"success absent, an error", QJsonObject{{"error", "no such message"}},
         "Błąd usuwania wiadomości: Exception: no such message", "Error deleting message: Exception: no such message"},
        {"success as text", QJsonObject{{"success", "true"}}, "Błąd usuwania wiadomości: Exception: Nieznany błąd",
         "Error deleting message: Exception: Unknown error"},
        {"no map at all", QJsonValue(), "Błąd usuwania wiadomości: Exception: Nieznany błąd",
         "Error deleting message: Exception: Unknown error"},
    };
    for (const char *language : {"pl", "en"}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(language) + ": " + c.what);
            procedureAnswer = c.answer;
            // Cleared for each round so that the check below speaks of this answer alone. The list
            // of calls is left to grow, and its first entry is compared after the loops.
            writes.clear();
            open(language);
            act("r1", "delete");
            confirmDialog("moderationDeleteDialog");
            ASSERT_TRUE(waitUntil([&] { return !snack().isEmpty(); }));
            // The comparison goes through std::string because two char pointers would be compared
            // by address and not by their text.
            EXPECT_EQ(snack(), QString::fromUtf8(language == std::string("pl") ? c.pl : c.en));
            EXPECT_TRUE(writes.isEmpty()) << "the report stays as it is";
            SnackBar::hideCurrent(root.get());
        }
    }
    // The expected body has its keys in alphabetical order, as Qt writes JSON objects, so a new
    // argument has to be placed by its name and not by the order in which it is set.
    EXPECT_EQ(calls.first(), R"(delete_message_and_archive {"p_message_id":"m-r1","p_report_id":"r1"})");
}

TEST_F(ModerationScreens, DeletingAMessageAsksFirstAndCancellingCallsNothing) {
    open("pl");
    act("r1", "delete");
    ASSERT_TRUE(waitUntil([&] { return find("moderationDeleteDialog") && find("moderationDeleteDialog")->isVisible(); }));
    const QString text = find("moderationDeleteDialog")->findChild<QLabel *>("moderationDialogText")->text();
    EXPECT_TRUE(text.startsWith("Wiadomość zostanie zarchiwizowana i usunięta z chatu:")) << text.toStdString();
    saveScreenshot(root.get(), "moderation_delete_dialog_pl");
    root->resize(800, 600);
    // The navigator was sized by hand in open() and is not in a layout, so it must be resized
    // along with the window or the dialog would be pictured at the old size.
    root->findChild<Navigator *>()->resize(root->size());
    pump(20);
    saveScreenshot(root.get(), "moderation_delete_dialog_800x600_pl");
    click(find("moderationDeleteDialog")->findChild<QPushButton *>("moderationDialogCancel"));
    ASSERT_TRUE(waitUntil([&] { return !find("moderationDeleteDialog"); }));
    // A request sent by mistake would arrive a little later, so the loop is given time to deliver
    // it before the lists are checked for being empty.
    pump(50);
    EXPECT_TRUE(calls.isEmpty()) << "nothing is deleted before the answer";
    EXPECT_TRUE(writes.isEmpty());
}

TEST_F(ModerationScreens, ASuccessfulBlockShowsTheClosedReportThenTheCounts) {
    procedureAnswer = QJsonObject{{"success", true}, {"archived_messages", 3}, {"deleted_messages", 2}};
    // The report has an empty reason, which brings out the default text "Naruszenie zasad" as
    // p_block_reason in the call checked below.
    reports = QJsonArray{report("r1", "new", "")};
    open("pl");
    act("r1", "block", "moderation_sheet_fake_pl");
    ASSERT_TRUE(waitUntil([&] { return find("moderationBlockDialog") && find("moderationBlockDialog")->isVisible(); }));
    saveScreenshot(root.get(), "moderation_block_dialog_pl");
    confirmDialog("moderationBlockDialog");
    // A block produces two messages: the closing of the report, shown at once, and the counts,
    // queued behind it. Waiting for both keeps the checks from running between the two.
    ASSERT_TRUE(waitUntil([&] { return !snack().isEmpty() && !SnackBar::queuedTexts(root.get()).isEmpty(); }));
    EXPECT_EQ(
        calls.first(),
        R"(block_user_and_archive_messages {"p_block_reason":"Naruszenie zasad","p_report_id":"r1","p_user_id":"u-r1"})");
    EXPECT_EQ(snack(), "Status zgłoszenia zaktualizowany na resolved");
    EXPECT_EQ(SnackBar::queuedTexts(root.get()),
              QStringList{"Użytkownik zablokowany!\nZarchiwizowano: 3 wiadomości\nUsunięto: 2 wiadomości"});
    ASSERT_EQ(writes.size(), 1);
    // The whole body is compared, so the update must carry the status and no other column.
    EXPECT_EQ(QJsonDocument::fromJson(writes.first().body).object(), QJsonObject({{"status", "resolved"}}));
    EXPECT_EQ(writes.first().query("id"), "eq.r1");
    // Dismissing the first bar must bring up the queued one straight away; the text is checked
    // with no wait in between.
    SnackBar::current(root.get())->dismiss();
    EXPECT_EQ(snack(), "Użytkownik zablokowany!\nZarchiwizowano: 3 wiadomości\nUsunięto: 2 wiadomości");
}

TEST_F(ModerationScreens, AnEmptyCloseIsARefusalAndNoViolationThenSaysNothingMore) {
    // The server answers 200 with no rows, which is how an update looks when it was allowed to
    // change nothing. The screen must report this as an error and not take the status code for
    // success.
    closeAnswer = QJsonArray();
    Screen *screen = open("en");
    act("r1", "no_violation", "moderation_sheet_en");
    ASSERT_TRUE(waitUntil([&] { return !snack().isEmpty(); }));
    EXPECT_EQ(snack(),
              "Error updating status: Exception: Brak uprawnień do aktualizacji. Sprawdź polityki RLS w Supabase.");
    EXPECT_EQ(SnackBar::current(root.get())->durationMs(), 5000);
    EXPECT_TRUE(SnackBar::queuedTexts(root.get()).isEmpty()) << "no confirmation after a refusal";
    EXPECT_EQ(screen->reports().size(), 2);

    // Closed for real: the list is read again, then the confirmation.
    closeAnswer = QJsonArray{QJsonObject{{"id", "r2"}}};
    SnackBar::hideCurrent(root.get());
    // The count is taken just before the action, so a larger one afterwards proves that closing
    // the report caused another read of the list.
    const qsizetype readsBefore = reads.size();
    act("r2", "no_violation");
    ASSERT_TRUE(waitUntil([&] { return !snack().isEmpty(); }));
    EXPECT_EQ(snack(), "Report status updated to resolved");
    EXPECT_GT(reads.size(), readsBefore);
    EXPECT_EQ(SnackBar::queuedTexts(root.get()), QStringList{"Report marked as \"no violation\""});
}

TEST_F(ModerationScreens, LiftingABlockThatChangesNoRowIsARefusal) {
    Screen *screen = open("pl");
    click(find<QPushButton>("moderationSegment_blocked"));
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading() && visible("blockCard").size() == 2; }));

    // Signed out, nothing is written.
    click(card("blockCard", "b1")->findChild<QPushButton *>("blockUnblock"));
    ASSERT_TRUE(
        waitUntil([&] { return find("moderationUnblockDialog") && find("moderationUnblockDialog")->isVisible(); }));
    EXPECT_EQ(find("moderationUnblockDialog")->findChild<QLabel *>("moderationDialogText")->text(),
              "Czy na pewno chcesz odblokować użytkownika:\n\nKamil Spamer\nkamil@demo.orvanta.test\n\nUżytkownik "
              "będzie mógł ponownie pisać w chatach.");
    saveScreenshot(root.get(), "moderation_unblock_dialog_pl");
    // The sign-in is checked after the answer to the dialog and before any request: the question
    // appears as usual, and the failure then comes with the list of writes still empty.
    confirmDialog("moderationUnblockDialog");
    ASSERT_TRUE(waitUntil([&] { return !snack().isEmpty(); }));
    EXPECT_EQ(snack(), "Błąd odblokowania użytkownika: Exception: Nie jesteś zalogowany");
    EXPECT_TRUE(writes.isEmpty());
}

// --- The composers ---------------------------------------------------------------------------------

namespace {

// Runs both composers against one scripted table. An insert is answered with the id "n1", and a
// later update succeeds or fails according to failUpdate. The requests are kept in order in
// writes, which lets a test tell the admin composer's two steps from the manager's single one.
class PushScreens : public ::testing::Test {
public:
    void SetUp() override {
        server.setHandler([this](const Request &r) { return answer(r); });
        ClientOptions options;
        options.persistSession = false;
        runTask(SupabaseClient::initialize(server.url().toString(QUrl::StripTrailingSlash), "anon-key-of-the-test",
                                           options));
    }
    void TearDown() override {
        // The same order as in the other fixture: the window, then what is still queued, then the
        // client.
        root.reset();
        pump(20);
        QLocale::setDefault(QLocale(QLocale::English));
        SupabaseClient::dispose();
    }
    Reply answer(const Request &r) {
        if (r.path() != "/rest/v1/manual_notifications")
            return FakeHttpServer::json(404, R"({"message": "no such path"})");
        // Recorded before the answer is chosen, so an update that is refused is counted too; the
        // test of the failed second step relies on finding two entries.
        writes.append(r);
        if (r.method == "POST")
            return FakeHttpServer::jsonValue(201, QJsonObject{{"id", "n1"}});
        if (failUpdate)
            return FakeHttpServer::json(500, R"({"message": "update refused"})");
        return FakeHttpServer::jsonValue(200, QJsonArray{QJsonObject{{"id", "n1"}}});
    }
    // Like open() of the other fixture, but for either composer, and it waits just until the
    // screen is visible, as the composers are not asked about a loading state. A second call
    // destroys the window of the first.
    template <typename T> T *open(const char *language) {
        root = std::make_unique<QWidget>();
        root->resize(1000, 1000);
        QLocale::setDefault(QLocale(QString::fromLatin1(language)));
        root->setLocale(QLocale(QString::fromLatin1(language)));
        auto *navigator = new Navigator(root.get());
        navigator->resize(root->size());
        root->show();
        auto *screen = new T;
        runDetached(ModerationScreens::ignore(navigator->push(screen)));
        EXPECT_TRUE(waitUntil([&] { return screen->isVisible(); }));
        return screen;
    }
    template <typename T = QWidget> T *find(const QString &name) const { return root->findChild<T *>(name); }
    static void type(DeskField *field, const QString &text) {
        ASSERT_TRUE(field);
        // A DeskField wraps either a single-line or a multi-line editor. QLineEdit::setText() does
        // not send textEdited, which stands for the user's typing, so it is sent by hand.
        // setPlainText() sends textChanged by itself.
        if (field->lineEdit()) {
            field->lineEdit()->setText(text);
            Q_EMIT field->lineEdit()->textEdited(text);
        } else {
            field->textEdit()->setPlainText(text);
        }
    }
    QString snack() const {
        SnackBar *bar = SnackBar::current(root.get());
        return bar ? bar->text() : QString();
    }
    // The admin composer's send, confirmed.
    void send() {
        QTest::mouseClick(find<QPushButton>("pushSend"), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return find("manualPushConfirm") && find("manualPushConfirm")->isVisible(); }));
        QTest::mouseClick(find<QPushButton>("manualPushConfirmSend"), Qt::LeftButton);
    }

    FakeHttpServer server;
    std::unique_ptr<QWidget> root;
    QList<Request> writes;
    // Touches updates alone; the insert succeeds either way, which gives the case of a row written
    // but its second step refused.
    bool failUpdate = false;
};

} // namespace

TEST_F(PushScreens, TheAdminComposerChecksItsFieldsWritesInTwoStepsAndReportsAFailedSecondStep) {
    ManualPushScreen *screen = open<ManualPushScreen>("pl");
    // Sending an empty form must mark both required fields at once, not stop at the first.
    QTest::mouseClick(find<QPushButton>("pushSend"), Qt::LeftButton);
    pump(50);
    EXPECT_EQ(find<DeskField>("pushTitle")->error(), "Nagłówek jest wymagany");
    EXPECT_EQ(find<DeskField>("pushDescription")->error(), "Opis jest wymagany");
    type(find<DeskField>("pushTitle"), "Nowy kurs");
    type(find<DeskField>("pushDescription"), "Wstawiłem dla was kurs o złocie");
    type(find<DeskField>("pushLink"), "https://orvanta.pl");
    find<DeskField>("pushTarget")->comboBox()->setCurrentIndex(1);
    // Setting the index from code is not a choice by the user, so the field's edited signal is
    // sent by hand, as it is for typed text.
    Q_EMIT find<DeskField>("pushTarget")->edited();
    EXPECT_EQ(screen->targetScreen(), "signals");
    saveScreenshot(root.get(), "manual_push_pl");

    // Asked first, naming everyone and where the message leads; cancelling writes nothing.
    QTest::mouseClick(find<QPushButton>("pushSend"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return find("manualPushConfirm") && find("manualPushConfirm")->isVisible(); }));
    EXPECT_EQ(find<QLabel>("manualPushConfirmTo")->text(), "Do: Wszyscy użytkownicy (ANON + FREE + PREMIUM)");
    // With both a link and a target screen chosen, the question names the link. The last composer
    // test has no link and gets the name of the screen instead.
    EXPECT_EQ(find<QLabel>("manualPushConfirmTarget")->text(), "Otworzy link: https://orvanta.pl");
    EXPECT_EQ(find<QLabel>("manualPushConfirmTitle")->text(), "\"Nowy kurs\"");
    saveScreenshot(root.get(), "manual_push_confirm_pl");
    root->resize(800, 600);
    root->findChild<Navigator *>()->resize(root->size());
    pump(20);
    saveScreenshot(root.get(), "manual_push_confirm_800x600_pl");
    // Back to the first size, so that the clicks that follow work on the full window again.
    root->resize(1000, 1000);
    root->findChild<Navigator *>()->resize(root->size());
    QTest::mouseClick(find<QPushButton>("manualPushConfirmCancel"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !find("manualPushConfirm"); }));
    pump(50);
    EXPECT_TRUE(writes.isEmpty()) << "nothing is sent before the answer";
    EXPECT_FALSE(screen->isSending());

    failUpdate = true;
    send();
    ASSERT_TRUE(waitUntil([&] { return !snack().isEmpty(); }));
    EXPECT_EQ(snack(), "Błąd: Exception: Nie udało się wysłać powiadomienia");
    // Two writes show that the insert went through before the update was refused. The row goes in
    // with is_sent false, and the update is aimed at the id that the insert returned.
    ASSERT_EQ(writes.size(), 2);
    const QJsonObject inserted = QJsonDocument::fromJson(writes.at(0).body).object();
    EXPECT_EQ(inserted.value("title").toString(), "Nowy kurs");
    EXPECT_EQ(inserted.value("external_url").toString(), "https://orvanta.pl");
    EXPECT_EQ(inserted.value("target_screen").toString(), "signals");
    EXPECT_EQ(inserted.value("is_sent"), QJsonValue(false));
    EXPECT_EQ(writes.at(1).method, "PATCH");
    EXPECT_EQ(writes.at(1).query("id"), "eq.n1");
    EXPECT_EQ(find<DeskField>("pushTitle")->text(), "Nowy kurs") << "the fields keep their contents";

    // A blank link is written as null; after a send the target is home again.
    failUpdate = false;
    // Emptied so that the first entry below is the insert of this send and not of the failed one.
    // The message bar is hidden for the same reason, as the wait looks for any text.
    writes.clear();
    SnackBar::hideCurrent(root.get());
    type(find<DeskField>("pushLink"), "   ");
    send();
    ASSERT_TRUE(waitUntil([&] { return !snack().isEmpty(); }));
    EXPECT_EQ(snack(), "Push notification został wysłany!");
    // isNull() is false for a key that is absent, so this demands that external_url is present in
    // the body with the value null.
    EXPECT_TRUE(QJsonDocument::fromJson(writes.at(0).body).object().value("external_url").isNull());
    EXPECT_TRUE(find<DeskField>("pushTitle")->text().isEmpty());
    EXPECT_EQ(screen->targetScreen(), "home");
    EXPECT_EQ(find<DeskField>("pushTarget")->comboBox()->currentText(), "Strona główna");
}

TEST_F(PushScreens, TheManagerComposerDescribesItsTargetAndCancellingWritesNothing) {
    ManagerPushScreen *screen = open<ManagerPushScreen>("pl");
    auto *send = find<QPushButton>("managerSend");
    // The button carries the audience's description in capitals, so it follows each tap. The
    // audience language starts as PL.
    EXPECT_EQ(send->text(), "WYŚLIJ DO: WSZYSCY UŻYTKOWNICY (PL)");
    QTest::mouseClick(find<QPushButton>("managerAllUsers"), Qt::LeftButton);
    // Switching off all users leaves nobody chosen, and the button is disabled until a group is
    // picked, so no message can be sent to an empty audience.
    EXPECT_FALSE(send->isEnabled()) << "nobody chosen";
    EXPECT_EQ(send->text(), "WYŚLIJ DO: WYBIERZ ODBIORCÓW");
    QTest::mouseClick(find<QPushButton>("managerChip_FREE"), Qt::LeftButton);
    QTest::mouseClick(find<QPushButton>("managerLanguage_en"), Qt::LeftButton);
    EXPECT_EQ(send->text(), "WYŚLIJ DO: FREE (EN)");
    type(find<DeskField>("managerTitle"), "Dzień dobry!");
    type(find<DeskField>("managerMessage"), "Nowa lekcja czeka");
    EXPECT_TRUE(find("managerPreview")->isVisible());
    saveScreenshot(root.get(), "manager_push_pl");

    QTest::mouseClick(send, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return find("managerConfirm") && find("managerConfirm")->isVisible(); }));
    EXPECT_EQ(find<QLabel>("managerConfirmTo")->text(), "Do: FREE (EN)");
    EXPECT_EQ(find<QLabel>("managerConfirmLanguage")->text(), "Tylko urządzenia z językiem angielskim");
    saveScreenshot(root.get(), "manager_push_confirm_pl");
    QTest::mouseClick(find<QPushButton>("managerConfirmCancel"), Qt::LeftButton);
    pump(100);
    EXPECT_TRUE(writes.isEmpty());
    // Cancelling must lose nothing: the text and the audience stay, and the send that follows goes
    // out without typing them again.
    EXPECT_EQ(find<DeskField>("managerTitle")->text(), "Dzień dobry!");
    EXPECT_EQ(screen->audience().selected(), QStringList{"FREE"});

    QTest::mouseClick(send, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return find("managerConfirm") && find("managerConfirm")->isVisible(); }));
    QTest::mouseClick(find<QPushButton>("managerConfirmSend"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !snack().isEmpty(); }));
    EXPECT_EQ(snack(), "✓ Wysłano do: FREE (EN)");
    // This composer writes a single row that already has is_sent true, unlike the admin composer,
    // which inserts false and follows with an update.
    ASSERT_EQ(writes.size(), 1);
    const QJsonObject row = QJsonDocument::fromJson(writes.first().body).object();
    EXPECT_EQ(row.value("target_audience").toArray(), QJsonArray{"FREE"});
    EXPECT_EQ(row.value("target_language").toString(), "en");
    EXPECT_EQ(row.value("target_screen").toString(), "home");
    EXPECT_EQ(row.value("is_sent"), QJsonValue(true));
    EXPECT_TRUE(screen->audience().all) << "back to all users";
    EXPECT_EQ(screen->targetLanguage(), "en") << "the language stays";
    EXPECT_TRUE(find<DeskField>("managerTitle")->text().isEmpty());
}

TEST_F(PushScreens, TheComposersInEnglish) {
    open<ManagerPushScreen>("en");
    // The PL here is the language of the recipients, which does not follow the language of the
    // interface.
    EXPECT_EQ(find<QPushButton>("managerSend")->text(), "SEND TO: ALL USERS (PL)");
    type(find<DeskField>("managerTitle"), "Hello!");
    saveScreenshot(root.get(), "manager_push_en");
    open<ManualPushScreen>("en");
    saveScreenshot(root.get(), "manual_push_en");
    type(find<DeskField>("pushTitle"), "New course");
    type(find<DeskField>("pushDescription"), "I posted a course about gold");
    QTest::mouseClick(find<QPushButton>("pushSend"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return find("manualPushConfirm") && find("manualPushConfirm")->isVisible(); }));
    EXPECT_EQ(find<QLabel>("manualPushConfirmTo")->text(), "To: All users (ANON + FREE + PREMIUM)");
    EXPECT_EQ(find<QLabel>("manualPushConfirmTarget")->text(), "Opens: Strona główna");
    saveScreenshot(root.get(), "manual_push_confirm_en");
    root->resize(800, 600);
    root->findChild<Navigator *>()->resize(root->size());
    pump(20);
    saveScreenshot(root.get(), "manual_push_confirm_800x600_en");
}

TEST_F(ModerationScreens, TheHubsTilesOpenTheModerationAndTheComposer) {
    // A local object that the scope holds by pointer, so it must outlive the widgets. It is
    // declared before them and the window is reset at the end of the test.
    AuthProvider auth;
    auth.userProfile = auth::UserProfile{"mem_a1", "admin@example.test", {}, {}, {}, {}, true};
    root = std::make_unique<QWidget>();
    root->resize(1280, 860);
    auto *scope = new ProviderScope(root.get());
    scope->provideValue<AuthProvider>(&auth);
    auto *navigator = new Navigator(root.get());
    navigator->resize(root->size());
    root->show();
    runDetached(ignore(navigator->push(new AdminPanelScreen)));
    // The tiles share one object name, so the wanted one is picked by its accessible name and must
    // be visible. If it does not turn up in time the result is null, which click() reports.
    const auto tile = [&](const char *title) {
        QPushButton *found = nullptr;
        waitUntil([&] {
            for (QPushButton *b : root->findChildren<QPushButton *>("admin_tile"))
                if (b->accessibleName() == QString::fromUtf8(title) && b->isVisible())
                    found = b;
            return found != nullptr;
        });
        return found;
    };
    click(tile("Moderacja treści"));
    // Two routes are the hub and the screen opened over it. After pop() the count must be back to
    // one before the next tile is clicked, or that click would meet the old screen.
    ASSERT_TRUE(waitUntil([&] { return navigator->routes().size() == 2; }));
    auto *moderation = qobject_cast<AdminModerationScreen *>(navigator->routes().last().page);
    ASSERT_TRUE(moderation);
    // The moderation screen's first load is allowed to finish before the screen is closed.
    EXPECT_TRUE(waitUntil([&] { return !moderation->isLoading(); }));
    navigator->pop();
    ASSERT_TRUE(waitUntil([&] { return navigator->routes().size() == 1; }));
    click(tile("Manual Push"));
    ASSERT_TRUE(waitUntil([&] { return navigator->routes().size() == 2; }));
    EXPECT_TRUE(qobject_cast<ManualPushScreen *>(navigator->routes().last().page));
    // The window goes here and not in TearDown(), which runs after the test's locals are
    // destroyed; the widgets would then still hold a pointer to the auth object.
    root.reset();
}
