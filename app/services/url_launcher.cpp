#include "services/url_launcher.h"

#include "engine/engine.h"
#include "engine/method_channel.h"

#include <QDesktopServices>
#include <QJsonObject>

namespace {
std::function<bool(const QUrl &)> &opener() {
    static std::function<bool(const QUrl &)> fn;
    return fn;
}

// Inside the engine the URL-launching plug-in opens it, with the same rule.
bool launchThroughEngine(OrvantaEngine *engine, const QUrl &url) {
    const orvanta::MethodChannel channel(orvanta_engine_get_messenger(engine), QStringLiteral("url_launcher"));
    const orvanta::MethodResult result = channel.invoke(
        QStringLiteral("launch"), QJsonObject{{QStringLiteral("url"), url.toString(QUrl::FullyEncoded)}});
    return result.ok && result.value.toBool();
}
} // namespace

bool UrlLauncher::canLaunch(const QUrl &url) {
    return url.isValid() && url.scheme() == u"https" && !url.host().isEmpty();
}

bool UrlLauncher::launch(const QUrl &url) {
    if (!canLaunch(url))
        return false;
    return openChecked(url);
}

bool UrlLauncher::launchWeb(const QUrl &url) {
    const QString scheme = url.scheme().toLower();
    const bool web = url.isValid() && (scheme == u"https" || scheme == u"http") && !url.host().isEmpty();
    return web && openChecked(url);
}

bool UrlLauncher::launchMail(const QUrl &url) {
    return url.isValid() && url.scheme().toLower() == u"mailto" && url.path().contains(u'@') && openChecked(url);
}

bool UrlLauncher::openChecked(const QUrl &url) {
    if (opener())
        return opener()(url);
    if (OrvantaEngine *engine = orvanta_engine_current())
        return launchThroughEngine(engine, url);
    return QDesktopServices::openUrl(url);
}

void UrlLauncher::setOpenerForTesting(std::function<bool(const QUrl &)> fn) {
    opener() = std::move(fn);
}
