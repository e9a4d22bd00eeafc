#pragma once

#include <QByteArray>
#include <QString>

#include <exception>
#include <stdexcept>

namespace supabase {

// The one error of the back-end client. It carries what the service answered (its code,
// message, details and hint, and the HTTP status), or, with status 0, that no answer came
// (connection refused or dropped, client gone).
class BackendError final : public std::runtime_error {
public:
    // The service that failed: auth, table queries and procedures, storage or server functions.
    enum class Source { Auth, Database, Storage, Functions };

    BackendError(Source source, int status, QString code, QString message, QString details = {}, QString hint = {});

    // No HTTP answer at all; `reason` says why ("Connection refused", ...).
    static BackendError network(Source source, const QString &reason);
    // An error answer of the service; reads the JSON error shapes of auth, the REST interface
    // and storage, and falls back to the body's text.
    static BackendError fromResponse(Source source, int status, const QByteArray &body);
    // An answer that came but cannot be read (not JSON, a row of the wrong shape).
    static BackendError invalidAnswer(Source source, const QString &reason);
    // A failure of a read as the one error of the back end: itself when it is one, else (a row
    // that failed to parse) an answer that could not be read.
    static BackendError of(std::exception_ptr failure, Source source);

    Source source() const { return _source; }
    int status() const { return _status; }
    const QString &code() const { return _code; }
    const QString &message() const { return _message; }
    const QString &details() const { return _details; }
    const QString &hint() const { return _hint; }

    bool isNetworkError() const { return _status == 0 && _code == networkErrorCode(); }
    bool isInvalidAnswer() const { return _code == invalidAnswerCode(); }
    // Auth's "Not logged in." refusal of an operation that needs a session.
    bool isSessionMissing() const { return _code == sessionMissingCode(); }

    static QString networkErrorCode() { return QStringLiteral("network_error"); }
    static QString sessionMissingCode() { return QStringLiteral("session_missing"); }
    static QString invalidAnswerCode() { return QStringLiteral("invalid_response"); }
    static QString sourceName(Source source);

private:
    Source _source;
    int _status;
    QString _code;
    QString _message;
    QString _details;
    QString _hint;
};

} // namespace supabase
