// The sandbox's quote relay: the one consumer of the quotes service's trade stream for the whole
// community. It keeps one websocket to the service with the server's token, subscribed to the
// catalogue's instruments, and writes each instrument's last trade to the back end's quote table
// (public.market_quotes, through POST /rest/v1/rpc/market_quotes_put with the back end's secret
// key) at most every QUOTE_RELAY_FLUSH_MS; members follow that table's changes on the realtime
// service. It runs all the time, beside the back end rather than in a server function, whose
// workers the hosted runtime retires after minutes.
//
// Only the relay holding the back end's lease (public.market_quote_relay_claim, renewed every
// 10 s for 30 s; one without it asks every 2 s) opens the upstream connection, so a second one started by mistake waits
// instead of spending a second connection of the key. A lost upstream connection is opened again after 5 s.
//
//   orvanta_quote_relay --settings FILE
//
// FILE holds KEY=value lines: SANDBOX_QUOTES_WS_URL and SANDBOX_QUOTES_TOKEN (the quotes service),
// QUOTE_RELAY_BACKEND_URL (the back end's address) and QUOTE_RELAY_SECRET_KEY (its secret or
// service-role key), optionally QUOTE_RELAY_FLUSH_MS (default 250). Secrets stay out of the process
// list and the log. SIGTERM or SIGINT lets the lease go and ends the program.

#include "core/log.h"
#include "services/trading_sandbox/symbol_catalogue.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>
#include <QWebSocket>

#include <cmath>
#include <csignal>
#include <functional>
#include <unistd.h>

namespace catalogue = trading_sandbox::symbol_catalogue;

namespace {

constexpr int leaseSeconds = 30;
constexpr int renewMs = 10000;
constexpr int waitMs = 2000; // how often a relay without the lease asks for it
constexpr int reconnectMs = 5000;
constexpr int pingMs = 30000;
constexpr qint64 silentMs = 90000; // an upstream connection that says nothing for this long is gone
constexpr qint64 maxUpstreamMessage = 1024 * 1024;
constexpr qint64 maxAnswerBytes = 64 * 1024;

int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

QHash<QByteArray, QByteArray> readSettings(const QString &path) {
    QHash<QByteArray, QByteArray> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    while (!f.atEnd()) {
        const QByteArray line = f.readLine().trimmed();
        const qsizetype eq = line.indexOf('=');
        if (eq > 0 && !line.startsWith('#'))
            out.insert(line.left(eq), line.mid(eq + 1));
    }
    return out;
}

bool isLoopback(const QUrl &url) {
    const QString h = url.host().toLower();
    return h == u"127.0.0.1" || h == u"localhost" || h == u"::1";
}

// Secure schemes always; plain ones only on loopback.
bool acceptedAddress(const QUrl &url, const QString &secure, const QString &plain) {
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return false;
    return url.scheme() == secure || (url.scheme() == plain && isLoopback(url));
}

class QuoteRelay final : public QObject {
public:
    QuoteRelay(QUrl upstream, QByteArray token, QUrl backend, QByteArray key, int flushMs)
        : _upstream(std::move(upstream))
        , _token(std::move(token))
        , _backend(std::move(backend))
        , _key(std::move(key))
        , _holder(QUuid::createUuid().toString(QUuid::WithoutBraces)) {
        for (const auto &spec : catalogue::all())
            _known.insert(spec.serviceSymbol);
        _socket.setMaxAllowedIncomingMessageSize(maxUpstreamMessage);
        connect(&_socket, &QWebSocket::connected, this, &QuoteRelay::onConnected);
        connect(&_socket, &QWebSocket::disconnected, this, &QuoteRelay::onDisconnected);
        connect(&_socket, &QWebSocket::textMessageReceived, this, &QuoteRelay::onMessage);
        _renew.setInterval(waitMs);
        connect(&_renew, &QTimer::timeout, this, &QuoteRelay::claim);
        _reconnect.setSingleShot(true);
        connect(&_reconnect, &QTimer::timeout, this, &QuoteRelay::connectUpstream);
        _ping.setInterval(pingMs);
        connect(&_ping, &QTimer::timeout, this, [this] {
            if (!_open)
                return;
            if (QDateTime::currentMSecsSinceEpoch() - _lastHeard > silentMs) {
                Log::print(QStringLiteral("⚠️ [QUOTE-RELAY] the quotes service went silent"));
                _socket.abort();
                return;
            }
            _socket.sendTextMessage(QStringLiteral(R"({"type":"ping"})"));
            _socket.ping();
        });
        connect(&_socket, &QWebSocket::pong, this, [this] { _lastHeard = QDateTime::currentMSecsSinceEpoch(); });
        _flush.setInterval(flushMs);
        connect(&_flush, &QTimer::timeout, this, &QuoteRelay::flush);
    }

    void start() {
        Log::print(QStringLiteral("quote relay %1 starting").arg(_holder));
        _renew.start();
        _flush.start();
        claim();
    }

    // Lets the lease go, then calls `done`.
    void stop(std::function<void()> done) {
        _stopping = true;
        _renew.stop();
        _reconnect.stop();
        _flush.stop();
        _socket.abort();
        call(QStringLiteral("market_quote_relay_release"), QJsonObject{{"p_holder", _holder}},
             [done](const std::optional<QJsonValue> &) { done(); });
    }

private:
    void call(const QString &procedure, const QJsonObject &args,
              std::function<void(const std::optional<QJsonValue> &)> onAnswer) {
        QUrl url = _backend;
        QString path = url.path();
        while (path.endsWith(u'/'))
            path.chop(1);
        url.setPath(path + QStringLiteral("/rest/v1/rpc/") + procedure);
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        request.setRawHeader("apikey", _key);
        // The legacy service-role key is a token itself; a new secret key is only an apikey.
        if (_key.count('.') == 2)
            request.setRawHeader("Authorization", "Bearer " + _key);
        request.setTransferTimeout(10000);
        QNetworkReply *reply = _network.post(request, QJsonDocument(args).toJson(QJsonDocument::Compact));
        connect(reply, &QNetworkReply::finished, this, [reply, procedure, onAnswer] {
            reply->deleteLater();
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            const QByteArray body = reply->read(maxAnswerBytes);
            if (reply->error() != QNetworkReply::NoError || status != 200) {
                Log::print(QStringLiteral("⚠️ [QUOTE-RELAY] %1 failed: HTTP %2").arg(procedure).arg(status));
                onAnswer(std::nullopt);
                return;
            }
            const QJsonDocument document = QJsonDocument::fromJson("[" + body + "]");
            onAnswer(document.array().at(0));
        });
    }

    void claim() {
        if (_stopping || _claiming)
            return;
        _claiming = true;
        call(QStringLiteral("market_quote_relay_claim"),
             QJsonObject{{"p_holder", _holder}, {"p_seconds", leaseSeconds}},
             [this](const std::optional<QJsonValue> &answer) {
                 _claiming = false;
                 if (_stopping)
                     return;
                 // An unanswered renewal keeps what we have until the lease could have run out.
                 if (!answer) {
                     if (_holding && QDateTime::currentMSecsSinceEpoch() - _heldSince > (leaseSeconds - 5) * 1000)
                         lose();
                     return;
                 }
                 if (answer->toBool()) {
                     _heldSince = QDateTime::currentMSecsSinceEpoch();
                     if (!_holding) {
                         _holding = true;
                         _renew.setInterval(renewMs);
                         Log::print(QStringLiteral("🔑 [QUOTE-RELAY] holds the lease"));
                         connectUpstream();
                     }
                 } else if (_holding) {
                     lose();
                 } else if (!_waitingLogged) {
                     _waitingLogged = true;
                     Log::print(QStringLiteral("⏳ [QUOTE-RELAY] another relay holds the lease; waiting"));
                 }
             });
    }

    void lose() {
        Log::print(QStringLiteral("🔑 [QUOTE-RELAY] lost the lease; closing the upstream connection"));
        _holding = false;
        _renew.setInterval(waitMs);
        _reconnect.stop();
        _pending.clear();
        _socket.abort();
    }

    void connectUpstream() {
        if (_stopping || !_holding || _socket.state() != QAbstractSocket::UnconnectedState)
            return;
        QUrl url = _upstream;
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("token"), QString::fromUtf8(_token));
        url.setQuery(query);
        Log::print(QStringLiteral("🔌 [QUOTE-RELAY] connecting to the quotes service"));
        _socket.open(url);
    }

    void onConnected() {
        _open = true;
        _lastHeard = QDateTime::currentMSecsSinceEpoch();
        for (const auto &spec : catalogue::all())
            _socket.sendTextMessage(
                QString::fromUtf8(QJsonDocument(QJsonObject{{"type", "subscribe"}, {"symbol", spec.serviceSymbol}})
                                      .toJson(QJsonDocument::Compact)));
        _ping.start();
        Log::print(QStringLiteral("📡 [QUOTE-RELAY] upstream connected, subscribed to %1 symbols").arg(_known.size()));
    }

    void onDisconnected() {
        const bool was = _open;
        _open = false;
        _ping.stop();
        Log::print(was ? QStringLiteral("🔌 [QUOTE-RELAY] upstream closed")
                       : QStringLiteral("⚠️ [QUOTE-RELAY] cannot reach the quotes service"));
        if (!_stopping && _holding)
            _reconnect.start(reconnectMs);
    }

    void onMessage(const QString &text) {
        _lastHeard = QDateTime::currentMSecsSinceEpoch();
        const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
        const QString type = message.value(QStringLiteral("type")).toString();
        if (type == u"error") {
            QString msg = message.value(QStringLiteral("msg")).toString();
            msg.replace(QString::fromUtf8(_token), QStringLiteral("<token>"));
            Log::print(QStringLiteral("⚠️ [QUOTE-RELAY] the quotes service reports: ") + msg);
            return;
        }
        if (type != u"trade")
            return;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        for (const QJsonValue &value : message.value(QStringLiteral("data")).toArray()) {
            const QJsonObject trade = value.toObject();
            const QString symbol = trade.value(QStringLiteral("s")).toString();
            const QJsonValue p = trade.value(QStringLiteral("p"));
            if (!_known.contains(symbol) || !p.isDouble() || !std::isfinite(p.toDouble()) || p.toDouble() <= 0)
                continue;
            const QJsonValue t = trade.value(QStringLiteral("t"));
            const double ms = t.toDouble();
            const qint64 time = t.isDouble() && ms >= 0 && ms < 8.64e15 && std::trunc(ms) == ms ? qint64(ms) : now;
            auto found = _pending.find(symbol);
            if (found == _pending.end() || found->second <= time)
                _pending.insert(symbol, {p.toDouble(), time});
        }
    }

    // One call at a time; what arrives meanwhile goes with the next.
    void flush() {
        if (_flushing || _pending.isEmpty() || !_holding)
            return;
        QJsonArray quotes;
        for (auto it = _pending.cbegin(); it != _pending.cend(); ++it)
            quotes.append(QJsonObject{{"s", it.key()}, {"p", it->first}, {"t", double(it->second)}});
        auto sent = std::exchange(_pending, {});
        _flushing = true;
        call(QStringLiteral("market_quotes_put"), QJsonObject{{"p_holder", _holder}, {"p_quotes", quotes}},
             [this, sent](const std::optional<QJsonValue> &answer) {
                 _flushing = false;
                 if (!answer) {
                     // Kept for the next call, unless a newer trade came meanwhile.
                     for (auto it = sent.cbegin(); it != sent.cend(); ++it)
                         if (!_pending.contains(it.key()))
                             _pending.insert(it.key(), *it);
                     return;
                 }
                 if (answer->toInt() < 0 && _holding)
                     lose();
             });
    }

    QUrl _upstream;
    QByteArray _token;
    QUrl _backend;
    QByteArray _key;
    QString _holder;
    QSet<QString> _known;
    QNetworkAccessManager _network;
    QWebSocket _socket;
    QTimer _renew;
    QTimer _reconnect;
    QTimer _ping;
    QTimer _flush;
    QHash<QString, std::pair<double, qint64>> _pending;
    qint64 _heldSince = 0;
    qint64 _lastHeard = 0;
    bool _holding = false;
    bool _claiming = false;
    bool _flushing = false;
    bool _open = false;
    bool _stopping = false;
    bool _waitingLogged = false;
};

int fail(const QString &message) {
    Log::print(QStringLiteral("orvanta_quote_relay: ") + message);
    return 1;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--settings"));
    if (at < 0 || at + 1 >= args.size())
        return fail(QStringLiteral("usage: orvanta_quote_relay --settings FILE"));
    const auto settings = readSettings(args.at(at + 1));
    const QUrl upstream(QString::fromUtf8(settings.value("SANDBOX_QUOTES_WS_URL")), QUrl::StrictMode);
    const QByteArray token = settings.value("SANDBOX_QUOTES_TOKEN");
    const QUrl backend(QString::fromUtf8(settings.value("QUOTE_RELAY_BACKEND_URL")), QUrl::StrictMode);
    const QByteArray key = settings.value("QUOTE_RELAY_SECRET_KEY");
    bool flushOk = false;
    int flushMs = settings.value("QUOTE_RELAY_FLUSH_MS", "250").toInt(&flushOk);
    if (!flushOk || flushMs < 50 || flushMs > 10000)
        return fail(QStringLiteral("QUOTE_RELAY_FLUSH_MS must be 50 to 10000"));
    if (!acceptedAddress(upstream, QStringLiteral("wss"), QStringLiteral("ws")) || token.isEmpty())
        return fail(
            QStringLiteral("SANDBOX_QUOTES_WS_URL (wss, ws on loopback) and SANDBOX_QUOTES_TOKEN are required"));
    if (!acceptedAddress(backend, QStringLiteral("https"), QStringLiteral("http")) || key.isEmpty())
        return fail(QStringLiteral(
            "QUOTE_RELAY_BACKEND_URL (https, http on loopback) and QUOTE_RELAY_SECRET_KEY are required"));

    // Neither key reaches the log, whatever a line holds.
    Log::addSecret(QString::fromUtf8(token));
    Log::addSecret(QString::fromUtf8(QUrl::toPercentEncoding(QString::fromUtf8(token))));
    Log::addSecret(QString::fromUtf8(key));
    if (::pipe(signalPipe) != 0)
        return fail(QStringLiteral("cannot make the signal pipe"));
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    QuoteRelay relay(upstream, token, backend, key, flushMs);
    QSocketNotifier stopping(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&stopping, &QSocketNotifier::activated, &app, [&] {
        stopping.setEnabled(false);
        Log::print(QStringLiteral("quote relay stopping"));
        relay.stop([] { QCoreApplication::quit(); });
    });
    relay.start();
    return app.exec();
}
