#pragma once

// The demo's market stand-in as the app reaches it in scripts/run: the quote relay holds the
// stand-in's trade stream with its token and writes the quote table of the CTest fixture's
// database, which a gateway of the test's own serves (realtime and REST) together with the
// function market-data (the stand-in's klines and aggregates, with its key); the app's
// calls carry the back end's public key and a member's session. Tests that use it take the ctest
// resource lock market_quotes: the quote table and the relay's lease are one per database.

#include "private_gateway.h"

#include "services/backend_forwarding.h"

#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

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
        backend_forwarding::setBearerForTesting(QString::fromStdString(backend.createUser().token));
        // A relay of an earlier test may have left its lease and its rows.
        orvanta::backend_test::ownerSql(
            *env, "delete from app_private.market_quote_relay_lease; delete from public.market_quotes;");
        QFile settings(_dir.filePath(QStringLiteral("relay.env")));
        if (!settings.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write the relay's settings");
        settings.write(QStringLiteral("SANDBOX_QUOTES_WS_URL=%1\nSANDBOX_QUOTES_TOKEN=%2\nQUOTE_RELAY_BACKEND_URL=%3\n"
                                      "QUOTE_RELAY_SECRET_KEY=%4\n")
                           .arg(wsUrl, token, base(QStringLiteral("http")), QString::fromStdString(env->serviceKey))
                           .toUtf8());
        settings.close();
        _relay.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        _relay.start(qEnvironmentVariable("ORVANTA_QUOTE_RELAY"), {QStringLiteral("--settings"), settings.fileName()});
        if (!_relay.waitForStarted(5000))
            throw std::runtime_error("the quote relay did not start (ORVANTA_QUOTE_RELAY)");
    }
    ~MarketFunctions() {
        _relay.terminate();
        _relay.waitForFinished(5000);
        backend_forwarding::setBearerForTesting(std::nullopt);
    }

    bool running() const { return _gateway->port() != 0 && _relay.state() == QProcess::Running; }
    // The back end as the quotes source takes it: its socket address and its REST address.
    QString streamUrl() const { return base(QStringLiteral("ws")); }
    QString quotesUrl() const { return base(QStringLiteral("http")); }
    QString dataUrl() const { return base(QStringLiteral("http")) + QStringLiteral("/functions/v1/market-data"); }
    const QString &anonKey() const { return _anonKey; }
    std::string log() const { return _gateway->log(); }

private:
    QString base(const QString &scheme) const {
        return scheme + QStringLiteral("://127.0.0.1:") + QString::number(_gateway->port());
    }

    QString _anonKey;
    std::unique_ptr<orvanta::backend_test::PrivateGateway> _gateway;
    QTemporaryDir _dir;
    QProcess _relay;
};

} // namespace sandbox_testing
