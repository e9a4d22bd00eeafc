#include "supabase/backend_error.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace supabase {

namespace {

std::string describe(BackendError::Source source, int status, const QString &code, const QString &message) {
    QString text = QStringLiteral("BackendError [") + BackendError::sourceName(source);
    if (status != 0)
        text += u' ' + QString::number(status);
    if (!code.isEmpty())
        text += u' ' + code;
    text += QStringLiteral("]: ") + message;
    return text.toStdString();
}

QString textOf(const QJsonValue &value) {
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 15);
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    return {};
}

QString firstText(const QJsonObject &object, std::initializer_list<const char *> keys) {
    for (const char *key : keys) {
        const QString text = textOf(object.value(QLatin1String(key)));
        if (!text.isEmpty())
            return text;
    }
    return {};
}

} // namespace

BackendError::BackendError(Source source, int status, QString code, QString message, QString details, QString hint)
    : std::runtime_error(describe(source, status, code, message))
    , _source(source)
    , _status(status)
    , _code(std::move(code))
    , _message(std::move(message))
    , _details(std::move(details))
    , _hint(std::move(hint)) {}

BackendError BackendError::network(Source source, const QString &reason) {
    return BackendError(source, 0, networkErrorCode(), reason);
}

BackendError BackendError::invalidAnswer(Source source, const QString &reason) {
    return BackendError(source, 200, invalidAnswerCode(), reason);
}

BackendError BackendError::of(std::exception_ptr failure, Source source) {
    try {
        std::rethrow_exception(failure);
    } catch (const BackendError &e) {
        return e;
    } catch (const std::exception &e) {
        return invalidAnswer(source, QString::fromUtf8(e.what()));
    } catch (...) {
        return invalidAnswer(source, QStringLiteral("unknown failure"));
    }
}

BackendError BackendError::fromResponse(Source source, int status, const QByteArray &body) {
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (doc.isObject()) {
        const QJsonObject o = doc.object();
        // REST: {code, message, details, hint}. Auth: {error_code, msg} or {error, error_description}.
        // Storage: {statusCode, error, message}.
        QString code = firstText(o, {"error_code"});
        if (code.isEmpty() && o.value(QLatin1String("code")).isString())
            code = o.value(QLatin1String("code")).toString();
        if (code.isEmpty())
            code = textOf(o.value(QLatin1String("error")));
        QString message = firstText(o, {"msg", "message", "error_description", "error"});
        if (message.isEmpty())
            message = QString::fromUtf8(body);
        QString details = textOf(o.value(QLatin1String("details")));
        if (details.isEmpty() && o.contains(QLatin1String("weak_password")))
            details = textOf(o.value(QLatin1String("weak_password")));
        return BackendError(source, status, code, message, details, textOf(o.value(QLatin1String("hint"))));
    }
    QString message = QString::fromUtf8(body).trimmed();
    if (message.isEmpty())
        message = QStringLiteral("HTTP status ") + QString::number(status);
    return BackendError(source, status, QString(), message.left(500));
}

QString BackendError::sourceName(Source source) {
    switch (source) {
    case Source::Auth:
        return QStringLiteral("auth");
    case Source::Database:
        return QStringLiteral("database");
    case Source::Storage:
        return QStringLiteral("storage");
    case Source::Functions:
        return QStringLiteral("functions");
    }
    return {};
}

} // namespace supabase
