#include "widgets/course_video_player.h"

#include "core/env_loader.h"
#include "core/log.h"

#include <QRegularExpression>
#include <QWidget>

#if ORVANTA_HAVE_WEBENGINE
#include <QWebEngineFullScreenRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#endif

namespace course_video_player {

namespace {

Factory &factoryOverride() {
    static Factory factory;
    return factory;
}

bool isAcceptedBase(const QUrl &url) {
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return false;
    if (url.scheme() == u"https")
        return true;
    const QString host = url.host().toLower();
    const bool loopback = host == u"127.0.0.1" || host == u"localhost" || host == u"::1";
    return url.scheme() == u"http" && loopback && EnvLoader::allowsLoopbackBackend();
}

#if ORVANTA_HAVE_WEBENGINE
// Stays on the origin of the page it was made for.
class PlayerPage final : public QWebEnginePage {
public:
    PlayerPage(QWebEngineProfile *profile, const QUrl &home, QObject *parent)
        : QWebEnginePage(profile, parent), _home(home) {}

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override {
        Q_UNUSED(type);
        if (!isMainFrame)
            return true;
        const bool sameOrigin = url.scheme() == _home.scheme() && url.host() == _home.host() &&
                                url.port(-1) == _home.port(-1);
        if (!sameOrigin)
            Log::line(u"⚠️", u"[COURSE]", QStringLiteral("Player navigation refused"));
        return sameOrigin;
    }
    QWebEnginePage *createWindow(WebWindowType type) override {
        Q_UNUSED(type);
        return nullptr;
    }

private:
    QUrl _home;
};

QWidget *webView(const QUrl &page, QWidget *parent) {
    auto *view = new QWebEngineView(parent);
    // Off the record: nothing of the player is kept on disk.
    auto *profile = new QWebEngineProfile(view);
    auto *webPage = new PlayerPage(profile, page, view);
    QWebEngineSettings *settings = webPage->settings();
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
    settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, true);
    view->setPage(webPage);
    view->setContextMenuPolicy(Qt::NoContextMenu);
    view->load(page);
    return view;
}
#endif

} // namespace

bool isValidVideoId(const QString &videoId) {
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    return pattern.match(videoId).hasMatch();
}

std::optional<QUrl> pageUrl(const QString &videoId) {
    if (!isValidVideoId(videoId))
        return std::nullopt;
    QUrl url(EnvLoader::getOptional(QStringLiteral("VIDEO_PLAYER_BASE_URL")), QUrl::StrictMode);
    if (!isAcceptedBase(url))
        return std::nullopt;
    QString path = url.path(QUrl::FullyEncoded);
    while (path.endsWith(u'/'))
        path.chop(1);
    url.setPath(path + QStringLiteral("/video/") + QString::fromLatin1(QUrl::toPercentEncoding(videoId)),
                QUrl::StrictMode);
    return url;
}

bool webViewBuiltIn() {
    return ORVANTA_HAVE_WEBENGINE;
}

QWidget *create(const QUrl &page, QWidget *parent) {
    if (factoryOverride())
        return factoryOverride()(page, parent);
#if ORVANTA_HAVE_WEBENGINE
    return webView(page, parent);
#else
    Q_UNUSED(page);
    Q_UNUSED(parent);
    return nullptr;
#endif
}

void setFactoryForTesting(Factory factory) {
    factoryOverride() = std::move(factory);
}

} // namespace course_video_player
