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
// instruments, the market-data provider's aggregates for the currency pairs and metals, both
// through the back end's server function "market-data", which holds the provider's key. Every
// failure (no source, an address that is not accepted, a time-out, a refusal, a body of the wrong
// shape or too large) is logged and answers an empty list, so that the caller simulates instead.
class HistoricalCandleFetcher final {
public:
    // Where the two sources' REST paths lie (the market-data function), and the back end's public
    // key; the member's session goes with every request.
    struct Settings {
        QString exchangeUrl;
        QString providerUrl;
        QString backendKey; // SUPABASE_ANON_KEY

        // From the back-end address of the environment file.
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

    // The bars of one klines answer; throws OutsideError (unreadable) for a body of the wrong shape
    // or a price text that is not a number.
    static std::vector<Candle> parseKlines(const QByteArray &body, const QString &symbol, Timeframe timeframe,
                                           int limit);
};

} // namespace trading_sandbox
