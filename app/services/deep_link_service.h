#pragma once

#include <QCoroTask>
#include <QString>

#include <memory>

class AppLinksSource;
class QWidget;

// Hands every application link to the notification router as the payload {"deep_link": link}:
// the link that started the program and each one that arrives while it runs. Started once by the
// root component after its first frame; static, no instance.
class DeepLinkService final {
public:
    DeepLinkService() = delete;

    // Effective once: a failure leaves the service uninitialised, so a later call tries again.
    // `context` only tells whether the root component is still there when a link arrives.
    static QCoro::Task<> initialize(QWidget *context);
    static bool isInitialized();

    // Replaces the platform's source and forgets the subscription (tests).
    static void setSourceForTesting(std::unique_ptr<AppLinksSource> source);

private:
    static void handleDeepLink(const QString &link);
};
