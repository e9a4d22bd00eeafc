/*
 * Carries method calls as compact JSON over the engine's byte messenger. invoke encodes the call,
 * and the messenger runs dispatch on the receiving side, which finds the handler behind the user
 * data and sends its result back through answer. collectReply then turns the reply bytes into the
 * MethodResult that invoke returns. The whole round trip is synchronous, so locals of invoke can
 * serve as the message buffer and as the place for the result.
 */
#include "engine/method_channel.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace orvanta {

namespace {
QByteArray encode(const QJsonObject &object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Input that is not JSON, or whose top level is an array, gives an empty object, so callers see
// missing keys rather than a parse failure.
QJsonObject decode(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    return QJsonDocument::fromJson(bytes).object();
}

void answer(OrvantaMessageResponse *response, const MethodResult &result) {
    QJsonObject reply;
    if (result.ok)
        reply.insert(QStringLiteral("result"), result.value);
    else
        reply.insert(QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), result.errorCode},
                                                          {QStringLiteral("message"), result.errorMessage}});
    const QByteArray bytes = encode(reply);
    orvanta_messenger_send_response(response, reinterpret_cast<const uint8_t *>(bytes.constData()),
                                    size_t(bytes.size()));
}

void dispatch(const uint8_t *message, size_t size, OrvantaMessageResponse *response, void *userData) {
    const auto &handler = *static_cast<MethodCallHandler *>(userData);
    const QJsonObject call = decode(message, size);
    const QString method = call.value(QStringLiteral("method")).toString();
    // An absent or non-string method also reads as empty, so a malformed message gets an error
    // answer instead of reaching the handler.
    if (method.isEmpty()) {
        answer(response, MethodResult::error(QStringLiteral("bad_call"), QStringLiteral("the call names no method")));
        return;
    }
    answer(response, handler(method, call.value(QStringLiteral("arguments"))));
}

void collectReply(const uint8_t *reply, size_t size, void *userData) {
    auto &result = *static_cast<MethodResult *>(userData);
    if (size == 0) {
        result = MethodResult::notImplemented();
        return;
    }
    const QJsonObject object = decode(reply, size);
    // The key decides, not its value: {"result":null} is a success with a null value, while an
    // empty object falls through to bad_reply.
    if (object.contains(QStringLiteral("result"))) {
        result = MethodResult::success(object.value(QStringLiteral("result")));
    } else if (object.contains(QStringLiteral("error"))) {
        const QJsonObject error = object.value(QStringLiteral("error")).toObject();
        result = MethodResult::error(error.value(QStringLiteral("code")).toString(),
                                     error.value(QStringLiteral("message")).toString());
    } else {
        result = MethodResult::error(QStringLiteral("bad_reply"), QStringLiteral("the answer is not a method result"));
    }
}
} // namespace

MethodResult MethodResult::success(const QJsonValue &value) {
    return MethodResult{true, value, {}, {}};
}

MethodResult MethodResult::error(const QString &code, const QString &message) {
    return MethodResult{false, QJsonValue(), code, message};
}

MethodResult MethodResult::notImplemented() {
    return error(QStringLiteral("not_implemented"), QStringLiteral("not implemented"));
}

MethodChannel::MethodChannel(OrvantaMessenger *messenger, const QString &name)
    : _messenger(messenger), _name(name.toUtf8()) {}

MethodResult MethodChannel::invoke(const QString &method, const QJsonValue &arguments) const {
    const QByteArray call = encode({{QStringLiteral("method"), method}, {QStringLiteral("arguments"), arguments}});
    MethodResult result = MethodResult::notImplemented();
    orvanta_messenger_send(_messenger, _name.constData(), reinterpret_cast<const uint8_t *>(call.constData()),
                           size_t(call.size()), &collectReply, &result);
    return result;
}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler) const {
    if (!handler) {
        orvanta_messenger_set_handler(_messenger, _name.constData(), nullptr, nullptr, nullptr);
        return;
    }
    // The messenger holds a heap copy and frees it through the destructor, so the handler outlives
    // this MethodChannel; it stays until it is replaced or removed, or the engine shuts down.
    orvanta_messenger_set_handler(_messenger, _name.constData(), &dispatch, new MethodCallHandler(std::move(handler)),
                                  [](void *data) { delete static_cast<MethodCallHandler *>(data); });
}

} // namespace orvanta
