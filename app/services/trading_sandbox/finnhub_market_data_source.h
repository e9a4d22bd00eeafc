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

class QWebSocket;

namespace trading_sandbox {

// Live quotes from the quotes service, through the back end: its server function "market-stream"
// relays the service's trade stream (one upstream connection, the service's token on the server)
// and "market-data" forwards the REST quote. One websocket, subscribed to all twenty instruments
// and reconnected after a loss. Only when an attempt cannot be started at all (no address or key,
// an address that is not accepted, a secure address without TLS support) does it fall back, once,
// to asking the REST quote for each instrument in turn. The service reports trade prices; a quote
// puts the bid half the instrument's spread below and the ask half above.
class FinnhubMarketDataSource final : public QObject, public MarketDataSource {
    Q_OBJECT
public:
    // The back end's functions and its public key; the member's session goes with every call.
    struct Settings {
        QString websocketUrl; // the market-stream function (ws or wss)
        QString restUrl;      // the market-data function, below which the service's REST paths lie
        QString backendKey;   // the back end's public key (SUPABASE_ANON_KEY)

        // From the back-end address of the environment file.
        static Settings fromEnvironment();
    };
    // Shortened by tests.
    struct Timing {
        std::chrono::milliseconds ping{30000};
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
    // Opens the socket once the call's headers (the session may need renewing) are at hand.
    QCoro::Task<> _open(QPointer<QWebSocket> socket, QUrl url);
    void _onConnected();
    void _onMessage(const QString &message);
    void _onError();
    void _onDone();
    void _scheduleReconnect();
    void _setOffline(bool offline);
    void _subscribeToAllSymbols();
    void _sendPing();
    void _processTrade(const QJsonValue &trade);
    void _fallbackToPolling();
    QCoro::Task<> _pollPrices();
    void _addTick(const PriceTick &tick);
    void _dropSocket();
    // Why an attempt cannot be started, none when it can.
    std::optional<QString> _unstartableReason(QUrl *url) const;
    std::optional<QUrl> _quoteUrl(const QString &serviceSymbol) const;
    // Error texts of the network stack may quote the address or the key.
    QString _scrubbed(QString text) const;

    Settings _settings;
    QWebSocket *_socket = nullptr;
    bool _connected = false;
    QTimer _reconnectTimer;
    int _reconnectAttempts = 0;
    std::chrono::milliseconds _lastReconnectDelay{0};
    QTimer _pingTimer;
    QTimer _pollingTimer;
    std::map<QString, StreamController<PriceTick>> _tickStreams;
    QHash<QString, PriceTick> _lastTicks;
    bool _offline = false;
    StreamController<bool> _offlineChanges = StreamController<bool>::broadcastController();
    bool _polling = false;
    bool _pollRunning = false;
    bool _disposed = false;
};

} // namespace trading_sandbox
