#include "services/push_token_service.h"

#include "core/clock.h"
#include "core/detached.h"
#include "core/log.h"
#include "core/preferences.h"
#include "core/stream.h"
#include "supabase/supabase_client.h"

#include <QTimer>
#include <QUuid>

#include <exception>
#include <stdexcept>

using supabase::SupabaseClient;

namespace {

QString nowUtcIso() {
    return Clock::now().toUTC().toString(Qt::ISODateWithMs);
}

// A tick does not use the answer.
QCoro::Task<> keepAliveIgnoringAnswer(PushTokenService *service) {
    co_await service->keepAlive();
}

} // namespace

PushTokenService &PushTokenService::instance() {
    static PushTokenService *service = new PushTokenService;
    return *service;
}

PushTokenService::PushTokenService() = default;
PushTokenService::~PushTokenService() = default;

SupabaseClient &PushTokenService::_supabase() const {
    if (_client)
        return *_client;
    return SupabaseClient::instance();
}

QString PushTokenService::stableDeviceIdAt(qint64 epochMs) {
    // The RFC 4122 DNS namespace.
    static const QUuid dns(QStringLiteral("6ba7b810-9dad-11d1-80b4-00c04fd430c8"));
    const QString name =
        QStringLiteral("unknown-device-") + QString::number(epochMs) + QStringLiteral("|com.orvanta.app");
    return QUuid::createUuidV5(dns, name.toUtf8()).toString(QUuid::WithoutBraces).toLower();
}

QString PushTokenService::_getStableDeviceId() const {
    return stableDeviceIdAt(Clock::nowMs());
}

QCoro::Task<> PushTokenService::initialize() {
    if (_initialized)
        co_return;
    try {
        Preferences &prefs = Preferences::instance();
        if (!prefs.isOpen())
            throw std::runtime_error("the preferences store is not open");
        std::optional<QString> deviceId = prefs.getString(deviceIdKey);
        if (!deviceId) {
            deviceId = _getStableDeviceId();
            if (!prefs.setString(deviceIdKey, *deviceId))
                throw std::runtime_error("the preferences store did not take " + deviceIdKey.toStdString());
            Log::print(QStringLiteral("[PUSH] Generated new stable device ID: ") + *deviceId);
        } else {
            Log::print(QStringLiteral("[PUSH] Using existing stable device ID: ") + *deviceId);
        }
        _deviceId = deviceId;
        _currentToken = prefs.getString(lastTokenKey);
        _language = prefs.getString(lastLanguageKey).value_or(QStringLiteral("pl"));
        Log::print(QStringLiteral("[PUSH] Current language: ") + _language);
        _initialized = true;
        Log::print(QStringLiteral("[PUSH] PushTokenService initialized successfully"));
        _startKeepAliveTimer();
    } catch (const std::exception &e) {
        _initialized = false;
        Log::print(QStringLiteral("[PUSH] Error initializing PushTokenService: ") + QString::fromUtf8(e.what()));
        throw;
    }
}

void PushTokenService::_startKeepAliveTimer() {
    if (!_keepAliveTimer) {
        _keepAliveTimer = std::make_unique<QTimer>();
        QObject::connect(_keepAliveTimer.get(), &QTimer::timeout, [this] { _onTick(); });
    }
    _keepAliveTimer->stop();
    _keepAliveTimer->start(keepAliveIntervalMs);
    Log::print(QStringLiteral("[PUSH] Keep-alive timer started (10 min interval)"));
}

bool PushTokenService::keepAliveRunning() const {
    return _keepAliveTimer && _keepAliveTimer->isActive();
}

void PushTokenService::_onTick() {
    if (_initialized && _currentToken)
        runDetached(keepAliveIgnoringAnswer(this));
}

QCoro::Task<bool> PushTokenService::keepAlive() {
    if (!_initialized || !_currentToken) {
        Log::print(QStringLiteral("[PUSH] Service not initialized or no token, skipping keep-alive"));
        co_return false;
    }
    std::exception_ptr failure;
    try {
        const QString token = *_currentToken;
        const QJsonObject values{{QStringLiteral("device_token"), token},
                                 {QStringLiteral("last_seen_at"), nowUtcIso()}};
        co_await _supabase()
            .from(QStringLiteral("push_tokens"))
            .update(values)
            .eq(QStringLiteral("device_token"), token)
            .execute();
        Log::print(QStringLiteral("[PUSH] Keep-alive successful"));
        co_return true;
    } catch (...) {
        failure = std::current_exception();
    }
    Log::print(QStringLiteral("[PUSH] Error during keep-alive: ") + streamErrorMessage(failure));
    co_return false;
}

QCoro::Task<bool> PushTokenService::updateLanguage(QString language) {
    if (!_initialized || !_currentToken) {
        Log::print(QStringLiteral("[PUSH] Service not initialized or no token, skipping language update"));
        co_return false;
    }
    std::exception_ptr failure;
    try {
        Log::print(QStringLiteral("[PUSH] Updating language to: ") + language);
        const QString token = *_currentToken;
        const QJsonObject values{{QStringLiteral("language"), language}, {QStringLiteral("last_seen_at"), nowUtcIso()}};
        co_await _supabase()
            .from(QStringLiteral("push_tokens"))
            .update(values)
            .eq(QStringLiteral("device_token"), token)
            .execute();
        // Kept only once the record holds it, so a failed update leaves the old language in place.
        if (!Preferences::instance().setString(lastLanguageKey, language))
            throw std::runtime_error("the preferences store did not take " + lastLanguageKey.toStdString());
        _language = language;
        Log::print(QStringLiteral("[PUSH] Language updated successfully to: ") + language);
        co_return true;
    } catch (...) {
        failure = std::current_exception();
    }
    Log::print(QStringLiteral("[PUSH] Error updating language: ") + streamErrorMessage(failure));
    co_return false;
}

void PushTokenService::resetForTesting() {
    _keepAliveTimer.reset();
    _deviceId.reset();
    _currentToken.reset();
    _language = QStringLiteral("pl");
    _initialized = false;
}
