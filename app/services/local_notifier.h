#pragma once

#include <QString>

#include <functional>
#include <memory>

// The operating system's notifications: set up once, then one notification per show() whose click
// runs its callback.
class LocalNotifier {
public:
    virtual ~LocalNotifier() = default;

    // Raises when the platform has no notification server.
    virtual void setup(const QString &appName) = 0;
    virtual void show(const QString &title, const QString &body, std::function<void()> onClick) = 0;

    // The notifications plug-in of the running engine (channel "notifications"); outside an
    // engine its set-up fails.
    static std::unique_ptr<LocalNotifier> fromEngine();
};
