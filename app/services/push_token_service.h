#pragma once

#include "supabase/supabase_client.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class QTimer;

// This device's push record in push_tokens, process-wide: the stable device id, the messaging
// token (the record's key) and the record's language, plus a keep-alive every ten minutes. The
// desktop has no messaging service, so no token is ever known here and nothing is sent; the
// service still keeps its ids and its timer so that a platform with a token works the same way.
class PushTokenService final {
public:
    static constexpr int keepAliveIntervalMs = 600 * 1000;
    static inline const QString deviceIdKey = QStringLiteral("push_device_id");
    static inline const QString lastTokenKey = QStringLiteral("push_last_token");
    static inline const QString lastLanguageKey = QStringLiteral("push_last_language");

    static PushTokenService &instance();
    ~PushTokenService();

    // Once: the device id (made and stored when absent), the last token and language from the
    // preferences, then the keep-alive timer. Throws when the preferences store fails; the service
    // then stays uninitialised and a later call tries again.
    QCoro::Task<> initialize();
    // Refreshes last_seen_at of this device's record; answers whether the back end took it.
    QCoro::Task<bool> keepAlive();
    // Sets the record's language ("pl" or "en"); answers whether the back end took it. Never throws.
    QCoro::Task<bool> updateLanguage(QString language);

    bool isInitialized() const { return _initialized; }
    std::optional<QString> deviceId() const { return _deviceId; }
    std::optional<QString> currentToken() const { return _currentToken; }
    QString language() const { return _language; }
    bool keepAliveRunning() const;

    // The name-based id of a device whose id is made at `epochMs`.
    static QString stableDeviceIdAt(qint64 epochMs);

    // Tests act through a client of their own (nullptr: the process-wide one) and start afresh.
    void useClient(supabase::SupabaseClient *client) { _client = client; }
    void resetForTesting();
    // Runs what one tick of the keep-alive timer runs.
    void tickForTesting() { _onTick(); }

private:
    PushTokenService();

    supabase::SupabaseClient &_supabase() const;
    QString _getStableDeviceId() const;
    void _startKeepAliveTimer();
    void _onTick();

    std::optional<QString> _deviceId;
    std::optional<QString> _currentToken;
    QString _language = QStringLiteral("pl");
    bool _initialized = false;
    std::unique_ptr<QTimer> _keepAliveTimer;
    QPointer<supabase::SupabaseClient> _client;
};
