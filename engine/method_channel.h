#pragma once

#include "engine/engine.h"

#include <QJsonValue>
#include <QString>

#include <functional>

namespace orvanta {

// The answer to a method call: a value, or an error with a code and a message.
struct MethodResult {
    bool ok = false;
    QJsonValue value;
    QString errorCode;
    QString errorMessage;

    static MethodResult success(const QJsonValue &value = QJsonValue());
    static MethodResult error(const QString &code, const QString &message);
    // What a call gets when no handler answers it.
    static MethodResult notImplemented();
};

using MethodCallHandler = std::function<MethodResult(const QString &method, const QJsonValue &arguments)>;

// Method calls over one named channel of the engine's messenger. A call travels as the JSON
// object {"method": ..., "arguments": ...} and is answered by {"result": ...} or
// {"error": {"code": ..., "message": ...}}; an empty answer means that nothing handled it.
class MethodChannel final {
public:
    MethodChannel(OrvantaMessenger *messenger, const QString &name);

    MethodResult invoke(const QString &method, const QJsonValue &arguments = QJsonValue()) const;
    // Replaces the channel's handler; an empty one removes it.
    void setMethodCallHandler(MethodCallHandler handler) const;

private:
    OrvantaMessenger *_messenger;
    QByteArray _name;
};

} // namespace orvanta
