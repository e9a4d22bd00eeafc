#include "core/stream.h"

#include "test_support.h"

#include <gtest/gtest.h>

using testing_support::pump;

namespace {

struct Recorder {
    QStringList events;
    StreamSubscription listen(const Stream<int> &stream) {
        return stream.listen([this](const int &v) { events << QString::number(v); },
                             [this](std::exception_ptr e) { events << "error:" + streamErrorMessage(e); },
                             [this] { events << "done"; });
    }
};

} // namespace

TEST(Stream, DeliversValuesErrorsAndEndAsynchronouslyInOrder) {
    StreamController<int> controller;
    Recorder r;
    auto sub = r.listen(controller.stream());
    controller.add(1);
    controller.addError(std::runtime_error("boom"));
    controller.add(2);
    controller.close();
    controller.add(3); // after close: dropped
    EXPECT_TRUE(r.events.isEmpty()) << "delivery must not be synchronous";
    pump();
    EXPECT_EQ(r.events, (QStringList{"1", "error:boom", "2", "done"}));
}

TEST(Stream, SingleSubscriptionBuffersUntilListenedAndRefusesASecondListener) {
    StreamController<int> controller;
    controller.add(7);
    controller.add(8);
    Recorder r;
    auto sub = r.listen(controller.stream());
    EXPECT_THROW(controller.stream().listen([](const int &) {}), std::logic_error);
    pump();
    EXPECT_EQ(r.events, (QStringList{"7", "8"}));
}

TEST(Stream, BroadcastDeliversOnlyToListenersPresentWhenAdded) {
    StreamController<int> controller(true);
    controller.add(1); // nobody listens: dropped
    Recorder early;
    auto a = early.listen(controller.stream());
    controller.add(2);
    Recorder late;
    auto b = late.listen(controller.stream());
    controller.add(3);
    pump();
    EXPECT_EQ(early.events, (QStringList{"2", "3"}));
    EXPECT_EQ(late.events, (QStringList{"3"}));
}

TEST(Stream, CancelStopsDeliveryEvenOfQueuedEventsAndRunsTheHook) {
    StreamController<int> controller;
    int cancels = 0;
    controller.setOnCancel([&] { ++cancels; });
    Recorder r;
    auto sub = r.listen(controller.stream());
    controller.add(1);
    sub.cancel();
    sub.cancel();
    pump();
    EXPECT_TRUE(r.events.isEmpty());
    EXPECT_EQ(cancels, 1);
    EXPECT_FALSE(controller.hasListener());
}

TEST(Stream, SubscriptionCancelsWhenDestroyed) {
    StreamController<int> controller(true);
    bool cancelled = false;
    controller.setOnCancel([&] { cancelled = true; });
    Recorder r;
    {
        auto sub = r.listen(controller.stream());
        EXPECT_TRUE(controller.hasListener());
    }
    EXPECT_TRUE(cancelled);
    controller.add(1);
    pump();
    EXPECT_TRUE(r.events.isEmpty());
}

TEST(Stream, BroadcastHooksFireForFirstListenerAndLastCancel) {
    StreamController<int> controller(true);
    int listens = 0, cancels = 0;
    controller.setOnListen([&] { ++listens; });
    controller.setOnCancel([&] { ++cancels; });
    auto a = controller.stream().listen([](const int &) {});
    auto b = controller.stream().listen([](const int &) {});
    a.cancel();
    EXPECT_EQ(cancels, 0);
    b.cancel();
    EXPECT_EQ(listens, 1);
    EXPECT_EQ(cancels, 1);
}

TEST(Stream, EndOfASingleStreamRunsTheCancelHook) {
    StreamController<int> controller;
    bool cancelled = false;
    controller.setOnCancel([&] { cancelled = true; });
    auto sub = controller.stream().listen([](const int &) {});
    controller.close();
    pump();
    EXPECT_TRUE(cancelled);
}

TEST(Stream, MapTransformsValuesAndTurnsThrowsIntoErrors) {
    StreamController<int> controller;
    QStringList seen;
    auto mapped = controller.stream().map([](const int &v) {
        if (v < 0)
            throw std::runtime_error("negative");
        return QString::number(v * 10);
    });
    auto sub = mapped.listen([&](const QString &s) { seen << s; },
                             [&](std::exception_ptr e) { seen << "error:" + streamErrorMessage(e); },
                             [&] { seen << "done"; });
    controller.add(1);
    controller.add(-1);
    controller.add(2);
    controller.close();
    pump();
    pump();
    EXPECT_EQ(seen, (QStringList{"10", "error:negative", "20", "done"}));
}
