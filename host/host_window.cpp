/*
 * Runs a top-level window's life around two hooks that subclasses override. open places the window
 * and calls onCreated; an accepted close queues destroyStep, which calls onDestroyed and then ends
 * the application if asked to. _open pairs the two, so each opening is followed by at most one
 * onDestroyed. The window also passes focus to its content on activation and keeps the frame's
 * dark or light hint in step with the desktop's preference.
 */
#include "host/host_window.h"

#include "host/color_scheme_source.h"
#include "host/dark_variant_hint.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>
#include <QVBoxLayout>

HostWindow::HostWindow() {
    setWindowIcon(QIcon(QCoreApplication::applicationDirPath() + QStringLiteral("/data/app_icon.png")));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

HostWindow::~HostWindow() = default;

bool HostWindow::open(const QString &title, QPoint origin, QSize size) {
    if (_open) {
        _open = false;
        onDestroyed();
    }
    setWindowTitle(title);
    // Never larger than the screen's free area (a small or scaled screen), and inside it: the
    // window manager would otherwise push the bottom of the window off the screen.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect free = screen->availableGeometry();
        // Shrinking comes first so that the lower bounds below cannot exceed the upper ones.
        // right() is the last pixel inside, hence the + 1: with a free area from 0 to 1919 and a
        // width of 1280, x may be at most 640, so 800 becomes 640.
        size = size.boundedTo(free.size());
        origin.setX(qBound(free.left(), origin.x(), free.right() + 1 - size.width()));
        origin.setY(qBound(free.top(), origin.y(), free.bottom() + 1 - size.height()));
    }
    move(origin);
    resize(size);
    // Set before onCreated, so a window whose creation failed still gets onDestroyed on close or
    // reopening.
    _open = true;
    return onCreated();
}

void HostWindow::setContent(QWidget *content) {
    if (_content && _content != content)
        layout()->removeWidget(_content);
    _content = content;
    if (!content)
        return;
    layout()->addWidget(content);
    content->show();
    content->setFocus();
}

QWidget *HostWindow::content() const {
    return _content;
}

void HostWindow::setQuitWhenClosed(bool quit) {
    _quitWhenClosed = quit;
}

bool HostWindow::showInNormalState() {
    const bool wasVisible = isVisible();
    showNormal();
    return wasVisible;
}

void HostWindow::followColorScheme(ColorSchemeSource *source) {
    connect(source, &ColorSchemeSource::colorSchemeChanged, this, &HostWindow::applyColorScheme);
    // Read after connecting, so an immediate answer is not lost.
    source->read();
}

std::optional<bool> HostWindow::darkVariant() const {
    return _darkVariant;
}

bool HostWindow::onCreated() {
    return true;
}

void HostWindow::onDestroyed() {}

bool HostWindow::event(QEvent *event) {
    switch (event->type()) {
    case QEvent::Close: {
        const bool result = QWidget::event(event);
        // Queued: the close may come from inside the content, which the destroy step may delete.
        if (event->isAccepted() && _open)
            QMetaObject::invokeMethod(this, &HostWindow::destroyStep, Qt::QueuedConnection);
        return result;
    }
    case QEvent::WindowActivate:
        if (_content)
            _content->setFocus();
        break;
    case QEvent::WinIdChange:
        // A new native window has no hint yet.
        if (_darkVariant)
            setDarkVariantHint(this, *_darkVariant);
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void HostWindow::destroyStep() {
    // Two closes can queue two steps; the second ends here.
    if (!_open)
        return;
    _open = false;
    onDestroyed();
    if (_quitWhenClosed)
        QCoreApplication::quit();
}

void HostWindow::applyColorScheme(uint value) {
    // No preference (0) counts as light, like 2.
    _darkVariant = value == 1;
    setDarkVariantHint(this, *_darkVariant);
}
