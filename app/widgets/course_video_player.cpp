#include "widgets/course_video_player.h"

#include "core/env_loader.h"
#include "core/log.h"
#include "services/course_content_client.h"

#include <QRegularExpression>
#include <QWidget>

#if ORVANTA_HAVE_WEBENGINE
#include <QOpenGLContext>
#include <QWebEngineFullScreenRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <unistd.h>

#include <utility>
#endif

namespace course_video_player {

namespace {

Factory &factoryOverride() {
    static Factory factory;
    return factory;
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
        const bool sameOrigin =
            url.scheme() == _home.scheme() && url.host() == _home.host() && url.port(-1) == _home.port(-1);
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

// The web engine ends the whole process when started as root with its sandbox on; there the
// player is not made (the card shows its video error) rather than the sandbox switched off.
bool webEngineCanStart() {
    return geteuid() != 0 || qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX") ||
           qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains(QStringLiteral("--no-sandbox"));
}

// The engine renders through the application's shared OpenGL context; without one (the program
// did not ask for it before the application object existed, or OpenGL cannot start on this
// display) making a web view ends the process.
bool sharedGlContextReady() {
    const QOpenGLContext *shared = QOpenGLContext::globalShareContext();
    return shared && shared->isValid();
}

QWidget *webView(const QUrl &page, QWidget *parent, Failed failed) {
    if (!webEngineCanStart()) {
        Log::line(u"⚠️", u"[COURSE]",
                  QStringLiteral("No web view for the player: the web engine cannot run as root"));
        return nullptr;
    }
    if (!sharedGlContextReady()) {
        static bool told = false;
        if (!std::exchange(told, true))
            Log::line(u"⚠️", u"[COURSE]",
                      QStringLiteral("No web view for the player: no shared OpenGL context for the web engine"));
        return nullptr;
    }
    if (geteuid() == 0) {
        static bool told = false;
        if (!std::exchange(told, true))
            Log::line(u"⚠️", u"[COURSE]",
                      QStringLiteral("Web engine sandbox off: the program runs as root and the start "
                                     "switched the sandbox off (QTWEBENGINE_DISABLE_SANDBOX or --no-sandbox)"));
    }
    auto *view = new QWebEngineView(parent);
    // Off the record: nothing of the player is kept on disk. The page goes before its profile.
    auto *profile = new QWebEngineProfile;
    auto *webPage = new PlayerPage(profile, page, view);
    profile->setParent(webPage);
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
    if (failed) {
        QObject::connect(webPage, &QWebEnginePage::loadFinished, view, [failed](bool ok) {
            if (!ok)
                failed();
        });
        QObject::connect(webPage, &QWebEnginePage::renderProcessTerminated, view,
                         [failed](QWebEnginePage::RenderProcessTerminationStatus status, int) {
                             if (status != QWebEnginePage::NormalTerminationStatus)
                                 failed();
                         });
    }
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
    if (!CourseContentClient::isAcceptedBaseUrl(url))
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

QWidget *create(const QUrl &page, QWidget *parent, Failed failed) {
    if (factoryOverride())
        return factoryOverride()(page, parent);
#if ORVANTA_HAVE_WEBENGINE
    return webView(page, parent, std::move(failed));
#else
    Q_UNUSED(page);
    Q_UNUSED(parent);
    Q_UNUSED(failed);
    return nullptr;
#endif
}

void setFactoryForTesting(Factory factory) {
    factoryOverride() = std::move(factory);
}

} // namespace course_video_player
