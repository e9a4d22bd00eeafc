// The trader analysis manager against the local back end: an administrator creates an analysis
// with its sections, edits it, keeps its sections and follow-ups, unpublishes and publishes it
// again and deletes it, all through the screen and its live lists; a member whom the client takes
// for an administrator is refused by the back end on every table and the create procedure and
// nothing is written; a published analysis keeps its publication time; sections go after the
// highest position; the page's layout at 1199 and 1200. Screenshots of the three panes, both
// dialogs and the narrow page.
#include "features/admin/admin_trader_analysis_manager_screen.h"

#include "core/detached.h"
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
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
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

// Shared by the accounts these tests create and by their sign-ins, so the two always match.
constexpr auto kPassword = "correct horse 42";
// The limit for waits on an answer from the back end or a delivery of the live list. Waits on
// something local, such as a dialog opening or closing, use the default of `waitUntil`.
constexpr int kLong = 15000;

// Two clients work side by side here. The app's own client carries the session of the account
// under test and is what the screen uses; `service` seeds rows and reads back what was really
// stored. Widgets are reached by object name below `root`, so renaming an object in the screen or
// its dialogs breaks the lookups here.
class AnalysisManagerBackend : public testing_support::LiveBackend {
protected:
    // A skip raised in the base returns from the base's function alone, so it is checked for here;
    // without the early return the lines below would go on with an environment that was not set
    // up.
    void SetUp() override {
        LiveBackend::SetUp();
        if (IsSkipped())
            return;
        // The app's client is one per process: the first test to run initializes it and the later
        // ones reuse it. The folder is static for the same reason, since the session file has to
        // outlive the test that made the client.
        if (!SupabaseClient::isInitialized()) {
            static QTemporaryDir sessions;
            supabase::ClientOptions options;
            options.sessionStorage = std::make_shared<supabase::FileSessionStorage>(sessions.filePath("s.json"));
            runTask(SupabaseClient::initialize(env.url, env.anonKey, options));
        }
        service = makeServiceClient();
    }
    // The order matters. The window goes first, so that no screen is left using the client; the
    // event loop then runs briefly for whatever the window left behind; the sign-out comes last,
    // so that the next test does not start with this one's session.
    void TearDown() override {
        root.reset();
        testing_support::pump(20);
        // A test may point the service at a client that lives in its own body. If an exception
        // leaves the test before it undoes that, this keeps the pointer from reaching the next
        // test.
        TraderAnalysesService::useClient(nullptr);
        if (SupabaseClient::isInitialized() && SupabaseClient::instance().auth().currentUser())
            runTask(SupabaseClient::instance().auth().signOut());
    }

    // Signs the app's client in; the back end knows the account as an administrator only when
    // `serverAdmin`, the client's profile says what `clientAdmin` says.
    QString signIn(bool serverAdmin, bool clientAdmin) {
        // A fresh account for every call, so the rows and rights of one test do not carry over to
        // another through the account.
        const QString email = createConfirmedUser(kPassword);
        const auto session = runTask(SupabaseClient::instance().auth().signInWithPassword(email, kPassword));
        const QString id = session.user ? session.user->id : QString();
        // Written after the sign-in, so the session is older than the flag: an administrator's
        // writes in these tests succeed with a session that was opened while the account was still
        // an ordinary member.
        if (serverAdmin)
            runTask(service->from("users_auth").update(QJsonObject{{"is_admin", true}}).eq("id", id).execute());
        // The profile's own id differs from the account's: an account id starting with 3f2a9c1e
        // gives mem_3f2a9c1e. Nothing is notified, because the screen is opened later; a test that
        // changes the profile under an open screen has to call `notifyListeners` itself.
        auth.userProfile = auth::UserProfile{"mem_" + id.left(8), email, {}, {}, {}, {}, clientAdmin};
        return id;
    }
    // Builds a new window around the screen. Assigning `root` destroys the window of an earlier
    // call, so pointers into that one are dead afterwards. The default width lies above the 1200
    // at which the three panes appear, and the locale set on the root is inherited by the widgets
    // below it.
    AdminTraderAnalysisManagerScreen *open(int width = 1400, const char *language = "pl") {
        root = std::make_unique<QWidget>();
        root->resize(width, 900);
        root->setLocale(QLocale(QString::fromLatin1(language)));
        auto *scope = new ProviderScope(root.get());
        // The scope gets the address of the fixture's own provider, not a copy, which is why a
        // test can change `auth.userProfile` and have the open screen follow.
        scope->provideValue<AuthProvider>(&auth);
        auto *navigator = new Navigator(root.get());
        // The root has no layout, so the navigator is given its size by hand.
        navigator->resize(root->size());
        root->show();
        auto *screen = new AdminTraderAnalysisManagerScreen;
        runDetached(ignore(navigator->push(screen)));
        waitUntil([&] { return screen->isVisible(); });
        return screen;
    }
    // Awaits the push to its end and drops the value it returns, so that `runDetached` gets a task
    // without a result. The task is taken by value: the coroutine then owns it for as long as it
    // is suspended.
    static QCoro::Task<> ignore(QCoro::Task<QVariant> task) { co_await task; }

    template <typename T = QWidget> T *find(const QString &name) const { return root->findChild<T *>(name); }
    // Looks below one named container, because some names occur twice: `analysisPublished` is in
    // the editor pane and in the edit dialog. Null when either the container or the child is
    // missing; `click` and `type` turn that into a failure.
    template <typename T = QWidget> T *in(const QString &parent, const QString &name) const {
        QWidget *p = find(parent);
        return p ? p->findChild<T *>(name) : nullptr;
    }
    // The text of the snack bar showing now, or an empty text when there is none. Failing
    // expectations print it, since it often tells why the expected outcome did not come.
    QString snack() const {
        SnackBar *bar = SnackBar::current(root.get());
        return bar ? bar->text() : QString();
    }
    // Waits for exactly this text. Another message showing in between does not end the wait, so on
    // a failure `snack()` gives whatever was there when the time ran out.
    bool snackIs(const QString &text) {
        return waitUntil([&] { return snack() == text; }, kLong);
    }
    // Skips hidden items, which a rebuilt list can still hold for a moment. The pointer is good
    // until the event loop runs again: look the item up anew after a wait instead of keeping it.
    QWidget *listItem(const QString &id) const {
        for (QWidget *item : root->findChildren<QWidget *>("analysisListItem"))
            if (item->property("analysisId").toString() == id && item->isVisible())
                return item;
        return nullptr;
    }
    // A list item once its list has laid it out (a delivery may have just rebuilt the list).
    QWidget *laidOutItem(const QString &id) const {
        // A child widget that no layout has sized yet has Qt's default width of 100, so a width
        // above 200 means that the list has placed the item. A press before that would be aimed at
        // the centre of a provisional rectangle.
        QWidget *item = listItem(id);
        return item && item->width() > 200 ? item : nullptr;
    }
    QWidget *listItemTitled(const QString &title) const {
        for (QWidget *item : root->findChildren<QWidget *>("analysisListItem"))
            if (item->property("title").toString() == title && item->isVisible())
                return item;
        return nullptr;
    }
    // The visible children of that name in the order `findChildren` gives them, which the tests
    // read as the order on the screen when they take the first or the last. Empty when the parent
    // is missing, so callers that index into the result check its size or wait first.
    QList<QWidget *> visible(const QString &parent, const QString &name) const {
        QList<QWidget *> out;
        if (QWidget *p = find(parent))
            for (QWidget *w : p->findChildren<QWidget *>(name))
                if (w->isVisible())
                    out.append(w);
        return out;
    }
    // The headings as shown, not as stored: a section without a title appears here under the text
    // the screen puts in its place.
    QStringList sectionTitles() const {
        QStringList titles;
        for (QWidget *item : visible("analysisSectionsPane", "analysisSectionItem"))
            titles.append(item->findChild<QLabel *>("sectionTitle")->text());
        return titles;
    }
    // Fills a field of either kind, with one line or several. A failed assertion in a helper such
    // as this returns from the helper alone; the test itself goes on to its next line.
    static void type(DeskField *field, const QString &text) {
        ASSERT_TRUE(field);
        // As typed: the key simulation knows no Polish letters.
        if (field->lineEdit()) {
            field->lineEdit()->setText(text);
            // `setText` emits `textChanged` but not `textEdited`, which Qt keeps for changes by
            // the user. Emitting it here reaches the handlers that listen for typing; the text
            // edit below has no such distinction.
            Q_EMIT field->lineEdit()->textEdited(text);
        } else {
            field->textEdit()->setPlainText(text);
        }
    }
    void click(QAbstractButton *button) {
        ASSERT_TRUE(button);
        // A real press and release through the test library rather than `click()`, so the button
        // has to be able to take mouse input.
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // A press and release sent to the item itself: the window's own hit test would meet whatever
    // another delivery of the live list has put at that point meanwhile.
    static void tap(QWidget *widget) {
        ASSERT_TRUE(widget);
        const QPointF centre = QRectF(widget->rect()).center();
        const QPointF global = widget->mapToGlobal(centre);
        // The last but one argument is the state of the buttons after the event: the left one is
        // down after the press and none is after the release. Handlers that look at `buttons()`
        // would otherwise see a button still held.
        QMouseEvent press(QEvent::MouseButtonPress, centre, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &release);
    }
    // The row as the back end holds it, read through the service client. An empty object when
    // there is no such row, which is how a test recognises one that was really removed.
    QJsonObject stored(const QString &table, const QString &id) {
        return runTask(service->from(table).select().eq("id", id).execute()).rows().value(0);
    }
    // Sorted by position, so the last entry is the section with the highest `display_order`, and
    // comparing the list with expected values also checks the order.
    QList<QJsonObject> storedSections(const QString &analysisId) {
        return runTask(service->from("trader_analysis_sections")
                           .select()
                           .eq("analysis_id", analysisId)
                           .order("display_order")
                           .execute())
            .rows();
    }
    // Inserts an analysis past the screen and returns its id. The defaults make it public and
    // published, under a title starting with "analiza"; no author is set, so it does not count
    // among the analyses of the account that is signed in.
    QString addRow(const QJsonObject &fields) {
        QJsonObject row{{"title", unique("analiza")}, {"is_published", true}, {"visibility", "public"}};
        // `insert` replaces a key that is already there, so the caller's fields win: passing
        // `is_published` as false gives an unpublished row in spite of the default.
        for (auto it = fields.begin(); it != fields.end(); ++it)
            row.insert(it.key(), it.value());
        return runTask(service->from("trader_analyses").insert(row).select("id").single().execute())
            .row()
            .value_or(QJsonObject())
            .value("id")
            .toString();
    }
    // Opens the item's menu and picks one of its entries.
    void menuEntry(const QString &analysisId, const QString &entry) {
        openMenu(analysisId);
        // A sheet closed earlier may still exist with buttons of the same name, hence the visible
        // one is taken. If the menu did not open, `shown` stays null and `click` reports the
        // failure.
        QPushButton *shown = nullptr;
        for (QPushButton *b : root->findChildren<QPushButton *>(entry))
            if (b->isVisible())
                shown = b;
        click(shown);
    }
    // Other tests' rows make the list deliver again at any time, so the item may be on its way out or
    // not yet laid out: its button is pressed directly, again on the next item if need be.
    void openMenu(const QString &analysisId) {
        // A closed sheet is hidden at once and deleted later; a new one shows as it is made.
        const auto sheetShown = [&] {
            for (QWidget *sheet : root->findChildren<QWidget *>("analysisActionsSheet"))
                if (sheet->isVisible())
                    return true;
            return false;
        };
        // Each round presses the button only while no sheet is visible, so a second sheet is not
        // opened on top of the first. The item is looked up again every time, because the one from
        // the round before may have been deleted by a delivery.
        ASSERT_TRUE(waitUntil(
            [&] {
                if (!sheetShown())
                    if (QWidget *item = listItem(analysisId))
                        item->findChild<QToolButton *>("analysisItemMenu")->click();
                return sheetShown();
            },
            kLong));
    }
    // Goes the whole way from the item's menu to the saved dialog. The screenshot, if one is asked
    // for, is taken with the switch already set and before saving. The last wait matters to the
    // caller: with the old dialog still there, the next lookup of `analysisEditDialog` could find
    // that one.
    void setPublishedInEditDialog(const QString &analysisId, bool published, const char *screenshot = nullptr) {
        menuEntry(analysisId, "analysisEditAction");
        ASSERT_TRUE(waitUntil([&] { return find("analysisEditDialog"); }));
        auto *toggle = in<QCheckBox>("analysisEditDialog", "analysisPublished");
        ASSERT_TRUE(toggle);
        toggle->setChecked(published);
        if (screenshot)
            saveScreenshot(root.get(), screenshot);
        click(in<QPushButton>("analysisEditDialog", "analysisEditSave"));
        ASSERT_TRUE(snackIs("Analiza została zaktualizowana")) << snack().toStdString();
        ASSERT_TRUE(waitUntil([&] { return !find("analysisEditDialog"); }));
    }

    // Declared before `root` and therefore destroyed after it, as the scope inside the window
    // points to it.
    AuthProvider auth;
    std::unique_ptr<QWidget> root;
    std::unique_ptr<SupabaseClient> service;
};

// Runs one write and gives the back end's error code, or "no error" when it went through.
// Exceptions of other kinds are not caught, so a failure that is no answer of the back end does
// not pass for a refusal.
QString codeOf(const std::function<void()> &write) {
    try {
        write();
    } catch (const BackendError &e) {
        return e.code();
    }
    return QStringLiteral("no error");
}

} // namespace

// One analysis is carried through all the steps, and each step builds on what the ones before it
// stored: positions, counts and titles expected further down change if a step is added, moved or
// left out.
TEST_F(AnalysisManagerBackend, AnAdministratorCreatesEditsKeepsSectionsAndFollowUpsAndRepublishes) {
    signIn(true, true);
    AdminTraderAnalysisManagerScreen *screen = open();
    ASSERT_TRUE(screen->showsManager());
    ASSERT_TRUE(screen->showsThreePanes());
    ASSERT_TRUE(waitUntil([&] { return find("analysisListContent") && !find("analysisListLoading"); }, kLong));

    // The new-analysis dialog: three drafts, the first removed, the rest renumbered.
    click(find<QToolButton>("analysisManagerAdd"));
    ASSERT_TRUE(waitUntil([&] { return find("newAnalysisDialog"); }));
    // Unique, because other tests' rows share the table; the row is later found and counted by
    // this title.
    const QString title = unique("Nowa analiza");
    type(in<DeskField>("newAnalysisDialog", "newAnalysisTitle"), title);
    type(in<DeskField>("newAnalysisDialog", "newAnalysisSubtitle"), "  Złoto przed NFP ");
    type(in<DeskField>("newAnalysisDialog", "newAnalysisIntro"), "Wprowadzenie do analizy");
    for (int i = 0; i < 3; ++i) {
        click(in<QPushButton>("newAnalysisDialog", "newAnalysisAddSection"));
        testing_support::pump(10);
    }
    ASSERT_EQ(visible("newAnalysisDialog", "newAnalysisDraft").size(), 3);
    // Removing the first of three cards leaves the second and third, whose headings must close up
    // to 1 and 2. The cards are collected again after this, so no pointer to the removed one is
    // used.
    click(visible("newAnalysisDialog", "newAnalysisDraft").at(0)->findChild<QToolButton *>("draftRemove"));
    ASSERT_TRUE(waitUntil([&] { return visible("newAnalysisDialog", "newAnalysisDraft").size() == 2; }));
    QStringList headings;
    for (QWidget *card : visible("newAnalysisDialog", "newAnalysisDraft"))
        headings.append(card->findChild<QLabel *>("draftHeading")->text());
    EXPECT_EQ(headings, (QStringList{"Sekcja 1", "Sekcja 2"}));
    const auto drafts = visible("newAnalysisDialog", "newAnalysisDraft");
    type(drafts.at(0)->findChild<DeskField *>("draftTitle"), "Tło");
    type(drafts.at(0)->findChild<DeskField *>("draftContent"), "Rynek czeka");
    type(drafts.at(0)->findChild<DeskField *>("draftImage"), "  ");
    type(drafts.at(1)->findChild<DeskField *>("draftTitle"), "Poziomy");

    // The second card still has no content. It was added as the third, and the message must name
    // it by its present number, 2. Nothing may have been written by then, not even the analysis
    // without its sections.
    click(in<QPushButton>("newAnalysisDialog", "newAnalysisCreate"));
    ASSERT_TRUE(snackIs("Sekcja 2: Tytuł i treść są wymagane"));
    EXPECT_TRUE(runTask(service->from("trader_analyses").select("id").eq("title", title).execute()).rows().isEmpty());
    // Just the missing content is typed. The rest of the form has to have survived the refusal, as
    // the values checked after the creation come from what was typed before it.
    type(drafts.at(1)->findChild<DeskField *>("draftContent"), "1.0850 i 1.0950");
    saveScreenshot(root.get(), "analysis_manager_new_dialog");
    click(in<QPushButton>("newAnalysisDialog", "newAnalysisCreate"));
    click(in<QPushButton>("newAnalysisDialog", "newAnalysisCreate")); // refused while the first runs
    ASSERT_TRUE(snackIs("Dodano analizę")) << snack().toStdString();
    // Exactly one row shows that the second click did not start a creation of its own.
    EXPECT_EQ(runTask(service->from("trader_analyses").select("id").eq("title", title).execute()).rows().size(), 1);
    EXPECT_TRUE(waitUntil([&] { return !find("newAnalysisDialog"); }));

    // Selected and shown: the editor's form and the sections in the order they were written.
    ASSERT_TRUE(screen->selectedAnalysis());
    // The id comes from the selection the screen made by itself after creating; everything below
    // is looked up with it.
    const QString id = screen->selectedAnalysis()->id;
    EXPECT_EQ(find<QLabel>("analysisEditorTitle")->text(), title);
    EXPECT_EQ(in<DeskField>("analysisEditorPane", "analysisIntroField")->text(), "Wprowadzenie do analizy");
    EXPECT_TRUE(in<QRadioButton>("analysisEditorPane", "analysisVisibility_public")->isChecked());
    EXPECT_TRUE(in<QRadioButton>("analysisEditorPane", "analysisType_daily")->isChecked());
    EXPECT_TRUE(in<QCheckBox>("analysisEditorPane", "analysisPublished")->isChecked());
    ASSERT_TRUE(waitUntil([&] { return sectionTitles() == QStringList{"Tło", "Poziomy"}; }, kLong));
    const QJsonObject created = stored("trader_analyses", id);
    EXPECT_EQ(created.value("is_published"), true);
    EXPECT_EQ(created.value("tags"), QJsonArray());
    EXPECT_EQ(created.value("visibility"), "public");
    EXPECT_EQ(created.value("analysis_type"), "daily");
    EXPECT_EQ(created.value("subtitle"), "Złoto przed NFP") << "the subtitle typed in the dialog, trimmed";
    const auto sections = storedSections(id);
    ASSERT_EQ(sections.size(), 2);
    EXPECT_EQ(sections.at(0).value("display_order"), 0);
    EXPECT_EQ(sections.at(1).value("display_order"), 1);
    EXPECT_EQ(sections.at(0).value("image_url"), QJsonValue::Null) << "an address of spaces writes none";

    // The editor pane saves the eight columns.
    type(in<DeskField>("analysisEditorPane", "analysisSubtitleField"), "Podtytuł testowy");
    // Cut at the commas this gives " EURUSD", " " and "Forex ". The spaces around a tag go and the
    // blank piece is dropped, so two tags are stored, not three.
    type(in<DeskField>("analysisEditorPane", "analysisTagsField"), " EURUSD, ,Forex ");
    in<QRadioButton>("analysisEditorPane", "analysisVisibility_premium")->click();
    click(in<QPushButton>("analysisEditorPane", "analysisEditorSave"));
    ASSERT_TRUE(snackIs("Analiza została zaktualizowana")) << snack().toStdString();
    const QJsonObject saved = stored("trader_analyses", id);
    EXPECT_EQ(saved.value("subtitle"), "Podtytuł testowy");
    EXPECT_EQ(saved.value("tags"), (QJsonArray{"EURUSD", "Forex"}));
    EXPECT_EQ(saved.value("visibility"), "premium");
    // No cover address is typed in this test, and after the save the column still holds null
    // rather than an empty text.
    EXPECT_EQ(saved.value("cover_url"), QJsonValue::Null);
    EXPECT_EQ(saved.value("published_at"), created.value("published_at")) << "a save does not re-date it";

    // Sections: add one, clear it in the edit dialog, delete the first.
    click(find<QToolButton>("analysisAddSection"));
    ASSERT_TRUE(waitUntil([&] { return find("sectionDialog"); }));
    type(in<DeskField>("sectionDialog", "sectionHeadingField"), "Scenariusz");
    type(in<DeskField>("sectionDialog", "sectionContentField"), "Wybicie górą");
    // The spaces around the address are there to be trimmed. The two sections so far hold
    // positions 0 and 1, so the new one must get 2.
    type(in<DeskField>("sectionDialog", "sectionImageField"), " https://cdn.orvanta.test/wybicie.png ");
    click(in<QPushButton>("sectionDialog", "sectionDialogConfirm"));
    ASSERT_TRUE(snackIs("Sekcja została dodana")) << snack().toStdString();
    ASSERT_TRUE(waitUntil([&] { return sectionTitles().size() == 3; }, kLong));
    EXPECT_EQ(storedSections(id).last().value("display_order"), 2);
    EXPECT_EQ(storedSections(id).last().value("image_url"), "https://cdn.orvanta.test/wybicie.png");

    // The closing dialog has the same name as the one opened next. Without this wait the lookup
    // after the click could return the old one.
    waitUntil([&] { return !find("sectionDialog"); });
    click(visible("analysisSectionsPane", "analysisSectionItem").last()->findChild<QToolButton *>("sectionEdit"));
    ASSERT_TRUE(waitUntil([&] { return find("sectionDialog"); }));
    EXPECT_EQ(in<DeskField>("sectionDialog", "sectionHeadingField")->text(), "Scenariusz");
    in<DeskField>("sectionDialog", "sectionHeadingField")->setText({});
    in<DeskField>("sectionDialog", "sectionContentField")->setText({});
    click(in<QPushButton>("sectionDialog", "sectionDialogConfirm"));
    ASSERT_TRUE(snackIs("Sekcja została zaktualizowana")) << snack().toStdString();
    ASSERT_TRUE(waitUntil([&] { return sectionTitles().value(2) == "Bez tytułu"; }, kLong));
    EXPECT_EQ(storedSections(id).last().value("title"), QJsonValue::Null);

    waitUntil([&] { return !find("sectionDialog"); });
    // The first item is "Tło" at position 0. The other two keep 1 and 2: deleting does not
    // renumber.
    click(visible("analysisSectionsPane", "analysisSectionItem").first()->findChild<QToolButton *>("sectionDelete"));
    ASSERT_TRUE(waitUntil([&] { return find("sectionDeleteDialog"); }));
    click(in<QPushButton>("sectionDeleteDialog", "sectionDeleteConfirm"));
    ASSERT_TRUE(snackIs("Sekcja została usunięta")) << snack().toStdString();
    ASSERT_TRUE(waitUntil([&] { return sectionTitles() == QStringList{"Poziomy", "Bez tytułu"}; }, kLong));
    QList<int> orders;
    for (const QJsonObject &row : storedSections(id))
        orders.append(row.value("display_order").toInt());
    EXPECT_EQ(orders, (QList<int>{1, 2})) << "the gap stays";

    // A follow-up; a blank one is refused.
    click(find<QToolButton>("analysisUpdateSend"));
    ASSERT_TRUE(snackIs("Wprowadź treść aktualizacji"));
    // Surrounded by spaces to see that the stored text is trimmed. The field must be empty again
    // once the follow-up is added, or a second press would send it twice.
    find<QLineEdit>("analysisUpdateInput")->setText("  TP1 osiągnięty  ");
    click(find<QToolButton>("analysisUpdateSend"));
    ASSERT_TRUE(snackIs("Aktualizacja została dodana")) << snack().toStdString();
    EXPECT_TRUE(find<QLineEdit>("analysisUpdateInput")->text().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !visible("analysisSectionsPane", "analysisUpdateItem").isEmpty(); }, kLong));
    QWidget *update = visible("analysisSectionsPane", "analysisUpdateItem").first();
    EXPECT_EQ(update->findChild<QLabel *>("updateText")->text(), "TP1 osiągnięty");
    EXPECT_EQ(update->findChild<QLabel *>("updateAge")->text(), "Przed chwilą");
    ASSERT_TRUE(waitUntil([&] { return listItem(id); }, kLong));
    saveScreenshot(root.get(), "analysis_manager_three_panes");

    // Unpublished from its menu, it stays listed without the published chip; published again, it is
    // dated anew.
    setPublishedInEditDialog(id, false, "analysis_manager_edit_dialog");
    EXPECT_EQ(stored("trader_analyses", id).value("is_published"), false);
    ASSERT_TRUE(
        waitUntil([&] { return listItem(id) && !listItem(id)->findChild<QWidget *>("analysisPublishedChip"); }, kLong));
    setPublishedInEditDialog(id, true);
    const QJsonObject republished = stored("trader_analyses", id);
    EXPECT_EQ(republished.value("is_published"), true);
    // Compared as points in time, not as texts, since two spellings of a time need not sort in the
    // order of the times.
    EXPECT_GT(QDateTime::fromString(republished.value("published_at").toString(), Qt::ISODateWithMs),
              QDateTime::fromString(created.value("published_at").toString(), Qt::ISODateWithMs));
    ASSERT_TRUE(
        waitUntil([&] { return listItem(id) && listItem(id)->findChild<QWidget *>("analysisPublishedChip"); }, kLong));

    // A member reads it.
    auto reader = makeClient();
    const QString readerEmail = createConfirmedUser(kPassword);
    runTask(reader->auth().signInWithPassword(readerEmail, kPassword));
    // The service reads through the member's client for this one call. It has to be set back
    // before the rest, which must again run as the administrator, and before `reader` goes out of
    // scope, as the service is given a bare pointer.
    TraderAnalysesService::useClient(reader.get());
    const TraderAnalysisDetails read = runTask(TraderAnalysesService::fetchAnalysisDetails(id));
    TraderAnalysesService::useClient(nullptr);
    EXPECT_EQ(read.analysis.subtitle, "Podtytuł testowy");
    // Two sections: two created with the analysis, one added, one deleted.
    EXPECT_EQ(read.sections.size(), 2);
    EXPECT_EQ(read.updates.size(), 1);

    // Deleted from its menu: gone from the list, still shown in the panes.
    menuEntry(id, "analysisDeleteAction");
    ASSERT_TRUE(waitUntil([&] { return find("analysisDeleteDialog"); }));
    EXPECT_EQ(in<QLabel>("analysisDeleteDialog", "analysisDeleteQuestion")->text(),
              "Czy na pewno chcesz usunąć wpis \"" + title + "\"?\n\nTa akcja jest nieodwracalna.");
    click(in<QPushButton>("analysisDeleteDialog", "analysisDeleteConfirm"));
    // The list is rebuilt (its item gone) before the answer comes; the outcome still shows.
    screen->_onSelectAnalysis(*screen->selectedAnalysis());
    ASSERT_TRUE(snackIs("Wpis został usunięty")) << snack().toStdString();
    // The screen's delete leaves the row in place and clears `is_active`; the row is still there
    // to be read, unlike after the direct removal in the next test.
    EXPECT_EQ(stored("trader_analyses", id).value("is_active"), false);
    ASSERT_TRUE(waitUntil([&] { return !listItem(id) && find("analysisListContent"); }, kLong));
    EXPECT_EQ(find<QLabel>("analysisEditorTitle")->text(), title) << "the selection stays";
}

TEST_F(AnalysisManagerBackend, AMemberTakenForAnAdministratorIsRefusedEverywhereAndNothingIsWritten) {
    // The client's profile says administrator and the back end does not, so the screen offers
    // every control and the refusal has to come from the back end.
    const QString memberId = signIn(false, true);
    open();
    ASSERT_TRUE(waitUntil([&] { return find("analysisListContent") && !find("analysisListLoading"); }, kLong));
    click(find<QToolButton>("analysisManagerAdd"));
    ASSERT_TRUE(waitUntil([&] { return find("newAnalysisDialog"); }));
    const QString title = unique("odmowa");
    type(in<DeskField>("newAnalysisDialog", "newAnalysisTitle"), title);
    type(in<DeskField>("newAnalysisDialog", "newAnalysisIntro"), "x");
    click(in<QPushButton>("newAnalysisDialog", "newAnalysisCreate"));
    ASSERT_TRUE(waitUntil([&] { return find("analysisRlsAlert"); }, kLong)) << snack().toStdString();
    EXPECT_EQ(find<QLabel>("analysisRlsText")->text(),
              "Brak uprawnień (RLS). Upewnij się, że konto ma uprawnienia admina.");
    EXPECT_TRUE(find("newAnalysisDialog")) << "the dialog stays open";
    EXPECT_TRUE(in<QPushButton>("newAnalysisDialog", "newAnalysisCreate")->isEnabled()) << "no longer busy";
    EXPECT_TRUE(runTask(service->from("trader_analyses").select("id").eq("title", title).execute()).rows().isEmpty());

    // Every table and the procedure, as the member and as an administrator.
    const QString analysis = addRow({});
    const QString section =
        runTask(service->from("trader_analysis_sections")
                    .insert(QJsonObject{{"analysis_id", analysis}, {"display_order", 0}, {"title", "oryginał"}})
                    .select("id")
                    .single()
                    .execute())
            .row()
            .value_or(QJsonObject())
            .value("id")
            .toString();
    const QString note = runTask(service->from("trader_analysis_updates")
                                     .insert(QJsonObject{{"analysis_id", analysis}, {"message_md", "oryginał"}})
                                     .select("id")
                                     .single()
                                     .execute())
                             .row()
                             .value_or(QJsonObject())
                             .value("id")
                             .toString();
    // Builds the same list of writes for whichever client is given. The order counts: the deletes
    // come last, with the analysis after its follow-up and section, so each write still finds its
    // row. The closures run after this returns, so they copy the title and ids; the client is held
    // by reference and must outlive the list.
    const auto writes = [&](SupabaseClient &client, const QString &author) {
        const QString made = unique("zapis");
        return QList<std::pair<const char *, std::function<void()>>>{
            {"insert an analysis",
             [&client, made, author] {
                 runTask(client.from("trader_analyses")
                             .insert(QJsonObject{{"title", made}, {"author_id", author}})
                             .execute());
             }},
            {"create through the procedure",
             [&client, made] {
                 // The title gets a "p" at the end, so that it differs from that of the direct
                 // insert in the same list.
                 runTask(
                     client
                         .rpc("create_trader_analysis",
                              QJsonObject{{"p_title", QString(made + "p")},
                                          {"p_subtitle", QJsonValue::Null},
                                          {"p_content_md", "x"},
                                          {"p_visibility", "public"},
                                          {"p_analysis_type", "daily"},
                                          {"p_sections", QJsonArray{QJsonObject{{"title", "a"}, {"contentMd", "b"}}}}})
                         .execute());
             }},
            {"update the analysis",
             [&client, analysis] {
                 runTask(client.from("trader_analyses")
                             .update(QJsonObject{{"title", "zmieniony"}})
                             .eq("id", analysis)
                             .execute());
             }},
            {"insert a section",
             [&client, analysis] {
                 runTask(client.from("trader_analysis_sections")
                             .insert(QJsonObject{{"analysis_id", analysis}, {"display_order", 7}, {"title", "nowa"}})
                             .execute());
             }},
            {"update the section",
             [&client, section] {
                 runTask(client.from("trader_analysis_sections")
                             .update(QJsonObject{{"title", "zmieniona"}})
                             .eq("id", section)
                             .execute());
             }},
            {"insert a follow-up",
             [&client, analysis] {
                 runTask(client.from("trader_analysis_updates")
                             .insert(QJsonObject{{"analysis_id", analysis}, {"message_md", "nowa"}})
                             .execute());
             }},
            {"update the follow-up",
             [&client, note] {
                 runTask(client.from("trader_analysis_updates")
                             .update(QJsonObject{{"message_md", "zmieniona"}})
                             .eq("id", note)
                             .execute());
             }},
            {"delete the follow-up",
             [&client, note] {
                 runTask(client.from("trader_analysis_updates").remove().eq("id", note).execute());
             }},
            {"delete the section",
             [&client, section] {
                 runTask(client.from("trader_analysis_sections").remove().eq("id", section).execute());
             }},
            {"delete the analysis",
             [&client, analysis] {
                 runTask(client.from("trader_analyses").remove().eq("id", analysis).execute());
             }},
        };
    };
    // The analyses are counted by author, which other tests' rows cannot disturb; the sections and
    // follow-ups are counted under the one analysis. Together they show a row added or removed,
    // though not one that was changed.
    const auto counts = [&] {
        return QList<qsizetype>{
            runTask(service->from("trader_analyses").select("id").eq("author_id", memberId).execute()).rows().size(),
            runTask(service->from("trader_analysis_sections").select("id").eq("analysis_id", analysis).execute())
                .rows()
                .size(),
            runTask(service->from("trader_analysis_updates").select("id").eq("analysis_id", analysis).execute())
                .rows()
                .size()};
    };
    const QList<qsizetype> before = counts();
    // 42501 is PostgreSQL's code for insufficient privilege. A row policy that merely hides rows
    // makes an update or delete match nothing and report no error, so expecting the code for every
    // entry also demands that the refusal be told to the caller.
    for (const auto &[name, write] : writes(SupabaseClient::instance(), memberId))
        EXPECT_EQ(codeOf(write), "42501") << name;
    EXPECT_EQ(counts(), before);
    // The counts would not notice a changed text, so the three updates are checked by the values
    // themselves.
    EXPECT_EQ(stored("trader_analyses", analysis).value("title").toString().startsWith("analiza"), true);
    EXPECT_EQ(stored("trader_analysis_sections", section).value("title"), "oryginał");
    EXPECT_EQ(stored("trader_analysis_updates", note).value("message_md"), "oryginał");

    auto boss = makeClient();
    const QString bossEmail = createConfirmedUser(kPassword);
    const auto session = runTask(boss->auth().signInWithPassword(bossEmail, kPassword));
    const QString bossId = session.user ? session.user->id : QString();
    runTask(service->from("users_auth").update(QJsonObject{{"is_admin", true}}).eq("id", bossId).execute());
    // The same list run by a real administrator shows that the requests are well formed: the
    // refusals above were about the account and not about a wrong column or parameter.
    for (const auto &[name, write] : writes(*boss, bossId))
        EXPECT_EQ(codeOf(write), "no error") << name;
    EXPECT_TRUE(stored("trader_analyses", analysis).isEmpty()) << "the administrator deleted it";
    // One from the direct insert, which names its author, and one from the procedure, which is
    // given no author and yet stores the caller as such.
    EXPECT_EQ(runTask(service->from("trader_analyses").select("id").eq("author_id", bossId).execute()).rows().size(),
              2);
}

// Works on the service without opening the screen. The steps run in order on one row, each
// starting from the state the previous one left, so "publishing again" is a real change from
// unpublished to published.
TEST_F(AnalysisManagerBackend, APublishedAnalysisKeepsItsTimeUntilItIsPublishedAgain) {
    signIn(true, true);
    // A time well in the past, so that a new date cannot be mistaken for the seeded one.
    const QString id = addRow({{"published_at", "2024-01-01T10:00:00Z"}});
    const auto publishedAt = [&] {
        return QDateTime::fromString(stored("trader_analyses", id).value("published_at").toString(), Qt::ISODateWithMs);
    };
    const QDateTime first = QDateTime::fromString("2024-01-01T10:00:00Z", Qt::ISODate);
    const struct {
        const char *name;
        bool published;
        bool redated;
    } steps[] = {
        {"a second save while published", true, false},
        {"unpublishing", false, false},
        {"a save while unpublished", false, false},
        {"publishing again", true, true},
    };
    for (const auto &step : steps) {
        // No `published_at` is sent, so whatever happens to the time is not the test's own doing.
        QJsonObject changes{{"title", "t"}, {"is_published", step.published}};
        runTask(TraderAnalysesService::updateAnalysis(id, changes));
        // Two minutes either way allow for the duration of the call and for clocks that differ
        // between the test machine and the back end.
        if (step.redated)
            EXPECT_LT(std::abs(publishedAt().secsTo(QDateTime::currentDateTimeUtc())), 120) << step.name;
        else
            EXPECT_EQ(publishedAt(), first) << step.name;
    }
}

// The new position is the highest one plus one, not the number of sections. At the end the
// positions are 0 and 2: counting would give 2 again and put two sections in one place, while the
// rule gives 3.
TEST_F(AnalysisManagerBackend, AnAddedSectionTakesTheHighestPositionPlusOne) {
    signIn(true, true);
    const QString id = addRow({});
    // Refilled by `add` and not by `remove`, so after a removal the indexes are out of date until
    // the next `add`. The calls below alternate for that reason.
    QStringList ids; // by position
    const auto add = [&] {
        // A blank heading is stored as an empty text.
        runTask(TraderAnalysesService::addSection(id, "", "", std::nullopt));
        EXPECT_EQ(storedSections(id).last().value("title"), "");
        ids = {};
        for (const QJsonObject &row : storedSections(id))
            ids.append(row.value("id").toString());
        return storedSections(id).last().value("display_order").toInt();
    };
    // The index is a place in `ids` as of the last `add`, not a `display_order`; with a gap in the
    // positions the two differ.
    const auto remove = [&](int index) {
        runTask(TraderAnalysesService::deleteSection(ids.at(index)));
    };
    EXPECT_EQ(add(), 0) << "the first";
    EXPECT_EQ(add(), 1);
    EXPECT_EQ(add(), 2);
    remove(2);
    EXPECT_EQ(add(), 2) << "after deleting the highest";
    remove(1);
    EXPECT_EQ(add(), 3) << "a gap below stays";
}

TEST_F(AnalysisManagerBackend, TheListAloneBelowTwelveHundredAndUnpublishedItemsWithoutTheChip) {
    signIn(true, true);
    const QString published = addRow({{"published_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODate)}});
    // It carries a publication time although it is unpublished, so a chip that went by the time
    // instead of `is_published` would show up here.
    const QString draft =
        addRow({{"is_published", false}, {"published_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODate)}});
    const QString deleted = addRow({{"is_active", false}});
    // One case on each side of the limit. The wide one comes last on purpose: the part after the
    // loop needs its sections pane, with the unpublished analysis selected.
    const struct {
        int width;
        bool threePanes;
        const char *screenshot;
    } cases[] = {{1199, false, "analysis_manager_narrow"}, {1200, true, nullptr}};
    for (const auto &c : cases) {
        AdminTraderAnalysisManagerScreen *screen = open(c.width);
        ASSERT_TRUE(waitUntil([&] { return listItem(published) && listItem(draft); }, kLong)) << c.width;
        EXPECT_EQ(screen->showsThreePanes(), c.threePanes) << c.width;
        // The panes are looked up and dereferenced in both cases: the narrow layout hides them and
        // does not leave them out.
        EXPECT_EQ(find("analysisEditorPane")->isVisible(), c.threePanes) << c.width;
        EXPECT_EQ(find("analysisSectionsPane")->isVisible(), c.threePanes) << c.width;
        // The list pane is exactly 382 wide beside the other panes and must have some other width
        // when it stands alone.
        EXPECT_EQ(find("analysisListPane")->width() == 350 + 32, c.threePanes) << "the card look" << c.width;
        EXPECT_TRUE(listItem(published)->findChild<QWidget *>("analysisPublishedChip"));
        EXPECT_FALSE(listItem(draft)->findChild<QWidget *>("analysisPublishedChip"));
        // Checked after the other two have appeared, so the list has been delivered and the
        // missing item is not just late.
        EXPECT_FALSE(listItem(deleted));
        // A tap selects without an editor to show it.
        // A press that met an item of a list being delivered anew is repeated on the new one.
        EXPECT_TRUE(waitUntil(
            [&] {
                if (QWidget *item = laidOutItem(draft))
                    tap(item);
                return screen->selectedAnalysis() && screen->selectedAnalysis()->id == draft;
            },
            kLong));
        if (c.screenshot)
            saveScreenshot(root.get(), c.screenshot);
    }

    // The follow-up text outlives a change of selection and goes to the analysis selected then.
    find<QLineEdit>("analysisUpdateInput")->setText("Nowa notatka");
    AdminTraderAnalysisManagerScreen *screen =
        qobject_cast<AdminTraderAnalysisManagerScreen *>(root->findChild<QWidget *>("admin_trader_analysis_manager"));
    ASSERT_TRUE(screen);
    // Selects the other analysis directly, without a tap on its item. The text typed for the first
    // stays in the field, and sending it must go by the selection at that moment.
    screen->_onSelectAnalysis(TraderAnalysis::fromJson(stored("trader_analyses", published)));
    EXPECT_EQ(find<QLineEdit>("analysisUpdateInput")->text(), "Nowa notatka");
    click(find<QToolButton>("analysisUpdateSend"));
    ASSERT_TRUE(snackIs("Aktualizacja została dodana")) << snack().toStdString();
    EXPECT_EQ(
        runTask(service->from("trader_analysis_updates").select("message_md").eq("analysis_id", published).execute())
            .rows()
            .value(0)
            .value("message_md"),
        "Nowa notatka");
    // The other half of the check: the analysis that was selected while the text was typed has
    // received nothing.
    EXPECT_TRUE(runTask(service->from("trader_analysis_updates").select("id").eq("analysis_id", draft).execute())
                    .rows()
                    .isEmpty());
}

TEST_F(AnalysisManagerBackend, AnyoneButAnAdministratorSeesNoAccessUntilTheProfileSaysSo) {
    // The reverse of the refused member: the back end would allow everything, but the screen goes
    // by the client's profile and shows no manager.
    signIn(true, false);
    AdminTraderAnalysisManagerScreen *screen = open();
    EXPECT_FALSE(screen->showsManager());
    EXPECT_EQ(find<QLabel>("analysis_manager_no_access_text")->text(), "Brak uprawnień administratora");
    EXPECT_FALSE(find("analysisListPane"));
    // Changing the field tells nobody; the notification makes the screen look again. The next
    // check does not wait, so the screen has to switch within that call. The list then loads as on
    // a normal opening.
    auth.userProfile->isAdmin = true;
    auth.notifyListeners();
    EXPECT_TRUE(screen->showsManager());
    EXPECT_TRUE(waitUntil([&] { return find("analysisListContent") && !find("analysisListLoading"); }, kLong));
}

TEST_F(AnalysisManagerBackend, InEnglishTheMenuAndTheDeleteButtonFollowTheAppLanguage) {
    signIn(true, true);
    const QString id = addRow({{"published_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODate)}});
    open(1400, "en");
    ASSERT_TRUE(waitUntil([&] { return listItem(id); }, kLong));
    openMenu(id);
    QStringList texts;
    QWidget *sheet = nullptr;
    for (QWidget *shown : root->findChildren<QWidget *>("analysisActionsSheet"))
        if (shown->isVisible())
            sheet = shown;
    ASSERT_TRUE(sheet);
    // Gathers the texts of all labels in the sheet, so the checks do not depend on their number,
    // order or nesting.
    for (QLabel *label : sheet->findChildren<QLabel *>())
        texts.append(label->text());
    EXPECT_TRUE(texts.contains("Edytuj wpis")) << "the entries themselves are Polish";
    EXPECT_TRUE(texts.contains("Change title, content or settings"));
    EXPECT_TRUE(texts.contains("Permanently delete from the system"));
    saveScreenshot(root.get(), "analysis_manager_menu_en");
    click(find<QPushButton>("analysisDeleteAction"));
    ASSERT_TRUE(waitUntil([&] { return find("analysisDeleteDialog"); }));
    EXPECT_EQ(in<QPushButton>("analysisDeleteDialog", "analysisDeleteConfirm")->text(), "Delete");
    // Cancelling must close the dialog as well as leave the row alone; the wait comes first so
    // that the stored row is read after the dialog is done.
    click(in<QPushButton>("analysisDeleteDialog", "analysisDeleteCancel"));
    ASSERT_TRUE(waitUntil([&] { return !find("analysisDeleteDialog"); }));
    EXPECT_EQ(stored("trader_analyses", id).value("is_active"), true) << "cancelled: nothing written";
}
