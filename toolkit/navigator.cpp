#include "toolkit/navigator.h"

#include <QCoroSignal>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QStackedLayout>

#include <algorithm>
#include <atomic>

namespace {

std::atomic<quint64> nextRouteId{1};

// Completes the task of a pushed route when the route leaves the stack.
class RouteResult final : public QObject {
    Q_OBJECT
public:
    bool done = false;
    QVariant value;
    void complete(const QVariant &result) {
        if (done)
            return;
        done = true;
        value = result;
        Q_EMIT completed();
    }
Q_SIGNALS:
    void completed();
};

} // namespace

struct Navigator::Entry {
    RouteInfo info;
    RouteResult result;
};

Navigator::Navigator(QWidget *parent) : QWidget(parent), _layout(new QStackedLayout(this)) {
    _layout->setContentsMargins(0, 0, 0, 0);
}

Navigator::~Navigator() {
    // Whoever awaits a route that never popped is told it ended without a value.
    auto stack = std::move(_stack);
    for (const auto &entry : stack)
        entry->result.complete({});
}

void Navigator::setRoutes(QHash<QString, RouteBuilder> routes) {
    _routes = std::move(routes);
}

void Navigator::addRoute(const QString &name, RouteBuilder builder) {
    _routes.insert(name, std::move(builder));
}

bool Navigator::hasRoute(const QString &name) const {
    return _routes.contains(name);
}

void Navigator::setErrorBuilder(ErrorBuilder builder) {
    _errorBuilder = std::move(builder);
}

QWidget *Navigator::build(const QString &name, const QVariant &arguments, bool *known) {
    const auto it = _routes.constFind(name);
    *known = it != _routes.constEnd();
    if (!*known) {
        qWarning("Navigator: no route named \"%s\"", qPrintable(name));
        return nullptr;
    }
    const RouteBuilder &builder = *it;
    return buildGuarded(name, [&builder, &arguments] { return builder(arguments); });
}

QWidget *Navigator::buildGuarded(const QString &name, const PageBuilder &make) {
    QString error;
    try {
        if (QWidget *page = make())
            return page;
        error = QStringLiteral("the route built no page");
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    } catch (...) {
        error = QStringLiteral("unknown error");
    }
    if (_errorBuilder)
        return _errorBuilder(name, error);
    return new QWidget;
}

std::shared_ptr<Navigator::Entry> Navigator::makeEntry(QWidget *page, const QString &name, const QVariant &arguments) {
    auto entry = std::make_shared<Entry>();
    entry->info.id = nextRouteId++;
    entry->info.name = name;
    entry->info.arguments = arguments;
    entry->info.page = page;
    return entry;
}

QCoro::Task<QVariant> Navigator::awaitResult(std::shared_ptr<Entry> entry) {
    if (!entry->result.done)
        co_await qCoro(&entry->result, &RouteResult::completed);
    co_return entry->result.value;
}

void Navigator::show(const std::shared_ptr<Entry> &entry) {
    QWidget *page = entry->info.page;
    page->setParent(this);
    _layout->addWidget(page);
    _layout->setCurrentWidget(page);
    page->show();
    raiseOverlays();
}

void Navigator::dispose(const std::shared_ptr<Entry> &entry, const QVariant &result) {
    if (QWidget *page = entry->info.page) {
        _layout->removeWidget(page);
        page->hide();
        // Later, since the pop may come from a slot of the page itself.
        page->deleteLater();
    }
    entry->result.complete(result);
}

void Navigator::notifyPush(const Entry &entry, const Entry *previous) {
    const auto observers = _observers;
    for (NavigatorObserver *o : observers)
        o->didPush(entry.info, previous ? &previous->info : nullptr);
}

QCoro::Task<QVariant> Navigator::pushNamed(const QString &name, const QVariant &arguments) {
    bool known = false;
    QWidget *page = build(name, arguments, &known);
    if (!known)
        return []() -> QCoro::Task<QVariant> { co_return QVariant(); }();
    return push(page, name, arguments);
}

QCoro::Task<QVariant> Navigator::pushBuilt(const PageBuilder &make, const QString &name, const QVariant &arguments) {
    return push(buildGuarded(name, make), name, arguments);
}

QCoro::Task<QVariant> Navigator::pushReplacementBuilt(const PageBuilder &make, const QString &name,
                                                      const QVariant &arguments) {
    return pushReplacement(buildGuarded(name, make), name, arguments);
}

QCoro::Task<QVariant> Navigator::push(QWidget *page, const QString &name, const QVariant &arguments) {
    auto entry = makeEntry(page, name, arguments);
    const std::shared_ptr<Entry> previous = _stack.empty() ? nullptr : _stack.back();
    _stack.push_back(entry);
    show(entry);
    notifyPush(*entry, previous.get());
    Q_EMIT stackChanged();
    return awaitResult(entry);
}

QCoro::Task<QVariant> Navigator::pushReplacementNamed(const QString &name, const QVariant &arguments) {
    bool known = false;
    QWidget *page = build(name, arguments, &known);
    if (!known)
        return []() -> QCoro::Task<QVariant> { co_return QVariant(); }();
    return pushReplacement(page, name, arguments);
}

QCoro::Task<QVariant> Navigator::pushReplacement(QWidget *page, const QString &name, const QVariant &arguments) {
    auto entry = makeEntry(page, name, arguments);
    std::shared_ptr<Entry> old;
    if (!_stack.empty()) {
        old = _stack.back();
        _stack.pop_back();
    }
    _stack.push_back(entry);
    show(entry);
    if (old) {
        dispose(old, {});
        const auto observers = _observers;
        for (NavigatorObserver *o : observers)
            o->didReplace(entry->info, old->info);
    } else {
        notifyPush(*entry, nullptr);
    }
    Q_EMIT stackChanged();
    return awaitResult(entry);
}

QCoro::Task<QVariant> Navigator::pushNamedAndRemoveUntil(const QString &name,
                                                         std::function<bool(const RouteInfo &)> keep,
                                                         const QVariant &arguments) {
    bool known = false;
    QWidget *page = build(name, arguments, &known);
    if (!known)
        return []() -> QCoro::Task<QVariant> { co_return QVariant(); }();
    return pushAndRemoveUntil(page, name, std::move(keep), arguments);
}

QCoro::Task<QVariant> Navigator::pushAndRemoveUntil(QWidget *page, const QString &name,
                                                    std::function<bool(const RouteInfo &)> keep,
                                                    const QVariant &arguments) {
    auto entry = makeEntry(page, name, arguments);
    const std::shared_ptr<Entry> previous = _stack.empty() ? nullptr : _stack.back();
    _stack.push_back(entry);
    show(entry);
    notifyPush(*entry, previous.get());
    // Remove what lies below the new route, top-down, until a route to keep.
    while (_stack.size() > 1) {
        auto below = _stack[_stack.size() - 2];
        if (keep && keep(below->info))
            break;
        _stack.erase(_stack.end() - 2);
        dispose(below, {});
        const auto observers = _observers;
        for (NavigatorObserver *o : observers)
            o->didRemove(below->info);
    }
    Q_EMIT stackChanged();
    return awaitResult(entry);
}

bool Navigator::pop(const QVariant &result) {
    if (_stack.size() <= 1)
        return false;
    auto top = _stack.back();
    _stack.pop_back();
    const auto &now = _stack.back();
    _layout->setCurrentWidget(now->info.page);
    raiseOverlays();
    dispose(top, result);
    const auto observers = _observers;
    for (NavigatorObserver *o : observers)
        o->didPop(top->info, &now->info);
    Q_EMIT stackChanged();
    return true;
}

void Navigator::popUntil(const std::function<bool(const RouteInfo &)> &predicate) {
    while (_stack.size() > 1 && !predicate(_stack.back()->info))
        pop();
}

bool Navigator::canPop() const {
    return _stack.size() > 1;
}

int Navigator::depth() const {
    return int(_stack.size());
}

const RouteInfo *Navigator::currentRoute() const {
    return _stack.empty() ? nullptr : &_stack.back()->info;
}

QList<RouteInfo> Navigator::routes() const {
    QList<RouteInfo> list;
    for (const auto &e : _stack)
        list.append(e->info);
    return list;
}

const RouteInfo *Navigator::routeOf(const QWidget *page) const {
    for (const auto &e : _stack) {
        const QWidget *p = e->info.page;
        if (p && (p == page || p->isAncestorOf(page)))
            return &e->info;
    }
    return nullptr;
}

void Navigator::addObserver(NavigatorObserver *observer) {
    _observers.push_back(observer);
}

void Navigator::removeObserver(NavigatorObserver *observer) {
    std::erase(_observers, observer);
}

Navigator *Navigator::maybeOf(const QWidget *context) {
    for (const QWidget *w = context; w; w = w->parentWidget())
        if (auto *nav = qobject_cast<Navigator *>(const_cast<QWidget *>(w)))
            return nav;
    return nullptr;
}

Navigator *Navigator::of(const QWidget *context) {
    if (Navigator *nav = maybeOf(context))
        return nav;
    throw std::logic_error("Navigator operation requested with a context that does not include a Navigator.");
}

RouteAware::~RouteAware() {
    if (_observer)
        _observer->unsubscribe(this);
}

RouteObserver::~RouteObserver() {
    for (const auto &s : _subscriptions)
        s.aware->_observer = nullptr;
}

void RouteObserver::subscribe(RouteAware *aware, Navigator *navigator, QWidget *page) {
    const RouteInfo *route = navigator ? navigator->routeOf(page) : nullptr;
    if (!route)
        return;
    unsubscribe(aware);
    _subscriptions.push_back({aware, route->id});
    aware->_observer = this;
    aware->didPush();
}

void RouteObserver::unsubscribe(RouteAware *aware) {
    std::erase_if(_subscriptions, [aware](const Subscription &s) { return s.aware == aware; });
    aware->_observer = nullptr;
}

void RouteObserver::didPush(const RouteInfo &route, const RouteInfo *previous) {
    Q_UNUSED(route);
    if (!previous)
        return;
    const auto subs = _subscriptions;
    for (const auto &s : subs)
        if (s.routeId == previous->id)
            s.aware->didPushNext();
}

void RouteObserver::didPop(const RouteInfo &route, const RouteInfo *previous) {
    const auto subs = _subscriptions;
    for (const auto &s : subs) {
        if (s.routeId == route.id)
            s.aware->didPop();
        else if (previous && s.routeId == previous->id)
            s.aware->didPopNext();
    }
}

void Navigator::insertOverlay(QWidget *layer) {
    if (!layer || hasOverlay(layer))
        return;
    // Outside the stacked layout, so that no route change hides it.
    layer->setParent(this);
    layer->setGeometry(rect());
    _overlays.append(layer);
    layer->show();
    layer->raise();
}

void Navigator::removeOverlay(QWidget *layer) {
    if (!layer || !hasOverlay(layer))
        return;
    _overlays.removeAll(layer);
    layer->hide();
    layer->deleteLater();
}

bool Navigator::hasOverlay(const QWidget *layer) const {
    return layer && std::any_of(_overlays.cbegin(), _overlays.cend(),
                                [layer](const QPointer<QWidget> &o) { return o.data() == layer; });
}

void Navigator::raiseOverlays() {
    _overlays.removeAll(nullptr);
    for (const QPointer<QWidget> &layer : std::as_const(_overlays))
        layer->raise();
}

void Navigator::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    for (const QPointer<QWidget> &layer : std::as_const(_overlays))
        if (layer)
            layer->setGeometry(rect());
}

void Navigator::keyPressEvent(QKeyEvent *event) {
    // Escape that no field of the page wanted closes a pushed page, as its back arrow would.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && canPop()) {
        pop();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

#include "navigator.moc"
