#include "supabase/storage_bucket.h"

#include "supabase/auth_client.h"
#include "supabase/backend_error.h"
#include "supabase/http_transport.h"
#include "supabase/supabase_client.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace supabase {

namespace {

using Source = BackendError::Source;

QString encodedPath(const QString &path) {
    QStringList segments = path.split(u'/');
    while (!segments.isEmpty() && segments.first().isEmpty())
        segments.removeFirst();
    for (QString &segment : segments)
        segment = QString::fromLatin1(QUrl::toPercentEncoding(segment));
    return segments.join(u'/');
}

QCoro::Task<HttpResponse> send(QPointer<SupabaseClient> client, HttpRequest request) {
    if (!SupabaseClient::isUsable(client))
        throw BackendError::network(Source::Storage, QStringLiteral("The back-end client is not initialized."));
    const QString bearer = co_await client->auth().bearerToken();
    if (!SupabaseClient::isUsable(client))
        throw BackendError::network(Source::Storage, QStringLiteral("The back-end client has been disposed."));
    request.setHeader("apikey", client->anonKey().toUtf8());
    request.setHeader("Authorization", "Bearer " + bearer.toUtf8());
    HttpResponse response = co_await sendHttp(client->network(), std::move(request), Source::Storage);
    if (!response.isSuccess())
        throw BackendError::fromResponse(Source::Storage, response.status, response.body);
    co_return response;
}

QCoro::Task<QString> uploadObject(QPointer<SupabaseClient> client, HttpRequest request, QString fallbackKey) {
    const HttpResponse response = co_await send(client, std::move(request));
    const QString key = QJsonDocument::fromJson(response.body).object().value(QLatin1String("Key")).toString();
    co_return key.isEmpty() ? fallbackKey : key;
}

QCoro::Task<QByteArray> downloadObject(QPointer<SupabaseClient> client, HttpRequest request) {
    const HttpResponse response = co_await send(client, std::move(request));
    co_return response.body;
}

QCoro::Task<> removeObject(QPointer<SupabaseClient> client, HttpRequest request) {
    co_await send(client, std::move(request));
}

} // namespace

StorageBucket::StorageBucket(QPointer<SupabaseClient> client, QString bucket)
    : _client(std::move(client)), _bucket(std::move(bucket)) {}

QUrl StorageBucket::address(const QString &prefix, const QString &path) const {
    if (!_client)
        return {};
    const QString base = _client->url().adjusted(QUrl::StripTrailingSlash).toString(QUrl::FullyEncoded);
    return QUrl::fromEncoded((base + QStringLiteral("/storage/v1/object/") + prefix +
                              QString::fromLatin1(QUrl::toPercentEncoding(_bucket)) + u'/' + encodedPath(path))
                                 .toLatin1(),
                             QUrl::StrictMode);
}

QUrl StorageBucket::publicUrl(const QString &path) const {
    return address(QStringLiteral("public/"), path);
}

QUrl StorageBucket::objectUrl(const QString &path) const {
    return address(QString(), path);
}

QCoro::Task<QString> StorageBucket::upload(const QString &path, const QByteArray &bytes, const QString &contentType,
                                           bool upsert) const {
    HttpRequest request;
    request.method = "POST";
    request.url = objectUrl(path);
    request.body = bytes;
    request.setHeader("Content-Type", contentType.toUtf8());
    request.setHeader("x-upsert", upsert ? "true" : "false");
    request.setHeader("Cache-Control", "max-age=3600");
    return uploadObject(_client, std::move(request),
                        _bucket + u'/' + QUrl::fromPercentEncoding(encodedPath(path).toLatin1()));
}

QCoro::Task<QByteArray> StorageBucket::download(const QString &path) const {
    HttpRequest request;
    request.method = "GET";
    request.url = objectUrl(path);
    return downloadObject(_client, std::move(request));
}

QCoro::Task<> StorageBucket::remove(const QString &path) const {
    HttpRequest request;
    request.method = "DELETE";
    request.url = objectUrl(path);
    return removeObject(_client, std::move(request));
}

} // namespace supabase
