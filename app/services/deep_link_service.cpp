#include "services/deep_link_service.h"

#include "core/clock.h"
#include "core/detached.h"
#include "core/log.h"
#include "notifications/notification_router.h"
#include "services/app_links_source.h"

#include <QPointer>
#include <QWidget>

namespace {

struct State {
    std::unique_ptr<AppLinksSource> appLinks;
    bool initialized = false;
    StreamSubscription subscription;
};

State &state() {
    static State s;
    return s;
}

AppLinksSource &appLinks() {
    State &s = state();
    if (!s.appLinks)
        s.appLinks = AppLinksSource::fromEngine();
    return *s.appLinks;
}

} // namespace

QCoro::Task<> DeepLinkService::initialize(QWidget *context) {
    State &s = state();
    if (s.initialized)
        co_return;
    const QPointer<QWidget> root(context);
    try {
        if (const auto initial = appLinks().initialLink(); initial && root)
            handleDeepLink(*initial);
        s.subscription = appLinks().linkStream().listen(
            [root](const QString &link) {
                // A link that arrives while the root component is gone is dropped.
                if (!link.isEmpty() && root)
                    handleDeepLink(link);
            },
            [](std::exception_ptr error) {
                Log::print(QStringLiteral("Deep link error: ") + streamErrorMessage(error));
            });
        s.initialized = true;
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("Failed to initialize deep links: ") + QString::fromUtf8(e.what()));
    }
}

bool DeepLinkService::isInitialized() {
    return state().initialized;
}

void DeepLinkService::setSourceForTesting(std::unique_ptr<AppLinksSource> source) {
    State &s = state();
    s.subscription.cancel();
    s.initialized = false;
    s.appLinks = std::move(source);
}

void DeepLinkService::handleDeepLink(const QString &link) {
    // The log's redaction masks a token in the link.
    Log::print(QStringLiteral("🔗 Received deep link: ") + link);
    NotificationMessage message{QStringLiteral("deep_link_") + QString::number(Clock::nowMs()),
                                {{QStringLiteral("deep_link"), link}}};
    runDetached(NotificationRouter::instance().handleNotificationOpen(std::move(message)));
}
