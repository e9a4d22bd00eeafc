// The entry detail and the new-entry form against the local back end, signed in on the
// process-wide client as the app is: a seeded-like open trade gets an update, an edit typed with
// commas, a live change from a second client, a close through the form and a delete; a new entry
// saved from the form lands on its detail, and Back leads to the page below the form.

#include "live_backend.h"

#include "features/journal/journal_entry_detail_screen.h"
#include "features/journal/trading_journal_entry_screen.h"
#include "features/journal/trading_journal_service.h"
#include "services/timezone_service.h"
#include "supabase/supabase_client.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "ui/orvanta_theme.h"
#include "ui/toggle_chips.h"
#include "widgets/desk_field.h"

#include "desk_window.h"
#include "test_support.h"

#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimeZone>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using supabase::SupabaseClient;
using testing_support::pump;
using testing_support::runTask;
using testing_support::saveScreenshot;
using testing_support::waitUntil;
using TJS = TradingJournalService;
using View = JournalEntryDetailScreen::View;

namespace {

// Drives the journal's detail page and new-entry form with simulated mouse and key input, then
// checks the labels, the entry held by the page and the navigator's depth. The fixture signs a
// freshly created user in on the shared client and shows a window whose navigator already holds
// one plain page, so depth 1 means back at the start. Widgets are looked up by object name. Saves,
// loads and live changes finish later, so the tests wait on a condition before they check results.
const QString kPassword = QStringLiteral("Journal-pass-42");

class LiveJournalScreens : public testing_support::LiveBackend {
protected:
    void SetUp() override {
        LiveBackend::SetUp();
        // A skip inside the base SetUp returns from that function alone, so this one has to stop
        // by itself before it touches the back end.
        if (IsSkipped())
            return;
        // The client lives as long as the process, so the first test to run sets it up and later
        // ones sign in again on the same one.
        if (!SupabaseClient::isInitialized()) {
            supabase::ClientOptions options;
            options.sessionStorage = std::make_shared<supabase::FileSessionStorage>(sessions().filePath("s.json"));
            runTask(SupabaseClient::initialize(env.url, env.anonKey, options));
        }
        email = createConfirmedUser(kPassword);
        runTask(SupabaseClient::instance().auth().signInWithPassword(email, kPassword));
        // The current user exists after the sign-in has finished, so this line cannot move above
        // it.
        userId = SupabaseClient::instance().auth().currentUser()->id;

        window = deskWindow(false);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(window.get());
        layout->addWidget(navigator);
        window->show();
        below = new QLabel(QStringLiteral("day"));
        navigator->push(below, QStringLiteral("/day"));
    }
    // This also runs after a skipped SetUp, when there may be neither a window nor a client; hence
    // the check before the client is used.
    void TearDown() override {
        // The screens go first, while the session still exists, and the short pump lets their
        // pending events run. Channels are then removed before the sign-out, so no page is left
        // listening on them.
        window.reset();
        pump(50);
        if (SupabaseClient::isInitialized()) {
            runTask(SupabaseClient::instance().removeAllChannels());
            runTask(SupabaseClient::instance().auth().signOut());
        }
    }
    // The directory is static because the client that writes its session file there outlives each
    // test. QTemporaryDir deletes its folder when destroyed, so a member of the fixture would take
    // the file away after the first test.
    static QTemporaryDir &sessions() {
        static QTemporaryDir dir;
        return dir;
    }

    // Writes through the service instead of the form and gives no status; the tests rely on such a
    // trade being open. It belongs to the user signed in by SetUp.
    TradingJournalEntry openTrade() {
        const QVariantMap trade{{"trade_date", QDate(2025, 7, 1)},
                                {"instrument", "eurusd"},
                                {"position_size", 1},
                                {"trade_type", "Long"},
                                {"entry_price", 1.085},
                                {"sl_price", 1.08},
                                {"tp_price", 1.095},
                                {"setup_description", "Retest of 1.0850"},
                                {"pre_trade_thesis", "Buyers defend the level"}};
        const auto created = runTask(TJS::createJournalEntry(userId, trade));
        EXPECT_TRUE(created && created->id);
        return *created;
    }

    // A missing widget is recorded as a failure but does not end the test, and the caller gets a
    // null pointer. Use findChild directly where absence is the expected result.
    template <typename T> T *find(QWidget *root, const QString &name) {
        T *found = root->findChild<T *>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    void click(QWidget *root, const QString &name) {
        if (auto *button = find<QAbstractButton>(root, name))
            QTest::mouseClick(button, Qt::LeftButton);
        pump();
    }
    // Single-line fields are cleared and filled with key events, because QLineEdit emits
    // textEdited for typing but not for setText. The multi-line branch clears its text directly
    // and then types.
    void type(QWidget *root, const QString &name, const QString &text) {
        auto *field = find<DeskField>(root, name);
        if (!field)
            return;
        if (field->lineEdit()) {
            field->lineEdit()->selectAll();
            QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
            QTest::keyClicks(field->lineEdit(), text);
        } else {
            field->textEdit()->clear();
            QTest::keyClicks(field->textEdit(), text);
        }
    }
    void chooseItem(QWidget *root, const QString &name, const QString &label) {
        QComboBox *combo = find<DeskField>(root, name)->comboBox();
        const int index = combo->findText(label);
        combo->setCurrentIndex(index);
        // QComboBox emits activated when a user picks an item, not when the index is set from
        // code, so the signal is sent by hand for whatever listens to it.
        Q_EMIT combo->activated(index);
    }
    // An empty string stands for no bar, so callers can compare texts without a null check.
    QString snack() {
        SnackBar *bar = SnackBar::current(window.get());
        return bar ? bar->text() : QString();
    }
    bool waitForSnack(const QString &text) {
        return waitUntil([&] { return snack() == text; }, 10000);
    }

    QString email;
    QString userId;
    // Owns the widget tree. The navigator is its child, so the raw pointer below must not be used
    // once the window has been reset.
    std::unique_ptr<QWidget> window;
    Navigator *navigator = nullptr;
    QLabel *below = nullptr;
};

} // namespace

TEST_F(LiveJournalScreens, OpenTradeTakesAnUpdateAnEditALiveChangeACloseAndADelete) {
    runTask(TimezoneService::initialize());
    // Tokyo is nine hours ahead of UTC all year, so a time left in UTC would show the wrong hour:
    // 08:05 UTC has to read 17:05.
    runTask(TimezoneService::setSelectedTimezone(QStringLiteral("Asia/Tokyo")));
    const TradingJournalEntry trade = openTrade();
    auto *screen = new JournalEntryDetailScreen(*trade.id);
    navigator->push(screen);
    // Loaded is not enough: a change made by another client before the page listens might never
    // arrive, so the test waits for the live state too.
    ASSERT_TRUE(waitUntil([&] { return screen->view() == View::Viewing && screen->isLive(); }, 15000));
    EXPECT_EQ(find<QLabel>(screen, "detail_instrument")->text(), "EURUSD");
    EXPECT_EQ(find<QLabel>(screen, "detail_status")->text(), "IN POSITION...");

    // An update through the form: one copy in the timeline (its live insert comes too), at its time
    // in the member's zone.
    click(screen, "detail_update");
    QWidget *modal = currentBarrierDialog(window.get());
    ASSERT_NE(modal, nullptr);
    type(modal, "update_text", "Moved the stop to break-even");
    QTest::mouseClick(find<ToggleChips>(modal, "update_emotions")->chip("Calm"), Qt::LeftButton);
    saveScreenshot(window.get(), "live_position_update_modal_en");
    click(modal, "position_update_submit");
    ASSERT_TRUE(waitForSnack("✅ Update added successfully"));
    EXPECT_EQ(currentBarrierDialog(window.get()), nullptr);
    // The count may already be 1 when the message appears, so waiting for it would prove nothing.
    // The fixed pause gives the live copy of the insert time to arrive, and the count must still
    // be 1 afterwards.
    pump(1500);
    ASSERT_EQ(screen->positionUpdates().size(), 1);
    const PositionUpdate added = screen->positionUpdates().first();
    EXPECT_EQ(added.emotionsDuring, QStringList{"Calm"});
    // The expected text is worked out with Qt's own zone conversion, so it does not lean on the
    // formatting being tested.
    const QString tokyo =
        added.updateTime.toDateTime().toTimeZone(QTimeZone("Asia/Tokyo")).toString(QStringLiteral("HH:mm"));
    EXPECT_EQ(find<QLabel>(screen, "timeline_time")->text(), tokyo);
    EXPECT_EQ(screen->findChildren<QFrame *>("timeline_item").size(), 1);

    // Prices typed with commas.
    click(screen, "detail_edit");
    type(screen, "edit_entry", "1,0860");
    type(screen, "edit_sl", "1,0790");
    saveScreenshot(screen, "live_detail_edit_en");
    click(screen, "detail_save");
    ASSERT_TRUE(waitForSnack("✅ Saved successfully"));
    EXPECT_EQ(screen->view(), View::Viewing);
    EXPECT_EQ(screen->entry()->entryPrice, 1.086);
    EXPECT_EQ(screen->entry()->slPrice, 1.079);
    // A field not touched in the edit form must survive the save.
    EXPECT_EQ(screen->entry()->preTradeThesis, "Buyers defend the level");
    // The view keeps the digits typed; the take-profit, not typed here, takes the pair's five.
    const auto metric = [&](const char *name) {
        return find<QWidget>(screen, name)->findChild<QLabel *>("metric_value")->text();
    };
    // The entry holds the number 1.086, which has no trailing zero; 1.0860 can match only if the
    // typed digits are kept.
    EXPECT_EQ(metric("metric_Entry"), "1.0860");
    EXPECT_EQ(metric("metric_SL"), "1.0790");
    EXPECT_EQ(metric("metric_TP"), "1.09500");

    // Another window of the same member changes the entry and adds a note: both show live.
    auto second = makeClient();
    // Same member, but a separate client with its own session, so the page can learn of these
    // writes only from the back end.
    runTask(second->auth().signInWithPassword(email, kPassword));
    runTask(second->from("trading_journal_entries")
                .update(QJsonObject{{"setup_description", "Retest, changed elsewhere"}})
                .eq("id", *trade.id)
                .execute());
    runTask(second->from("position_updates")
                .insert(QJsonObject{{"journal_entry_id", *trade.id}, {"update_text", "From the other window"}})
                .execute());
    // The two writes go to different tables and may arrive in either order, so each gets its own
    // wait.
    ASSERT_TRUE(waitUntil([&] { return screen->positionUpdates().size() == 2; }, 10000));
    ASSERT_TRUE(waitUntil([&] { return screen->entry()->setupDescription == "Retest, changed elsewhere"; }, 10000));
    EXPECT_EQ(find<QLabel>(screen, "detail_setup")->text(), "Retest, changed elsewhere");
    // The other window changed the description alone; the price saved earlier must still be there
    // after the live change.
    EXPECT_EQ(screen->entry()->entryPrice, 1.086);
    saveScreenshot(screen, "live_detail_open_en");

    // Closing through the form.
    click(screen, "detail_close");
    modal = currentBarrierDialog(window.get());
    ASSERT_NE(modal, nullptr);
    type(modal, "close_price", "1,0950");
    chooseItem(modal, "exit_reason", "TP HIT");
    type(modal, "result_pips", "9");
    type(modal, "net_pnl", "90,5");
    // One click on the group picks all the emotions in it, which is where the five checked after
    // closing come from.
    click(modal, "emotion_group_positive");
    click(modal, "close_trade_submit");
    ASSERT_TRUE(waitForSnack("✅ Position closed successfully"));
    EXPECT_TRUE(screen->entry()->isClosed());
    EXPECT_EQ(screen->entry()->postTradeEmotions.size(), 5);
    EXPECT_EQ(find<QLabel>(screen, "detail_status")->text(), "Closed");
    EXPECT_EQ(find<QWidget>(screen, "metric_PL")->findChild<QLabel *>("metric_value")->text(), "+90.50 USD");
    EXPECT_EQ(find<QWidget>(screen, "metric_Pips")->findChild<QLabel *>("metric_value")->text(), "+9.0 pips");
    // A closed trade offers no way to add an update or to close again. The buttons must be absent
    // from the page, not merely disabled.
    EXPECT_EQ(screen->findChild<QPushButton *>("detail_update"), nullptr);
    EXPECT_EQ(screen->findChild<QPushButton *>("detail_close"), nullptr);
    EXPECT_EQ(screen->findChild<QPushButton *>("timeline_add"), nullptr);
    saveScreenshot(screen, "live_detail_closed_en");

    // Delete: the page closes and its message stays over the page below.
    click(screen, "detail_delete");
    QWidget *confirm = currentBarrierDialog(window.get());
    ASSERT_NE(confirm, nullptr);
    saveScreenshot(window.get(), "live_delete_dialog_en");
    click(confirm, "delete_yes");
    // The detail page has left the navigator at this point, so the checks from here on use the
    // window, the navigator and the service instead of the screen pointer.
    ASSERT_TRUE(waitUntil([&] { return navigator->depth() == 1; }, 10000));
    EXPECT_EQ(snack(), "✅ Entry has been deleted");
    EXPECT_EQ(navigator->currentRoute()->page, below);
    saveScreenshot(window.get(), "live_after_delete_en");
    EXPECT_FALSE(runTask(TJS::getJournalEntry(userId, *trade.id)));
    // The chosen zone belongs to the service, not to the fixture, so it is cleared to keep Tokyo
    // out of later tests.
    runTask(TimezoneService::setSelectedTimezone(std::nullopt));
}

TEST_F(LiveJournalScreens, SavedNewEntryLandsOnItsDetailAndBackLeadsBelowTheForm) {
    // The form is given its moment instead of taking today's, so the trade date checked at the end
    // is known to be 2 July.
    auto *form = new JournalEntryScreen(QDateTime(QDate(2025, 7, 2), QTime(21, 45)));
    navigator->push(form);
    pump(20);
    type(form, "instrument", "xauusd");
    type(form, "position_size", "0,2");
    type(form, "entry_price", "2345,5");
    type(form, "tp_price", "2360");
    type(form, "sl_price", "2338");
    type(form, "setup_description", "Rejection of the daily high");
    QTest::mouseClick(find<ToggleChips>(form, "timeframes")->chip("H1"), Qt::LeftButton);
    chooseItem(form, "trade_type", "Short");
    saveScreenshot(window.get(), "live_new_entry_en");
    click(form, "entry_save");
    ASSERT_TRUE(waitUntil(
        [&] {
            // While the form is still the current page the cast gives null and the wait goes on;
            // it ends when a detail page is on top and has loaded its entry.
            auto *detail = qobject_cast<JournalEntryDetailScreen *>(navigator->currentRoute()->page.data());
            return detail && detail->view() == View::Viewing;
        },
        15000));
    // The base page and the detail make two. A depth of 3 would mean the form was still
    // underneath, and Back would return to it.
    EXPECT_EQ(navigator->depth(), 2);
    auto *detail = qobject_cast<JournalEntryDetailScreen *>(navigator->currentRoute()->page.data());
    // The symbol is stored as typed, in lower case. Capitals appear on the detail page's label, as
    // EURUSD does in the test above.
    EXPECT_EQ(detail->entry()->instrument, "xauusd");
    EXPECT_EQ(detail->entry()->tradeDate.date(), QDate(2025, 7, 2));
    EXPECT_EQ(detail->entry()->positionSize, 0.2);
    EXPECT_EQ(detail->entry()->tradeType, "Short");
    EXPECT_EQ(detail->entry()->timeframesUsed, QStringList{"H1"});
    // The form was given no status, so a saved entry starts as an open trade.
    EXPECT_TRUE(detail->entry()->isOpen());
    saveScreenshot(window.get(), "live_new_entry_detail_en");
    click(detail, "detail_back");
    ASSERT_TRUE(waitUntil([&] { return navigator->depth() == 1; }));
    EXPECT_EQ(navigator->currentRoute()->page, below);
}

TEST_F(LiveJournalScreens, AnotherMembersEntryIsNotFound) {
    const TradingJournalEntry theirs = openTrade();
    const QString otherEmail = createConfirmedUser(kPassword);
    // Signing in on the shared client replaces the first user's session, so the page below loads
    // as the other member although the id it gets belongs to a real entry.
    runTask(SupabaseClient::instance().auth().signInWithPassword(otherEmail, kPassword));
    auto *screen = new JournalEntryDetailScreen(*theirs.id);
    navigator->push(screen);
    // The page has to settle in its own not-found view, with the error shown in the snack bar,
    // rather than stay loading.
    ASSERT_TRUE(waitUntil([&] { return screen->view() == View::NotFound; }, 10000));
    EXPECT_EQ(snack(), "❌ Error loading: Exception: Entry not found");
}
