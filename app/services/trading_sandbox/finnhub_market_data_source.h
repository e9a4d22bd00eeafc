#pragma once

#include "core/stream.h"
#include "models/trading_sandbox/price_tick.h"
#include "services/trading_sandbox/market_data_source.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <map>
#include <optional>

namespace supabase {
class RealtimeClient;
}

namespace trading_sandbox {

// Live quotes from the quotes service, through the back end: one quote relay beside the back end
// holds the service's trade stream (one upstream connection for the whole community, the token on
// the server) and writes each instrument's last trade to the table public.market_quotes; the source
// joins that table's change feed on the back end's realtime service, reads the table once joined,
// then follows its changes, and joins again after a loss. Only when an attempt cannot be started at
// all (no socket address or key, an address that is not accepted, a secure address without TLS
// support) does it fall back, once, to reading the table through REST every poll interval. The
// service reports trade prices; a quote puts the bid half the instrument's spread below and the ask
// half above.
class FinnhubMarketDataSource final : public QObject, public MarketDataSource {
    Q_OBJECT
public:
    // The back end and its public key; the member's session goes with every call.
    struct Settings {
        QString websocketUrl; // the back end's address as a socket's (wss; ws on loopback), of its realtime
        QString restUrl;      // the back end's address (https; http on loopback), of its REST interface
        QString backendKey;   // the back end's public key (SUPABASE_ANON_KEY)

        // From the back-end address of the environment file.
        static Settings fromEnvironment();
    };
    // Shortened by tests.
    struct Timing {
        std::chrono::milliseconds ping{30000}; // the realtime connection's heartbeat
        std::chrono::milliseconds reconnect{5000};
        std::chrono::milliseconds poll{2000};
        std::chrono::milliseconds request{10000}; // one REST quote
        std::chrono::milliseconds reconnectCap{60000}; // the reconnect wait doubles per attempt up to this
    };
    static Timing &timing();

    struct SymbolInfo {
        QString description;
        QString category;
        int digits = 5;
    };
    static SymbolInfo getSymbolInfo(const QString &symbol);

    // Connects at once with the settings of the environment file.
    FinnhubMarketDataSource();
    explicit FinnhubMarketDataSource(Settings settings, QObject *parent = nullptr);
    ~FinnhubMarketDataSource() override;

    QStringList getAvailableSymbols() const override;
    // Besides the later quotes, the symbol's last quote, if any, is handed to `onTick` once after
    // this call returns and before any later quote.
    StreamSubscription subscribeTicks(const QString &symbol, std::function<void(const PriceTick &)> onTick) override;
    void dispose() override;

    bool isConnected() const { return _connected; }
    // From a lost or refused stream until it opens again.
    bool isOffline() const override { return _offline; }
    Stream<bool> offlineChanges() const override { return _offlineChanges.stream(); }
    // Reconnects scheduled since the stream last opened, and the wait the latest one chose.
    int reconnectAttempts() const { return _reconnectAttempts; }
    std::chrono::milliseconds lastReconnectDelay() const { return _lastReconnectDelay; }
    bool isPolling() const { return _polling; }
    std::optional<PriceTick> lastTick(const QString &symbol) const;

    // https and wss always; http and ws on loopback only where the build allows a loopback back end.
    static bool isAcceptedAddress(const QUrl &url, bool websocket);

    // One trade object of the stream as a quote: none for a trade to ignore (no "s" or "p", a
    // service symbol outside the catalogue). Throws std::invalid_argument for a trade that is
    // malformed, its price not a finite number above 0 included.
    static std::optional<PriceTick> tradeToTick(const QJsonValue &trade);

private:
    void _connectWebSocket();
    // Joins the quote table's feed once the call's headers (the session may need renewing) are at hand.
    QCoro::Task<> _open(int attempt, QUrl url);
    void _onConnected(int attempt);
    void _onError(int attempt, const QString &error);
    void _onDone(int attempt);
    // A row of the quote table: a quote when its trade is newer than the symbol's last one.
    void _onRow(const QJsonObject &row, bool quiet);
    // Reads the whole table once (after each join, and each polling pass).
    QCoro::Task<> _readTable(int attempt, bool quiet);
    void _scheduleReconnect();
    void _setOffline(bool offline);
    void _processTrade(const QJsonValue &trade);
    void _fallbackToPolling();
    QCoro::Task<> _pollPrices();
    void _addTick(const PriceTick &tick);
    void _dropSocket();
    // Why an attempt cannot be started, none when it can.
    std::optional<QString> _unstartableReason(QUrl *url) const;
    std::optional<QUrl> _tableUrl() const;
    // Error texts of the network stack may quote the address or the key.
    QString _scrubbed(QString text) const;

    Settings _settings;
    supabase::RealtimeClient *_realtime = nullptr;
    int _attempt = 0; // of the current connection; a callback of an earlier one is ignored
    bool _connected = false;
    QTimer _reconnectTimer;
    int _reconnectAttempts = 0;
    std::chrono::milliseconds _lastReconnectDelay{0};
    QTimer _pollingTimer;
    std::map<QString, StreamController<PriceTick>> _tickStreams;
    QHash<QString, PriceTick> _lastTicks;
    QHash<QString, qint64> _lastTradeMs; // per service symbol, of the rows taken
    bool _offline = false;
    StreamController<bool> _offlineChanges = StreamController<bool>::broadcastController();
    bool _polling = false;
    bool _pollRunning = false;
    bool _disposed = false;
};

} // namespace trading_sandbox
