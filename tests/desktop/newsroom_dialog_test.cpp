// The newsroom dialog over the scripted back end: opened from the dashboard's newsroom title, its
// paging by scroll (a full page asks for the next, a short or empty one ends it, one read at a
// time), its tiles (unfolding by title, chips coloured by label, times on the member's clock);
// screenshots in both languages.

#include "workspace_fixture.h"

#include "desktop/panels/panel_widget.h"
#include "desktop/workspace/newsroom_dialog.h"
#include "features/onboarding/onboarding_targets.h"
#include "ui/orvanta_theme.h"

#include "toolkit/overlays.h"

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace dashboard_testing;
using testing_support::runTask;
using testing_support::saveScreenshot;

namespace {

// Leaves a field out instead of sending it blank: an empty timestamp gives a row with no
// "timestamp" key, an empty document a row with no explanations. An empty title becomes a numbered
// one, so rows made from numbers alone have distinct titles, which matters because tiles unfold by
// title.
QJsonObject newsRow(int n, const QString &title = {}, const QJsonObject &document = {},
                    const QString &timestamp = "2026-01-05T09:00:00Z") {
    QJsonObject row{{"id", n}, {"title", title.isEmpty() ? QStringLiteral("Wiadomość %1").arg(n) : title}};
    if (!timestamp.isEmpty())
        row.insert("timestamp", timestamp);
    if (!document.isEmpty()) {
        row.insert("ai_explanation", document);
        // The English copy differs from the Polish one in its "about" text alone, prefixed with
        // "EN ", so a test can tell from the label which of the two explanations the tile picked.
        QJsonObject english = document;
        if (english.contains("about"))
            english.insert("about", QString("EN " + document.value("about").toString()));
        row.insert("ai_explanation_en", english);
    }
    return row;
}

// Ids run on from first: page(20, 17) gives ids 20 to 36, which follow page(0, 20) with no
// overlap.
QJsonArray page(int first, int count) {
    QJsonArray rows;
    for (int i = 0; i < count; ++i)
        rows.append(newsRow(first + i));
    return rows;
}

// Serves the news path from pages and records the dialog's reads in offsets, so a test checks
// paging by comparing the recorded offsets with the expected ones. Tests fill pages before calling
// openDialog, as the first page is read on opening.
class NewsroomDialogTest : public WorkspaceFixture {
protected:
    void SetUp() override {
        WorkspaceFixture::SetUp();
        // The dialog's pages by offset; the dashboard's own read (limit 5) gets the first rows.
        backend.server.setHandler([this](const Request &r) {
            // Requests for other paths still go to the fixture's back end, which the rest of the
            // workspace needs to open.
            if (r.path() != "/rest/v1/news")
                return backend.answer(r);
            const int offset = r.query("offset").toInt();
            const int limit = r.query("limit").toInt();
            // The page size tells the dialog's reads from the dashboard's, so offsets holds the
            // dialog's alone and a lone 0 means one read.
            if (limit == NewsroomDialog::pageSize)
                offsets.append(offset);
            Reply reply = json(200, slice(offset, limit));
            // Read at each request, so a test can slow down later pages after the first has
            // arrived quickly.
            reply.delayMs = delayMs;
            return reply;
        });
    }
    QJsonArray slice(int offset, int limit) const {
        QJsonArray rows;
        // An offset with no entry gives an empty array, so a test that registers nothing gets an
        // empty first page.
        const QJsonArray all = pages.value(offset);
        for (int i = 0; i < std::min<qsizetype>(limit, all.size()); ++i)
            rows.append(all.at(i));
        return rows;
    }

    // Opens the dialog from the newsroom panel's title and waits for its first page.
    NewsroomDialog *openDialog(const char *language = "en") {
        open(language);
        auto *panel = workspace->findChild<QWidget *>(OnboardingTargets::desktopNewsroom)->findChild<PanelWidget *>();
        EXPECT_TRUE(panel && panel->hasTitleAction());
        QTest::mouseClick(panel->titleButton(), Qt::LeftButton, {}, QPoint(4, 4));
        EXPECT_TRUE(waitUntil([&] { return root->findChild<NewsroomDialog *>() != nullptr; }, 2000));
        dialog = root->findChild<NewsroomDialog *>();
        // The expectations above don't stop the test, so a dialog that never appeared leaves a
        // null pointer here. Callers check it with ASSERT_TRUE before going on.
        if (dialog)
            EXPECT_TRUE(waitUntil([&] { return !dialog->isLoading(); }, 3000));
        pump(50);
        return dialog;
    }
    QString badge() const { return labelText("newsroom_count", dialog); }
    // Asks whether the row is hidden within the dialog, not whether it is on screen: a spinner row
    // scrolled out of sight still counts as shown.
    bool spinnerRowShown() const { return dialog->findChild<QWidget *>("newsroom_more_spinner")->isVisibleTo(dialog); }
    void scrollToEnd() {
        QScrollBar *bar = dialog->list()->verticalScrollBar();
        bar->setValue(bar->maximum());
        pump(20);
    }
    QList<QWidget *> tiles() const { return dialog->findChildren<QWidget *>("newsroom_tile"); }

    QHash<int, QJsonArray> pages;
    QList<int> offsets;
    int delayMs = 0;
    // Turns null by itself when the dialog is destroyed, which is how a test sees that closing has
    // finished.
    QPointer<NewsroomDialog> dialog;
};

} // namespace

TEST(NewsroomDialogRules, SizeAndChipColours) {
    // The sizes fit 55% of the width and 80% of the height, held to 500–820 by 400–900. 1280x820
    // gives 704x656; 800x400 would give 440x320 and is raised to 500x400; 2400x1600 would give
    // 1320x1280 and is cut to 820x900.
    const struct {
        QSize window;
        QSize dialog;
    } sizes[] = {
        {{1280, 820}, {704, 656}}, {{800, 400}, {500, 400}}, {{2400, 1600}, {820, 900}}, {{1000, 600}, {550, 480}}};
    for (const auto &c : sizes)
        EXPECT_EQ(NewsroomDialog::sizeFor(c.window), c.dialog) << c.window.width() << "x" << c.window.height();
    // The labels come in mixed case on purpose: the colour must not depend on how the back end
    // spells them.
    EXPECT_EQ(NewsroomDialog::chipColour("Actual"), OrvantaTheme::deskAccent);
    EXPECT_EQ(NewsroomDialog::chipColour("FORECAST"), OrvantaTheme::deskTextGrey);
    EXPECT_EQ(NewsroomDialog::chipColour("revised"), OrvantaTheme::deskAmber);
    EXPECT_EQ(NewsroomDialog::chipColour("previous"), OrvantaTheme::role("deskTextDimGrey"));
}

TEST_F(NewsroomDialogTest, AFullPageAsksForTheNextOnScrollAndAShortOneEndsThePaging) {
    pages.insert(0, page(0, 20));
    pages.insert(20, page(20, 17));
    openDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->items().size(), 20);
    // The plus marks a count that may still grow; it goes once a short page has ended the paging.
    EXPECT_EQ(badge(), "20+");
    EXPECT_TRUE(spinnerRowShown());
    EXPECT_EQ(offsets, QList<int>{0});

    // Many scroll events while the page is on its way: one read.
    delayMs = 300;
    QScrollBar *bar = dialog->list()->verticalScrollBar();
    // With a shorter range every scroll position would lie within the prefetch distance, and the
    // "not yet near the end" check would mean nothing.
    ASSERT_GT(bar->maximum(), NewsroomDialog::prefetchExtent) << "the first page overflows the dialog";
    bar->setValue(bar->maximum() - NewsroomDialog::prefetchExtent - 50);
    pump(20);
    EXPECT_EQ(offsets, QList<int>{0}) << "not yet near the end";
    for (int i = 0; i < 5; ++i) {
        // Each pass moves the bar by one pixel, since a scroll bar reports no change when set to
        // the value it already has.
        bar->setValue(bar->maximum() - i);
        pump(5);
    }
    ASSERT_TRUE(waitUntil([&] { return dialog->items().size() == 37; }, 3000));
    pump(50);
    // The second offset is the number of rows already loaded, 20; the 17 rows it brings make 37.
    EXPECT_EQ(offsets, (QList<int>{0, 20}));
    EXPECT_EQ(badge(), "37");
    EXPECT_FALSE(spinnerRowShown());
    scrollToEnd();
    // Going back to the top makes the next scroll to the end a real movement that could trigger a
    // read.
    bar->setValue(0);
    scrollToEnd();
    pump(100);
    EXPECT_EQ(offsets, (QList<int>{0, 20})) << "a short page ends the paging";
}

TEST_F(NewsroomDialogTest, AnEmptyFirstPageSaysSoAndNeverAsksAgain) {
    for (const char *language : {"en", "pl"}) {
        offsets.clear();
        openDialog(language);
        ASSERT_TRUE(dialog);
        // Wrapping in QByteArray below compares the text; two plain char pointers would be
        // compared by address.
        EXPECT_EQ(labelText("newsroom_empty", dialog),
                  language == QByteArray("en") ? "No news available" : "Brak wiadomości");
        EXPECT_TRUE(dialog->findChild<QWidget *>("newsroom_empty")->isVisibleTo(dialog));
        EXPECT_EQ(badge(), "0");
        EXPECT_FALSE(dialog->hasMore());
        // An empty list has nothing to scroll, so the load is called directly to show that it
        // sends no request once hasMore is false.
        dialog->_loadMore();
        pump(50);
        EXPECT_EQ(offsets, QList<int>{0});
        saveScreenshot(root.get(), QStringLiteral("newsroom_dialog_empty_%1").arg(language));
        root.reset();
    }

    // A failed read answers an empty page too, and ends the paging the same way.
    backend.overrides.insert("/rest/v1/news", refusal());
    // The handler from SetUp answers the news path itself and would never reach the override, so
    // it is replaced by one that passes everything to the back end.
    backend.server.setHandler([this](const Request &r) { return backend.answer(r); });
    openDialog();
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(dialog->hasMore());
    EXPECT_EQ(labelText("newsroom_empty", dialog), "No news available");
}

TEST_F(NewsroomDialogTest, TilesUnfoldByTitleWithChipsAndShowTheTimeOnTheMembersClock) {
    runTask(TimezoneService::initialize());
    // Set before the dialog opens, so the tiles are built with this zone. New York is five hours
    // behind UTC in January.
    runTask(TimezoneService::setSelectedTimezone(QStringLiteral("America/New_York")));
    // The time in the document differs from the row's own 09:00 timestamp, so the tile shows which
    // one it uses: 14:30 UTC reads 09:30, while the row's would read 04:00.
    const QJsonObject figures{
        {"about", "Inflacja wyższa od prognoz."},
        {"generated_at", "2026-01-05T14:30:00Z"},
        {"market_context", QJsonObject{{"currency", "USD"}}},
        {"numbers",
         QJsonObject{
             {"Actual", "3.1%"}, {"FORECAST", "2.9%"}, {"previous", "2.7%"}, {"revised", "2.8%"}, {"surprise", ""}}}};
    pages.insert(
        0, QJsonArray{
               newsRow(1, "CPI y/y", figures),
               newsRow(2, "Bare",
                       QJsonObject{{"numbers", QJsonObject{{"actual", ""}}}, {"generated_at", "2026-01-05T10:00:00Z"}}),
               newsRow(3, "CPI y/y", figures),
               newsRow(4, "Undated", QJsonObject{{"market_context", QJsonObject{{"currency", "EUR"}}}}, ""),
           });
    openDialog();
    ASSERT_TRUE(dialog);
    QList<QWidget *> shown = tiles();
    ASSERT_EQ(shown.size(), 4);
    EXPECT_EQ(badge(), "4");

    EXPECT_EQ(labelText("newsroom_tile_time", shown[0]), "05 Jan  09:30") << "14:30 UTC on New York's clock";
    EXPECT_EQ(labelText("newsroom_tile_currency", shown[0]), "USD");
    EXPECT_EQ(labelText("newsroom_tile_time", shown[1]), "05 Jan  05:00");
    EXPECT_TRUE(labelText("newsroom_tile_currency", shown[1]).isEmpty());
    EXPECT_TRUE(labelText("newsroom_tile_time", shown[3]).isEmpty()) << "no time: no second line";
    EXPECT_TRUE(labelText("newsroom_tile_currency", shown[3]).isEmpty()) << "not even for its currency";

    // Without about text and with only empty figures: no arrow, no reaction.
    EXPECT_EQ(shown[1]->findChild<QWidget *>("newsroom_tile_arrow"), nullptr);
    QTest::mouseClick(shown[1], Qt::LeftButton, {}, QPoint(10, 10));
    pump(30);
    EXPECT_FALSE(dialog->isUnfolded("Bare"));
    EXPECT_EQ(shown[1]->findChild<QWidget *>("newsroom_tile_details"), nullptr);

    // Two tiles with one title unfold together.
    ASSERT_NE(shown[0]->findChild<QWidget *>("newsroom_tile_arrow"), nullptr);
    QTest::mouseClick(shown[0], Qt::LeftButton, {}, QPoint(10, 10));
    pump(250);
    EXPECT_TRUE(dialog->isUnfolded("CPI y/y"));
    // Rows 1 and 3 share a title, and the unfolded state is kept by title, so one click opens
    // both.
    for (QWidget *tile : {shown[0], shown[2]}) {
        EXPECT_TRUE(tile->findChild<QWidget *>("newsroom_tile_details")->isVisibleTo(tile));
        EXPECT_EQ(labelText("newsroom_tile_about", tile), "EN Inflacja wyższa od prognoz.");
    }
    QStringList labels, values;
    QList<QColor> colours;
    for (QWidget *chip : shown[0]->findChildren<QWidget *>("newsroom_chip")) {
        labels.append(labelText("newsroom_chip_label", chip));
        values.append(labelText("newsroom_chip_value", chip));
        colours.append(chip->property("colour").value<QColor>());
    }
    // QJsonObject keeps its keys sorted, capitals before small letters, which gives this order.
    // The two trailing spaces are part of the label.
    EXPECT_EQ(labels, (QStringList{"Actual  ", "FORECAST  ", "previous  ", "revised  "}))
        << "no chip for an empty value";
    EXPECT_EQ(values, (QStringList{"3.1%", "2.9%", "2.7%", "2.8%"}));
    EXPECT_EQ(colours, (QList<QColor>{OrvantaTheme::deskAccent, OrvantaTheme::deskTextGrey,
                                      OrvantaTheme::role("deskTextDimGrey"), OrvantaTheme::deskAmber}));
    saveScreenshot(root.get(), "newsroom_dialog_en");

    // Clicking the other tile of the pair folds the first one too. Its details widget stays in the
    // tile, hidden, so visibility is checked and not existence.
    QTest::mouseClick(shown[2], Qt::LeftButton, {}, QPoint(10, 10));
    pump(250);
    EXPECT_FALSE(shown[0]->findChild<QWidget *>("newsroom_tile_details")->isVisibleTo(shown[0]));

    QTest::mouseClick(dialog->findChild<QPushButton *>("newsroom_close"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return dialog.isNull(); }, 2000)) << "the close control closes it";
    EXPECT_EQ(currentBarrierDialog(root.get()), nullptr);

    // In Polish, with the language read again for the page: Polish explanations and month names.
    root.reset();
    openDialog("pl");
    ASSERT_TRUE(dialog);
    // The earlier tile pointers died with the old root, so the list must be fetched again before
    // use.
    shown = tiles();
    ASSERT_EQ(shown.size(), 4);
    EXPECT_EQ(labelText("newsroom_tile_time", shown[0]), "05 sty  09:30");
    QTest::mouseClick(shown[0], Qt::LeftButton, {}, QPoint(10, 10));
    pump(250);
    // The missing "EN " prefix shows that the text came from the Polish explanation.
    EXPECT_EQ(labelText("newsroom_tile_about", shown[0]), "Inflacja wyższa od prognoz.");
    saveScreenshot(root.get(), "newsroom_dialog_pl");
}
