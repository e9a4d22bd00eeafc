// A local stand-in of the crypto exchange's public futures market data, for scripts/run: the
// combined stream "/stream" (depth differences every 100 ms and aggregated trades of BTCUSDT and
// ETHUSDT) and the REST reads /fapi/v1/depth, /fapi/v1/aggTrades and /fapi/v1/klines. Loopback only.
//
//   orvanta_exchange_standin --port-file FILE [--ws-port N] [--rest-port N]
//                            [--drop-every N] [--weight-per-minute N]
//
// The mid price and the resting sizes are closed-form functions of time, the same ones the demo seed
// backend/seed/each_run/480_demo_orderflow_history.sql records its hour of history with, so that the
// stored history, the klines, the past trades and the live data join without a jump. Live, the book
// and the trades pass through phases (a wall in the 20 best levels, clustered trades, buy pressure, a
// one-sided book, large prints), so that every kind of insight shows.
//
// What it keeps of the real service's rules:
// - Depth events carry "U", "u" and "pu" as the exchange's stream does: every change has an id of its
//   own, ids jump between events ("U" lies well above the previous "u"), "pu" is the previous event's
//   "u". A snapshot's lastUpdateId is the last event's "u" or, every other time, an id inside that
//   event with the book as it stood at that id. Every --drop-every'th event (default 6000, about ten
//   minutes per instrument; 0 for never) is not sent, a true gap after which a client must resync.
// - Aggregated trades: ids run without gaps in time order; "fromId", or "startTime"/"endTime" whose
//   window must be shorter than an hour (else 400 with code -1127), or neither for the newest;
//   "limit" defaults to 500 and is capped at 1,000. The past four hours hold one trade every 1.6 s
//   (9,000) before the live ones.
// - Request weight per minute (depth of 1,000 levels and aggTrades 20 each, klines by their limit),
//   2,400 unless --weight-per-minute says otherwise: past it 429 with Retry-After, the seconds to the
//   next minute, and code -1003.
// The port file gets WS_PORT=<n> and REST_PORT=<n>.

#include "standin_support.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QHash>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <map>
#include <numbers>
#include <optional>
#include <random>
#include <vector>

namespace {

constexpr qsizetype maxHeaderBytes = 16 * 1024;
constexpr int bookDepth = 100; // levels per side
constexpr qint64 pastTradeSpacingMs = 1600;
constexpr qint64 phaseCycleSec = 150;
constexpr std::size_t liveTradeCap = 60000;

struct Instrument {
    QString symbol;     // "BTCUSDT"
    double base;        // reference price
    qint64 stepTicks;   // level spacing in ticks
    double tick;        // price of one tick
    int digits;         // of a price
    double unit;        // quantity scale (the insights' thresholds scale alike)
    double insightStep; // the engine's price bucket at this price
};

const Instrument instruments[] = {{QStringLiteral("BTCUSDT"), 64000, 10, 0.1, 1, 1, 5},
                                  {QStringLiteral("ETHUSDT"), 3400, 5, 0.01, 2, 10, 0.5}};

// The same function as the seed's pg_temp.demo_mid.
double midPrice(const Instrument &in, qint64 ms) {
    const double s = double(ms) / 1000.0;
    constexpr double tau = 2 * std::numbers::pi;
    return in.base * (1 + 0.0030 * std::sin(tau * s / 2400) + 0.0012 * std::sin(tau * s / 700 + 1) +
                      0.0004 * std::sin(tau * s / 97 + 2));
}

// The seed's demo_levels: a pseudo-random resting size per level that changes with the minute
// (four variants in turn), four times as much at round prices.
double restingQuantity(const Instrument &in, qint64 ticks, qint64 ms) {
    const qint64 idx = ticks / in.stepTicks;
    const double x = std::sin(double(idx) * 12.9898 + double((ms / 60000) % 4) * 78.233) * 43758.5453;
    const double roundPrice = idx % 50 == 0 ? 4 : 1;
    return std::round(in.unit * (0.3 + 1.7 * std::abs(x - std::trunc(x))) * roundPrice * 10000) / 10000;
}

enum class Phase { wall, absorption, buyPressure, oneSidedBook, largePrints };

Phase phaseAt(qint64 ms) {
    const qint64 s = (ms / 1000) % phaseCycleSec;
    if (s < 25)
        return Phase::wall;
    if (s < 55)
        return Phase::absorption;
    if (s < 85)
        return Phase::buyPressure;
    if (s < 115)
        return Phase::oneSidedBook;
    return Phase::largePrints;
}

using Side = std::map<qint64, double>; // price in ticks → quantity

struct Book {
    Side bids;
    Side asks;
    qint64 lastUpdateId = 0;
};

QString priceText(const Instrument &in, qint64 ticks) {
    return QString::number(double(ticks) * in.tick, 'f', in.digits);
}

QString quantityText(double quantity) {
    return QString::number(quantity, 'f', 4);
}

qint64 bestBidTicks(const Instrument &in, qint64 ms) {
    const double stepPrice = double(in.stepTicks) * in.tick;
    return qint64(std::floor(midPrice(in, ms) / stepPrice)) * in.stepTicks;
}

// The book as it should stand at `ms`.
Book targetBook(const Instrument &in, qint64 ms) {
    Book book;
    const qint64 bid = bestBidTicks(in, ms);
    const Phase phase = phaseAt(ms);
    for (int k = 0; k < bookDepth; ++k) {
        const qint64 b = bid - k * in.stepTicks;
        const qint64 a = bid + (k + 1) * in.stepTicks;
        double bq = restingQuantity(in, b, ms);
        double aq = restingQuantity(in, a, ms);
        if (phase == Phase::oneSidedBook && k < 20)
            aq = std::round(aq * 0.15 * 10000) / 10000;
        if (phase == Phase::wall && k == 7)
            bq = 15 * in.unit;
        book.bids[b] = bq;
        book.asks[a] = aq;
    }
    return book;
}

quint64 mix(quint64 x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    return x ^ (x >> 33);
}

// Uniform in [0, 1) from a key.
double unitOf(quint64 key) {
    return double(mix(key) >> 11) / double(1ULL << 53);
}

struct Trade {
    qint64 id;
    qint64 time;
    double price;
    double quantity;
    bool buyerMaker;
};

// One change of the last event, with its own update id.
struct Change {
    qint64 id;
    bool bid;
    qint64 ticks;
    double quantity;
};

// The exchange's side of one instrument: the book, the last event sent (to answer a snapshot taken
// inside it) and the live trades, whose ids follow the closed-form past's (slot k has id k).
struct Market {
    Book book;
    Book beforeLastEvent;
    std::vector<Change> lastEvent;
    qint64 pastLastId = 0;  // the last slot of the past
    qint64 firstLiveId = 0; // of live.front()
    std::deque<Trade> live;
};

// The past trade of slot k (time k × 1.6 s): at the bid or ask of the mid price then.
Trade pastTrade(const Instrument &in, int index, qint64 k) {
    const qint64 time = k * pastTradeSpacingMs;
    const quint64 key = quint64(k) * 2 + quint64(index);
    const bool sell = unitOf(key) < 0.5;
    const qint64 bid = bestBidTicks(in, time);
    const qint64 ticks = sell ? bid : bid + in.stepTicks;
    const double size = unitOf(key ^ 0x5bd1e995ULL);
    const double quantity = std::round(in.unit * (0.001 + size * 0.4) * 1000) / 1000;
    return Trade{k, time, double(ticks) * in.tick, quantity, sell};
}

class Standin final : public QObject {
public:
    Standin(int dropEvery, int weightPerMinute)
        : _stream(QStringLiteral("orvanta exchange stand-in"), QWebSocketServer::NonSecureMode)
        , _random(7)
        , _dropEvery(dropEvery)
        , _weightPerMinute(weightPerMinute) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        for (const Instrument &in : instruments) {
            Market market;
            market.book = targetBook(in, now);
            market.book.lastUpdateId = 1000000;
            market.beforeLastEvent = market.book;
            // The closed-form past ends with the slot before now; live trades take the next ids.
            market.pastLastId = now / pastTradeSpacingMs;
            market.firstLiveId = market.pastLastId + 1;
            _markets.push_back(std::move(market));
        }
        connect(&_stream, &QWebSocketServer::newConnection, this, [this] {
            while (QWebSocket *socket = _stream.nextPendingConnection())
                accept(socket);
        });
        connect(&_rest, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = _rest.nextPendingConnection())
                serve(socket);
        });
        _depthTimer.setTimerType(Qt::PreciseTimer);
        connect(&_depthTimer, &QTimer::timeout, this, [this] { tick(); });
        _depthTimer.start(100);
        for (int i = 0; i < int(std::size(instruments)); ++i)
            scheduleTrade(i);
    }

    bool listen(quint16 wsPort, quint16 restPort) {
        return _stream.listen(QHostAddress::LocalHost, wsPort) && _rest.listen(QHostAddress::LocalHost, restPort);
    }
    quint16 wsPort() const { return _stream.serverPort(); }
    quint16 restPort() const { return _rest.serverPort(); }

private:
    static QString streamName(const Instrument &in, const char *kind) {
        return in.symbol.toLower() + QLatin1String(kind);
    }

    void send(const QString &stream, const QJsonObject &data) {
        const QString message = QString::fromUtf8(
            QJsonDocument(QJsonObject{{"stream", stream}, {"data", data}}).toJson(QJsonDocument::Compact));
        for (auto it = _subscriptions.begin(); it != _subscriptions.end(); ++it)
            if (it.value().contains(stream))
                it.key()->sendTextMessage(message);
    }

    // One difference per instrument: every level whose quantity changed, 0 for a level gone. Each
    // change takes an id of its own; between events the id counter jumps (other updates), and
    // "pu" names the previous event's final id.
    void tick() {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        std::uniform_int_distribution<int> jump(2, 40);
        std::uniform_int_distribution<int> step(1, 3);
        for (int i = 0; i < int(std::size(instruments)); ++i) {
            const Instrument &in = instruments[i];
            Market &market = _markets[std::size_t(i)];
            Book &book = market.book;
            const Book target = targetBook(in, now);
            market.beforeLastEvent = book;
            market.lastEvent.clear();
            qint64 id = book.lastUpdateId + jump(_random);
            const qint64 first = id;
            const auto changes = [&](Side &current, const Side &next, bool bid) {
                QJsonArray out;
                const auto add = [&](qint64 ticks, double quantity) {
                    if (!market.lastEvent.empty())
                        id += step(_random);
                    market.lastEvent.push_back(Change{id, bid, ticks, quantity});
                    out.append(QJsonArray{priceText(in, ticks), quantityText(quantity)});
                };
                for (const auto &[ticks, quantity] : current)
                    if (!next.contains(ticks))
                        add(ticks, 0);
                for (const auto &[ticks, quantity] : next) {
                    const auto found = current.find(ticks);
                    if (found == current.end() || found->second != quantity)
                        add(ticks, quantity);
                }
                current = next;
                return out;
            };
            const QJsonArray bids = changes(book.bids, target.bids, true);
            const QJsonArray asks = changes(book.asks, target.asks, false);
            const qint64 previous = book.lastUpdateId;
            book.lastUpdateId = id;
            if (_dropEvery > 0 && ++_events[std::size_t(i)] % _dropEvery == 0)
                continue; // lost on its way: the next event's "pu" names an event nobody got
            send(streamName(in, "@depth@100ms"), QJsonObject{{"e", "depthUpdate"},
                                                             {"E", double(now)},
                                                             {"T", double(now)},
                                                             {"s", in.symbol},
                                                             {"U", double(first)},
                                                             {"u", double(book.lastUpdateId)},
                                                             {"pu", double(previous)},
                                                             {"b", bids},
                                                             {"a", asks}});
        }
    }

    void scheduleTrade(int index) {
        std::uniform_int_distribution<int> gap(200, 450);
        QTimer::singleShot(gap(_random), this, [this, index] {
            trade(index);
            scheduleTrade(index);
        });
    }

    void trade(int index) {
        const Instrument &in = instruments[index];
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        const Phase phase = phaseAt(now);
        std::uniform_real_distribution<double> uniform(0, 1);
        const bool sell = phase == Phase::buyPressure ? uniform(_random) < 0.08 : uniform(_random) < 0.5;
        const qint64 bid = bestBidTicks(in, now);
        qint64 ticks = sell ? bid : bid + in.stepTicks;
        if (phase == Phase::absorption) {
            // Trades pile into one price the book keeps refilling.
            ticks = (bid / in.stepTicks / 20) * 20 * in.stepTicks;
        } else {
            // Spread over a few of the engine's price buckets, so that no cluster forms.
            const qint64 reach = qint64(std::llround(4 * in.insightStep / in.tick));
            std::uniform_int_distribution<qint64> offset(0, reach);
            ticks += sell ? -offset(_random) : offset(_random);
        }
        double quantity = in.unit * (0.001 + uniform(_random) * 0.4);
        if (phase == Phase::largePrints && uniform(_random) < 0.04)
            quantity = in.unit * (2.5 + uniform(_random) * 2.5);
        quantity = std::round(quantity * 1000) / 1000;
        Market &market = _markets[std::size_t(index)];
        const qint64 id = market.firstLiveId + qint64(market.live.size());
        market.live.push_back(Trade{id, now, double(ticks) * in.tick, quantity, sell});
        if (market.live.size() > liveTradeCap) {
            market.live.pop_front();
            ++market.firstLiveId;
        }
        send(streamName(in, "@aggTrade"), QJsonObject{{"e", "aggTrade"},
                                                      {"E", double(now)},
                                                      {"s", in.symbol},
                                                      {"a", double(id)},
                                                      {"p", priceText(in, ticks)},
                                                      {"q", QString::number(quantity, 'f', 3)},
                                                      {"T", double(now)},
                                                      {"m", sell}});
    }

    void accept(QWebSocket *socket) {
        socket->setParent(this);
        const QString path = socket->requestUrl().path();
        if (!path.endsWith(u"/stream")) {
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("unknown path"));
            socket->deleteLater();
            return;
        }
        const QStringList names = QUrlQuery(socket->requestUrl())
                                      .queryItemValue(QStringLiteral("streams"), QUrl::FullyDecoded)
                                      .split(u'/', Qt::SkipEmptyParts);
        _subscriptions.insert(socket, QSet<QString>(names.begin(), names.end()));
        // The keep-alive and any other request get the exchange's empty result.
        connect(socket, &QWebSocket::textMessageReceived, this, [socket](const QString &text) {
            const QJsonValue id = QJsonDocument::fromJson(text.toUtf8()).object().value(QStringLiteral("id"));
            socket->sendTextMessage(QString::fromUtf8(
                QJsonDocument(QJsonObject{{"result", QJsonValue::Null}, {"id", id}}).toJson(QJsonDocument::Compact)));
        });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            _subscriptions.remove(socket);
            socket->deleteLater();
        });
    }

    void serve(QTcpSocket *socket) {
        const auto refuse = [socket](int status, const char *message) {
            reply(socket, status, R"({"code":-1000,"msg":")" + QByteArray(message) + R"("})");
        };
        standin::serveGets(this, socket, maxHeaderBytes, refuse, [this, socket](const QUrl &url) {
            const QUrlQuery query(url);
            const int index = instrumentIndex(query.queryItemValue(QStringLiteral("symbol")));
            if (url.path() != u"/fapi/v1/depth" && url.path() != u"/fapi/v1/aggTrades" &&
                url.path() != u"/fapi/v1/klines") {
                reply(socket, 404, R"({"code":-1000,"msg":"Not found"})");
                return;
            }
            if (!spendWeight(socket, weightOf(url.path(), query)))
                return;
            if (index < 0) {
                reply(socket, 400, R"({"code":-1121,"msg":"Invalid symbol."})");
                return;
            }
            if (url.path() == u"/fapi/v1/depth") {
                reply(socket, 200, depth(index, query));
            } else if (url.path() == u"/fapi/v1/aggTrades") {
                const QString start = query.queryItemValue(QStringLiteral("startTime"));
                const QString end = query.queryItemValue(QStringLiteral("endTime"));
                if (!start.isEmpty() && !end.isEmpty() && end.toLongLong() - start.toLongLong() >= 3600000)
                    reply(socket, 400, R"({"code":-1127,"msg":"More than 1 hours between startTime and endTime."})");
                else
                    reply(socket, 200, aggTrades(index, query));
            } else {
                reply(socket, 200, klines(index, query));
            }
        });
    }

    // The exchange's request weights of these reads.
    static int weightOf(const QString &path, const QUrlQuery &query) {
        const int limit = query.queryItemValue(QStringLiteral("limit")).toInt();
        if (path == u"/fapi/v1/depth")
            return limit <= 50 ? 2 : limit <= 100 ? 5 : limit <= 500 ? 10 : 20;
        if (path == u"/fapi/v1/aggTrades")
            return 20;
        return limit < 100 ? 1 : limit < 500 ? 2 : limit <= 1000 ? 5 : 10;
    }

    // The weight of the request within the current minute, or 429 with the seconds to the next one.
    bool spendWeight(QTcpSocket *socket, int weight) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        if (now / 60000 != _weightMinute) {
            _weightMinute = now / 60000;
            _usedWeight = 0;
        }
        if (_weightPerMinute > 0 && _usedWeight + weight > _weightPerMinute) {
            const qint64 wait = (60000 - now % 60000 + 999) / 1000;
            reply(socket, 429,
                  R"({"code":-1003,"msg":"Too many requests; current limit of IP is )" +
                      QByteArray::number(_weightPerMinute) + R"( requests per minute."})",
                  {{"Retry-After", QByteArray::number(wait)}});
            return false;
        }
        _usedWeight += weight;
        return true;
    }

    static int instrumentIndex(const QString &symbol) {
        for (int i = 0; i < int(std::size(instruments)); ++i)
            if (instruments[i].symbol == symbol)
                return i;
        return -1;
    }

    // The book at the last event's final id, or every other time at an id inside that event, as the
    // event's changes up to that id left it.
    QByteArray depth(int index, const QUrlQuery &query) {
        const Instrument &in = instruments[index];
        const Market &market = _markets[std::size_t(index)];
        Book book = market.book;
        if (++_snapshots % 2 == 0 && market.lastEvent.size() >= 2) {
            book = market.beforeLastEvent;
            const Change &last = market.lastEvent[market.lastEvent.size() / 2 - 1];
            for (const Change &c : market.lastEvent) {
                if (c.id > last.id)
                    break;
                Side &side = c.bid ? book.bids : book.asks;
                if (c.quantity == 0)
                    side.erase(c.ticks);
                else
                    side[c.ticks] = c.quantity;
            }
            book.lastUpdateId = last.id;
        }
        const int limit = std::clamp(query.queryItemValue(QStringLiteral("limit")).toInt(), 5, 1000);
        const auto side = [&](auto begin, auto end) {
            QJsonArray out;
            for (auto it = begin; it != end && out.size() < limit; ++it)
                out.append(QJsonArray{priceText(in, it->first), quantityText(it->second)});
            return out;
        };
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        return QJsonDocument(QJsonObject{{"lastUpdateId", double(book.lastUpdateId)},
                                         {"E", double(now)},
                                         {"T", double(now)},
                                         {"bids", side(book.bids.rbegin(), book.bids.rend())},
                                         {"asks", side(book.asks.begin(), book.asks.end())}})
            .toJson(QJsonDocument::Compact);
    }

    // The trade of id `id`: a slot of the closed-form past, or a live one still kept.
    std::optional<Trade> tradeOf(int index, qint64 id) const {
        const Market &market = _markets[std::size_t(index)];
        if (id >= 0 && id <= market.pastLastId)
            return pastTrade(instruments[index], index, id);
        if (id >= market.firstLiveId && id < market.firstLiveId + qint64(market.live.size()))
            return market.live[std::size_t(id - market.firstLiveId)];
        return std::nullopt;
    }

    // The id of the first trade at or after `time`.
    qint64 firstIdFrom(int index, qint64 time) const {
        const Market &market = _markets[std::size_t(index)];
        const qint64 slot = (std::max<qint64>(time, 0) + pastTradeSpacingMs - 1) / pastTradeSpacingMs;
        if (slot <= market.pastLastId)
            return slot;
        const auto it = std::lower_bound(market.live.begin(), market.live.end(), time,
                                         [](const Trade &t, qint64 ms) { return t.time < ms; });
        return market.firstLiveId + qint64(it - market.live.begin());
    }

    QByteArray aggTrades(int index, const QUrlQuery &query) const {
        const Instrument &in = instruments[index];
        const Market &market = _markets[std::size_t(index)];
        const QString limitText = query.queryItemValue(QStringLiteral("limit"));
        const int limit = std::clamp(limitText.isEmpty() ? 500 : limitText.toInt(), 1, 1000);
        const QString fromId = query.queryItemValue(QStringLiteral("fromId"));
        const QString startTime = query.queryItemValue(QStringLiteral("startTime"));
        const QString endTime = query.queryItemValue(QStringLiteral("endTime"));
        const qint64 newestId = market.firstLiveId + qint64(market.live.size()) - 1;
        qint64 id = 0;
        qint64 until = std::numeric_limits<qint64>::max();
        if (!fromId.isEmpty()) {
            id = std::max<qint64>(0, fromId.toLongLong());
        } else if (!startTime.isEmpty() || !endTime.isEmpty()) {
            id = startTime.isEmpty() ? 0 : firstIdFrom(index, startTime.toLongLong());
            if (!endTime.isEmpty())
                until = endTime.toLongLong();
            if (startTime.isEmpty() && !endTime.isEmpty())
                id = std::max<qint64>(0, firstIdFrom(index, until + 1) - limit);
        } else {
            id = std::max<qint64>(0, newestId - limit + 1);
        }
        QJsonArray out;
        for (; id <= newestId && out.size() < limit; ++id) {
            const std::optional<Trade> t = tradeOf(index, id);
            if (!t)
                continue;
            if (t->time > until)
                break;
            out.append(QJsonObject{{"a", double(t->id)},
                                   {"p", QString::number(t->price, 'f', in.digits)},
                                   {"q", QString::number(t->quantity, 'f', 3)},
                                   {"f", double(t->id)},
                                   {"l", double(t->id)},
                                   {"T", double(t->time)},
                                   {"m", t->buyerMaker}});
        }
        return QJsonDocument(out).toJson(QJsonDocument::Compact);
    }

    // One-minute klines ending with the current minute, sampled from the mid price every 5 s.
    static QByteArray klines(int index, const QUrlQuery &query) {
        const Instrument &in = instruments[index];
        const int limit = std::clamp(query.queryItemValue(QStringLiteral("limit")).toInt(), 1, 1500);
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        const qint64 newest = now / 60000 * 60000;
        QJsonArray rows;
        for (int i = limit - 1; i >= 0; --i) {
            const qint64 open = newest - qint64(i) * 60000;
            const qint64 close = std::min(open + 60000, now);
            double high = midPrice(in, open);
            double low = high;
            for (qint64 t = open; t <= close; t += 5000) {
                high = std::max(high, midPrice(in, t));
                low = std::min(low, midPrice(in, t));
            }
            const double volume = in.unit * (8 + 6 * unitOf(quint64(open) ^ quint64(index)));
            const auto text = [&](double v) {
                return QString::number(v, 'f', in.digits);
            };
            rows.append(QJsonArray{double(open), text(midPrice(in, open)), text(high), text(low),
                                   text(midPrice(in, close)), QString::number(volume, 'f', 3), double(open + 59999),
                                   QString::number(volume * in.base, 'f', 2), 37, QString::number(volume / 2, 'f', 3),
                                   QString::number(volume * in.base / 2, 'f', 2), QStringLiteral("0")});
        }
        return QJsonDocument(rows).toJson(QJsonDocument::Compact);
    }

    static void reply(QTcpSocket *socket, int status, const QByteArray &body,
                      const QList<QPair<QByteArray, QByteArray>> &headers = {}) {
        const QByteArray reason = status == 200   ? "OK"
                                  : status == 404 ? "Not Found"
                                  : status == 429 ? "Too Many Requests"
                                                  : "Bad Request";
        QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
        out += "Content-Type: application/json\r\n";
        out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        for (const auto &[name, value] : headers)
            out += name + ": " + value + "\r\n";
        out += "Connection: close\r\n\r\n";
        out += body;
        socket->write(out);
        socket->disconnectFromHost();
    }

    QWebSocketServer _stream;
    QTcpServer _rest;
    QTimer _depthTimer;
    std::mt19937_64 _random;
    std::vector<Market> _markets;
    std::vector<qint64> _events = std::vector<qint64>(std::size(instruments), 0);
    int _snapshots = 0;
    int _dropEvery = 0;
    int _weightPerMinute = 0;
    qint64 _weightMinute = 0;
    int _usedWeight = 0;
    QHash<QWebSocket *, QSet<QString>> _subscriptions;
};

int fail(const QString &message) {
    return standin::fail("orvanta_exchange_standin", message);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption(
        {QStringLiteral("port-file"), QStringLiteral("where to write WS_PORT and REST_PORT"), QStringLiteral("file")});
    parser.addOption({QStringLiteral("ws-port"), QStringLiteral("stream port (0: any free one)"), QStringLiteral("n"),
                      QStringLiteral("0")});
    parser.addOption({QStringLiteral("rest-port"), QStringLiteral("REST port (0: any free one)"), QStringLiteral("n"),
                      QStringLiteral("0")});
    parser.addOption({QStringLiteral("drop-every"), QStringLiteral("leave out every n-th depth event (0: none)"),
                      QStringLiteral("n"), QStringLiteral("6000")});
    parser.addOption({QStringLiteral("weight-per-minute"),
                      QStringLiteral("request weight allowed per minute (0: no limit)"), QStringLiteral("n"),
                      QStringLiteral("2400")});
    parser.process(app);

    Standin standin(parser.value(QStringLiteral("drop-every")).toInt(),
                    parser.value(QStringLiteral("weight-per-minute")).toInt());
    if (!standin.listen(quint16(parser.value(QStringLiteral("ws-port")).toUInt()),
                        quint16(parser.value(QStringLiteral("rest-port")).toUInt())))
        return fail(QStringLiteral("cannot listen on 127.0.0.1"));
    if (!standin::writePortFile(parser.value(QStringLiteral("port-file")),
                                "WS_PORT=" + QByteArray::number(standin.wsPort()) +
                                    "\nREST_PORT=" + QByteArray::number(standin.restPort()) + '\n'))
        return fail(QStringLiteral("cannot write the port file"));
    return app.exec();
}
