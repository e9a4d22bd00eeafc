#include "toolkit/overlays.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCoroSignal>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace {

const char *snackBarName = "orvanta_snack_bar";
const char *snackQueueName = "orvanta_snack_queue";

// The queued bars of one window that wait for their turn.
class SnackBarQueue final : public QObject {
public:
    struct Entry {
        QString text;
        SnackBarOptions options;
    };
    QList<Entry> entries;

    static SnackBarQueue *of(QWidget *window, bool create) {
        for (QObject *child : window->children())
            if (child->objectName() == QLatin1String(snackQueueName))
                if (auto *queue = dynamic_cast<SnackBarQueue *>(child))
                    return queue;
        if (!create)
            return nullptr;
        auto *queue = new SnackBarQueue;
        queue->setObjectName(QLatin1String(snackQueueName));
        queue->setParent(window);
        return queue;
    }
};

QWidget *windowOf(QWidget *context) {
    return context ? context->window() : nullptr;
}

// An overlay that holds a form hands the keyboard to its first field that takes typing, so that the
// first keys land there; one without such a field keeps the focus itself.
void focusFirstField(QWidget *content) {
    for (QWidget *w = content->nextInFocusChain(); w && w != content; w = w->nextInFocusChain()) {
        if (!content->isAncestorOf(w) || !w->isVisibleTo(content) || !w->isEnabled())
            continue;
        const auto *line = qobject_cast<QLineEdit *>(w);
        const auto *plain = qobject_cast<QPlainTextEdit *>(w);
        const auto *rich = qobject_cast<QTextEdit *>(w);
        if ((line && !line->isReadOnly()) || (plain && !plain->isReadOnly()) || (rich && !rich->isReadOnly())) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    content->setFocus();
}

const char *modalLayerProperty = "orvanta_modal_layer";

// The top layer of a window that holds its input, if any: the last one shown of its direct children.
QWidget *topModalLayer(QWidget *window) {
    const QObjectList &children = window->children();
    for (auto it = children.crbegin(); it != children.crend(); ++it)
        if ((*it)->isWidgetType() && (*it)->property(modalLayerProperty).toBool()) {
            auto *layer = static_cast<QWidget *>(*it);
            if (layer->isVisible())
                return layer;
        }
    return nullptr;
}

// The controls inside `layer` that Tab reaches, in the order of the focus chain.
QList<QWidget *> tabStopsWithin(QWidget *layer) {
    QList<QWidget *> stops;
    for (QWidget *w = layer->nextInFocusChain(); w && w != layer; w = w->nextInFocusChain())
        if (layer->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(layer) && w->isEnabled() &&
            !stops.contains(w))
            stops.append(w);
    return stops;
}

class WindowInputHolder final : public QObject {
public:
    WindowInputHolder(QWidget *layer, std::function<void()> onEscape)
        : QObject(layer), _layer(layer), _onEscape(std::move(onEscape)) {
        layer->setProperty(modalLayerProperty, true);
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::FocusIn:
            break;
        default:
            return false;
        }
        if (!watched->isWidgetType() || !holds())
            return false;
        auto *target = static_cast<QWidget *>(watched);
        if (!isBehind(target))
            return false;
        if (event->type() == QEvent::FocusIn) {
            // Something behind took the focus (a click before the layer opened, a screen that
            // rebuilt itself): it goes back inside.
            QTimer::singleShot(0, _layer, [layer = _layer] {
                QWidget *focused = layer ? layer->window()->focusWidget() : nullptr;
                if (layer && (!focused || !(focused == layer || layer->isAncestorOf(focused))))
                    focusInside(layer);
            });
            return false;
        }
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Escape) {
                if (_onEscape)
                    _onEscape();
                return true;
            }
            QWidget *inside = focusInside(_layer);
            if (key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab && inside) {
                QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat(),
                               ushort(key->count()));
                QCoreApplication::sendEvent(inside, &copy);
            }
            return true;
        }
        // Accepted, so that no shortcut of the screen behind fires.
        if (event->type() == QEvent::ShortcutOverride)
            event->accept();
        return true;
    }

private:
    bool holds() const {
        QWidget *window = _layer->parentWidget();
        return window && topModalLayer(window) == _layer;
    }

    // Whether `w` lies behind the layer in its window. What was raised over the layer after it (a
    // message bar) stays usable.
    bool isBehind(QWidget *w) const {
        QWidget *window = _layer->parentWidget();
        if (w->window() != window->window())
            return false;
        if (w == _layer || _layer->isAncestorOf(w))
            return false;
        QWidget *top = w;
        while (top && top->parentWidget() != window)
            top = top->parentWidget();
        if (!top)
            return true;
        const QObjectList &children = window->children();
        return children.indexOf(top) < children.indexOf(_layer);
    }

    static QWidget *focusInside(QWidget *layer) {
        QWidget *focused = layer->window()->focusWidget();
        if (focused && (focused == layer || layer->isAncestorOf(focused)))
            return focused;
        const QList<QWidget *> stops = tabStopsWithin(layer);
        QWidget *target = stops.isEmpty() ? layer : stops.first();
        target->setFocus(Qt::OtherFocusReason);
        return target;
    }

    QPointer<QWidget> _layer;
    std::function<void()> _onEscape;
};

// The dimmed layer behind a bottom sheet.
// What a centred dialog or a bottom sheet answers. It lives with the one who waits, not with the dialog, so that
// an overlay destroyed with its window still ends the wait (a queued signal of a destroyed sender
// never arrives).
class BarrierAnswer final : public QObject {
    Q_OBJECT
public:
    QVariant result;
Q_SIGNALS:
    void answered();
};

class SheetScrim final : public QWidget {
    Q_OBJECT
public:
    SheetScrim(QWidget *window, QWidget *content, BottomSheetOptions options, BarrierAnswer *answer)
        : QWidget(window), _content(content), _options(std::move(options)), _answer(answer) {
        setObjectName(QStringLiteral("orvanta_bottom_sheet"));
        setAccessibleName(_options.accessibleName);
        setAttribute(Qt::WA_NoMousePropagation);
        content->setParent(this);
        content->setObjectName(content->objectName().isEmpty() ? QStringLiteral("orvanta_bottom_sheet_content")
                                                               : content->objectName());
        window->installEventFilter(this);
        setGeometry(window->rect());
        layoutContent();
        raise();
        QWidget::show();
        content->show();
        holdWindowInput(this, [this] {
            if (_options.dismissible)
                finish({});
        });
        focusFirstField(content);
    }

    ~SheetScrim() override {
        if (!done && _answer) {
            done = true;
            Q_EMIT _answer->answered();
        }
    }

    void finish(const QVariant &value) {
        if (done)
            return;
        done = true;
        if (_answer) {
            _answer->result = value;
            Q_EMIT _answer->answered();
        }
        hide();
        deleteLater();
    }

    bool done = false;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, qRound(255 * _options.barrierOpacity)));
    }
    void mousePressEvent(QMouseEvent *event) override {
        if (_options.dismissible && !_content->geometry().contains(event->position().toPoint()))
            finish({});
    }
    void keyPressEvent(QKeyEvent *event) override {
        if (event->key() == Qt::Key_Escape && _options.dismissible)
            finish({});
        // Keys the sheet leaves unused stop here, short of the screen behind it.
        event->accept();
    }
    bool focusNextPrevChild(bool next) override { return moveFocusWithin(this, next); }
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == parentWidget() && event->type() == QEvent::Resize) {
            setGeometry(parentWidget()->rect());
            layoutContent();
        }
        return false;
    }

private:
    void layoutContent() {
        const int width = std::min(this->width(), 640);
        const int height = _options.heightFraction > 0
                               ? int(this->height() * _options.heightFraction)
                               : std::min(_content->sizeHint().height(), int(this->height() * 0.9));
        _content->setGeometry((this->width() - width) / 2, this->height() - height, width, height);
    }
    QWidget *_content;
    BottomSheetOptions _options;
    QPointer<BarrierAnswer> _answer;
};

// The dark layer behind a centred dialog.
class DialogBarrier final : public QWidget {
    Q_OBJECT
public:
    DialogBarrier(QWidget *window, QWidget *content, const BarrierDialogOptions &options, BarrierAnswer *answer)
        : QWidget(window), _content(content), _options(options), _answer(answer) {
        setObjectName(QStringLiteral("orvanta_barrier_dialog"));
        setAttribute(Qt::WA_NoMousePropagation);
        setFocusPolicy(Qt::StrongFocus);
        content->setParent(this);
        window->installEventFilter(this);
        setGeometry(window->rect());
        layoutContent();
        raise();
        QWidget::show();
        content->show();
        holdWindowInput(this, [this] {
            if (_options.dismissible)
                finish({});
        });
        focusFirstField(content);
    }

    ~DialogBarrier() override {
        if (!done && _answer) {
            done = true;
            Q_EMIT _answer->answered();
        }
    }

    void finish(const QVariant &value) {
        if (done)
            return;
        done = true;
        if (_answer) {
            _answer->result = value;
            Q_EMIT _answer->answered();
        }
        hide();
        deleteLater();
    }

    bool done = false;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, qRound(255 * _options.barrierOpacity)));
    }
    void mousePressEvent(QMouseEvent *event) override {
        if (_options.dismissible && !_content->geometry().contains(event->position().toPoint()))
            finish({});
    }
    void keyPressEvent(QKeyEvent *event) override {
        if (event->key() == Qt::Key_Escape && _options.dismissible)
            finish({});
        // Keys the dialog leaves unused stop here, short of the screen behind it.
        event->accept();
    }
    bool focusNextPrevChild(bool next) override { return moveFocusWithin(this, next); }
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == parentWidget() && event->type() == QEvent::Resize) {
            setGeometry(parentWidget()->rect());
            layoutContent();
        }
        return false;
    }

private:
    void layoutContent() {
        const int margin = 24;
        const int width = std::max(0, std::min(this->width() - 2 * margin, _options.maxWidth));
        const int limit = int(this->height() * _options.maxHeightFraction);
        const int wanted =
            _content->hasHeightForWidth() ? _content->heightForWidth(width) : _content->sizeHint().height();
        const int height = std::max(0, std::min(wanted, limit));
        _content->setGeometry((this->width() - width) / 2, (this->height() - height) / 2, width, height);
    }
    QWidget *_content;
    BarrierDialogOptions _options;
    QPointer<BarrierAnswer> _answer;
};

bool isTextInput(const QWidget *w) {
    for (; w; w = w->parentWidget())
        if (qobject_cast<const QLineEdit *>(w) || qobject_cast<const QTextEdit *>(w) ||
            qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QAbstractSpinBox *>(w))
            return true;
    return false;
}

class FocusClearer final : public QObject {
public:
    explicit FocusClearer(QWidget *root) : QObject(root), _root(root) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::MouseButtonPress || !watched->isWidgetType())
            return false;
        auto *target = static_cast<QWidget *>(watched);
        QWidget *focused = QApplication::focusWidget();
        if (!focused || !_root || target->window() != _root->window() || !isTextInput(focused) || isTextInput(target))
            return false;
        focused->clearFocus();
        return false;
    }

private:
    QPointer<QWidget> _root;
};

} // namespace

SnackBar::SnackBar(QWidget *window, const QString &text, const SnackBarOptions &options)
    : QFrame(window), _options(options), _label(new QLabel(text, this)) {
    setObjectName(QLatin1String(snackBarName));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: 12px; }"
                                 "QLabel { color: %3; font-size: 14px; background: transparent; }"
                                 "QPushButton { color: #00CFFF; background: transparent; border: none;"
                                 " font-weight: 600; padding: 4px 8px; }")
                      .arg(QLatin1String(snackBarName), options.background.name(QColor::HexArgb),
                           options.foreground.name(QColor::HexArgb)));
    _label->setTextFormat(Qt::PlainText);
    _label->setWordWrap(true);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 12, 12, 12);
    layout->addWidget(_label, 1);
    if (!options.actionLabel.isEmpty()) {
        _action = new QPushButton(options.actionLabel, this);
        layout->addWidget(_action);
        connect(_action, &QPushButton::clicked, this, [this] {
            if (_options.onAction)
                _options.onAction();
            dismiss();
        });
    }
    // A bar with nothing to press lets clicks through to what it covers (a bottom tab, a button).
    if (!_action)
        setAttribute(Qt::WA_TransparentForMouseEvents);
    window->installEventFilter(this);
    place();
    raise();
    QFrame::show();
    QTimer::singleShot(options.durationMs, this, [this] { dismiss(); });
}

SnackBar *SnackBar::show(QWidget *context, const QString &text, const SnackBarOptions &options) {
    QWidget *window = windowOf(context);
    if (!window)
        return nullptr;
    if (options.queued) {
        SnackBarQueue *queue = SnackBarQueue::of(window, false);
        if (current(window) || (queue && !queue->entries.isEmpty())) {
            SnackBarQueue::of(window, true)->entries.append({text, options});
            return nullptr;
        }
        return new SnackBar(window, text, options);
    }
    // A bar that replaces the one showing lets the queued ones wait until it has ended.
    hideShowing(window);
    return new SnackBar(window, text, options);
}

void SnackBar::dismiss() {
    if (_ended)
        return;
    _ended = true;
    QPointer<QWidget> window = parentWidget();
    hide();
    deleteLater();
    if (window)
        showNextQueued(window);
}

void SnackBar::hideShowing(QWidget *window) {
    while (SnackBar *bar = current(window)) {
        bar->_ended = true;
        bar->hide();
        bar->deleteLater();
    }
}

void SnackBar::showNextQueued(QWidget *window) {
    SnackBarQueue *queue = SnackBarQueue::of(window, false);
    if (!queue || queue->entries.isEmpty() || current(window))
        return;
    const SnackBarQueue::Entry next = queue->entries.takeFirst();
    new SnackBar(window, next.text, next.options);
}

QStringList SnackBar::queuedTexts(QWidget *context) {
    QWidget *window = windowOf(context);
    SnackBarQueue *queue = window ? SnackBarQueue::of(window, false) : nullptr;
    QStringList texts;
    if (queue)
        for (const SnackBarQueue::Entry &entry : std::as_const(queue->entries))
            texts.append(entry.text);
    return texts;
}

SnackBar *SnackBar::showError(QWidget *context, const QString &text, int durationMs) {
    SnackBarOptions options;
    options.background = errorRed;
    options.durationMs = durationMs;
    return show(context, text, options);
}

SnackBar *SnackBar::current(QWidget *context) {
    QWidget *window = windowOf(context);
    if (!window)
        return nullptr;
    for (SnackBar *bar : window->findChildren<SnackBar *>(QLatin1String(snackBarName), Qt::FindDirectChildrenOnly))
        if (bar->isVisible())
            return bar;
    return nullptr;
}

void SnackBar::hideCurrent(QWidget *context) {
    QWidget *window = windowOf(context);
    if (!window)
        return;
    hideShowing(window);
    showNextQueued(window);
}

QString SnackBar::text() const {
    return _label->text();
}

bool SnackBar::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return false;
}

void SnackBar::place() {
    QWidget *window = parentWidget();
    const int width = std::min(window->width() - 32, 560);
    _label->setFixedWidth(std::max(0, width - 32 - (_action ? _action->sizeHint().width() + 8 : 0)));
    adjustSize();
    resize(width, sizeHint().height());
    move((window->width() - width) / 2, window->height() - height() - std::max(0, _options.bottomInset));
}

QCoro::Task<int> showDialog(QDialog *dialog) {
    QPointer<QDialog> guard(dialog);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    const auto code = co_await qCoro(dialog, &QDialog::finished);
    if (guard)
        guard->deleteLater();
    co_return code;
}

QCoro::Task<QVariant> showModalBottomSheet(QWidget *context, QWidget *content, bool dismissible) {
    BottomSheetOptions options;
    options.dismissible = dismissible;
    co_return co_await showModalBottomSheet(context, content, std::move(options));
}

QCoro::Task<QVariant> showModalBottomSheet(QWidget *context, QWidget *content, BottomSheetOptions options) {
    QWidget *window = windowOf(context);
    if (!window)
        co_return QVariant();
    auto answer = std::make_unique<BarrierAnswer>();
    new SheetScrim(window, content, std::move(options), answer.get());
    co_await qCoro(answer.get(), &BarrierAnswer::answered);
    co_return answer->result;
}

void closeBottomSheet(QWidget *insideSheet, const QVariant &result) {
    for (QWidget *w = insideSheet; w; w = w->parentWidget())
        if (auto *scrim = qobject_cast<SheetScrim *>(w)) {
            scrim->finish(result);
            return;
        }
}

QCoro::Task<QVariant> showBarrierDialog(QWidget *context, QWidget *content, BarrierDialogOptions options) {
    QWidget *window = windowOf(context);
    if (!window) {
        content->deleteLater();
        co_return QVariant();
    }
    auto answer = std::make_unique<BarrierAnswer>();
    new DialogBarrier(window, content, options, answer.get());
    co_await qCoro(answer.get(), &BarrierAnswer::answered);
    co_return answer->result;
}

void closeBarrierDialog(QWidget *insideDialog, const QVariant &result) {
    for (QWidget *w = insideDialog; w; w = w->parentWidget())
        if (auto *barrier = qobject_cast<DialogBarrier *>(w)) {
            barrier->finish(result);
            return;
        }
}

QWidget *currentBarrierDialog(QWidget *context) {
    QWidget *window = windowOf(context);
    if (!window)
        return nullptr;
    for (auto *barrier : window->findChildren<DialogBarrier *>(QString(), Qt::FindDirectChildrenOnly))
        if (!barrier->done)
            return barrier;
    return nullptr;
}

void holdWindowInput(QWidget *layer, std::function<void()> onEscape) {
    new WindowInputHolder(layer, std::move(onEscape));
}

void releaseWindowInput(QWidget *layer) {
    layer->setProperty(modalLayerProperty, false);
}

bool moveFocusWithin(QWidget *layer, bool next) {
    const QList<QWidget *> stops = tabStopsWithin(layer);
    if (stops.isEmpty()) {
        layer->setFocus(Qt::TabFocusReason);
        return true;
    }
    const qsizetype at = stops.indexOf(layer->window()->focusWidget());
    const qsizetype count = stops.size();
    const qsizetype to = at < 0 ? (next ? 0 : count - 1) : (at + (next ? 1 : count - 1)) % count;
    stops.at(to)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void installFocusClearer(QWidget *root) {
    qApp->installEventFilter(new FocusClearer(root));
}

#include "overlays.moc"
