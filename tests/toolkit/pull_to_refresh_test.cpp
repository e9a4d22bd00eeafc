// Pull-to-refresh over a scroll area: wheel and drag beyond the top start one refresh, which runs
// until its task completes; anything short of the distance, or away from the top, starts none.
#include "toolkit/pull_to_refresh.h"

#include "test_support.h"

#include <QApplication>
#include <QCoroTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

using testing_support::pump;
using testing_support::waitUntil;

namespace {

class PullToRefreshTest : public ::testing::Test {
protected:
    void SetUp() override {
        area.resize(400, 300);
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        for (int i = 0; i < 30; ++i)
            column->addWidget(new QLabel(QStringLiteral("row %1").arg(i)));
        area.setWidget(content);
        area.setWidgetResizable(true);
        pull = new PullToRefresh(&area, [this]() -> QCoro::Task<> {
            ++started;
            QTimer wait;
            wait.start(150);
            co_await wait;
            ++finished;
        });
        area.show();
        pump(10);
    }

    void wheel(int eighths) {
        QWidget *viewport = area.viewport();
        const QPointF at(200, 40);
        QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, eighths), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &event);
    }
    void mouse(QEvent::Type type, int y, Qt::MouseButtons buttons) {
        QWidget *viewport = area.viewport();
        const QPointF at(200, y);
        QMouseEvent event(type, at, viewport->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    }

    QScrollArea area;
    PullToRefresh *pull = nullptr;
    int started = 0;
    int finished = 0;
};

} // namespace

TEST_F(PullToRefreshTest, TheWheelBeyondTheTopStartsOneRefreshThatRunsUntilItsTaskEnds) {
    wheel(120);
    EXPECT_EQ(started, 0) << "one notch is short of the distance";
    EXPECT_GT(pull->pullDistance(), 0);
    EXPECT_TRUE(pull->indicator()->isVisible());
    wheel(120);
    EXPECT_EQ(started, 1);
    EXPECT_TRUE(pull->isRefreshing());
    wheel(120);
    wheel(120);
    wheel(120);
    EXPECT_EQ(started, 1) << "one refresh at a time";
    ASSERT_TRUE(waitUntil([&] { return finished == 1; }));
    pump(10);
    EXPECT_FALSE(pull->isRefreshing());
    EXPECT_FALSE(pull->indicator()->isVisible());
}

TEST_F(PullToRefreshTest, AShortWheelPullLapsesAndAwayFromTheTopTheWheelScrolls) {
    wheel(120);
    ASSERT_TRUE(waitUntil([&] { return pull->pullDistance() == 0; }, PullToRefresh::wheelPauseMs * 4));
    wheel(120);
    EXPECT_EQ(started, 0) << "the pause started the pull over";
    pump(PullToRefresh::wheelPauseMs * 2);

    area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
    for (int i = 0; i < 3; ++i)
        wheel(120);
    EXPECT_EQ(started, 0);
    EXPECT_LT(area.verticalScrollBar()->value(), area.verticalScrollBar()->maximum()) << "the wheel still scrolls";
}

TEST_F(PullToRefreshTest, ADragDownPastTheDistanceRefreshesAndAShortOneDoesNot) {
    const int enough = PullToRefresh::triggerDistance * 2 + 20; // the content follows at half the pointer's pace
    mouse(QEvent::MouseButtonPress, 10, Qt::LeftButton);
    mouse(QEvent::MouseMove, 10 + enough / 2, Qt::LeftButton);
    mouse(QEvent::MouseMove, 10 + PullToRefresh::triggerDistance, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, 10 + PullToRefresh::triggerDistance, Qt::NoButton);
    EXPECT_EQ(started, 0) << "released short of the distance";

    mouse(QEvent::MouseButtonPress, 10, Qt::LeftButton);
    mouse(QEvent::MouseMove, 10 + enough, Qt::LeftButton);
    EXPECT_GE(pull->pullDistance(), PullToRefresh::triggerDistance);
    mouse(QEvent::MouseButtonRelease, 10 + enough, Qt::NoButton);
    EXPECT_EQ(started, 1);
    ASSERT_TRUE(waitUntil([&] { return finished == 1 && !pull->isRefreshing(); }));

    area.verticalScrollBar()->setValue(50);
    mouse(QEvent::MouseButtonPress, 10, Qt::LeftButton);
    mouse(QEvent::MouseMove, 10 + enough, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, 10 + enough, Qt::NoButton);
    EXPECT_EQ(started, 1) << "a drag that begins below the top is no pull";
}
