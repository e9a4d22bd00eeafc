#pragma once

#include <QString>

#include <stdexcept>

// The one failure of a request to an outside service (the exchange, the quotes and history sources,
// the course content, the chart site, picture hosts): which service, why, and for a refusal its
// status. what() says it in words for a log line; detail() holds what the network, the parser or
// the refusal's body said, for a caller that words its own failures.
class OutsideError final : public std::runtime_error {
public:
    enum class Kind {
        notConfigured, // no acceptable address: nothing was sent
        network,       // no whole answer: refused, dropped, cut off
        timeOut,
        tooLarge,   // past the request's size cap
        status,     // an answer whose status the caller does not take
        unreadable, // a body that is not the service's format
        cancelled,  // the caller went before the answer came
    };

    OutsideError(QString service, Kind kind, const QString &message, int status = 0, QString detail = {});

    const QString &service() const { return _service; }
    Kind kind() const { return _kind; }
    int status() const { return _status; }
    const QString &detail() const { return _detail; }
    // "exchange: HTTP 503"
    QString describe() const;

private:
    QString _service;
    Kind _kind;
    int _status;
    QString _detail;
};
