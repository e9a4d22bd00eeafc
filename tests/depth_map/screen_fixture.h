/*
 * Puts a real screen in front of fakes that live in the test process: SetUp shortens the engine's
 * and client's timings and publishes the fakes' URLs, open() builds the screen with a scripted
 * history reader, and exchange() answers its REST requests. A test fills the public knobs (stored,
 * klines, delays, bookUp) and then calls open() before runStartup(), which turns the loop and
 * records what the user would see. The knobs are read when a request arrives, so changing them
 * while the screen runs affects later replies. TearDown takes things apart with the screen first
 * and restores the timings last.
 */
#pragma once

// The heat-map screen over a loopback fake of the exchange (web socket and REST) and scripted
// stored history, for the screen's tests: each step of the start-up lasts a few turns of the loop.

#include "engine_test_support.h"
#include "fake_exchange.h"
#include "fake_http_server.h"
#include "features/depth_map/data/binance_ws_service.h"
#include "features/depth_map/data/orderflow_history_reader.h"
#include "features/depth_map/domain/orderflow_engine.h"
#include "features/depth_map/presentation/depth_map_frame.h"
#include "features/depth_map/presentation/depth_map_screen.h"
#include "test_support.h"

#include <QCoroTimer>
#include <QDateTime>
#include <QJsonArray>
#include <QLabel>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace depth_map_testing {

using namespace depth_map;
using namespace std::chrono_literals;
using testing_support::FakeHttpServer;
using testing_support::pump;
using testing_support::TemporaryPreferences;
using testing_support::waitUntil;

// Stored history by instrument: one batch of snapshots each, answered after a short wait so that
// every step of the start-up lasts a few turns of the loop.
struct StoredHistory {
    std::map<QString, std::vector<OrderbookSnapshot>> snapshots;
    int delayMs = 30;
};

class ScriptedStore final : public OrderflowHistoryReader {
public:
    explicit ScriptedStore(std::shared_ptr<StoredHistory> h) : _h(std::move(h)) {}
    // Not a coroutine itself: it hands the arguments to a static coroutine, so nothing after the
    // wait depends on this reader still existing.
    QCoro::Task<std::vector<OrderbookSnapshot>> fetchSnapshotBatch(QString symbol,
                                                                   std::optional<qint64> before) override {
        return snapshots(_h, symbol, before);
    }
    QCoro::Task<std::vector<AggTrade>> fetchTradeBatch(QString, std::optional<qint64>) override { return noTrades(_h); }

private:
    // Taking the shared pointer by value puts a copy in the coroutine's frame, which keeps the
    // history alive through the sleep even when the screen and its reader are gone.
    static QCoro::Task<std::vector<OrderbookSnapshot>> snapshots(std::shared_ptr<StoredHistory> h, QString symbol,
                                                                 std::optional<qint64> before) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(h->delayMs));
        if (before) // one batch, then the end of the history
            co_return std::vector<OrderbookSnapshot>{};
        // An instrument without an entry gets an empty one here and so answers with no snapshots.
        // The stored batch is copied, so a second first-page request sees it again.
        co_return h->snapshots[symbol];
    }
    static QCoro::Task<std::vector<AggTrade>> noTrades(std::shared_ptr<StoredHistory> h) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(h->delayMs));
        co_return std::vector<AggTrade>{};
    }
    std::shared_ptr<StoredHistory> _h;
};

// Snapshots run from newest to oldest, 100 ms apart: count 3 and newest 1000 give the times 1000,
// 900 and 800. Around a mid of 100 the bids go from 99.5 down to 95 and the asks from 100.5 up to
// 105, with quantities 1 to 10 growing outwards.
inline std::vector<OrderbookSnapshot> storedBook(int count, qint64 newest, double mid) {
    std::vector<OrderbookSnapshot> out;
    for (int i = 0; i < count; ++i) {
        OrderbookSnapshot s;
        s.time = newest - i * 100;
        for (int k = 0; k < 10; ++k) {
            s.bids.emplace_back(mid - 0.5 * (k + 1), 1 + k);
            s.asks.emplace_back(mid + 0.5 * (k + 1), 1 + k);
        }
        s.midPrice = mid;
        out.push_back(std::move(s));
    }
    return out;
}

// The label must exist under this object name, because the result of the lookup is used directly.
inline QString coverText(const DepthMapScreen &screen) {
    return screen.frame()->loadingCover()->findChild<QLabel *>("depth_map_cover_message")->text();
}
inline QString statusText(const DepthMapScreen &screen, const char *name) {
    return screen.frame()->statusBar()->findChild<QLabel *>(QString::fromLatin1(name))->text();
}

class DepthMapScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        // timing() gives access to settings shared beyond this fixture, so the old values are kept
        // and put back for the tests that follow.
        _savedEngineTiming = OrderflowEngine::timing();
        _savedClientTiming = BinanceWsService::timing();
        OrderflowEngine::timing().columnInterval = 20ms;
        OrderflowEngine::timing().backgroundPause = 1ms;
        BinanceWsService::timing().reconnectBase = 30ms;
        BinanceWsService::timing().reconnectCap = 60ms;
        _env = std::make_unique<ExchangeEnvironment>(
            QStringList{"FUTURES_WS_BASE_URL=" + socket.base(), "FUTURES_REST_BASE_URL=" + rest.url().toString()});
        rest.setHandler([this](const FakeHttpServer::Request &r) { return exchange(r); });
    }
    void TearDown() override {
        // The screen goes first and the loop then turns for 50 ms, so that work it left queued can
        // run out while the fakes, their URLs and the short timings are still in place.
        screen.reset();
        pump(50);
        _env.reset();
        OrderflowEngine::timing() = _savedEngineTiming;
        BinanceWsService::timing() = _savedClientTiming;
    }

    // Until a test sets bookUp, the order book answers 503. A symbol other than BTCUSDT gets the
    // second book, and an unknown path gets 404.
    FakeHttpServer::Reply exchange(const FakeHttpServer::Request &r) {
        const QString symbol = r.query("symbol");
        FakeHttpServer::Reply reply;
        if (r.path() == "/fapi/v1/depth") {
            reply = bookUp ? FakeHttpServer::json(200, (symbol == "BTCUSDT" ? btc : eth).snapshotJson())
                           : FakeHttpServer::json(503, "{}");
            reply.delayMs = depthDelayMs;
        } else if (r.path() == "/fapi/v1/klines") {
            QJsonArray rows;
            // The count() check keeps operator[] from adding entries for symbols the test never
            // set; those get an empty list.
            const int count = klines.count(symbol) ? klines[symbol] : 0;
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            const double base = klineBase.count(symbol) ? klineBase[symbol] : 100;
            const auto price = [](double p) {
                return QString::number(p, 'f', 2);
            };
            for (int i = 0; i < count; ++i) {
                // Integer division cuts the present to its minute, and the last row is the minute
                // now running: with three rows they open two, one and zero minutes before it.
                const double open = double((now / 60000 - (count - 1 - i)) * 60000);
                // A gentle wave, so that the candles have bodies of both colours.
                const double o = base + 4 * std::sin(i / 6.0);
                // The close uses the wave's next step, which is the following row's open, so
                // neighbouring candles join without a gap.
                const double c = base + 4 * std::sin((i + 1) / 6.0);
                rows.append(QJsonArray{open, price(o), price(std::max(o, c) + base * 0.0004),
                                       price(std::min(o, c) - base * 0.0004), price(c), "12.5", open + 59999, "0", 10,
                                       "6"});
            }
            reply = FakeHttpServer::jsonValue(200, rows);
            reply.delayMs = klinesDelayMs;
        } else if (r.path() == "/fapi/v1/aggTrades") {
            reply = FakeHttpServer::jsonValue(200, QJsonArray{});
        } else {
            reply = FakeHttpServer::json(404, "{}");
        }
        return reply;
    }

    DepthMapScreen &open() {
        DepthMapScreen::Options options;
        // The capture copies the shared pointer, so later edits inside the stored history reach
        // the reader, while pointing the member at a new object after open() does not.
        options.historyReaderFactory = [h = stored] {
            return std::make_shared<ScriptedStore>(h);
        };
        screen = std::make_unique<DepthMapScreen>(options);
        screen->resize(1280, 760);
        screen->show();
        return *screen;
    }

    // Runs the loop until start-up ends, noting each new loading step and cover text on the way.
    bool runStartup(int limitMs = 10000) {
        return waitUntil(
            [&] {
                // Adds a text when it differs from the last one noted, so a step that returns
                // later is listed again, and one that comes and goes between two checks is missed.
                const auto note = [](QStringList &list, const QString &text) {
                    if (list.isEmpty() || list.back() != text)
                        list << text;
                };
                note(statuses, screen->loadingStatus());
                note(covers, coverText(*screen));
                return screen->startupComplete();
            },
            limitMs);
    }

    FakeExchangeSocket socket;
    FakeHttpServer rest;
    ScriptedBook btc{QStringLiteral("btcusdt@depth@100ms")};
    ScriptedBook eth{QStringLiteral("ethusdt@depth@100ms"), 500};
    std::shared_ptr<StoredHistory> stored = std::make_shared<StoredHistory>();
    std::map<QString, int> klines;
    std::map<QString, double> klineBase; // the candles' price level, 100 unless set
    int klinesDelayMs = 30;
    int depthDelayMs = 0;
    bool bookUp = false;
    TemporaryPreferences prefs;
    std::unique_ptr<DepthMapScreen> screen;
    QStringList statuses;
    QStringList covers;

private:
    OrderflowEngine::Timing _savedEngineTiming;
    BinanceWsService::Timing _savedClientTiming;
    std::unique_ptr<ExchangeEnvironment> _env;
};

} // namespace depth_map_testing
