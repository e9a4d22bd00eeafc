#pragma once

#include <QCoroTask>
#include <QString>

#include <stdexcept>

class DotEnv;

class EnvError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The application's environment file (the asset ".env"), read once at start-up.
//
// The back-end address must use https and lie under the provider's domain, a deployment
// setting with a build-time default. A local back end on loopback passes only where the
// build (or a test) allows it.
class EnvLoader final {
public:
    // Loads and validates once; throws EnvError when the file cannot be read or a check fails.
    // After a failed validation the values stay loaded and can still be read.
    static QCoro::Task<> initialize();

    // Throws EnvError when not loaded, or when the key is missing or empty.
    static QString getRequired(const QString &key);
    // The trimmed value, or `fallback` when not loaded or missing or empty.
    static QString getOptional(const QString &key, const QString &fallback = {});
    // True for "true", "1", "yes" and "on" (trimmed, any case); false otherwise and when not loaded.
    static bool getBool(const QString &key);

    static bool isLoaded();

    static QString backendDomain();
    static void setBackendDomain(const QString &domain);
    static bool allowsLoopbackBackend();
    static void setAllowLoopbackBackend(bool allow);

    // Forgets what was loaded and restores the default settings.
    static void resetForTesting();

private:
    static void validateEnvironmentVariables();
    static bool isAcceptedBackendUrl(const QString &url);
};
