#include "ui/focus_ring.h"

#include "ui/orvanta_theme.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QTimer>

namespace focus_ring {
namespace {

class Ring final : public QWidget {
public:
    explicit Ring(QWidget *window) : QWidget(window) {
        setObjectName(QStringLiteral("focus_ring"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(colour(), focus_ring::width));
        painter.setBrush(Qt::NoBrush);
        const qreal half = focus_ring::width / 2.0;
        painter.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), 10, 10);
    }
};

bool isTextInput(const QObject *widget) {
    return qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QTextEdit *>(widget) ||
           qobject_cast<const QPlainTextEdit *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget);
}

class Watcher final : public QObject {
public:
    explicit Watcher(QObject *parent) : QObject(parent) {}

    QWidget *ring() const { return _ring && _ring->isVisible() ? _ring.data() : nullptr; }

    bool eventFilter(QObject *watched, QEvent *event) override {
        switch (event->type()) {
        case QEvent::KeyPress: {
            // Keys that act on a control (not typing into a field) mean the keyboard leads.
            const int key = static_cast<QKeyEvent *>(event)->key();
            const bool modifier = key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt ||
                                  key == Qt::Key_Meta || key == Qt::Key_AltGr;
            if (watched == QApplication::focusWidget() && !modifier &&
                (key == Qt::Key_Tab || key == Qt::Key_Backtab || !isTextInput(watched)))
                setKeyboard(true);
            break;
        }
        case QEvent::FocusIn: {
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            QWidget *window = watched->isWidgetType() ? static_cast<QWidget *>(watched)->window() : nullptr;
            if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason)
                _keyboard = true;
            else if (reason == Qt::MouseFocusReason || window != _window)
                _keyboard = false; // another window starts as the pointer left it
            _window = window;
            schedule();
            break;
        }
        case QEvent::FocusOut:
            schedule();
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            setKeyboard(false);
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            // The control, or a scroll area's page or panel holding it, moved.
            if (_target && watched != _ring && watched->isWidgetType() &&
                (watched == _target || static_cast<QWidget *>(watched)->isAncestorOf(_target)))
                schedule();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void setKeyboard(bool keyboard) {
        if (_keyboard == keyboard)
            return;
        _keyboard = keyboard;
        if (!keyboard && _ring)
            _ring->hide();
        schedule();
    }

    void schedule() {
        if (_scheduled)
            return;
        _scheduled = true;
        // Once the focus has settled and the layouts have placed the control.
        QTimer::singleShot(0, this, [this] { refresh(); });
    }

    void refresh() {
        _scheduled = false;
        QWidget *target = QApplication::focusWidget();
        _target = target;
        if (!_keyboard || !target || !target->isVisible()) {
            hide();
            return;
        }
        QWidget *window = target->window();
        // A holder of the whole window's keys (the shell, a full-window overlay) is no control.
        if (target->width() * 10 >= window->width() * 9 && target->height() * 10 >= window->height() * 9) {
            hide();
            return;
        }
        const QRect visible = target->visibleRegion().boundingRect();
        if (visible.isEmpty()) {
            hide();
            return;
        }
        if (_ring && _ring->parentWidget() != window)
            delete _ring.data();
        if (!_ring)
            _ring = new Ring(window);
        const int out = gap + width;
        const QRect around = QRect(target->mapTo(window, visible.topLeft()), visible.size());
        _ring->setGeometry(around.adjusted(-out, -out, out, out));
        _ring->show();
        _ring->raise();
        _ring->update();
    }

    void hide() {
        if (_ring)
            _ring->hide();
    }

    bool _keyboard = false;
    bool _scheduled = false;
    QPointer<QWidget> _target;
    QPointer<QWidget> _window; // of the last focus
    QPointer<Ring> _ring;
};

QPointer<Watcher> &watcher() {
    static QPointer<Watcher> instance;
    return instance;
}

} // namespace

QColor colour() {
    return OrvantaTheme::primary;
}

void install(QApplication &app) {
    if (watcher())
        return;
    watcher() = new Watcher(&app);
    app.installEventFilter(watcher());
}

QWidget *visibleRing() {
    return watcher() ? watcher()->ring() : nullptr;
}

} // namespace focus_ring
