#include "services/local_notifier.h"

#include "engine/engine.h"
#include "engine/method_channel.h"

#include <QHash>
#include <QJsonObject>

#include <stdexcept>

namespace {

// The plug-in sends "click" and "closed" with the key this side gave the notification.
class EngineNotifier final : public LocalNotifier {
public:
    explicit EngineNotifier(OrvantaEngine *engine) : _engine(engine), _clicks(std::make_shared<Clicks>()) {}

    ~EngineNotifier() override {
        if (_listening)
            events().setMethodCallHandler({});
    }

    void setup(const QString &appName) override {
        if (!_engine)
            throw std::runtime_error("no notification platform outside the engine");
        const orvanta::MethodResult result =
            channel().invoke(QStringLiteral("initialize"), QJsonObject{{QStringLiteral("appName"), appName}});
        if (!result.ok)
            throw std::runtime_error(
                QString(result.errorCode + QStringLiteral(": ") + result.errorMessage).toStdString());
        if (!_listening) {
            _listening = true;
            std::shared_ptr<Clicks> clicks = _clicks;
            events().setMethodCallHandler([clicks](const QString &method, const QJsonValue &arguments) {
                const QString key = arguments.toString();
                if (method == u"closed") {
                    clicks->remove(key);
                    return orvanta::MethodResult::success(true);
                }
                if (method != u"click")
                    return orvanta::MethodResult::notImplemented();
                // Copied out first: the callback may show another notification.
                const std::function<void()> onClick = clicks->value(key);
                if (onClick)
                    onClick();
                return orvanta::MethodResult::success(true);
            });
        }
    }

    void show(const QString &title, const QString &body, std::function<void()> onClick) override {
        if (!_engine)
            return;
        const QString key = QString::number(++_lastKey);
        _clicks->insert(key, std::move(onClick));
        const orvanta::MethodResult result =
            channel().invoke(QStringLiteral("show"), QJsonObject{{QStringLiteral("key"), key},
                                                                 {QStringLiteral("title"), title},
                                                                 {QStringLiteral("body"), body}});
        if (!result.ok)
            _clicks->remove(key);
    }

private:
    using Clicks = QHash<QString, std::function<void()>>;

    orvanta::MethodChannel channel() const {
        return orvanta::MethodChannel(orvanta_engine_get_messenger(_engine), QStringLiteral("notifications"));
    }
    orvanta::MethodChannel events() const {
        return orvanta::MethodChannel(orvanta_engine_get_messenger(_engine), QStringLiteral("notifications/events"));
    }

    OrvantaEngine *_engine;
    std::shared_ptr<Clicks> _clicks;
    bool _listening = false;
    qint64 _lastKey = 0;
};

} // namespace

std::unique_ptr<LocalNotifier> LocalNotifier::fromEngine() {
    return std::make_unique<EngineNotifier>(orvanta_engine_current());
}
