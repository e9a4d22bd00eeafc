#include "toolkit/guided_tour.h"

#include "test_support.h"

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using testing_support::pump;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {

// A window with a tall scrollable column; "deep" sits far below the visible part.
struct TallWindow {
    QWidget window;
    QScrollArea *scroll;
    QWidget *deep;
    QWidget *hidden;

    TallWindow() {
        window.resize(600, 500);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        scroll = new QScrollArea(&window);
        scroll->setWidgetResizable(true);
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->addSpacing(1500);
        deep = new QWidget(content);
        deep->setObjectName("deep");
        deep->setFixedHeight(80);
        column->addWidget(deep);
        column->addSpacing(1500);
        hidden = new QWidget(content);
        hidden->setObjectName("hidden");
        hidden->hide();
        column->addWidget(hidden);
        scroll->setWidget(content);
        layout->addWidget(scroll);
        window.show();
        pump(20);
    }
};

} // namespace

TEST(GuidedTour, FindsOnlyVisibleTargetsByName) {
    TallWindow w;
    EXPECT_EQ(guided_tour::findTarget(&w.window, "deep"), w.deep);
    EXPECT_EQ(guided_tour::findTarget(&w.window, "hidden"), nullptr);
    EXPECT_EQ(guided_tour::findTarget(&w.window, "absent"), nullptr);
}

TEST(GuidedTour, ScrollsATargetSoThatItsTopSitsAtTheAlignment) {
    TallWindow w;
    EXPECT_GT(guided_tour::windowRect(w.deep).top(), 500);
    EXPECT_TRUE(runTask(guided_tour::scrollIntoView(w.deep, 0.3, 100)));
    const double top = guided_tour::windowRect(w.deep).top();
    EXPECT_NEAR(top, 0.3 * w.scroll->viewport()->height(), 2.0);
    EXPECT_FALSE(runTask(guided_tour::scrollIntoView(w.deep, 0.3, 100))) << "already in place";
}

TEST(GuidedTour, AHighlightEndsOnATapOrOnSkipAndPlacesItsCard) {
    TallWindow w;
    runTask(guided_tour::scrollIntoView(w.deep, 0.3, 50));
    guided_tour::Options options;
    options.skipLabel = "Skip";
    options.placement = guided_tour::CardPlacement::Above;
    std::optional<guided_tour::Outcome> outcome;
    // Named closures: they must outlive their suspended coroutines.
    auto first = [&]() -> QCoro::Task<> {
        auto *card = new QWidget;
        card->setFixedHeight(60);
        outcome = co_await guided_tour::highlight(w.deep, card, options);
    };
    auto run = first();
    auto *overlay = guided_tour::currentOverlay(&w.window);
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->geometry(), w.window.rect());
    EXPECT_LT(overlay->card()->geometry().bottom(), overlay->holeRect().top()) << "card above the hole";
    EXPECT_NEAR(overlay->holeRect().top(), guided_tour::windowRect(w.deep).top() - 10, 0.5) << "10 px of padding";
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(3, 3));
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }, 2000));
    EXPECT_EQ(*outcome, guided_tour::Outcome::Finished);

    outcome.reset();
    auto second = [&]() -> QCoro::Task<> {
        outcome = co_await guided_tour::highlight(w.deep, new QWidget, options);
    };
    auto again = second();
    guided_tour::currentOverlay(&w.window)->skipButton()->click();
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }, 2000));
    EXPECT_EQ(*outcome, guided_tour::Outcome::Skipped);
    pump(20);
    EXPECT_EQ(guided_tour::currentOverlay(&w.window), nullptr);
}
