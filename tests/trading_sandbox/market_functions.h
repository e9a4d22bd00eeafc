#pragma once

// The demo's market stand-in as the app reaches it in scripts/run: through a gateway of the test's
// own (on the CTest fixture's database) whose functions market-stream and market-data hold the
// stand-in's token and key; the app's calls carry the back end's public key and a member's session.

#include "private_gateway.h"

#include "services/backend_forwarding.h"

#include <QString>

#include <memory>
#include <stdexcept>

namespace sandbox_testing {

class MarketFunctions final {
public:
    MarketFunctions(const QString &wsUrl, const QString &restUrl, const QString &token, const QString &key) {
        auto env = orvanta::backend_test::BackendTestEnv::fromEnvironment();
        if (!env)
            throw std::runtime_error("no back end: ORVANTA_BACKEND_ENV is not set");
        _anonKey = QString::fromStdString(env->anonKey);
        _gateway = std::make_unique<orvanta::backend_test::PrivateGateway>(
            *env, orvanta::backend_test::gatewayProgram(),
            std::map<std::string, std::string>{{"SANDBOX_QUOTES_WS_URL", wsUrl.toStdString()},
                                               {"SANDBOX_QUOTES_REST_URL", restUrl.toStdString()},
                                               {"SANDBOX_QUOTES_TOKEN", token.toStdString()},
                                               {"SANDBOX_EXCHANGE_REST_URL", restUrl.toStdString()},
                                               {"SANDBOX_PROVIDER_REST_URL", restUrl.toStdString()},
                                               {"SANDBOX_PROVIDER_API_KEY", key.toStdString()}});
        const orvanta::backend_test::Backend backend(*env);
        backend_forwarding::setBearerForTesting(QString::fromStdString(
            backend.userToken("7e1c0000-0000-4000-8000-" + orvanta::backend_test::randomHexString(12))));
    }
    ~MarketFunctions() { backend_forwarding::setBearerForTesting(std::nullopt); }

    bool running() const { return _gateway->port() != 0; }
    QString streamUrl() const { return base(QStringLiteral("ws")) + QStringLiteral("/functions/v1/market-stream"); }
    QString dataUrl() const { return base(QStringLiteral("http")) + QStringLiteral("/functions/v1/market-data"); }
    const QString &anonKey() const { return _anonKey; }
    std::string log() const { return _gateway->log(); }

private:
    QString base(const QString &scheme) const {
        return scheme + QStringLiteral("://127.0.0.1:") + QString::number(_gateway->port());
    }

    QString _anonKey;
    std::unique_ptr<orvanta::backend_test::PrivateGateway> _gateway;
};

} // namespace sandbox_testing
