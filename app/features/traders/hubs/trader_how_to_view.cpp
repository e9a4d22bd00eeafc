#include "features/traders/hubs/trader_how_to_view.h"

#include "core/app_paths.h"
#include "l10n/s.h"
#include "toolkit/navigator.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "ui/plain_label.h"
#include "widgets/markdown_view.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace trader_hubs {

namespace {

const QColor accent = OrvantaTheme::primary;
const QString assetPrefix = QStringLiteral("assets/");
constexpr qreal coverMultiple = 2.0;

const S &texts(bool polish) {
    return S::forLanguage(polish ? u"pl" : u"en");
}

// A tinted box with an icon, a line and the address, in place of a picture.
QWidget *pictureBox(const QString &icon, const QString &line, const QString &address, QWidget *parent) {
    auto *box = new QFrame(parent);
    box->setObjectName(QStringLiteral("howto_picture_box"));
    box->setStyleSheet(
        QStringLiteral("#howto_picture_box { background: %1; border: 1px solid %2; border-radius: 12px; }")
            .arg(OrvantaTheme::rgba(accent, 0.06), OrvantaTheme::rgba(accent, 0.25)));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(6);
    auto *glyph = new QLabel(box);
    glyph->setAlignment(Qt::AlignCenter);
    glyph->setPixmap(Icons::pixmap(icon, 36, OrvantaTheme::textMuted));
    column->addWidget(glyph);
    QLabel *label =
        plainLabel(line, labelCss(OrvantaTheme::textSecondary, 14, 600), box, QStringLiteral("howto_box_text"));
    label->setAlignment(Qt::AlignCenter);
    column->addWidget(label);
    QLabel *where =
        plainLabel(address, labelCss(OrvantaTheme::textDisabled, 12), box, QStringLiteral("howto_box_address"));
    where->setAlignment(Qt::AlignCenter);
    where->setWordWrap(true);
    column->addWidget(where);
    return box;
}

} // namespace

PictureKind pictureKind(const QString &address) {
    return address.startsWith(assetPrefix) ? PictureKind::Asset : PictureKind::Network;
}

QString assetFile(const QString &address) {
    if (pictureKind(address) != PictureKind::Asset)
        return {};
    const QString folder = QDir::cleanPath(AppPaths::assetsFolder());
    const QString file = QDir::cleanPath(folder + u'/' + address.mid(assetPrefix.size()));
    return file.startsWith(folder + u'/') ? file : QString();
}

QList<HowToBlock> splitHowTo(const QString &markdown) {
    static const QRegularExpression picture(QStringLiteral(R"(!\[[^\]]*\]\(\s*<?([^)\s>]*)>?(?:\s+"[^"]*")?\s*\))"));
    QList<HowToBlock> blocks;
    const auto addText = [&blocks](const QString &run) {
        if (!run.trimmed().isEmpty())
            blocks.append({false, run});
    };
    qsizetype from = 0;
    for (auto it = picture.globalMatch(markdown); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        addText(markdown.mid(from, match.capturedStart() - from));
        blocks.append({true, match.captured(1)});
        from = match.capturedEnd();
    }
    addText(markdown.mid(from));
    return blocks;
}

HowToMarkdownView::HowToMarkdownView(const QString &markdown, bool polish, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("howto_markdown"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (const HowToBlock &block : splitHowTo(markdown)) {
        if (block.isPicture) {
            auto *picture = new HowToPicture(block.text, polish, this);
            column->addSpacing(16);
            column->addWidget(picture);
            column->addSpacing(16);
            continue;
        }
        auto *view = new MarkdownView(this);
        // Every picture reference was cut out above; nothing is drawn from an address.
        view->setImageHook([](const QUrl &) { return QImage(); });
        view->setMarkdown(block.text);
        column->addWidget(view);
    }
}

QString riskWarning(bool polish) {
    return texts(polish).traderHowToWarningAboveContentIsSolely();
}

QWidget *howToCard(const QString &markdown, bool polish, QWidget *parent, QWidget *body) {
    auto *card = new QFrame(parent);
    card->setObjectName(QStringLiteral("howto_card"));
    card->setStyleSheet(QStringLiteral("#howto_card { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1,"
                                       " stop:1 %2); border: 1px solid %3; border-radius: 16px; }")
                            .arg(OrvantaTheme::hex(OrvantaTheme::deskSurface),
                                 OrvantaTheme::hex(OrvantaTheme::shellBackground), OrvantaTheme::rgba(accent, 0.3)));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    if (body) {
        body->setParent(card);
        column->addWidget(body);
        return card;
    }
    column->addWidget(new HowToMarkdownView(markdown, polish, card));
    QLabel *warning =
        plainLabel(riskWarning(polish), labelCss(OrvantaTheme::textMuted, 12) + QStringLiteral(" font-style: italic;"),
                   card, QStringLiteral("howto_warning"));
    warning->setWordWrap(true);
    warning->setAlignment(Qt::AlignJustify);
    column->addWidget(warning);
    return card;
}

// ---- pictures -----------------------------------------------------------------------------------

HowToPicture::HowToPicture(const QString &address, bool polish, QWidget *parent)
    : QWidget(parent), _address(address), _polish(polish) {
    const auto boxed = [this](QWidget *box) {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(box);
    };
    if (pictureKind(address) == PictureKind::Network) {
        setObjectName(QStringLiteral("howto_network_picture"));
        boxed(pictureBox(QStringLiteral("image"), texts(polish).traderHowToNetworkImage(), address, this));
        return;
    }
    const QString file = assetFile(address);
    if (!file.isEmpty())
        _image = QImage(file);
    if (_image.isNull()) {
        setObjectName(QStringLiteral("howto_picture_error"));
        boxed(pictureBox(QStringLiteral("image_not_supported"), texts(polish).traderHowToCannotLoadImage(), address,
                         this));
        return;
    }
    // No layout: the picture's height follows its width, which a layout of its own would hide.
    setObjectName(QStringLiteral("howto_asset_picture"));
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    _badge = new QLabel(this);
    _badge->setObjectName(QStringLiteral("howto_zoom_badge"));
    _badge->setFixedSize(30, 30);
    _badge->setAlignment(Qt::AlignCenter);
    _badge->setPixmap(Icons::pixmap(QStringLiteral("zoom_in"), 18, OrvantaTheme::textPrimary));
    _badge->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 15px;").arg(OrvantaTheme::rgba(OrvantaTheme::shade, 0.6)));
}

void HowToPicture::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (!_badge)
        return;
    const QSizeF size = QSizeF(_image.size()).scaled(QSizeF(rect().size()), Qt::KeepAspectRatio);
    _badge->move(int(size.width()) - _badge->width() - 8, 8);
}

int HowToPicture::heightForWidth(int width) const {
    if (!isLoaded())
        return QWidget::heightForWidth(width);
    return qRound(qreal(width) * _image.height() / qMax(1, _image.width()));
}

QSize HowToPicture::sizeHint() const {
    if (!isLoaded())
        return QWidget::sizeHint();
    const int w = qMin(_image.width(), 700);
    return {w, heightForWidth(w)};
}

void HowToPicture::paintEvent(QPaintEvent *) {
    if (!isLoaded())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF size = QSizeF(_image.size()).scaled(QSizeF(rect().size()), Qt::KeepAspectRatio);
    const QRectF target(QPointF(0, 0), size);
    QPainterPath clip;
    clip.addRoundedRect(target, 12, 12);
    p.setClipPath(clip);
    p.drawImage(target, _image);
}

void HowToPicture::mouseReleaseEvent(QMouseEvent *event) {
    QWidget::mouseReleaseEvent(event);
    if (!isLoaded() || event->button() != Qt::LeftButton)
        return;
    Q_EMIT opened(InstructionViewer::open(this, _address, _polish));
}

// ---- zoom view ----------------------------------------------------------------------------------

ZoomView::ZoomView(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("howto_zoom_view"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::OpenHandCursor);
}

void ZoomView::setImage(const QImage &image) {
    _image = image;
    _state = image.isNull() ? State::Failed : State::Loaded;
    _fitted = true;
    _zoom = ZoomGeometry{.image = image.size(), .view = size(), .coverMultiple = coverMultiple};
    _zoom.scale = _zoom.fitScale();
    update();
}

void ZoomView::setFailed() {
    _image = {};
    _state = State::Failed;
    update();
}

qreal ZoomView::fitScale() const {
    return _zoom.fitScale();
}

qreal ZoomView::maxScale() const {
    return _zoom.maxScale();
}

void ZoomView::zoomBy(qreal factor, QPointF anchor) {
    if (_state != State::Loaded)
        return;
    _zoom.zoomBy(factor, anchor);
    _fitted = qFuzzyCompare(_zoom.scale, fitScale());
    update();
}

void ZoomView::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    p.setRenderHint(QPainter::Antialiasing);
    if (_state == State::Loading) {
        // The ring shows the share loaded; a file's size is not reported before it is read.
        const QRectF ring(width() / 2.0 - 12, height() / 2.0 - 12, 24, 24);
        p.setPen(QPen(OrvantaTheme::withAlpha(accent, 60), 2.5));
        p.drawEllipse(ring);
        p.setPen(QPen(accent, 2.5));
        p.drawArc(ring, 90 * 16, -int(loadedFraction() * 360 * 16));
        return;
    }
    if (_state != State::Loaded)
        return;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(_zoom.pictureRect(), _image);
}

void ZoomView::wheelEvent(QWheelEvent *event) {
    const qreal steps = event->angleDelta().y() / 120.0;
    zoomBy(std::pow(1.15, steps), event->position());
    event->accept();
}

void ZoomView::mousePressEvent(QMouseEvent *event) {
    _lastAt = event->position();
}

void ZoomView::mouseMoveEvent(QMouseEvent *event) {
    if (!(event->buttons() & Qt::LeftButton))
        return;
    _zoom.panBy(event->position() - _lastAt);
    _lastAt = event->position();
    update();
}

void ZoomView::keyPressEvent(QKeyEvent *event) {
    if (_state != State::Loaded)
        return QWidget::keyPressEvent(event);
    if (!_zoom.zoomByKey(event->key()))
        return QWidget::keyPressEvent(event);
    _fitted = qFuzzyCompare(_zoom.scale, fitScale());
    update();
}

void ZoomView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _zoom.view = size();
    if (_state != State::Loaded)
        return;
    _zoom.scale = _fitted ? fitScale() : qBound(fitScale(), _zoom.scale, maxScale());
    _zoom.clampOffset();
}

// ---- viewer page --------------------------------------------------------------------------------

InstructionViewer::InstructionViewer(const QString &address, bool polish, QWidget *parent)
    : QWidget(parent), _address(address), _polish(polish) {
    setObjectName(QStringLiteral("howto_viewer"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#howto_viewer { background: black; }"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("howto_viewer_bar"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 8, 16, 8);
    auto *back = new QPushButton(bar);
    back->setObjectName(QStringLiteral("howto_viewer_back"));
    back->setFlat(true);
    back->setCursor(Qt::PointingHandCursor);
    back->setIcon(Icons::icon(QStringLiteral("arrow_back"), OrvantaTheme::textPrimary));
    back->setIconSize(QSize(22, 22));
    back->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 8px; }"));
    connect(back, &QPushButton::clicked, this, [this] {
        Navigator *navigator = parentWidget() ? Navigator::maybeOf(this) : nullptr;
        if (navigator && navigator->routeOf(this))
            navigator->pop();
        else
            close();
    });
    row->addWidget(back);
    _title = plainLabel(texts(polish).traderHowToInstructions(), labelCss(OrvantaTheme::textPrimary, 18, 600), bar,
                        QStringLiteral("howto_viewer_title"));
    row->addWidget(_title, 1);
    column->addWidget(bar);
    _view = new ZoomView(this);
    column->addWidget(_view, 1);
    _error = pictureBox(QStringLiteral("error_outline"), texts(polish).traderHowToCannotLoadImage(), address, this);
    _error->setObjectName(QStringLiteral("howto_viewer_error"));
    _error->setStyleSheet(QString());
    _error->hide();
    column->addWidget(_error, 1);
    // The first frame shows the ring; the file is read on the next turn of the loop.
    QTimer::singleShot(0, this, [this] { load(); });
}

QString InstructionViewer::title() const {
    return _title->text();
}

void InstructionViewer::load() {
    const QString file = assetFile(_address);
    const QImage image = file.isEmpty() ? QImage() : QImage(file);
    if (image.isNull()) {
        _view->setFailed();
        _view->hide();
        _error->show();
        return;
    }
    _view->setImage(image);
}

InstructionViewer *InstructionViewer::open(QWidget *context, const QString &address, bool polish) {
    if (Navigator *navigator = Navigator::maybeOf(context)) {
        auto *viewer = new InstructionViewer(address, polish);
        navigator->push(viewer, QStringLiteral("instruction-viewer"));
        return viewer;
    }
    auto *viewer = new InstructionViewer(address, polish);
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    viewer->resize(context->window()->size());
    viewer->show();
    return viewer;
}

} // namespace trader_hubs
