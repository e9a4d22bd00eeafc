#include "services/backend_forwarding.h"

#include "core/env_loader.h"
#include "supabase/auth_client.h"
#include "supabase/supabase_client.h"

#include <exception>

namespace backend_forwarding {

namespace {

std::optional<QString> &bearerForTesting() {
    static std::optional<QString> bearer;
    return bearer;
}

} // namespace

// The back end's own rule for its address: https under its domain, or loopback where allowed.
static bool acceptedBackendAddress(const QUrl &url) {
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return false;
    const QString host = url.host().toLower();
    if (host == u"127.0.0.1" || host == u"localhost" || host == u"::1")
        return EnvLoader::allowsLoopbackBackend() && (url.scheme() == u"http" || url.scheme() == u"https");
    const QString domain = EnvLoader::backendDomain().toLower();
    return url.scheme() == u"https" && !domain.isEmpty() && (host == domain || host.endsWith(u'.' + domain));
}

void setBearerForTesting(std::optional<QString> bearer) {
    bearerForTesting() = std::move(bearer);
}

std::optional<QUrl> functionsBase() {
    QString base = EnvLoader::getOptional(QStringLiteral("SUPABASE_FUNCTIONS_BASE"));
    if (base.isEmpty()) {
        const QString url = EnvLoader::getOptional(QStringLiteral("SUPABASE_URL"));
        if (url.isEmpty())
            return std::nullopt;
        base = url + QStringLiteral("/functions/v1");
    }
    while (base.endsWith(u'/'))
        base.chop(1);
    QUrl url(base, QUrl::StrictMode);
    if (!acceptedBackendAddress(url))
        return std::nullopt;
    return url;
}

std::optional<QUrl> functionUrl(const QString &name, const QString &subPath, const QUrlQuery &query) {
    std::optional<QUrl> url = functionsBase();
    if (!url)
        return std::nullopt;
    url->setPath(url->path(QUrl::FullyEncoded) + u'/' + name + subPath, QUrl::StrictMode);
    if (!url->isValid())
        return std::nullopt;
    if (!query.isEmpty())
        url->setQuery(query);
    return url;
}

std::optional<QUrl> functionSocketUrl(const QString &name) {
    std::optional<QUrl> url = functionUrl(name);
    if (!url)
        return std::nullopt;
    url->setScheme(url->scheme() == u"https" ? QStringLiteral("wss") : QStringLiteral("ws"));
    return url;
}

QCoro::Task<Headers> authorizationHeaders() {
    return authorizationHeaders(EnvLoader::getOptional(QStringLiteral("SUPABASE_ANON_KEY")));
}

QCoro::Task<Headers> authorizationHeaders(QString anonKey) {
    QString bearer = anonKey;
    if (bearerForTesting()) {
        bearer = *bearerForTesting();
    } else if (supabase::SupabaseClient::isInitialized()) {
        try {
            bearer = co_await supabase::SupabaseClient::instance().auth().bearerToken();
        } catch (const std::exception &) {
            bearer = anonKey; // no session to be had: a guest's call
        }
    }
    Headers headers;
    if (!anonKey.isEmpty())
        headers.append({QByteArrayLiteral("apikey"), anonKey.toUtf8()});
    if (!bearer.isEmpty())
        headers.append({QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + bearer.toUtf8()});
    co_return headers;
}

} // namespace backend_forwarding
