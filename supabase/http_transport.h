#pragma once

#include "supabase/backend_error.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QUrl>

class QNetworkAccessManager;

namespace supabase {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    HttpHeaders headers;
    QByteArray body;

    void setHeader(const QByteArray &name, const QByteArray &value);
    QByteArray header(const QByteArray &name) const;
};

struct HttpResponse {
    int status = 0;
    HttpHeaders headers;
    QByteArray body;

    QByteArray header(const QByteArray &name) const; // case-insensitive; empty when absent
    bool isSuccess() const { return status >= 200 && status < 300; }
};

// Sends one request on the event loop. Any HTTP answer is returned, whatever its status; no
// answer (refused, dropped, aborted, manager gone) throws BackendError::network for `source`.
QCoro::Task<HttpResponse> sendHttp(QPointer<QNetworkAccessManager> network, HttpRequest request,
                                   BackendError::Source source);

} // namespace supabase
