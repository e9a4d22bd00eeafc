#include "supabase/functions_client.h"

#include "supabase/auth_client.h"
#include "supabase/backend_error.h"
#include "supabase/supabase_client.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace supabase {

namespace {

using Source = BackendError::Source;

BackendError notInitialized() {
    return BackendError::network(Source::Functions, QStringLiteral("The back-end client is not initialized."));
}

} // namespace

FunctionsClient::FunctionsClient(QPointer<SupabaseClient> client) : _client(std::move(client)) {}

QUrl FunctionsClient::functionUrl(const QString &name) const {
    if (!_client)
        return {};
    QUrl url = _client->url();
    url.setPath(url.path() + QStringLiteral("/functions/v1/") + name);
    return url;
}

QCoro::Task<FunctionResponse> FunctionsClient::invoke(const QString &name, const QJsonValue &body,
                                                      const HttpHeaders &headers, const QByteArray &method) const {
    HttpRequest request;
    request.method = method;
    request.url = functionUrl(name);
    if (body.isObject() || body.isArray()) {
        request.setHeader("Content-Type", "application/json");
        request.body = body.isObject() ? QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact)
                                       : QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact);
    } else if (body.isString()) {
        request.setHeader("Content-Type", "text/plain;charset=UTF-8");
        request.body = body.toString().toUtf8();
    }
    return run(_client, std::move(request), headers);
}

QCoro::Task<FunctionResponse> FunctionsClient::run(QPointer<SupabaseClient> client, HttpRequest request,
                                                   HttpHeaders extraHeaders) {
    if (!SupabaseClient::isUsable(client))
        throw notInitialized();
    const QString bearer = co_await client->auth().bearerToken();
    if (!SupabaseClient::isUsable(client))
        throw notInitialized();
    request.setHeader("apikey", client->anonKey().toUtf8());
    request.setHeader("Authorization", "Bearer " + bearer.toUtf8());
    for (const auto &[name, value] : std::as_const(extraHeaders))
        request.setHeader(name, value);

    const HttpResponse answer = co_await sendHttp(client->network(), std::move(request), Source::Functions);
    FunctionResponse response;
    response.status = answer.status;
    response.body = answer.body;
    response.contentType = answer.header("Content-Type");
    const QByteArray type = response.contentType.toLower();
    if (answer.body.isEmpty()) {
        response.data = QString();
    } else if (type.startsWith("text/")) {
        response.data = QString::fromUtf8(answer.body);
    } else if (type.isEmpty() || type.contains("json")) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson("[" + answer.body + "]", &error);
        if (error.error != QJsonParseError::NoError)
            throw BackendError(Source::Functions, answer.status, QStringLiteral("invalid_response"),
                               QStringLiteral("The function's answer is not JSON: ") + error.errorString());
        response.data = doc.array().first();
    }
    co_return response;
}

} // namespace supabase
