// The daily entries editor and the meeting calendar against the local back end: meeting writes
// as a manager who is no administrator, as an administrator and as a member (refused, nothing
// written); the table's checks on links and audiences; the announcement members receive by the
// meeting's audience; the day's overview saved and read again through the screen, refused for a
// member; the calendar driven end to end. Screenshots of the editor, the calendar and the sheet.
#include "features/admin/codzienne_wpisy_screen.h"
#include "features/admin/event_management_screen.h"
#include "features/market/daily_overview.h"
#include "features/market/scheduled_events_service.h"

#include "core/clock.h"
#include "core/detached.h"
#include "core/iso_date_time.h"
#include "providers/auth_provider.h"
#include "supabase/backend_error.h"
#include "supabase/file_session_storage.h"
#include "supabase/supabase_client.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "toolkit/provider.h"
#include "widgets/desk_field.h"

#include "live_backend.h"
#include "test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using supabase::BackendError;
using supabase::SupabaseClient;
using testing_support::runTask;
using testing_support::saveScreenshot;
using testing_support::waitUntil;

namespace {

constexpr auto kPassword = "correct horse 42";
constexpr int kLong = 15000;

enum class Role { Manager, Administrator, Member };

struct Account {
    QString id;
    QString email;
    std::unique_ptr<SupabaseClient> client;
};

class CalendarBackend : public testing_support::LiveBackend {
protected:
    void SetUp() override {
        LiveBackend::SetUp();
        if (IsSkipped())
            return;
        if (!SupabaseClient::isInitialized()) {
            static QTemporaryDir sessions;
            supabase::ClientOptions options;
            options.sessionStorage = std::make_shared<supabase::FileSessionStorage>(sessions.filePath("s.json"));
            runTask(SupabaseClient::initialize(env.url, env.anonKey, options));
        }
        service = makeServiceClient();
    }
    void TearDown() override {
        root.reset();
        testing_support::pump(20);
        QLocale::setDefault(QLocale(QLocale::English));
        ScheduledEventsService::useClient(nullptr);
        Clock::setForTesting(nullptr);
        if (service) {
            for (const QString &id : std::as_const(meetings))
                runTask(service->from("scheduled_events").remove().eq("id", id).execute());
            // The day's row as it was before the test (the demo's overview of today).
            if (overviewDay) {
                if (overviewBefore)
                    runTask(service->from("daily_market_overview").upsert(*overviewBefore, "date").execute());
                else
                    runTask(service->from("daily_market_overview").remove().eq("date", *overviewDay).execute());
            }
        }
        if (SupabaseClient::isInitialized() && SupabaseClient::instance().auth().currentUser())
            runTask(SupabaseClient::instance().auth().signOut());
    }

    void grant(const QString &id, const QString &email, Role role) {
        if (role == Role::Administrator)
            runTask(service->from("users_auth").update(QJsonObject{{"is_admin", true}}).eq("id", id).execute());
        if (role == Role::Manager)
            runTask(service->from("staff_emails").insert(QJsonObject{{"list", "manager"}, {"email", email}}).execute());
    }
    // A signed-in client of its own.
    Account account(Role role) {
        Account a;
        a.email = createConfirmedUser(kPassword);
        a.client = makeClient(dir.filePath(unique("session") + ".json"));
        const auto session = runTask(a.client->auth().signInWithPassword(a.email, kPassword));
        a.id = session.user ? session.user->id : QString();
        grant(a.id, a.email, role);
        return a;
    }
    // Signs the app's own client in with the given roles.
    QString signInApp(std::initializer_list<Role> roles, bool clientAdmin = true) {
        const QString email = createConfirmedUser(kPassword);
        const auto session = runTask(SupabaseClient::instance().auth().signInWithPassword(email, kPassword));
        const QString id = session.user ? session.user->id : QString();
        for (Role role : roles)
            grant(id, email, role);
        auth.userProfile = auth::UserProfile{"mem_" + id.left(8), email, {}, {}, {}, {}, clientAdmin};
        return id;
    }

    QJsonObject storedMeeting(const QString &id) {
        return runTask(service->from("scheduled_events").select().eq("id", id).execute()).rows().value(0);
    }
    QString addMeeting(const QJsonObject &fields) {
        QJsonObject row{{"title", unique("spotkanie")}, {"scheduled_at", "1969-06-01T18:00:00Z"}};
        for (auto it = fields.begin(); it != fields.end(); ++it)
            row.insert(it.key(), it.value());
        const QString id = runTask(service->from("scheduled_events").insert(row).select("id").single().execute())
                               .row()
                               .value_or(QJsonObject())
                               .value("id")
                               .toString();
        meetings << id;
        return id;
    }

    template <typename Screen> Screen *open(const char *language = "pl", QSize size = {1100, 900}) {
        root = std::make_unique<QWidget>();
        root->resize(size);
        // Screens take their language when they are made, before they have a parent: as in the app,
        // the default locale is the app's language.
        QLocale::setDefault(QLocale(QString::fromLatin1(language)));
        root->setLocale(QLocale(QString::fromLatin1(language)));
        auto *scope = new ProviderScope(root.get());
        scope->provideValue<AuthProvider>(&auth);
        auto *navigator = new Navigator(root.get());
        navigator->resize(root->size());
        root->show();
        auto *screen = new Screen;
        runDetached(ignore(navigator->push(screen)));
        waitUntil([&] { return screen->isVisible(); });
        return screen;
    }
    static QCoro::Task<> ignore(QCoro::Task<QVariant> task) { co_await task; }

    template <typename T = QWidget> T *find(const QString &name) const { return root->findChild<T *>(name); }
    template <typename T = QWidget> T *in(const QString &parent, const QString &name) const {
        QWidget *p = find(parent);
        return p ? p->findChild<T *>(name) : nullptr;
    }
    QString snack() const {
        SnackBar *bar = SnackBar::current(root.get());
        return bar ? bar->text() : QString();
    }
    static void type(DeskField *field, const QString &text) {
        ASSERT_TRUE(field);
        if (field->lineEdit()) {
            field->lineEdit()->setText(text);
            Q_EMIT field->lineEdit()->textEdited(text);
        } else {
            field->textEdit()->setPlainText(text);
        }
    }
    static void click(QAbstractButton *button) {
        ASSERT_TRUE(button);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    QWidget *card(const QString &id) const {
        for (QWidget *c : root->findChildren<QWidget *>("meetingCard"))
            if (c->property("eventId").toString() == id && c->isVisible())
                return c;
        return nullptr;
    }
    QList<QWidget *> cards() const {
        QList<QWidget *> shown;
        for (QWidget *c : root->findChildren<QWidget *>("meetingCard"))
            if (c->isVisible())
                shown << c;
        return shown;
    }
    QWidget *sheet() const {
        for (QWidget *s : root->findChildren<QWidget *>("meetingSheet"))
            if (s->isVisible())
                return s;
        return nullptr;
    }
    void confirmDialog(const QString &name) {
        ASSERT_TRUE(waitUntil([&] { return find(name) && find(name)->isVisible(); }));
        click(in<QPushButton>(name, "meetingConfirmOk"));
    }

    AuthProvider auth;
    std::unique_ptr<QWidget> root;
    std::unique_ptr<SupabaseClient> service;
    QStringList meetings;
    std::optional<QString> overviewDay;
    std::optional<QJsonObject> overviewBefore;
};

QString codeOf(const std::function<void()> &write) {
    try {
        write();
    } catch (const BackendError &e) {
        return e.code();
    }
    return QStringLiteral("no error");
}

} // namespace

TEST_F(CalendarBackend, MeetingWritesAsManagerAdministratorAndMember) {
    const struct {
        const char *who;
        Role role;
        bool allowed;
    } cases[] = {
        {"manager who is no administrator", Role::Manager, true},
        {"administrator", Role::Administrator, true},
        {"member", Role::Member, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.who);
        Account a = account(c.role);
        ScheduledEventsService::useClient(a.client.get());
        const QDateTime start = QDateTime::fromString("1969-07-20T20:17:00Z", Qt::ISODate);
        const auto created = runTask(ScheduledEventsService::createEvent(
            unique("Webinar"), "opis", "webinar", "https://zoom.us/j/42", start, 90, 30, {"FREE", "PREMIUM"}));
        EXPECT_EQ(created.has_value(), c.allowed);
        // A row the member did not write, to change and delete.
        const QString id = created ? created->id : addMeeting({{"title", "przed"}});
        if (created)
            meetings << id;
        const QJsonObject before = storedMeeting(id);

        QList<ScheduledEvent> listed;
        ASSERT_NO_THROW(listed = runTask(ScheduledEventsService::getAllEvents()))
            << "a refused read is an empty list, not a failure";
        bool seen = false;
        for (const ScheduledEvent &e : listed)
            seen = seen || e.id == id;
        EXPECT_EQ(seen, c.allowed);

        EXPECT_EQ(runTask(ScheduledEventsService::updateEvent(id, {{"title", "zmienione"}})), c.allowed);
        EXPECT_EQ(runTask(ScheduledEventsService::setEventLive(id, true)), c.allowed);
        const QJsonObject after = storedMeeting(id);
        if (c.allowed) {
            EXPECT_EQ(after.value("created_by").toString(), a.id) << "stamped by the server";
            EXPECT_EQ(after.value("title").toString(), "zmienione");
            EXPECT_TRUE(after.value("is_live_now").toBool());
            EXPECT_EQ(after.value("scheduled_at").toString().left(16), "1969-07-20T20:17");
            EXPECT_EQ(after.value("target_audience").toArray(), QJsonArray({"FREE", "PREMIUM"}));
        } else {
            EXPECT_EQ(after, before) << "nothing written";
        }
        EXPECT_EQ(runTask(ScheduledEventsService::deleteEvent(id)), c.allowed);
        EXPECT_EQ(storedMeeting(id).isEmpty(), c.allowed);
    }
}

TEST_F(CalendarBackend, LinksMustBeHttpsWithAHostAndAudiencesNeverEmpty) {
    Account boss = account(Role::Administrator);
    const struct {
        const char *what;
        QJsonObject fields;
        const char *code;
    } cases[] = {
        {"no link", {{"meeting_link", QJsonValue::Null}}, "no error"},
        {"empty link", {{"meeting_link", ""}}, "no error"},
        {"https link", {{"meeting_link", "https://meet.google.com/abc-defg-hij?x=1"}}, "no error"},
        {"http link", {{"meeting_link", "http://zoom.us/j/1"}}, "23514"},
        {"no host", {{"meeting_link", "https://"}}, "23514"},
        {"script", {{"meeting_link", "javascript:alert(1)"}}, "23514"},
        {"user part", {{"meeting_link", "https://attacker@zoom.us/j/1"}}, "23514"},
        {"space inside", {{"meeting_link", "https://zoom.us/j/1 2"}}, "23514"},
        {"empty audience", {{"target_audience", QJsonArray()}}, "23514"},
        {"one level", {{"target_audience", QJsonArray{"FREE"}}}, "no error"},
        {"stored text form", {{"target_audience", "premium"}}, "no error"},
        {"everyone as null", {{"target_audience", QJsonValue::Null}}, "no error"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QJsonObject row{{"title", unique("check")}, {"scheduled_at", "1969-06-01T18:00:00Z"}};
        for (auto it = c.fields.begin(); it != c.fields.end(); ++it)
            row.insert(it.key(), it.value());
        QString id;
        EXPECT_EQ(codeOf([&] {
                      id = runTask(boss.client->from("scheduled_events").insert(row).select("id").single().execute())
                               .row()
                               .value_or(QJsonObject())
                               .value("id")
                               .toString();
                  }),
                  QString::fromLatin1(c.code));
        if (!id.isEmpty())
            meetings << id;
    }
    // An edit is held to the same rules.
    const QString id = addMeeting({{"meeting_link", "https://zoom.us/j/7"}});
    EXPECT_EQ(codeOf([&] {
                  runTask(boss.client->from("scheduled_events")
                              .update({{"target_audience", QJsonArray()}, {"meeting_link", "ftp://x"}})
                              .eq("id", id)
                              .execute());
              }),
              "23514");
    EXPECT_EQ(storedMeeting(id).value("meeting_link").toString(), "https://zoom.us/j/7");
}

TEST_F(CalendarBackend, MembersAreToldOfANewMeetingByItsAudience) {
    Account lead = account(Role::Manager);
    Account free = account(Role::Member);
    ScheduledEventsService::useClient(lead.client.get());
    const QDateTime start = QDateTime::fromString("1969-05-01T18:00:00Z", Qt::ISODate);
    const struct {
        QStringList audience;
        bool told;
    } cases[] = {{{"FREE", "PREMIUM"}, true}, {{"PREMIUM"}, false}, {{"ANON"}, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.audience.join('+').toStdString());
        const QString title = unique("Webinar");
        const auto created =
            runTask(ScheduledEventsService::createEvent(title, {}, "webinar", {}, start, 60, 15, c.audience));
        ASSERT_TRUE(created);
        meetings << created->id;
        const auto seen = runTask(free.client->from("notifications_outbox")
                                      .select("event_type, payload")
                                      .eq("source_id", created->id)
                                      .execute())
                              .rows();
        ASSERT_EQ(seen.size(), c.told ? 1 : 0);
        if (c.told) {
            EXPECT_EQ(seen.first().value("event_type").toString(), "EVENT_NEW");
            EXPECT_EQ(seen.first().value("payload").toObject().value("title").toString(), title);
            EXPECT_FALSE(seen.first().value("payload").toObject().contains("meeting_link"));
        }
    }
}

TEST_F(CalendarBackend, TheDaysOverviewIsSavedAndReadAgainAndRefusedForAMember) {
    // The editor writes the device's today; the row is put back as it was afterwards.
    const QDate day = QDateTime::currentDateTime().date();
    const QString dayText = day.toString("yyyy-MM-dd");
    const auto before = runTask(service->from("daily_market_overview").select().eq("date", dayText).execute()).rows();
    overviewDay = dayText;
    if (!before.isEmpty())
        overviewBefore = before.first();

    signInApp({Role::Administrator});
    auto *screen = open<CodzienneWpisyScreen>();
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }, kLong));
    EXPECT_EQ(screen->day(), dayText);
    EXPECT_EQ(in<DeskField>("codzienne_wpisy_screen", "dailyDate")->text(), dayText);
    auto *save = find<QPushButton>("dailySave");
    ASSERT_TRUE(save->isEnabled()) << "a day without a row is a normal answer";
    type(find<DeskField>("dailyMacroData"), "CPI w USA 0,3% m/m\n\n   \n Sprzedaż detaliczna -0,2%");
    type(find<DeskField>("dailyMarketAnalysis"), "EURUSD testuje 1,0950");
    click(find<QCheckBox>("dailyEnglishSwitch"));
    ASSERT_TRUE(find("dailyMacroDataEn")->isVisible());
    type(find<DeskField>("dailyMacroDataEn"), "US CPI 0.3% m/m\n Retail sales -0.2%");
    type(find<DeskField>("dailyGeneralContextEn"), "The market awaits the Fed");
    saveScreenshot(root.get(), "daily_entries_english_open");
    // Hidden English fields are still written.
    click(find<QCheckBox>("dailyEnglishSwitch"));
    ASSERT_FALSE(find("dailyMacroDataEn")->isVisible());
    click(save);
    ASSERT_TRUE(waitUntil([&] { return snack() == "Dane zostały zapisane pomyślnie!"; }, kLong))
        << snack().toStdString();

    const QJsonObject row =
        runTask(service->from("daily_market_overview").select().eq("date", dayText).execute()).rows().value(0);
    EXPECT_EQ(row.value("macro_data").toArray(), QJsonArray({"CPI w USA 0,3% m/m", " Sprzedaż detaliczna -0,2%"}));
    EXPECT_EQ(row.value("market_analysis").toArray(), QJsonArray({"EURUSD testuje 1,0950"}));
    EXPECT_EQ(row.value("general_context").toArray(), QJsonArray());
    EXPECT_EQ(row.value("macro_data_en").toArray(), QJsonArray({"US CPI 0.3% m/m", " Retail sales -0.2%"}));
    EXPECT_EQ(row.value("market_analysis_en").toArray(), QJsonArray());
    EXPECT_EQ(row.value("general_context_en").toArray(), QJsonArray({"The market awaits the Fed"}));

    // Opening the screen again shows what was saved; the reader of the dashboard gets it too.
    screen = open<CodzienneWpisyScreen>();
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }, kLong));
    EXPECT_EQ(find<DeskField>("dailyMacroData")->text(), "CPI w USA 0,3% m/m\n Sprzedaż detaliczna -0,2%");
    EXPECT_EQ(find<DeskField>("dailyGeneralContextEn")->text(), "The market awaits the Fed");
    const auto english = runTask(DailyOverviewService(*service).fetchForDate(day, "en"));
    ASSERT_TRUE(english);
    EXPECT_EQ(english->macroData, QStringList({"US CPI 0.3% m/m", " Retail sales -0.2%"}));
    root.reset();
    runTask(SupabaseClient::instance().auth().signOut());

    // A member is refused by the back end: the message stays on the form, the row as it was.
    signInApp({Role::Member}, true);
    screen = open<CodzienneWpisyScreen>();
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }, kLong));
    type(find<DeskField>("dailyMacroData"), "nadpisane");
    click(find<QPushButton>("dailySave"));
    ASSERT_TRUE(waitUntil([&] { return screen->errorText().has_value() && !screen->isSaving(); }, kLong));
    EXPECT_TRUE(screen->errorText()->startsWith("Błąd zapisywania: ")) << screen->errorText()->toStdString();
    EXPECT_TRUE(find("dailyError")->isVisible());
    EXPECT_EQ(find<DeskField>("dailyMacroData")->text(), "nadpisane") << "what was typed stays";
    EXPECT_EQ(runTask(service->from("daily_market_overview").select().eq("date", dayText).execute()).rows().value(0),
              row);
}

TEST_F(CalendarBackend, AManagerCreatesEditsSwitchesLiveEndsAndDeletesAMeeting) {
    const QString me = signInApp({Role::Administrator, Role::Manager});
    auto *screen = open<EventManagementScreen>("pl", {1100, 1000});
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }, kLong));

    // A Webinar for tomorrow at 18:00 (the new meeting's default day and time) for FREE+.
    click(find<QPushButton>("meetingNew"));
    ASSERT_TRUE(waitUntil([&] { return sheet(); }));
    QWidget *form = sheet();
    EXPECT_EQ(form->findChild<QLabel *>("meetingSheetTitle")->text(), "Nowe Spotkanie");
    const QString title = unique("Webinar FOMC");
    type(form->findChild<DeskField *>("meetingTitle"), title);
    type(form->findChild<DeskField *>("meetingDescription"), "Strategie na decyzję Fed");
    type(form->findChild<DeskField *>("meetingLink"), "https://zoom.us/j/555");
    auto *typeField = form->findChild<DeskField *>("meetingType");
    typeField->comboBox()->setCurrentIndex(int(typeField->options().indexOf("webinar")));
    Q_EMIT typeField->comboBox()->activated(typeField->comboBox()->currentIndex());
    click(form->findChild<QPushButton *>("meetingChip_ANON"));
    EXPECT_FALSE(form->findChild<QCheckBox *>("meetingEveryone")->isChecked());
    const QDate tomorrow = QDateTime::currentDateTime().addSecs(24 * 3600).date();
    EXPECT_EQ(form->findChild<QPushButton *>("meetingDate")->text(), tomorrow.toString("dd.MM.yyyy"));
    EXPECT_EQ(form->findChild<QPushButton *>("meetingTime")->text(), "18:00");
    saveScreenshot(root.get(), "meeting_sheet_new");
    click(form->findChild<QPushButton *>("meetingSave"));
    ASSERT_TRUE(waitUntil([&] { return !sheet(); }, kLong)) << snack().toStdString();

    const auto rows = runTask(service->from("scheduled_events").select().eq("title", title).execute()).rows();
    ASSERT_EQ(rows.size(), 1);
    const QString id = rows.first().value("id").toString();
    meetings << id;
    EXPECT_EQ(rows.first().value("event_type").toString(), "webinar");
    EXPECT_EQ(rows.first().value("target_audience").toArray(), QJsonArray({"FREE", "PREMIUM"}));
    EXPECT_EQ(rows.first().value("created_by").toString(), me);
    EXPECT_EQ(parseIsoDateTime(rows.first().value("scheduled_at").toString(), ZonelessTime::Utc),
              QDateTime(tomorrow, QTime(18, 0)).toUTC());
    ASSERT_TRUE(waitUntil([&] { return card(id); }, kLong));
    EXPECT_EQ(card(id)->findChild<QLabel *>("meetingAudience")->text(), "FREE+");
    EXPECT_EQ(card(id)->property("status").toString(), "upcoming");

    // Edit: the form opens with the stored values.
    click(card(id)->findChild<QToolButton *>("meetingEdit"));
    ASSERT_TRUE(waitUntil([&] { return sheet(); }));
    form = sheet();
    EXPECT_EQ(form->findChild<QLabel *>("meetingSheetTitle")->text(), "Edytuj Spotkanie");
    EXPECT_EQ(form->findChild<DeskField *>("meetingTitle")->text(), title);
    EXPECT_EQ(form->findChild<DeskField *>("meetingType")->value(), "webinar");
    EXPECT_EQ(form->findChild<QPushButton *>("meetingTime")->text(), "18:00");
    type(form->findChild<DeskField *>("meetingTitle"), title + " (zmiana)");
    saveScreenshot(root.get(), "meeting_sheet_edit");
    click(form->findChild<QPushButton *>("meetingSave"));
    ASSERT_TRUE(waitUntil([&] { return !sheet(); }, kLong)) << snack().toStdString();
    EXPECT_EQ(storedMeeting(id).value("title").toString(), title + " (zmiana)");
    EXPECT_EQ(storedMeeting(id).value("created_by").toString(), me);

    // Live: confirmed, written, and sorted to the top.
    ASSERT_TRUE(
        waitUntil([&] { return card(id) && card(id)->property("title").toString() == title + " (zmiana)"; }, kLong));
    click(card(id)->findChild<QToolButton *>("meetingLiveSwitch"));
    confirmDialog("meetingLiveDialog");
    ASSERT_TRUE(waitUntil([&] { return snack() == "🔴 LIVE rozpoczęty!"; }, kLong)) << snack().toStdString();
    ASSERT_TRUE(waitUntil([&] { return card(id) && card(id)->property("status").toString() == "live"; }, kLong));
    EXPECT_TRUE(storedMeeting(id).value("is_live_now").toBool());
    const QList<QWidget *> shown = cards();
    for (QWidget *c : shown) {
        if (c->property("eventId").toString() == id)
            break;
        EXPECT_EQ(c->property("status").toString(), "live") << "only live meetings above it";
    }
    EXPECT_EQ(card(id)->findChild<QLabel *>("meetingStatusText")->text(), "LIVE");
    saveScreenshot(root.get(), "meeting_calendar");

    // End it: upcoming again, its start being tomorrow.
    click(card(id)->findChild<QToolButton *>("meetingLiveSwitch"));
    confirmDialog("meetingLiveDialog");
    ASSERT_TRUE(waitUntil([&] { return snack() == "🔴 LIVE zakończony"; }, kLong)) << snack().toStdString();
    ASSERT_TRUE(waitUntil([&] { return card(id) && card(id)->property("status").toString() == "upcoming"; }, kLong));
    EXPECT_FALSE(storedMeeting(id).value("is_live_now").toBool());

    // Delete: cancelling writes nothing; confirming removes the row and the card.
    click(card(id)->findChild<QToolButton *>("meetingDelete"));
    ASSERT_TRUE(waitUntil([&] { return find("meetingDeleteDialog"); }));
    click(in<QPushButton>("meetingDeleteDialog", "meetingConfirmCancel"));
    ASSERT_TRUE(waitUntil([&] { return !find("meetingDeleteDialog"); }));
    EXPECT_FALSE(storedMeeting(id).isEmpty());
    click(card(id)->findChild<QToolButton *>("meetingDelete"));
    confirmDialog("meetingDeleteDialog");
    ASSERT_TRUE(waitUntil([&] { return !card(id) && !screen->isLoading(); }, kLong));
    EXPECT_TRUE(storedMeeting(id).isEmpty());
}

TEST_F(CalendarBackend, RefusedWritesKeepTheSheetOpenAndSayTheChangeFailed) {
    // Signed in as a member whom nothing lets write meetings.
    signInApp({Role::Member}, false);
    auto *screen = open<EventManagementScreen>("en");
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }, kLong));
    EXPECT_TRUE(find("meetingEmpty")->isVisible()) << "a member reads no meetings";
    saveScreenshot(root.get(), "meeting_calendar_empty_en");
    click(find<QPushButton>("meetingNew"));
    ASSERT_TRUE(waitUntil([&] { return sheet(); }));
    QWidget *form = sheet();
    const QString title = unique("refused");
    type(form->findChild<DeskField *>("meetingTitle"), title);
    click(form->findChild<QPushButton *>("meetingSave"));
    ASSERT_TRUE(waitUntil([&] { return snack() == "Error: Exception: Could not save the meeting"; }, kLong))
        << snack().toStdString();
    EXPECT_EQ(sheet(), form) << "the sheet stays open";
    saveScreenshot(root.get(), "meeting_sheet_refused_en");
    EXPECT_EQ(form->findChild<DeskField *>("meetingTitle")->text(), title);
    EXPECT_TRUE(form->findChild<QPushButton *>("meetingSave")->isEnabled());
    EXPECT_TRUE(runTask(service->from("scheduled_events").select().eq("title", title).execute()).rows().isEmpty());
}
