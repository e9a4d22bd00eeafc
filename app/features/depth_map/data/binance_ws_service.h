#pragma once

#include "core/stream.h"
#include "features/depth_map/data/models/agg_trade.h"
#include "features/depth_map/data/models/binance_kline.h"
#include "features/depth_map/data/models/depth_snapshot.h"
#include "features/depth_map/data/models/depth_update.h"

#include <QCoroTask>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

class QWebSocket;

namespace depth_map {

// The heat-map's link to the exchange's public futures market data: one combined-stream web
// socket that carries depth differences and aggregated trades of both instruments, published on
// three broadcast streams, with back-off reconnects and a keep-alive; and three REST reads that
// belong to the class. The addresses are the deployment settings FUTURES_WS_BASE_URL (wss) and
// FUTURES_REST_BASE_URL (https); plain ws and http only on loopback where the build allows a
// loopback back end. A missing address behaves like a service that is down.
class BinanceWsService final {
public:
    // The waits of the client; tests shorten them.
    struct Timing {
        std::chrono::milliseconds reconnectBase{2000}; // doubled per attempt ...
        std::chrono::milliseconds reconnectCap{30000}; // ... up to this
        std::chrono::milliseconds pingInterval{180000};
        // A REST request that has no answer begun by then is abandoned; a slow answer is waited for.
        std::chrono::milliseconds connectTimeout{10000};
        std::chrono::milliseconds retryAfterSecond{1000}; // one second of the exchange's Retry-After
    };
    static Timing &timing();

    static inline const QStringList streamNames = {
        QStringLiteral("btcusdt@depth@100ms"), QStringLiteral("btcusdt@aggTrade"),
        QStringLiteral("ethusdt@depth@100ms"), QStringLiteral("ethusdt@aggTrade")};
    static inline const QString keepAliveText = QStringLiteral(R"({"method":"PING"})");
    // The engine keeps the newest 5,000 trades: a page past them would cost a request and be dropped.
    static constexpr int tradePages = 5;
    static constexpr int tradePageSize = 1000;
    static constexpr qint64 tradeHistoryMs = 4 * 60 * 60 * 1000;
    static constexpr int klineLimit = 240;
    // Every REST answer is read up to this size; a larger one fails the request.
    static constexpr qint64 maxAnswerBytes = 4 * 1024 * 1024;
    // A request the exchange turns away for its rate limit is asked again after the wait it names,
    // up to this many times in all, and only for waits of up to a minute.
    static constexpr int rateLimitAttempts = 4;
    static constexpr int maxRetryAfterSeconds = 60;

    BinanceWsService();
    ~BinanceWsService();
    BinanceWsService(const BinanceWsService &) = delete;
    BinanceWsService &operator=(const BinanceWsService &) = delete;

    void connect();
    void dispose();

    Stream<DepthUpdate> depthStream() const { return _depthController.stream(); }
    Stream<AggTrade> tradeStream() const { return _tradeController.stream(); }
    Stream<bool> connectionStream() const { return _connectionController.stream(); }
    bool isConnected() const { return _isConnected; }
    // The wait before the next connection attempt, while one is scheduled.
    std::optional<std::chrono::milliseconds> pendingReconnectDelay() const;
    // Reconnects scheduled since a socket last opened, and the wait the latest one chose.
    int reconnectAttempts() const { return _reconnectAttempts; }
    std::chrono::milliseconds lastReconnectDelay() const { return _lastReconnectDelay; }
    bool isKeepAliveRunning() const { return _pingTimer.isActive(); }

    static QCoro::Task<DepthSnapshot> fetchSnapshot(QString symbol);
    // The aggregated trades of the last four hours up to now, oldest first, at most the newest
    // 10,000; fails on any refused or broken page, so that a result is always whole.
    static QCoro::Task<std::vector<AggTrade>> fetchHistoricalTrades(QString symbol);
    // Up to 240 one-minute klines; empty on any failure.
    static QCoro::Task<std::vector<BinanceKline>> fetchKlines(QString symbol);

    // One message of the combined stream: a depth difference, a trade, or nothing for other
    // streams; throws OutsideError when it is not a well-formed message.
    using Message = std::variant<std::monostate, DepthUpdate, AggTrade>;
    static Message parseMessage(const QString &text);

    // The subscription address; throws OutsideError when the setting is missing or not accepted.
    static QUrl streamUrl();
    static QUrl restUrl(const QString &endpoint, const QString &query);

private:
    void _doConnect();
    void _cancelSubscription();
    void _onOpen();
    void _onMessage(const QString &text);
    void _onError();
    void _onDone();
    void _setDisconnected();
    void _scheduleReconnect();
    void _startPingTimer();
    void _sendPing();

    struct Deleter {
        void operator()(QWebSocket *socket) const;
    };

    QObject _context; // receiver of the socket's and timers' signals, so they stop with this object
    std::unique_ptr<QWebSocket, Deleter> _channel;
    QTimer _reconnectTimer;
    QTimer _pingTimer;
    int _reconnectAttempts = 0;
    std::chrono::milliseconds _lastReconnectDelay{0};
    bool _disposed = false;
    bool _isConnected = false;
    StreamController<DepthUpdate> _depthController = StreamController<DepthUpdate>::broadcastController();
    StreamController<AggTrade> _tradeController = StreamController<AggTrade>::broadcastController();
    StreamController<bool> _connectionController = StreamController<bool>::broadcastController();
};

} // namespace depth_map
