#include "services/url_launcher.h"

#include <QDesktopServices>

namespace {
std::function<bool(const QUrl &)> &opener() {
    static std::function<bool(const QUrl &)> fn;
    return fn;
}
} // namespace

bool UrlLauncher::canLaunch(const QUrl &url) {
    return url.isValid() && url.scheme() == u"https" && !url.host().isEmpty();
}

bool UrlLauncher::launch(const QUrl &url) {
    if (!canLaunch(url))
        return false;
    return opener() ? opener()(url) : QDesktopServices::openUrl(url);
}

void UrlLauncher::setOpenerForTesting(std::function<bool(const QUrl &)> fn) {
    opener() = std::move(fn);
}
