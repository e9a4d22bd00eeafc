// A local stand-in of the sandbox's market data, for scripts/run: the quotes service's trade
// stream (websocket, "subscribe" messages, token in the query) and REST quote, and on the same
// REST port the crypto exchange's klines and the provider's aggregates. Every catalogue instrument
// walks at random, seeded, within a few per cent of its reference price, and trades every 0.2 to
// 2 s; a history ends with the bar of the current walk price, so the history and the live quotes
// join. The indices have no history source, as with the real services. Loopback only.
//
//   orvanta_market_standin --settings FILE --port-file FILE [--seed N] [--ws-port N] [--rest-port N]
//
// The token is the SANDBOX_QUOTES_TOKEN line of the settings file and the provider's key its
// SANDBOX_PROVIDER_API_KEY line, so that neither shows in a process list. The port file gets
// WS_PORT=<n> and REST_PORT=<n>.

#include "standin_support.h"

#include "services/trading_sandbox/history_sources.h"
#include "services/trading_sandbox/symbol_catalogue.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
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

#include <cmath>
#include <cstdio>
#include <optional>
#include <random>
#include <vector>

using trading_sandbox::HistorySpec;
using trading_sandbox::SymbolSpec;
using trading_sandbox::Timeframe;
namespace history = trading_sandbox::history_sources;
namespace catalogue = trading_sandbox::symbol_catalogue;

namespace {

constexpr qsizetype maxHeaderBytes = 16 * 1024;
// A limit for the live walk alone: the histories made by bars() may range from 0.8 to 1.2 of the
// reference price.
constexpr double band = 0.03; // the walk stays within 3 % of the reference price

// One instrument's price: a seeded random walk pulled back towards its reference price.
struct Walk {
    SymbolSpec spec;
    double price = 0;
    // open and previousClose keep the starting price for the whole run, while step() widens high
    // and low. A quote's change is therefore measured from the start of the process, not from a
    // trading day.
    double open = 0;
    double high = 0;
    double low = 0;
    double previousClose = 0;

    // Moves the price by one trade and returns it. The pull is 2 % of the relative gap to the
    // reference: at 99 with a reference of 100 it is 0.01 * 0.02 = 0.0002, half the standard
    // deviation of the noise, so the drift shows over many trades and not in a single one. The
    // reference price has to be above zero, because it is a divisor and orders the two clamp
    // bounds.
    double step(std::mt19937_64 &random) {
        std::normal_distribution<double> move(0.0, 0.0004);
        const double reference = spec.referencePrice;
        const double pull = (reference - price) / reference * 0.02;
        double next = price * (1 + pull + move(random));
        next = std::clamp(next, reference * (1 - band), reference * (1 + band));
        // Rounds to the instrument's decimals: with 2 digits the unit is 100, and 101.2345 becomes
        // 10123 / 100 = 101.23. High and low are updated after this, so they are prices that were
        // really traded.
        const double unit = std::pow(10.0, spec.digits);
        price = std::round(next * unit) / unit;
        high = std::max(high, price);
        low = std::min(low, price);
        return price;
    }
};

// Owns both servers and the one set of walks behind them. Trades, subscriptions and REST answers
// all run as callbacks of the same event loop, so the shared walks and subscriptions need no lock,
// and a slow callback would delay all the others.
class Standin final : public QObject {
public:
    Standin(QByteArray token, QByteArray providerKey, quint64 seed)
        : _token(std::move(token))
        , _providerKey(std::move(providerKey))
        , _seed(seed)
        , _random(seed)
        , _stream(QStringLiteral("orvanta market stand-in"), QWebSocketServer::NonSecureMode) {
        // The starting price lies within 1 % of the reference: a draw of 0.005 on 200 gives 201.
        // The draws are taken in catalogue order, so adding an instrument in the middle changes
        // the starting prices of those after it, even with the same seed.
        std::uniform_real_distribution<double> start(-0.01, 0.01);
        for (const SymbolSpec &spec : catalogue::all()) {
            Walk walk{spec};
            const double unit = std::pow(10.0, spec.digits);
            walk.price = std::round(spec.referencePrice * (1 + start(_random)) * unit) / unit;
            walk.open = walk.high = walk.low = walk.previousClose = walk.price;
            _walks.insert(spec.serviceSymbol, walk);
            // The timer cannot fire before main() enters the event loop, so the hash is completely
            // filled before the first trade looks up its walk.
            scheduleTrade(spec.serviceSymbol);
        }
        connect(&_stream, &QWebSocketServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied until
            // it yields null.
            while (QWebSocket *socket = _stream.nextPendingConnection())
                accept(socket);
        });
        connect(&_rest, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = _rest.nextPendingConnection())
                serve(socket);
        });
    }

    // Binds to the loopback address, so other machines cannot connect. Port 0 lets the system
    // choose, which is why wsPort() and restPort() give the real numbers only after this has
    // succeeded.
    bool listen(quint16 wsPort, quint16 restPort) {
        return _stream.listen(QHostAddress::LocalHost, wsPort) && _rest.listen(QHostAddress::LocalHost, restPort);
    }
    quint16 wsPort() const { return _stream.serverPort(); }
    quint16 restPort() const { return _rest.serverPort(); }

private:
    // Each instrument has its own chain of single-shot timers: a trade, then a newly drawn gap. A
    // repeating timer would give an even beat instead. The symbol is captured by value because it
    // has to outlive this call.
    void scheduleTrade(const QString &serviceSymbol) {
        std::uniform_int_distribution<int> gap(200, 2000);
        QTimer::singleShot(gap(_random), this, [this, serviceSymbol] {
            trade(serviceSymbol);
            scheduleTrade(serviceSymbol);
        });
    }

    void trade(const QString &serviceSymbol) {
        // The subscript would insert an empty walk with a zero reference price for an unknown key,
        // so this must be called only with symbols the constructor has inserted.
        Walk &walk = _walks[serviceSymbol];
        const double price = walk.step(_random);
        std::uniform_int_distribution<int> volume(1, 50);
        // The time is in milliseconds, about 1.7e12, far below 2^53, so a double holds it exactly.
        const QJsonObject trade{{"c", QJsonValue::Null},
                                {"p", price},
                                {"s", serviceSymbol},
                                {"t", double(QDateTime::currentMSecsSinceEpoch())},
                                {"v", volume(_random)}};
        const QString message = QString::fromUtf8(
            QJsonDocument(QJsonObject{{"data", QJsonArray{trade}}, {"type", "trade"}}).toJson(QJsonDocument::Compact));
        // The walk has already moved by now, with or without subscribers, so REST quotes and
        // histories keep following it when no stream client is connected.
        for (auto it = _subscriptions.begin(); it != _subscriptions.end(); ++it)
            if (it.value().contains(serviceSymbol))
                it.key()->sendTextMessage(message);
    }

    void accept(QWebSocket *socket) {
        socket->setParent(this);
        // The websocket handshake is already complete here, so a refusal cannot be an HTTP status:
        // it is an error message followed by a close with the policy code. It returns before the
        // socket enters _subscriptions, so a refused client is never sent a trade.
        if (QUrlQuery(socket->requestUrl()).queryItemValue(QStringLiteral("token")).toUtf8() != _token) {
            socket->sendTextMessage(QStringLiteral(R"({"msg":"Invalid API key","type":"error"})"));
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("Invalid API key"));
            socket->deleteLater();
            return;
        }
        // Starts with an empty set: the client receives no trades until it subscribes. As it is a
        // set, subscribing twice to a symbol does not double its trades.
        _subscriptions.insert(socket, {});
        connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString &text) {
            const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
            const QString type = message.value(QStringLiteral("type")).toString();
            const QString symbol = message.value(QStringLiteral("symbol")).toString();
            // A subscription to an unknown symbol fails this test and falls through to the last
            // branch, so it is answered with "Unknown message". So is text that is not a JSON
            // object, as its type reads as empty. A ping is accepted without an answer.
            if (type == u"subscribe" && _walks.contains(symbol))
                _subscriptions[socket].insert(symbol);
            else if (type == u"unsubscribe")
                _subscriptions[socket].remove(symbol);
            else if (type != u"ping")
                socket->sendTextMessage(QStringLiteral(R"({"msg":"Unknown message","type":"error"})"));
        });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            // The entry has to go before the socket does, or trade() would send through a dangling
            // pointer. Deletion is deferred because the socket is still emitting this signal.
            _subscriptions.remove(socket);
            socket->deleteLater();
        });
    }

    void serve(QTcpSocket *socket) {
        // The message is put into the JSON text without escaping, so it must not contain quotes or
        // backslashes.
        const auto refuse = [socket](int status, const char *message) {
            reply(socket, status, R"({"error":")" + QByteArray(message) + R"("})");
        };
        standin::serveGets(this, socket, maxHeaderBytes, refuse, [this, socket](const QUrl &url) {
            const QUrlQuery query(url);
            // The klines and aggregates come before the check of the quotes token because that
            // token does not apply to them: klines need no key, and aggregates check the
            // provider's key themselves.
            if (url.path() == u"/api/v3/klines") {
                serveKlines(socket, query);
                return;
            }
            if (url.path().startsWith(u"/v2/aggs/ticker/")) {
                serveAggregates(socket, url.path(), query);
                return;
            }
            if (url.path() != u"/api/v1/quote") {
                reply(socket, 404, R"({"error":"Not found"})");
                return;
            }
            if (query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded).toUtf8() != _token) {
                reply(socket, 401, R"({"error":"Invalid API key"})");
                return;
            }
            reply(socket, 200, quote(query.queryItemValue(QStringLiteral("symbol"), QUrl::FullyDecoded)));
        });
    }

    // What the service answers for a symbol it does not know: zeros.
    QByteArray quote(const QString &serviceSymbol) const {
        // An unknown symbol still gets status 200, so a client has to recognise it by the zeros
        // and nulls in the body.
        const auto found = _walks.constFind(serviceSymbol);
        if (found == _walks.constEnd())
            return R"({"c":0,"d":null,"dp":null,"h":0,"l":0,"o":0,"pc":0,"t":0})";
        const Walk &w = *found;
        // With a previous close of 200 and a price of 201.5 the change is 1.5, or 0.75 %. Neither
        // figure is rounded to the instrument's decimals.
        const double change = w.price - w.previousClose;
        // The time here is in seconds, whereas the trades of the stream carry milliseconds.
        return QJsonDocument(QJsonObject{{"c", w.price},
                                         {"d", change},
                                         {"dp", change / w.previousClose * 100},
                                         {"h", w.high},
                                         {"l", w.low},
                                         {"o", w.open},
                                         {"pc", w.previousClose},
                                         {"t", double(QDateTime::currentSecsSinceEpoch())}})
            .toJson(QJsonDocument::Compact);
    }

    // The exchange's klines: rows of [open time, open, high, low, close, volume, close time] with
    // the prices as decimal texts.
    void serveKlines(QTcpSocket *socket, const QUrlQuery &query) {
        const QString source = query.queryItemValue(QStringLiteral("symbol"));
        const std::optional<Timeframe> timeframe =
            timeframeOfInterval(query.queryItemValue(QStringLiteral("interval")));
        // The symbol is the exchange's own name, not the service symbol that keys the walks. An
        // instrument whose history comes from the provider is not found here and gets the 400
        // answer.
        const Walk *walk = walkOfHistorySymbol(source, HistorySpec::Source::exchange);
        if (!walk || !timeframe) {
            reply(socket, 400, R"({"code":-1121,"msg":"Invalid symbol."})");
            return;
        }
        // A missing or non-numeric limit reads as 0 and is raised to 1, so the answer is then a
        // single bar, the current one.
        const int limit = std::clamp(query.queryItemValue(QStringLiteral("limit")).toInt(), 1, 1000);
        QJsonArray rows;
        for (const Bar &bar : bars(*walk, *timeframe, limit)) {
            const int digits = walk->spec.digits;
            // The close time is the last millisecond of the bar: a one-minute bar that opens at
            // 60000 closes at 119999, and the next one opens at 120000. The volume is a constant.
            rows.append(QJsonArray{double(bar.openMs), QString::number(bar.open, 'f', digits),
                                   QString::number(bar.high, 'f', digits), QString::number(bar.low, 'f', digits),
                                   QString::number(bar.close, 'f', digits), QStringLiteral("12.50000000"),
                                   double(bar.openMs + history::barLengthMs(*timeframe) - 1)});
        }
        reply(socket, 200, QJsonDocument(rows).toJson(QJsonDocument::Compact));
    }

    // The provider's aggregates: /v2/aggs/ticker/<symbol>/range/<multiplier>/<timespan>/<from>/<to>.
    void serveAggregates(QTcpSocket *socket, const QString &path, const QUrlQuery &query) {
        // Without a configured key all requests are refused. The comparison alone would let a
        // request without an apiKey through, since both sides would then be empty.
        if (_providerKey.isEmpty() ||
            query.queryItemValue(QStringLiteral("apiKey"), QUrl::FullyDecoded).toUtf8() != _providerKey) {
            reply(socket, 401, R"({"status":"ERROR","request_id":"standin","error":"Unknown API Key"})");
            return;
        }
        // For X/range/5/minute/1/2 after the prefix this gives six parts, with the multiplier in
        // parts[2] and the timespan in parts[3]. The last two, from and to, must be present but
        // are not read: the bars end at the current time whatever the range asks for.
        const QStringList parts = path.mid(QStringLiteral("/v2/aggs/ticker/").size()).split(u'/');
        std::optional<Timeframe> timeframe;
        if (parts.size() == 6 && parts[1] == u"range")
            timeframe = timeframeOfRange(parts[2].toInt(), parts[3]);
        const Walk *walk = parts.isEmpty() ? nullptr : walkOfHistorySymbol(parts[0], HistorySpec::Source::provider);
        // Unlike the klines, an unknown symbol or timeframe is no error here but a successful
        // answer with no results.
        if (!walk || !timeframe) {
            reply(socket, 200, R"({"status":"OK","request_id":"standin","resultsCount":0,"results":[]})");
            return;
        }
        const int limit = std::clamp(query.queryItemValue(QStringLiteral("limit")).toInt(), 1, 5000);
        QJsonArray results;
        // The average price "vw" is simply the middle of high and low, 100 for 102 and 98. Volume
        // and trade count are constants.
        for (const Bar &bar : bars(*walk, *timeframe, limit))
            results.append(QJsonObject{{"v", 100},
                                       {"vw", (bar.high + bar.low) / 2},
                                       {"o", bar.open},
                                       {"c", bar.close},
                                       {"h", bar.high},
                                       {"l", bar.low},
                                       {"t", double(bar.openMs)},
                                       {"n", 10}});
        reply(socket, 200,
              QJsonDocument(QJsonObject{{"ticker", parts[0]},
                                        {"adjusted", true},
                                        {"queryCount", results.size()},
                                        {"resultsCount", results.size()},
                                        {"results", results},
                                        {"status", "OK"},
                                        {"request_id", "standin"}})
                  .toJson(QJsonDocument::Compact));
    }

    struct Bar {
        qint64 openMs;
        double open, high, low, close;
    };

    // `count` bars that end with the bar of now, closing at the walk's current price, walked
    // backwards from it. Seeded by the instrument, timeframe and bar, so that a repeated request
    // gives the same history.
    std::vector<Bar> bars(const Walk &walk, Timeframe timeframe, int count) const {
        const qint64 length = history::barLengthMs(timeframe);
        const qint64 newest = history::bucketStartMs(QDateTime::currentMSecsSinceEpoch(), timeframe);
        // The hash has a fixed seed of 0, so it does not vary between runs. The bar time in
        // milliseconds stays below 2^41 and leaves the top byte to the timeframe. The same moves
        // are drawn as long as the newest bar is open, but they start from the current walk price,
        // so the prices shift with it. A new bar redraws the whole history.
        std::mt19937_64 random(_seed ^ qHashBits(walk.spec.symbol.constData(), walk.spec.symbol.size() * 2, 0) ^
                               quint64(newest) ^ (quint64(timeframe) << 56));
        // Spread grows with the square root of the bar length: 0.0004 for one minute, about 0.0031
        // for an hour (0.0004 * 7.75).
        const double sigma = 0.0004 * std::sqrt(double(length) / 60000.0);
        std::normal_distribution<double> move(0.0, sigma);
        const double reference = walk.spec.referencePrice;
        const double unit = std::pow(10.0, walk.spec.digits);
        auto rounded = [unit](double v) {
            return std::round(v * unit) / unit;
        };
        std::vector<Bar> out(static_cast<size_t>(count));
        double close = walk.price;
        // Runs from the newest bar to the oldest, yet fills the vector oldest first: with a count
        // of 3, index 2 opens at newest and index 0 two lengths earlier. Because the draws start
        // at the newest bar, a shorter history equals the end of a longer one requested at the
        // same price and within the same bar.
        for (int i = count - 1; i >= 0; --i) {
            double open = close * (1 + move(random));
            open = std::clamp(open, reference * 0.8, reference * 1.2);
            // One wick size serves both ends, so high is never below, nor low above, the open and
            // close, even after rounding. It is added after the clamp and may reach a little
            // beyond the 20 % limit.
            const double wick = std::abs(move(random)) * close / 2;
            Bar &bar = out[size_t(i)];
            bar.openMs = newest - qint64(count - 1 - i) * length;
            bar.open = rounded(open);
            bar.close = rounded(close);
            bar.high = rounded(std::max(open, close) + wick);
            bar.low = rounded(std::min(open, close) - wick);
            // The older bar closes where this one opens, so there are no gaps. The unrounded value
            // is carried on, and both bars round it to the same price.
            close = open;
        }
        return out;
    }

    // Finds the walk by the name its history source uses, and only if that source is of the given
    // kind. The pointer refers into _walks and stays valid because nothing is inserted after
    // construction.
    const Walk *walkOfHistorySymbol(const QString &source, HistorySpec::Source kind) const {
        for (const SymbolSpec &spec : catalogue::all()) {
            const HistorySpec history = history::spec(spec.symbol);
            if (history.source == kind && history.sourceSymbol == source) {
                const auto found = _walks.constFind(spec.serviceSymbol);
                return found == _walks.constEnd() ? nullptr : &*found;
            }
        }
        return nullptr;
    }

    // Searches the forward mapping instead of keeping a reverse table, so the two cannot drift
    // apart. No match means the interval is not supported.
    static std::optional<Timeframe> timeframeOfInterval(const QString &interval) {
        for (Timeframe timeframe : trading_sandbox::allTimeframes)
            if (history::exchangeInterval(timeframe) == interval)
                return timeframe;
        return std::nullopt;
    }

    // Multiplier and timespan must both match, as the number means nothing without its unit.
    static std::optional<Timeframe> timeframeOfRange(int multiplier, const QString &timespan) {
        for (Timeframe timeframe : trading_sandbox::allTimeframes)
            if (history::providerMultiplier(timeframe) == multiplier &&
                history::providerTimespan(timeframe) == timespan)
                return timeframe;
        return std::nullopt;
    }

    // Static, so that the refusal callback in serve() needs just the socket. Statuses 400 and 404
    // share the plain reason "Error"; the JSON body says more.
    static void reply(QTcpSocket *socket, int status, const QByteArray &body) {
        const QByteArray reason = status == 200 ? "OK" : status == 401 ? "Unauthorized" : "Error";
        standin::writeHttpReply(socket, status, reason, "application/json", body);
    }

    QByteArray _token;
    // May be empty, and the aggregates are then refused. The quotes token cannot be, as main()
    // stops without it.
    QByteArray _providerKey;
    // Kept beside the engine because bars() needs the original value, while the engine's state
    // moves with each draw.
    quint64 _seed;
    // Shared by the starting prices, trade gaps, moves and volumes. A seed therefore repeats the
    // starting prices, but later trades also depend on the order in which the timers fire.
    std::mt19937_64 _random;
    QWebSocketServer _stream;
    QTcpServer _rest;
    QHash<QString, Walk> _walks;
    QHash<QWebSocket *, QSet<QString>> _subscriptions;
};

int fail(const QString &message) {
    return standin::fail("orvanta_market_standin", message);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("settings"), QStringLiteral("settings file with SANDBOX_QUOTES_TOKEN"),
                      QStringLiteral("file")});
    parser.addOption(
        {QStringLiteral("port-file"), QStringLiteral("where to write WS_PORT and REST_PORT"), QStringLiteral("file")});
    parser.addOption({QStringLiteral("seed"), QStringLiteral("seed of the price walks"), QStringLiteral("n"),
                      QStringLiteral("20250305")});
    parser.addOption({QStringLiteral("ws-port"), QStringLiteral("stream port (0: any free one)"), QStringLiteral("n"),
                      QStringLiteral("0")});
    parser.addOption({QStringLiteral("rest-port"), QStringLiteral("REST port (0: any free one)"), QStringLiteral("n"),
                      QStringLiteral("0")});
    parser.process(app);

    const QByteArray token = standin::settingOf(parser.value(QStringLiteral("settings")), "SANDBOX_QUOTES_TOKEN");
    if (token.isEmpty())
        return fail(QStringLiteral("SANDBOX_QUOTES_TOKEN missing in the settings file"));
    const QByteArray providerKey =
        standin::settingOf(parser.value(QStringLiteral("settings")), "SANDBOX_PROVIDER_API_KEY");
    // A seed that is not a number reads as 0. The walks are created here, after the application
    // object that their timers need.
    Standin standin(token, providerKey, parser.value(QStringLiteral("seed")).toULongLong());
    if (!standin.listen(quint16(parser.value(QStringLiteral("ws-port")).toUInt()),
                        quint16(parser.value(QStringLiteral("rest-port")).toUInt())))
        return fail(QStringLiteral("cannot listen on 127.0.0.1"));
    // Written after both servers listen, since ports chosen by the system are not known earlier. A
    // script that waits for this file can connect as soon as it has read it.
    if (!standin::writePortFile(parser.value(QStringLiteral("port-file")),
                                "WS_PORT=" + QByteArray::number(standin.wsPort()) +
                                    "\nREST_PORT=" + QByteArray::number(standin.restPort()) + '\n'))
        return fail(QStringLiteral("cannot write the port file"));
    return app.exec();
}
