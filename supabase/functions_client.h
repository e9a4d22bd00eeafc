#pragma once

#include "supabase/http_transport.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>
#include <QString>

namespace supabase {

class SupabaseClient;

// A server function's answer, whatever its status: the functions' callers judge the status and
// the body themselves.
struct FunctionResponse {
    int status = 0;
    // The decoded JSON body; a text answer as a string; an empty body as the empty string.
    QJsonValue data;
    QByteArray body;
    QByteArray contentType;

    bool isSuccess() const { return status >= 200 && status < 300; }
};

// Server functions under /functions/v1/NAME, reached as SupabaseClient::functions().
class FunctionsClient final {
public:
    explicit FunctionsClient(QPointer<SupabaseClient> client);

    // Calls the function with `body` (an object or array as JSON, a string as text, null for
    // none). The bearer is the session's access token, or the public key when signed out;
    // `headers` are added last and win (an "Authorization" of the caller's own, say). A status
    // other than 2xx does not throw; no answer, or a JSON answer that does not parse, throws
    // BackendError (source Functions).
    QCoro::Task<FunctionResponse> invoke(const QString &name, const QJsonValue &body = QJsonObject(),
                                         const HttpHeaders &headers = {}, const QByteArray &method = "POST") const;

    QUrl functionUrl(const QString &name) const;

private:
    static QCoro::Task<FunctionResponse> run(QPointer<SupabaseClient> client, HttpRequest request,
                                             HttpHeaders extraHeaders);

    QPointer<SupabaseClient> _client;
};

} // namespace supabase
