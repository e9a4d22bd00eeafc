#include "core/with_timeout.h"

#include "test_support.h"

#include <QCoroTimer>
#include <QTimer>

#include <gtest/gtest.h>

using testing_support::runTask;
using namespace std::chrono_literals;

namespace {

QCoro::Task<int> valueAfter(std::chrono::milliseconds delay, int value, std::shared_ptr<bool> finished = {}) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(delay);
    co_await timer;
    if (finished)
        *finished = true;
    co_return value;
}

QCoro::Task<> failAfter(std::chrono::milliseconds delay) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(delay);
    co_await timer;
    throw std::runtime_error("work failed");
}

QCoro::Task<int> immediate(int value) {
    co_return value;
}

} // namespace

TEST(WithTimeout, ReturnsTheResultOfWorkThatFinishesInTime) {
    EXPECT_EQ(runTask(withTimeout(valueAfter(10ms, 42), 1000ms)), 42);
    EXPECT_EQ(runTask(withTimeout(immediate(7), 10ms)), 7);
}

TEST(WithTimeout, ExpiryLetsTheWaiterGoOnWhileTheWorkKeepsRunning) {
    auto finished = std::make_shared<bool>(false);
    EXPECT_THROW(runTask(withTimeout(valueAfter(300ms, 1, finished), 20ms)), TimeoutError);
    EXPECT_FALSE(*finished);
    EXPECT_TRUE(testing_support::waitUntil([&] { return *finished; }, 2000)) << "the work must not be cancelled";
}

TEST(WithTimeout, PassesOnTheWorksOwnError) {
    try {
        runTask(withTimeout(failAfter(5ms), 1000ms));
        FAIL() << "expected the work's error";
    } catch (const TimeoutError &) {
        FAIL() << "not a time-out";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "work failed");
    }
}

TEST(WithTimeout, FailureAfterExpiryIsDroppedQuietly) {
    EXPECT_THROW(runTask(withTimeout(failAfter(50ms), 5ms)), TimeoutError);
    testing_support::pump(100); // the late failure must not escape anywhere
}
