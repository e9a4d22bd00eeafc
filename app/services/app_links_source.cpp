#include "services/app_links_source.h"

#include "engine/engine.h"
#include "engine/method_channel.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QTimer>

#include <stdexcept>

namespace {

std::runtime_error failure(const orvanta::MethodResult &result) {
    return std::runtime_error(QString(result.errorCode + QStringLiteral(": ") + result.errorMessage).toStdString());
}

// The plug-in answers the initial link on "app_links" and, once "listen" was called, sends each
// later link as the method "link" on "app_links/links"; "listen" answers the links that came first.
class EngineAppLinks final : public AppLinksSource {
public:
    explicit EngineAppLinks(OrvantaEngine *engine) : _engine(engine), _links(StreamController<QString>::broadcastController()) {}

    std::optional<QString> initialLink() override {
        if (!_engine)
            return std::nullopt;
        const orvanta::MethodResult result = channel().invoke(QStringLiteral("getInitialLink"));
        if (!result.ok)
            throw failure(result);
        if (!result.value.isString() || result.value.toString().isEmpty())
            return std::nullopt;
        return result.value.toString();
    }

    Stream<QString> linkStream() override {
        if (_engine && !_listening) {
            _listening = true;
            StreamController<QString> links = _links;
            orvanta::MethodChannel(orvanta_engine_get_messenger(_engine), QStringLiteral("app_links/links"))
                .setMethodCallHandler([links](const QString &method, const QJsonValue &arguments) mutable {
                    if (method != u"link" || !arguments.isString())
                        return orvanta::MethodResult::notImplemented();
                    links.add(arguments.toString());
                    return orvanta::MethodResult::success(true);
                });
            const orvanta::MethodResult waiting = channel().invoke(QStringLiteral("listen"));
            if (!waiting.ok)
                throw failure(waiting);
            // The links that came first go out on the next turn of the loop, once the caller
            // listens: a broadcast stream drops what is added before it has a listener.
            QStringList first;
            for (const QJsonValue &link : waiting.value.toArray())
                if (link.isString())
                    first.append(link.toString());
            if (!first.isEmpty())
                QTimer::singleShot(0, qApp, [links, first]() mutable {
                    for (const QString &link : first)
                        links.add(link);
                });
        }
        return _links.stream();
    }

private:
    orvanta::MethodChannel channel() const {
        return orvanta::MethodChannel(orvanta_engine_get_messenger(_engine), QStringLiteral("app_links"));
    }

    OrvantaEngine *_engine;
    StreamController<QString> _links;
    bool _listening = false;
};

} // namespace

std::unique_ptr<AppLinksSource> AppLinksSource::fromEngine() {
    return std::make_unique<EngineAppLinks>(orvanta_engine_current());
}
