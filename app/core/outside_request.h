#pragma once

#include "core/outside_error.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonDocument>
#include <QList>
#include <QNetworkRequest>
#include <QPair>
#include <QString>

#include <chrono>

class QNetworkAccessManager;

// One request to an outside service, bounded in time and size. Everything that talks to a service
// that is not our back end goes through fetchOutside, so each has the same time-outs, the same cap
// and the same one failure (OutsideError).
struct OutsideRequest {
    // How the time-out counts.
    enum class Wait {
        whole,        // until the answer has ended
        answerBegins, // until the status line has come; a slow body is waited for
        silence,      // while nothing arrives
    };

    QString service; // named in the failure: "exchange", "course content", ...
    QNetworkRequest request;
    QByteArray method = "GET"; // or "HEAD"
    std::chrono::milliseconds timeout{10000};
    Wait wait = Wait::whole;
    qint64 maxBytes = 4 * 1024 * 1024;
    // A body past the cap is cut there and read (a page searched for a tag) instead of failing.
    bool keepsFirstBytes = false;
    // The manager to send on, alive when the request is made; none: outsideNetwork().
    QNetworkAccessManager *network = nullptr;
    // The request is abandoned (OutsideError::cancelled) once this object goes; alive when the
    // request is made.
    QObject *owner = nullptr;
};

struct OutsideAnswer {
    QString service;
    int status = 0;
    QByteArray body; // at most the request's cap
    QList<QPair<QByteArray, QByteArray>> headers;
    bool truncated = false; // cut at the cap of a request that keeps the first bytes

    QByteArray header(const QByteArray &name) const; // case-insensitive; empty when absent
    bool isSuccess() const { return status >= 200 && status <= 299; }
    // Throws OutsideError::status ("HTTP 503", the body as its detail) for any other status.
    void requireStatus(int expected = 200) const;
    // The body as JSON; throws OutsideError::unreadable for a body that is not UTF-8 or not JSON
    // (the parser's complaint as its detail).
    QJsonDocument json() const;
};

// Sends the request and waits for its answer, whatever its status. Throws OutsideError for no
// answer (network), the time-out, a body past the cap, and an owner gone (cancelled). Addresses
// never appear in the failure's words.
QCoro::Task<OutsideAnswer> fetchOutside(OutsideRequest request);

// The words of a cap in failures: "4 MB", "64 KB".
QString outsideSizeText(qint64 bytes);
