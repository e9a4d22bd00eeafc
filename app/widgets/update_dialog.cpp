#include "widgets/update_dialog.h"

#include "core/app_paths.h"
#include "core/log.h"
#include "l10n/s.h"
#include "orvanta/build_info.h"
#include "services/url_launcher.h"
#include "toolkit/overlays.h"
#include "ui/app_logo.h"
#include "ui/orvanta_theme.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

UpdateDialog::UpdateDialog(bool forceUpdate, const AppVersion &version, QWidget *parent)
    : QDialog(parent), _force(forceUpdate), _version(version) {
    setObjectName(QStringLiteral("update_dialog"));
    setStyleSheet(OrvantaTheme::css(
        QStringLiteral("QDialog#update_dialog { background: @surface; border-radius: @cardRadius; }")));
    if (_force)
        setWindowFlag(Qt::WindowCloseButtonHint, false);
    const S &s = S::of(parent);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 28, 28, 24);
    layout->setSpacing(12);
    auto *logo = new QLabel(this);
    logo->setPixmap(app_logo::pixmap(100));
    logo->setAlignment(Qt::AlignCenter);
    layout->addWidget(logo);
    auto *title = new QLabel(s.newVersionAvailable(), this);
    title->setObjectName(QStringLiteral("update_title"));
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(OrvantaTheme::textCss(OrvantaTheme::Text::Title) + u"font-size: 20px;");
    layout->addWidget(title);
    auto *body =
        new QLabel(s.newAppVersionIsAvailable(version.latestVersion) + u'\n' + s.updateForLatestFeatures(), this);
    body->setObjectName(QStringLiteral("update_body"));
    body->setWordWrap(true);
    body->setAlignment(Qt::AlignCenter);
    body->setStyleSheet(OrvantaTheme::textCss(OrvantaTheme::Text::Small) + u"font-size: 14px;");
    layout->addWidget(body);
    for (QLabel *label : {title, body})
        label->setTextFormat(Qt::PlainText);
    layout->addSpacing(8);
    auto *download = new QPushButton(s.downloadLatestVersion(), this);
    download->setObjectName(QStringLiteral("update_download"));
    download->setAutoDefault(false);
    connect(download, &QPushButton::clicked, this, &UpdateDialog::openAppStore);
    layout->addWidget(download);
    if (!_force) {
        auto *later = new QPushButton(s.later(), this);
        later->setObjectName(QStringLiteral("update_later"));
        later->setProperty("kind", QStringLiteral("text"));
        later->setAutoDefault(false);
        connect(later, &QPushButton::clicked, this, &QDialog::reject);
        layout->addWidget(later);
    }
    setMinimumWidth(380);
    // Not forced: a tap outside the dialog closes it.
    if (!_force && parent)
        parent->installEventFilter(this);
}

bool UpdateDialog::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parentWidget() && event->type() == QEvent::MouseButtonPress && isVisible())
        reject();
    return QDialog::eventFilter(watched, event);
}

QString UpdateDialog::downloadAddress() const {
    return _version.downloadUrl && !_version.downloadUrl->isEmpty() ? *_version.downloadUrl
                                                                    : QStringLiteral(ORVANTA_DOWNLOAD_URL);
}

bool UpdateDialog::isAllowedDownloadAddress(const QUrl &url) {
    if (!url.isValid() || url.scheme() != u"https" || !url.userInfo().isEmpty() || url.port() != -1)
        return false;
    const QString host = url.host().toLower();
    for (const QString &allowed : QStringLiteral(ORVANTA_DOWNLOAD_HOSTS).split(u',', Qt::SkipEmptyParts))
        if (host == allowed.trimmed().toLower())
            return true;
    return false;
}

void UpdateDialog::openAppStore() {
    try {
        const QString address = downloadAddress();
        const QUrl url(address, QUrl::StrictMode);
        Log::print(QStringLiteral("🔄 [UPDATE_DIALOG] Attempting to open store: ") + address);
        if (!UrlLauncher::canLaunch(url)) {
            Log::print(QStringLiteral("⚠️ [UPDATE_DIALOG] Cannot launch URL: ") + address);
            return;
        }
        // The member runs what this downloads: only our own download hosts.
        if (!isAllowedDownloadAddress(url)) {
            Log::print(QStringLiteral("⚠️ [UPDATE_DIALOG] Refused download address: ") + address);
            return;
        }
        if (UrlLauncher::launch(url))
            Log::print(QStringLiteral("✅ [UPDATE_DIALOG] Successfully opened store"));
        else
            Log::print(QStringLiteral("⚠️ [UPDATE_DIALOG] launchUrl returned false"));
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("❌ [UPDATE_DIALOG] Error opening store: ") + QString::fromUtf8(e.what()));
    }
}

void UpdateDialog::keyPressEvent(QKeyEvent *event) {
    if (_force && event->key() == Qt::Key_Escape)
        return; // the back action cannot close a forced update
    QDialog::keyPressEvent(event);
}

void UpdateDialog::closeEvent(QCloseEvent *event) {
    if (_force) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

QCoro::Task<> UpdateDialog::show(QWidget *context, bool forceUpdate, const AppVersion &version) {
    auto *dialog = new UpdateDialog(forceUpdate, version, context ? context->window() : nullptr);
    co_await showDialog(dialog);
}
