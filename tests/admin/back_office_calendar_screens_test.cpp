// The daily entries editor and the meeting calendar over a scripted back end on 127.0.0.1, for
// what the real one will not do on demand: the device's own date, a failed read of the day (and no
// save after it), a column that is no list, a failed read of the meetings, refused live switches
// and deletes, cancelled dialogs, the sheet's checks, its pickers, a type written elsewhere kept
// on save, and the hub's tile that opens the editor.
#include "features/admin/admin_panel_screen.h"
#include "features/admin/codzienne_wpisy_screen.h"
#include "features/admin/event_management_screen.h"

#include "core/clock.h"
#include "core/detached.h"
#include "providers/auth_provider.h"
#include "supabase/supabase_client.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "toolkit/provider.h"
#include "widgets/desk_field.h"

#include "fake_http_server.h"
#include "test_support.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>

#include <gtest/gtest.h>

#include <ctime>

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

class ZoneForTest final {
public:
    explicit ZoneForTest(const char *zone) : _had(qEnvironmentVariableIsSet("TZ")), _previous(qgetenv("TZ")) {
        qputenv("TZ", zone);
        tzset();
    }
    ~ZoneForTest() {
        if (_had)
            qputenv("TZ", _previous);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    bool _had;
    QByteArray _previous;
};

const QString kLiveId = QStringLiteral("5e000000-0000-4000-8000-0000000000a1");
const QString kOtherId = QStringLiteral("5e000000-0000-4000-8000-0000000000a2");

class CalendarScreens : public ::testing::Test {
public:
    void SetUp() override {
        server.setHandler([this](const Request &r) { return answer(r); });
        ClientOptions options;
        options.persistSession = false;
        runTask(SupabaseClient::initialize(server.url().toString(QUrl::StripTrailingSlash), "anon-key-of-the-test",
                                           options));
        meetings = QJsonArray{
            QJsonObject{{"id", kOtherId},
                        {"title", "Teams call"},
                        {"event_type", "teams"},
                        {"scheduled_at", "2099-01-15T17:00:00Z"},
                        {"target_audience", QJsonArray{"FREE"}},
                        {"meeting_link", "https://teams.example/x"}},
            QJsonObject{{"id", kLiveId},
                        {"title", "Na żywo"},
                        {"event_type", "live"},
                        {"scheduled_at", "2020-01-15T17:00:00Z"},
                        {"is_live_now", true}},
        };
    }
    void TearDown() override {
        root.reset();
        pump(20);
        QLocale::setDefault(QLocale(QLocale::English));
        Clock::setForTesting(nullptr);
        SupabaseClient::dispose();
    }

    Reply answer(const Request &r) {
        const QString path = r.path();
        if (path == "/rest/v1/daily_market_overview") {
            if (r.method == "GET")
                return overviewRead;
            written.append(r);
            return FakeHttpServer::jsonValue(201, QJsonArray());
        }
        if (path == "/rest/v1/scheduled_events") {
            if (r.method == "GET")
                return failMeetings ? FakeHttpServer::json(500, R"({"message": "down"})")
                                    : FakeHttpServer::jsonValue(200, meetings);
            written.append(r);
            if (refuseWrites)
                return FakeHttpServer::json(500, R"({"message": "refused"})");
            return FakeHttpServer::jsonValue(200, QJsonArray{QJsonObject{{"id", kOtherId}}});
        }
        return FakeHttpServer::json(404, R"({"message": "no such path"})");
    }

    template <typename Screen> Screen *open(const char *language) {
        root = std::make_unique<QWidget>();
        root->resize(1000, 900);
        // Screens take their language when they are made, before they have a parent: as in the app,
        // the default locale is the app's language.
        QLocale::setDefault(QLocale(QString::fromLatin1(language)));
        root->setLocale(QLocale(QString::fromLatin1(language)));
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
    QString snack() const {
        SnackBar *bar = SnackBar::current(root.get());
        return bar ? bar->text() : QString();
    }
    QWidget *card(const QString &id) const {
        for (QWidget *c : root->findChildren<QWidget *>("meetingCard"))
            if (c->property("eventId").toString() == id && c->isVisible())
                return c;
        return nullptr;
    }
    QWidget *sheet() const {
        for (QWidget *s : root->findChildren<QWidget *>("meetingSheet"))
            if (s->isVisible())
                return s;
        return nullptr;
    }
    void answerDialog(const QString &name, const char *button) {
        ASSERT_TRUE(waitUntil([&] { return find(name) && find(name)->isVisible(); }));
        QTest::mouseClick(find(name)->findChild<QPushButton *>(QString::fromLatin1(button)), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !find(name); }));
    }

    FakeHttpServer server;
    std::unique_ptr<QWidget> root;
    Reply overviewRead = FakeHttpServer::jsonValue(200, QJsonArray());
    QJsonArray meetings;
    bool failMeetings = false;
    bool refuseWrites = false;
    QList<Request> written;
};

} // namespace

TEST_F(CalendarScreens, TheDayIsTheDevicesAndAFailedReadAllowsNoSave) {
    // 23:30 UTC is already the next day in Warsaw.
    const ZoneForTest zone("Europe/Warsaw");
    const qint64 at = QDateTime::fromString("2026-03-10T23:30:00Z", Qt::ISODate).toMSecsSinceEpoch();
    Clock::setForTesting([at] { return at; });
    overviewRead = FakeHttpServer::json(500, R"({"message": "database unavailable"})");
    auto *screen = open<CodzienneWpisyScreen>("en");
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    EXPECT_EQ(screen->day(), "2026-03-11");
    EXPECT_EQ(server.requests().last().query("date"), "eq.2026-03-11");
    ASSERT_TRUE(screen->errorText());
    EXPECT_TRUE(screen->errorText()->startsWith("Błąd ładowania danych: ")) << screen->errorText()->toStdString();
    EXPECT_TRUE(find("dailyError")->isVisible());
    // Saving now would replace the day's stored lists with these empty fields.
    auto *save = find<QPushButton>("dailySave");
    EXPECT_FALSE(save->isEnabled());
    find<DeskField>("dailyMacroData")->textEdit()->setPlainText("CPI");
    QTest::mouseClick(save, Qt::LeftButton);
    pump(50);
    EXPECT_TRUE(written.isEmpty());
    EXPECT_TRUE(find("dailyError")->isVisible()) << "the message stays";
    saveScreenshot(root.get(), "daily_entries_load_failed");

    // Opening the screen again reads again.
    overviewRead = FakeHttpServer::jsonValue(200, QJsonArray{QJsonObject{{"date", "2026-03-11"},
                                                                         {"macro_data", "one text, no list"},
                                                                         {"market_analysis", QJsonArray{"A", " B"}},
                                                                         {"general_context_en", QJsonArray{"C"}}}});
    screen = open<CodzienneWpisyScreen>("en");
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    EXPECT_FALSE(screen->errorText());
    EXPECT_EQ(find<DeskField>("dailyMacroData")->text(), "");
    EXPECT_EQ(find<DeskField>("dailyMarketAnalysis")->text(), "A\n B");
    EXPECT_EQ(find<DeskField>("dailyGeneralContextEn")->text(), "C");
    EXPECT_FALSE(find("dailyGeneralContextEn")->isVisible()) << "English fields start hidden";
    ASSERT_TRUE(find<QPushButton>("dailySave")->isEnabled());
    QTest::mouseClick(find<QPushButton>("dailySave"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return snack() == "Dane zostały zapisane pomyślnie!"; }));
    ASSERT_EQ(written.size(), 1);
    EXPECT_EQ(written.first().method, "POST");
    EXPECT_EQ(written.first().query("on_conflict"), "date");
    const QJsonObject row = QJsonDocument::fromJson(written.first().body).object();
    EXPECT_EQ(row.value("date").toString(), "2026-03-11");
    EXPECT_EQ(row.value("general_context_en").toArray(), QJsonArray{"C"}) << "hidden English fields are written";
    EXPECT_EQ(row.value("macro_data").toArray(), QJsonArray());
}

// A failed read is never shown as an empty calendar: the error view says why and retries.
TEST_F(CalendarScreens, AFailedReadOfTheMeetingsSaysSoInsteadOfTheEmptyState) {
    failMeetings = true;
    const struct {
        const char *language;
        const char *message;
    } cases[] = {{"pl", "Nie udało się wczytać spotkań"}, {"en", "Could not load the meetings"}};
    for (const auto &c : cases) {
        auto *screen = open<EventManagementScreen>(c.language);
        ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
        EXPECT_FALSE(find("meetingEmpty")->isVisible()) << c.language;
        EXPECT_TRUE(find("meetingError")->isVisible()) << c.language;
        EXPECT_TRUE(screen->loadError().has_value());
        EXPECT_EQ(find<QLabel>("meetingErrorText")->text(), *screen->loadError());
        bool headed = false;
        for (QLabel *label : find("meetingError")->findChildren<QLabel *>())
            headed = headed || label->text() == QString::fromUtf8(c.message);
        EXPECT_TRUE(headed) << c.language;
        saveScreenshot(root.get(), QStringLiteral("meeting_calendar_read_failed_") + c.language);
    }
    // With rows again, the error view's retry shows them.
    failMeetings = false;
    QTest::mouseClick(find<QPushButton>("meetingErrorRetry"), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return card(kLiveId) && card(kOtherId); }));
    EXPECT_FALSE(find("meetingError")->isVisible());
}

TEST_F(CalendarScreens, RefusedLiveSwitchesAndDeletesSaySoAndCancelledDialogsWriteNothing) {
    auto *screen = open<EventManagementScreen>("pl");
    ASSERT_TRUE(waitUntil([&] { return card(kLiveId) && card(kOtherId); }));
    EXPECT_EQ(screen->events().size(), 2);
    EXPECT_EQ(card(kOtherId)->findChild<QLabel *>("meetingStart")->text().size(), 16);
    saveScreenshot(root.get(), "meeting_calendar_two_cards");

    QTest::mouseClick(card(kLiveId)->findChild<QToolButton *>("meetingLiveSwitch"), Qt::LeftButton);
    answerDialog("meetingLiveDialog", "meetingConfirmCancel");
    QTest::mouseClick(card(kLiveId)->findChild<QToolButton *>("meetingDelete"), Qt::LeftButton);
    answerDialog("meetingDeleteDialog", "meetingConfirmCancel");
    pump(30);
    EXPECT_TRUE(written.isEmpty());

    refuseWrites = true;
    QTest::mouseClick(card(kLiveId)->findChild<QToolButton *>("meetingLiveSwitch"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return find("meetingLiveDialog") && find("meetingLiveDialog")->isVisible(); }));
    saveScreenshot(root.get(), "meeting_end_live_dialog");
    answerDialog("meetingLiveDialog", "meetingConfirmOk");
    ASSERT_TRUE(waitUntil([&] { return snack() == "Nie udało się zapisać zmian"; })) << snack().toStdString();
    ASSERT_EQ(written.size(), 1);
    EXPECT_EQ(written.last().method, "PATCH");
    EXPECT_EQ(QJsonDocument::fromJson(written.last().body).object(), QJsonObject({{"is_live_now", false}}));
    SnackBar::hideCurrent(root.get());
    QTest::mouseClick(card(kOtherId)->findChild<QToolButton *>("meetingDelete"), Qt::LeftButton);
    answerDialog("meetingDeleteDialog", "meetingConfirmOk");
    ASSERT_TRUE(waitUntil([&] { return snack() == "Nie udało się zapisać zmian"; })) << snack().toStdString();
    EXPECT_EQ(written.last().method, "DELETE");
    EXPECT_TRUE(card(kLiveId) && card(kOtherId)) << "the list stays as it was";
}

TEST_F(CalendarScreens, TheSheetChecksItsFormAndKeepsATypeWrittenElsewhere) {
    open<EventManagementScreen>("en");
    ASSERT_TRUE(waitUntil([&] { return card(kOtherId); }));
    QTest::mouseClick(card(kOtherId)->findChild<QToolButton *>("meetingEdit"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return sheet(); }));
    QWidget *form = sheet();
    auto *typeField = form->findChild<DeskField *>("meetingType");
    EXPECT_FALSE(typeField->value()) << "a type outside the five shows no choice";

    auto *title = form->findChild<DeskField *>("meetingTitle");
    auto *link = form->findChild<DeskField *>("meetingLink");
    title->lineEdit()->setText("   ");
    link->lineEdit()->setText("http://teams.example/x");
    // Only FREE is chosen; tapping it empties the audience.
    QTest::mouseClick(form->findChild<QPushButton *>("meetingChip_FREE"), Qt::LeftButton);
    QTest::mouseClick(form->findChild<QPushButton *>("meetingSave"), Qt::LeftButton);
    pump(30);
    EXPECT_EQ(title->error(), "Required");
    EXPECT_EQ(link->error(), "Enter a valid URL");
    EXPECT_TRUE(form->findChild<QLabel *>("meetingAudience_error")->isVisible());
    EXPECT_EQ(form->findChild<QLabel *>("meetingAudience_error")->text(), "Select recipients");
    saveScreenshot(root.get(), "meeting_sheet_checks_en");
    EXPECT_TRUE(written.isEmpty());

    // Typing a title takes its message away, but not its room: the field below stays under the pointer.
    QWidget *below = form->findChild<DeskField *>("meetingDescription");
    const QPoint before = below->mapTo(form, QPoint(0, 0));
    title->lineEdit()->clear();
    QTest::keyClicks(title->lineEdit(), "Q");
    pump(20);
    EXPECT_FALSE(title->error());
    EXPECT_EQ(below->mapTo(form, QPoint(0, 0)), before);

    title->lineEdit()->setText(" Teams call 2 ");
    link->lineEdit()->setText("");
    QTest::mouseClick(form->findChild<QPushButton *>("meetingChip_PREMIUM"), Qt::LeftButton);
    QTest::mouseClick(form->findChild<QPushButton *>("meetingSave"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !sheet(); })) << snack().toStdString();
    ASSERT_EQ(written.size(), 1);
    const QJsonObject values = QJsonDocument::fromJson(written.first().body).object();
    EXPECT_EQ(values.value("event_type").toString(), "teams");
    EXPECT_EQ(values.value("title").toString(), "Teams call 2");
    EXPECT_EQ(values.value("meeting_link").toString(), "");
    EXPECT_EQ(values.value("target_audience").toArray(), QJsonArray{"PREMIUM"});
    EXPECT_EQ(values.value("scheduled_at").toString(), "2099-01-15T17:00:00.000Z") << "the start written back";
}

TEST_F(CalendarScreens, ThePickersOfferTheComingYearAndCancellingChangesNothing) {
    open<EventManagementScreen>("pl");
    ASSERT_TRUE(waitUntil([&] { return card(kOtherId); }));
    QTest::mouseClick(find<QPushButton>("meetingNew"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return sheet(); }));
    QWidget *form = sheet();
    auto *dateBox = form->findChild<QPushButton *>("meetingDate");
    auto *timeBox = form->findChild<QPushButton *>("meetingTime");
    const QDate today = QDate::currentDate();
    EXPECT_EQ(dateBox->text(), QDateTime::currentDateTime().addSecs(24 * 3600).date().toString("dd.MM.yyyy"));
    EXPECT_EQ(timeBox->text(), "18:00");

    QTest::mouseClick(dateBox, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return find("meetingCalendar"); }));
    auto *calendar = find<QCalendarWidget>("meetingCalendar");
    EXPECT_EQ(calendar->minimumDate(), today);
    EXPECT_EQ(calendar->maximumDate(), today.addDays(365));
    calendar->setSelectedDate(today.addDays(40));
    answerDialog("meetingDatePicker", "meetingPickerCancel");
    EXPECT_EQ(dateBox->text(), today.addDays(1).toString("dd.MM.yyyy")) << "cancelling changes nothing";
    QTest::mouseClick(dateBox, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return find("meetingCalendar"); }));
    find<QCalendarWidget>("meetingCalendar")->setSelectedDate(today.addDays(40));
    answerDialog("meetingDatePicker", "meetingPickerOk");
    EXPECT_EQ(dateBox->text(), today.addDays(40).toString("dd.MM.yyyy"));

    QTest::mouseClick(timeBox, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return find("meetingClock"); }));
    EXPECT_EQ(find<QTimeEdit>("meetingClock")->time(), QTime(18, 0));
    find<QTimeEdit>("meetingClock")->setTime(QTime(7, 5));
    answerDialog("meetingTimePicker", "meetingPickerOk");
    EXPECT_EQ(timeBox->text(), "07:05");

    // The switch and the chips, as a member of staff taps them.
    auto *everyone = form->findChild<QCheckBox *>("meetingEveryone");
    EXPECT_TRUE(everyone->isChecked());
    QTest::mouseClick(everyone, Qt::LeftButton);
    EXPECT_FALSE(everyone->isChecked());
    EXPECT_TRUE(form->findChild<QPushButton *>("meetingChip_PREMIUM")->property("selected").toBool());
    EXPECT_FALSE(form->findChild<QPushButton *>("meetingChip_FREE")->property("selected").toBool());
    QTest::mouseClick(form->findChild<QPushButton *>("meetingChip_PREMIUM"), Qt::LeftButton);
    EXPECT_TRUE(form->findChild<QPushButton *>("meetingChip_PREMIUM")->property("selected").toBool());
    QTest::mouseClick(everyone, Qt::LeftButton);
    EXPECT_TRUE(everyone->isChecked());

    // Closing the sheet writes nothing.
    QTest::mouseClick(form->findChild<QToolButton *>("meetingSheetClose"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !sheet(); }));
    EXPECT_TRUE(written.isEmpty());
}

// A new meeting set earlier today says so under the date and time, writes nothing and keeps the form.
TEST_F(CalendarScreens, AStartThatHasPassedIsRefusedUnderTheDateAndTime) {
    const ZoneForTest zone("Europe/Warsaw");
    const qint64 at = QDateTime::fromString("2026-03-10T12:00:00Z", Qt::ISODate).toMSecsSinceEpoch();
    Clock::setForTesting([at] { return at; });
    for (const char *language : {"pl", "en"}) {
        SCOPED_TRACE(language);
        open<EventManagementScreen>(language);
        ASSERT_TRUE(waitUntil([&] { return card(kOtherId); }));
        QTest::mouseClick(find<QPushButton>("meetingNew"), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return sheet(); }));
        QWidget *form = sheet();
        form->findChild<DeskField *>("meetingTitle")->lineEdit()->setText("Q&A");
        QTest::mouseClick(form->findChild<QPushButton *>("meetingDate"), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return find("meetingCalendar"); }));
        find<QCalendarWidget>("meetingCalendar")->setSelectedDate(QDate(2026, 3, 10));
        answerDialog("meetingDatePicker", "meetingPickerOk");
        QTest::mouseClick(form->findChild<QPushButton *>("meetingTime"), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return find("meetingClock"); }));
        find<QTimeEdit>("meetingClock")->setTime(QTime(9, 30));
        answerDialog("meetingTimePicker", "meetingPickerOk");
        QTest::mouseClick(form->findChild<QPushButton *>("meetingSave"), Qt::LeftButton);
        pump(30);
        auto *error = form->findChild<QLabel *>("meetingStart_error");
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->isVisible());
        EXPECT_EQ(error->text(), QByteArray(language) == "pl"
                                     ? QStringLiteral("Ten termin już minął - wybierz późniejszą godzinę")
                                     : QStringLiteral("This time has already passed - pick a later one"));
        EXPECT_TRUE(written.isEmpty());
        EXPECT_EQ(form->findChild<DeskField *>("meetingTitle")->text(), "Q&A") << "the form stays";
        saveScreenshot(root.get(), QStringLiteral("meeting_sheet_start_passed_") + language);

        // A later hour of the same day is written.
        QTest::mouseClick(form->findChild<QPushButton *>("meetingTime"), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return find("meetingClock"); }));
        find<QTimeEdit>("meetingClock")->setTime(QTime(18, 0));
        answerDialog("meetingTimePicker", "meetingPickerOk");
        QTest::mouseClick(form->findChild<QPushButton *>("meetingSave"), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return written.size() == 1; }));
        EXPECT_EQ(QJsonDocument::fromJson(written.first().body).object().value("scheduled_at").toString(),
                  "2026-03-10T17:00:00.000Z");
        EXPECT_FALSE(error->isVisible());
        written.clear();
        QTest::mouseClick(form->findChild<QToolButton *>("meetingSheetClose"), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !sheet(); }));
    }
}

TEST_F(CalendarScreens, TheHubsDailyEntriesTileOpensTheEditor) {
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
    QPushButton *tile = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QPushButton *b : root->findChildren<QPushButton *>("admin_tile"))
            if (b->accessibleName() == "Codzienne wpisy" && b->isVisible())
                tile = b;
        return tile != nullptr;
    }));
    QTest::mouseClick(tile, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return navigator->routes().size() == 2; }));
    auto *editor = qobject_cast<CodzienneWpisyScreen *>(navigator->routes().last().page);
    ASSERT_TRUE(editor);
    EXPECT_TRUE(waitUntil([&] { return !editor->isLoading(); }));
    root.reset();
}
