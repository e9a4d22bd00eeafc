#pragma once

#include "fake_http_server.h"
#include "features/depth_map/data/models/agg_trade.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <chrono>
#include <vector>

namespace depth_map_testing {

// The exchange's aggregated-trades read (/fapi/v1/aggTrades) over a tape of trades, as the service
// documents it: the trades' ids run without gaps in time order; "fromId" answers from that id on,
// "startTime" and "endTime" a window that must be shorter than an hour (else 400 with code -1127),
// neither the newest trades; "limit" defaults to 500 and is capped at 1,000. Past `budget` requests
// it answers 429 with Retry-After, and keeps doing so until that wait has passed.
class FakeTradeTape {
public:
    std::vector<depth_map::AggTrade> trades; // oldest first
    qint64 firstId = 1;
    int budget = -1; // requests answered before the limit; -1 for none
    int retryAfterSeconds = 1;
    std::chrono::milliseconds second{1000}; // how long one second of Retry-After lasts here

    // Replies 429 answered, and the times (ms of this tape's clock) of every request.
    int throttled = 0;
    std::vector<qint64> requestTimes;

    FakeTradeTape() { _clock.start(); }

    testing_support::FakeHttpServer::Reply answer(const testing_support::FakeHttpServer::Request &r) {
        using testing_support::FakeHttpServer;
        const qint64 now = _clock.elapsed();
        requestTimes.push_back(now);
        if (_blockedUntil > 0 && now >= _blockedUntil) {
            _blockedUntil = 0;
            _used = 0; // the wait is over: a new window
        }
        if (_blockedUntil > 0 || (budget >= 0 && _used >= budget)) {
            if (_blockedUntil == 0)
                _blockedUntil = now + retryAfterSeconds * second.count();
            ++throttled;
            FakeHttpServer::Reply reply =
                FakeHttpServer::json(429, R"({"code":-1003,"msg":"Too many requests; please use the websocket."})");
            reply.headers.append({"Retry-After", QByteArray::number(retryAfterSeconds)});
            return reply;
        }
        ++_used;
        const bool hasStart = !r.query("startTime").isEmpty();
        const bool hasEnd = !r.query("endTime").isEmpty();
        const qint64 start = r.query("startTime").toLongLong();
        const qint64 end = r.query("endTime").toLongLong();
        if (hasStart && hasEnd && end - start >= 3'600'000)
            return FakeHttpServer::json(400,
                                        R"({"code":-1127,"msg":"More than 1 hours between startTime and endTime."})");
        const int limit = std::clamp(r.query("limit").isEmpty() ? 500 : r.query("limit").toInt(), 1, 1000);
        std::size_t from = 0;
        std::size_t to = trades.size();
        if (!r.query("fromId").isEmpty()) {
            from = std::size_t(std::clamp<qint64>(r.query("fromId").toLongLong() - firstId, 0, qint64(trades.size())));
            to = std::min(trades.size(), from + std::size_t(limit));
        } else if (hasStart || hasEnd) {
            while (from < trades.size() && hasStart && trades[from].time < start)
                ++from;
            to = from;
            while (to < trades.size() && (!hasEnd || trades[to].time <= end) && to - from < std::size_t(limit))
                ++to;
        } else {
            from = trades.size() > std::size_t(limit) ? trades.size() - std::size_t(limit) : 0;
        }
        QJsonArray page;
        for (std::size_t i = from; i < to; ++i) {
            const depth_map::AggTrade &t = trades[i];
            const qint64 id = firstId + qint64(i);
            page.append(QJsonObject{{"a", id},
                                    {"p", QString::number(t.price, 'f', 2)},
                                    {"q", QString::number(t.quantity, 'f', 3)},
                                    {"f", id * 3},
                                    {"l", id * 3 + 2},
                                    {"T", t.time},
                                    {"m", t.isBuyerMaker}});
        }
        return FakeHttpServer::jsonValue(200, page);
    }

private:
    QElapsedTimer _clock;
    qint64 _blockedUntil = 0;
    int _used = 0;
};

} // namespace depth_map_testing
