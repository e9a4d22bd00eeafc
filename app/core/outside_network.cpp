#include "core/outside_network.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <memory>

QNetworkAccessManager &outsideNetwork() {
    static QPointer<QNetworkAccessManager> manager;
    if (!manager) {
        manager = new QNetworkAccessManager(QCoreApplication::instance());
        manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    }
    return *manager;
}

QCoro::Task<bool> finishedWithin(QNetworkReply *reply, std::chrono::milliseconds timeout) {
    if (reply->isFinished())
        co_return true;
    auto timedOut = std::make_shared<bool>(false);
    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, reply, [reply, timedOut] {
        *timedOut = true;
        reply->abort(); // finishes the reply, which ends the wait below
    });
    timer->start(timeout);
    co_await qCoro(reply, &QNetworkReply::finished);
    timer->stop();
    co_return !*timedOut;
}
