#include "supabase/http_transport.h"

#include "supabase/reachability.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>

namespace supabase {

namespace {

QByteArray findHeader(const HttpHeaders &headers, const QByteArray &name) {
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

// How long a transfer may stand still (no byte either way) on a manager that sets no bound of
// its own: a network that hangs never holds a screen for ever.
constexpr int defaultTransferTimeoutMs = 30000;

struct ReplyDeleter {
    void operator()(QNetworkReply *reply) const {
        if (reply)
            reply->deleteLater();
    }
};

} // namespace

void HttpRequest::setHeader(const QByteArray &name, const QByteArray &value) {
    for (auto &header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
            header.second = value;
            return;
        }
    }
    headers.append({name, value});
}

QByteArray HttpRequest::header(const QByteArray &name) const {
    return findHeader(headers, name);
}

QByteArray HttpResponse::header(const QByteArray &name) const {
    return findHeader(headers, name);
}

QCoro::Task<HttpResponse> sendHttp(QPointer<QNetworkAccessManager> network, HttpRequest request,
                                   BackendError::Source source) {
    if (!network)
        throw BackendError::network(source, QStringLiteral("The back-end client has been disposed."));

    QNetworkRequest netRequest(request.url);
    for (const auto &[name, value] : std::as_const(request.headers))
        netRequest.setRawHeader(name, value);
    // Loopback and hosted alike: never let a cached answer stand in for the service's.
    netRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // The manager's bound where it sets one (tests shorten it), else the default.
    const int timeoutMs = network->transferTimeout() > 0 ? network->transferTimeout() : defaultTransferTimeoutMs;
    netRequest.setTransferTimeout(timeoutMs);

    QNetworkReply *raw = nullptr;
    if (request.method == "HEAD")
        raw = network->head(netRequest);
    else if (request.method == "GET" && request.body.isEmpty())
        raw = network->get(netRequest);
    else
        raw = network->sendCustomRequest(netRequest, request.method, request.body);
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(raw);
    QPointer<QNetworkReply> guard(raw);

    if (!reply->isFinished())
        co_await reply.get();
    if (!guard) {
        reply.release(); // already destroyed with its manager
        throw BackendError::network(source, QStringLiteral("The request was abandoned."));
    }

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // The transfer time-out cancels the reply; so does the client's end, which marks it.
    const bool timedOut = (reply->error() == QNetworkReply::OperationCanceledError ||
                           reply->error() == QNetworkReply::TimeoutError) &&
                          !reply->property("orvanta_aborted").toBool();
    if (timedOut) {
        Reachability::instance().record(false);
        throw BackendError::network(source, QStringLiteral("No answer from the back end within %1 s.")
                                                .arg(QString::number(timeoutMs / 1000.0, 'g', 3)));
    }
    if (!status.isValid() || status.toInt() == 0) {
        const QString reason =
            reply->errorString().isEmpty() ? QStringLiteral("No answer from the back end.") : reply->errorString();
        Reachability::instance().record(false);
        throw BackendError::network(source, reason);
    }
    // An answer cut off before its end is no answer.
    if (reply->error() == QNetworkReply::RemoteHostClosedError ||
        reply->error() == QNetworkReply::OperationCanceledError ||
        reply->error() == QNetworkReply::NetworkSessionFailedError) {
        Reachability::instance().record(false);
        throw BackendError::network(source, reply->errorString());
    }
    Reachability::instance().record(true);

    HttpResponse response;
    response.status = status.toInt();
    response.body = reply->readAll();
    for (const auto &pair : reply->rawHeaderPairs())
        response.headers.append(pair);
    co_return response;
}

} // namespace supabase
