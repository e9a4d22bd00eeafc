#include "core/outside_error.h"

OutsideError::OutsideError(QString service, Kind kind, const QString &message, int status, QString detail)
    : std::runtime_error(message.toStdString())
    , _service(std::move(service))
    , _kind(kind)
    , _status(status)
    , _detail(std::move(detail)) {}

QString OutsideError::describe() const {
    return _service + QStringLiteral(": ") + QString::fromUtf8(what());
}
