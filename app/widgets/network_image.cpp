#include "widgets/network_image.h"

#include "core/detached.h"
#include "core/outside_request.h"
#include "l10n/s.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkRequest>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace {

constexpr qint64 cacheBytes = 200LL * 1024 * 1024;
constexpr int boxRadius = 12;

struct Shared {
    QString folder;
    std::chrono::milliseconds stallTimeout = NetworkImage::defaultStallTimeout;
    QPointer<QNetworkAccessManager> manager;
};

Shared &shared() {
    static Shared s;
    return s;
}

QString defaultCacheFolder() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    return (base.isEmpty() ? QDir::tempPath() + QStringLiteral("/orvanta-cache") : base) + QStringLiteral("/images");
}

} // namespace

QNetworkAccessManager *NetworkImage::network() {
    Shared &s = shared();
    if (!s.manager) {
        // Owned by the application, so that it goes while the event loop's objects still exist.
        s.manager = new QNetworkAccessManager(QCoreApplication::instance());
        auto *cache = new QNetworkDiskCache(s.manager);
        cache->setCacheDirectory(s.folder.isEmpty() ? defaultCacheFolder() : s.folder);
        cache->setMaximumCacheSize(cacheBytes);
        s.manager->setCache(cache);
    }
    return s.manager;
}

bool NetworkImage::clearCache() {
    QPixmapCache::clear();
    auto *cache = qobject_cast<QNetworkDiskCache *>(network()->cache());
    if (!cache)
        return true;
    cache->clear();
    return cache->cacheSize() == 0;
}

void NetworkImage::setCacheFolderForTesting(const QString &folder) {
    Shared &s = shared();
    s.folder = folder;
    if (s.manager)
        s.manager->deleteLater();
    s.manager = nullptr;
}

void NetworkImage::setStallTimeoutForTesting(std::chrono::milliseconds timeout) {
    shared().stallTimeout = timeout;
}

bool NetworkImage::isLoadable(const QUrl &url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

NetworkImage::NetworkImage(QWidget *parent) : NetworkImage(Fit::Width, parent) {}

NetworkImage::NetworkImage(Fit fit, QWidget *parent)
    : QWidget(parent)
    , _fit(fit)
    , _spinnerColour(OrvantaTheme::primary)
    , _fade(new QVariantAnimation(this))
    , _spinner(new QVariantAnimation(this))
    , _failure(new QWidget(this))
    , _failureIcon(new QLabel(_failure))
    , _failureText(new QLabel(_failure))
    , _retry(new QPushButton(_failure)) {
    setObjectName(QStringLiteral("network_image"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    _fade->setDuration(200);
    _fade->setStartValue(0.0);
    _fade->setEndValue(1.0);
    connect(_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _opacity = v.toDouble();
        update();
    });
    _spinner->setDuration(1000);
    _spinner->setStartValue(0.0);
    _spinner->setEndValue(1.0);
    _spinner->setLoopCount(-1);
    connect(_spinner, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _spin = v.toDouble();
        update();
    });

    auto *column = new QVBoxLayout(_failure);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(6);
    column->addStretch();
    _failureIcon->setAlignment(Qt::AlignCenter);
    _failureText->setAlignment(Qt::AlignCenter);
    _failureText->setTextFormat(Qt::PlainText);
    _failureText->setWordWrap(true);
    _failureText->setStyleSheet(
        QStringLiteral("color: %1; font-size: 13px;").arg(OrvantaTheme::hex(OrvantaTheme::textSecondary)));
    column->addWidget(_failureIcon);
    column->addWidget(_failureText);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(_retry);
    buttonRow->addStretch();
    column->addLayout(buttonRow);
    column->addStretch();
    _retry->setObjectName(QStringLiteral("network_image_retry"));
    _retry->setCursor(Qt::PointingHandCursor);
    connect(_retry, &QPushButton::clicked, this, [this] {
        if (isSignalConnected(QMetaMethod::fromSignal(&NetworkImage::retryRequested)))
            Q_EMIT retryRequested();
        else
            reload();
    });
    _failure->hide();
    setFailureBox(_failureBox);
}

NetworkImage::~NetworkImage() {
    abandonLoad();
}

void NetworkImage::abandonLoad() {
    delete _load.data();
}

void NetworkImage::setFit(Fit fit) {
    _fit = fit;
    updateGeometry();
    update();
}

void NetworkImage::setBoxHeight(int height) {
    _boxHeight = height;
    updateGeometry();
}

void NetworkImage::setShowsBoxes(bool shows) {
    _showsBoxes = shows;
    placeFailureBox();
    update();
}

void NetworkImage::setSpinnerColour(const QColor &colour) {
    _spinnerColour = colour;
    update();
}

void NetworkImage::setFailureBox(const FailureBox &box) {
    _failureBox = box;
    _failureIcon->setVisible(!box.icon.isEmpty());
    if (!box.icon.isEmpty())
        _failureIcon->setPixmap(Icons::pixmap(box.icon, box.iconSize,
                                              box.iconColour.isValid() ? box.iconColour : OrvantaTheme::textDisabled));
    _retry->setVisible(box.showsRetry);
    _failureText->setVisible(!box.text.isEmpty());
    _failureText->setText(box.text);
    const QColor colour = box.buttonColour.isValid() ? box.buttonColour : OrvantaTheme::primary;
    _retry->setText(box.buttonText);
    _retry->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 10px;"
                       " padding: 8px 16px; font-weight: 600; }")
            .arg(OrvantaTheme::hex(colour),
                 OrvantaTheme::hex(colour.lightnessF() > 0.55 ? OrvantaTheme::onPrimary : OrvantaTheme::textPrimary)));
    _retry->setIcon(Icons::icon(QStringLiteral("refresh"),
                                colour.lightnessF() > 0.55 ? OrvantaTheme::onPrimary : OrvantaTheme::textPrimary));
    updateGeometry();
    placeFailureBox();
}

void NetworkImage::setUrl(const QUrl &url) {
    abandonLoad();
    _url = url;
    _image = QImage();
    if (url.isEmpty() || !url.isValid()) {
        setState(State::Empty);
        return;
    }
    if (!isLoadable(url)) {
        setState(State::Failed);
        return;
    }
    setState(State::Loading);
    _load = new QObject(this);
    runDetached(fetch(url, _load));
}

QCoro::Task<> NetworkImage::fetch(QUrl url, QObject *load) {
    QPointer<NetworkImage> self(this);
    QPointer<QObject> current(load);
    OutsideRequest request;
    request.service = QStringLiteral("picture host");
    request.request = QNetworkRequest(url);
    request.request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    request.request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.request.setMaximumRedirectsAllowed(3);
    request.timeout = shared().stallTimeout;
    request.wait = OutsideRequest::Wait::silence;
    request.maxBytes = maxBytes;
    request.network = network();
    request.owner = load;
    std::optional<QByteArray> bytes;
    try {
        OutsideAnswer answer = co_await fetchOutside(std::move(request));
        if (answer.isSuccess())
            bytes = std::move(answer.body);
    } catch (const OutsideError &) {
        // The box shows the failure; the address of a picture is no news for the log.
    }
    // A later address, or the widget's end, has taken this request's place.
    if (!self || !current)
        co_return;
    delete load;
    finished(bytes);
}

void NetworkImage::showLoading() {
    abandonLoad();
    _url = QUrl();
    _image = QImage();
    setState(State::Loading);
}

void NetworkImage::reload() {
    setUrl(_url);
}

std::optional<QImage> NetworkImage::decodeBounded(const QByteArray &bytes, qint64 pixelLimit, bool *tooLarge) {
    if (tooLarge)
        *tooLarge = false;
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The header's size, before any pixel is decoded: a small file may claim a huge picture.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return std::nullopt;
    if (qint64(size.width()) * size.height() > pixelLimit) {
        if (tooLarge)
            *tooLarge = true;
        return std::nullopt;
    }
    QImage image = reader.read();
    if (image.isNull() || qint64(image.width()) * image.height() > pixelLimit)
        return std::nullopt;
    return image;
}

void NetworkImage::finished(const std::optional<QByteArray> &bytes) {
    QImage image;
    _tooLarge = false;
    if (bytes)
        image = decodeBounded(*bytes, maxPixels, &_tooLarge).value_or(QImage());
    if (image.isNull()) {
        // Too many pixels is no passing fault: the box says so and offers no retry.
        if (_tooLarge) {
            _retry->setVisible(false);
            _failureText->setText(S::of(this).imageTooLarge());
            _failureText->setVisible(true);
        }
        setState(State::Failed);
        return;
    }
    _retry->setVisible(_failureBox.showsRetry);
    _failureText->setText(_failureBox.text);
    _failureText->setVisible(!_failureBox.text.isEmpty());
    _image = image;
    setState(State::Loaded);
    _fade->stop();
    _opacity = 0;
    _fade->start();
}

void NetworkImage::setState(State state) {
    _state = state;
    _failure->setVisible(state == State::Failed && _showsBoxes);
    if (state == State::Loading)
        _spinner->start();
    else
        _spinner->stop();
    setCursor(state == State::Loaded ? Qt::PointingHandCursor : Qt::ArrowCursor);
    placeFailureBox();
    updateGeometry();
    update();
    Q_EMIT stateChanged(state);
}

bool NetworkImage::hasHeightForWidth() const {
    return true;
}

int NetworkImage::heightForWidth(int width) const {
    switch (_state) {
    case State::Empty:
        return 0;
    case State::Loading:
        return _boxHeight;
    case State::Failed:
        return _showsBoxes ? _failureBox.height : _boxHeight;
    case State::Loaded:
        if (_fit != Fit::Width || _image.width() <= 0)
            return _boxHeight;
        return qRound(qreal(width) * _image.height() / _image.width());
    }
    return 0;
}

QSize NetworkImage::sizeHint() const {
    const int width = 320;
    return {width, heightForWidth(width)};
}

QRect NetworkImage::pictureRect() const {
    if (_image.isNull())
        return {};
    if (_fit == Fit::Width)
        return QRect(0, 0, width(), heightForWidth(width()));
    if (_fit == Fit::Cover)
        return rect();
    const QSize fitted = _image.size().scaled(size(), Qt::KeepAspectRatio);
    return QRect(QPoint(0, (height() - fitted.height()) / 2), fitted);
}

void NetworkImage::placeFailureBox() {
    _failure->setGeometry(0, 0, width(), std::max(height(), _failureBox.height));
}

void NetworkImage::resizeEvent(QResizeEvent *) {
    placeFailureBox();
}

void NetworkImage::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    switch (_state) {
    case State::Empty:
        return;
    case State::Loading:
    case State::Failed: {
        if (!_showsBoxes)
            return;
        p.setPen(QPen(OrvantaTheme::withAlpha(OrvantaTheme::textPrimary, 20), 1));
        p.setBrush(OrvantaTheme::withAlpha(OrvantaTheme::shade, 90));
        p.drawRoundedRect(box, boxRadius, boxRadius);
        if (_state == State::Loading) {
            const QRectF ring(width() / 2.0 - 14, height() / 2.0 - 14, 28, 28);
            p.setPen(QPen(OrvantaTheme::withAlpha(_spinnerColour, 50), 3));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(ring);
            p.setPen(QPen(_spinnerColour, 3, Qt::SolidLine, Qt::RoundCap));
            p.drawArc(ring, int(-_spin * 360 * 16), 100 * 16);
        }
        return;
    }
    case State::Loaded: {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), boxRadius, boxRadius);
        p.setClipPath(clip);
        p.setOpacity(_opacity);
        if (_fit == Fit::Cover) {
            // The middle of the picture at the widget's aspect ratio.
            const QSizeF source = QSizeF(size()).scaled(QSizeF(_image.size()), Qt::KeepAspectRatio);
            p.drawImage(QRectF(rect()), _image,
                        QRectF((_image.width() - source.width()) / 2, (_image.height() - source.height()) / 2,
                               source.width(), source.height()));
        } else {
            p.drawImage(pictureRect(), _image);
        }
        return;
    }
    }
}

void NetworkImage::mouseReleaseEvent(QMouseEvent *event) {
    if (_state == State::Loaded && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
    QWidget::mouseReleaseEvent(event);
}
