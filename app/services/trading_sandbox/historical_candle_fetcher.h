#pragma once

#include "models/trading_sandbox/candle.h"
#include "models/trading_sandbox/timeframe.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <chrono>
#include <vector>

namespace trading_sandbox {

// Real bars of an instrument's history: the crypto exchange's klines for the four crypto
// instruments, the market-data provider's aggregates for the currency pairs and metals. Every
// failure (no source, an address that is not accepted, a time-out, a refusal, a body of the wrong
// shape or too large) is logged and answers an empty list, so that the caller simulates instead.
class HistoricalCandleFetcher final {
public:
    // Deployment settings of the environment file.
    struct Settings {
        QString exchangeUrl; // SANDBOX_EXCHANGE_REST_URL
        QString providerUrl; // SANDBOX_PROVIDER_REST_URL
        QString apiKey;      // SANDBOX_PROVIDER_API_KEY

        // Registers the key with the log's redaction.
        static Settings fromEnvironment();
    };
    // Shortened by tests.
    struct Timing {
        std::chrono::milliseconds exchangeTimeout{10000};
        std::chrono::milliseconds providerTimeout{15000};
    };
    static Timing &timing();

    // An answer beyond this is not read on.
    static constexpr qint64 maxAnswerBytes = 4 * 1024 * 1024;

    // Oldest first, at most `limit` bars (the newest ones when the source sends more).
    static QCoro::Task<std::vector<Candle>> fetchCandles(Settings settings, QString symbol, Timeframe timeframe,
                                                         int limit);

    // The bars of one klines answer; throws std::invalid_argument for a body of the wrong shape or
    // a price text that is not a number.
    static std::vector<Candle> parseKlines(const QByteArray &body, const QString &symbol, Timeframe timeframe,
                                           int limit);
};

} // namespace trading_sandbox
