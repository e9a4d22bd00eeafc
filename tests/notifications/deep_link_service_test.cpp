// The deep-link intake: the link that started the program and the later ones reach the router
// once each, as {"deep_link": link}, while the root component is there.

#include "router_fixture.h"

#include "services/app_links_source.h"
#include "services/deep_link_service.h"

#include <stdexcept>

using notifications_testing::BackendUrlEnv;
using notifications_testing::RouterFixture;
using testing_support::LogCapture;
using testing_support::pump;

namespace {

// Test double for the platform's link source. The counters tell how often the service asked for
// the starting link and for the stream, and a test pushes later links through the controller.
class FakeAppLinks final : public AppLinksSource {
public:
    std::optional<QString> initial;
    bool failInitial = false;
    int initialReads = 0;
    int streamReads = 0;
    StreamController<QString> links = StreamController<QString>::broadcastController();

    std::optional<QString> initialLink() override {
        ++initialReads;
        // The read is counted before the throw, so a failed attempt shows in initialReads too.
        if (failInitial)
            throw std::runtime_error("no app links here");
        return initial;
    }
    Stream<QString> linkStream() override {
        ++streamReads;
        return links.stream();
    }
};

class DeepLinks : public RouterFixture {
protected:
    void SetUp() override {
        RouterFixture::SetUp();
        signIn();
        auto source = std::make_unique<FakeAppLinks>();
        // The raw pointer has to be taken before the move, which leaves the local unique_ptr
        // empty. From then on the service side holds the object and the fixture only borrows it.
        fake = source.get();
        DeepLinkService::setSourceForTesting(std::move(source));
    }
    void TearDown() override {
        DeepLinkService::setSourceForTesting(nullptr);
        RouterFixture::TearDown();
    }
    void initialize(QWidget *context) { testing_support::runTask(DeepLinkService::initialize(context)); }
    // Stream events arrive on the event loop; the router's pauses on the timeline.
    void settle() {
        pump();
        timeline.runUntilIdle();
    }

    BackendUrlEnv env{"https://proj.supabase.co"};
    FakeAppLinks *fake = nullptr;
};

TEST_F(DeepLinks, TheStartingLinkIsRoutedOnceAndInitializingAgainSubscribesNothingNew) {
    fake->initial = QStringLiteral("orvanta:///signal/detail?signalId=5&trader=brastow");
    LogCapture capture;
    // The capture is already open, so the log lines of both calls are counted. The second call
    // must read neither the starting link nor the stream again, hence both counters stay at 1.
    initialize(root.get());
    initialize(root.get());
    settle();
    EXPECT_EQ(stack(), (QStringList{"/main 4", "/trader/brastow"}));
    EXPECT_EQ(fake->initialReads, 1);
    EXPECT_EQ(fake->streamReads, 1);
    EXPECT_EQ(capture.lines().filter("🔗 Received deep link: orvanta:///signal/detail?signalId=5&trader=brastow").size(), 1);
    EXPECT_TRUE(capture.contains("[NOTIFICATION_ROUTER] Handling notification: deep_link_"));
}

TEST_F(DeepLinks, LaterLinksGoToTheRouterAndItsDebounceDropsARepeatWithinHalfASecond) {
    initialize(root.get());
    LogCapture capture;
    fake->links.add(QStringLiteral("orvanta:///macro/calendar"));
    pump();
    // Only 300 ms pass on the fake timeline, so the repeat falls inside the half second. It is
    // still logged as received, and the router is what drops it: two received lines, one
    // debounced. The null link adds no received line.
    timeline.advance(300);
    fake->links.add(QStringLiteral("orvanta:///macro/calendar"));
    pump();
    fake->links.add(QString()); // an event without a link
    settle();
    EXPECT_EQ(stack(), QStringList{"/macroCalendar"});
    EXPECT_EQ(capture.lines().filter("🔗 Received deep link: ").size(), 2);
    EXPECT_EQ(capture.lines().filter("Debounced navigation attempt").size(), 1);

    // Another 1000 ms takes the timeline past the debounce window before the next link.
    timeline.advance(1000);
    fake->links.add(QStringLiteral("orvanta:///home"));
    settle();
    EXPECT_EQ(stack(), QStringList{"/main 0"});
}

TEST_F(DeepLinks, ALinkArrivingWithoutTheRootComponentIsDropped) {
    auto context = std::make_unique<QWidget>();
    initialize(context.get());
    // The widget dies after the subscription was made, so the link meets a live stream but no
    // context. It is dropped before the received line would be logged.
    context.reset();
    LogCapture capture;
    fake->links.add(QStringLiteral("orvanta:///home"));
    settle();
    EXPECT_EQ(stack(), QStringList{"/start"});
    EXPECT_FALSE(capture.contains("Received deep link"));
}

TEST_F(DeepLinks, AFailingSourceLeavesItUninitialisedAndStreamErrorsAreOnlyLogged) {
    fake->failInitial = true;
    LogCapture capture;
    initialize(root.get());
    // A failed read must leave the flag false, because a service that counted itself initialised
    // would turn the retry below into a no-op.
    EXPECT_FALSE(DeepLinkService::isInitialized());
    EXPECT_TRUE(capture.contains("Failed to initialize deep links: no app links here"));

    fake->failInitial = false;
    initialize(root.get());
    EXPECT_TRUE(DeepLinkService::isInitialized()) << "a later call tries again";
    fake->links.addError(std::runtime_error("broken pipe"));
    pump();
    EXPECT_TRUE(capture.contains("Deep link error: broken pipe"));
    fake->links.add(QStringLiteral("orvanta:///home"));
    settle();
    EXPECT_EQ(stack(), QStringList{"/main 0"}) << "the subscription stays";
}

TEST_F(DeepLinks, ARecoveryLinksTokenIsMaskedInEveryLine) {
    fake->initial = QStringLiteral("https://proj.supabase.co/auth/v1/verify?token=rec0very-T0KEN&type=recovery");
    LogCapture capture;
    initialize(root.get());
    settle();
    EXPECT_EQ(stack(), QStringList{"/reset-password rec0very-T0KEN|recovery"});
    // Only the value of the token parameter is replaced; the type stays readable. The router still
    // receives the full token, as the stack above shows, so masking applies to the log text and
    // not to the link.
    EXPECT_TRUE(capture.contains("🔗 Received deep link: https://proj.supabase.co/auth/v1/verify?token=[redacted]&type=recovery"));
    for (const QString &line : capture.lines())
        EXPECT_FALSE(line.contains("rec0very-T0KEN")) << line.toStdString();
}

} // namespace
