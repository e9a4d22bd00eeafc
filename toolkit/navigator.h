#pragma once

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QStackedLayout;

// One entry of a navigator's stack: its name (empty for anonymous pages), its arguments and the
// page widget. Routes are identified by `id`, unique for the process.
struct RouteInfo {
    quint64 id = 0;
    QString name;
    QVariant arguments;
    QPointer<QWidget> page;
};

// Hears what a navigator does. Pushes and pops are what count as user activity; replacing and
// removing routes are reported separately.
class NavigatorObserver {
public:
    virtual ~NavigatorObserver() = default;
    virtual void didPush(const RouteInfo &route, const RouteInfo *previous) {
        Q_UNUSED(route);
        Q_UNUSED(previous);
    }
    virtual void didPop(const RouteInfo &route, const RouteInfo *previous) {
        Q_UNUSED(route);
        Q_UNUSED(previous);
    }
    virtual void didReplace(const RouteInfo &newRoute, const RouteInfo &oldRoute) {
        Q_UNUSED(newRoute);
        Q_UNUSED(oldRoute);
    }
    virtual void didRemove(const RouteInfo &route) { Q_UNUSED(route); }
};

// A stack of pages with named routes, one visible at a time. A popped or removed page is
// destroyed, so a screen's destructor releases what it owns. pushNamed() and friends answer a
// task that completes with the value the route was popped with (an invalid QVariant when popped
// without one or removed).
class Navigator final : public QWidget {
    Q_OBJECT
public:
    using RouteBuilder = std::function<QWidget *(const QVariant &arguments)>;
    // Builds what a page that failed to build shows instead (the error screen).
    using ErrorBuilder = std::function<QWidget *(const QString &routeName, const QString &error)>;

    explicit Navigator(QWidget *parent = nullptr);
    ~Navigator() override;

    void setRoutes(QHash<QString, RouteBuilder> routes);
    void addRoute(const QString &name, RouteBuilder builder);
    bool hasRoute(const QString &name) const;
    void setErrorBuilder(ErrorBuilder builder);

    QCoro::Task<QVariant> pushNamed(const QString &name, const QVariant &arguments = {});
    QCoro::Task<QVariant> push(QWidget *page, const QString &name = {}, const QVariant &arguments = {});
    // Pushes the page `make` builds. A page that fails to build (it throws or builds none) shows the
    // error screen in its place, as a named route's would, instead of leaving the tap without effect.
    using PageBuilder = std::function<QWidget *()>;
    QCoro::Task<QVariant> pushBuilt(const PageBuilder &make, const QString &name = {}, const QVariant &arguments = {});
    QCoro::Task<QVariant> pushReplacementBuilt(const PageBuilder &make, const QString &name = {},
                                               const QVariant &arguments = {});
    // Replaces the top route; the old one is destroyed once the new one shows.
    QCoro::Task<QVariant> pushReplacementNamed(const QString &name, const QVariant &arguments = {});
    QCoro::Task<QVariant> pushReplacement(QWidget *page, const QString &name = {}, const QVariant &arguments = {});
    // Pushes, then removes every route below the new one until `keep` answers true (an empty
    // predicate removes them all).
    QCoro::Task<QVariant> pushNamedAndRemoveUntil(const QString &name, std::function<bool(const RouteInfo &)> keep,
                                                  const QVariant &arguments = {});
    QCoro::Task<QVariant> pushAndRemoveUntil(QWidget *page, const QString &name,
                                             std::function<bool(const RouteInfo &)> keep,
                                             const QVariant &arguments = {});

    // Pops the top route (never the last one); answers whether it did.
    bool pop(const QVariant &result = {});
    bool maybePop(const QVariant &result = {}) { return canPop() && pop(result); }
    void popUntil(const std::function<bool(const RouteInfo &)> &predicate);
    bool canPop() const;

    int depth() const;
    const RouteInfo *currentRoute() const;
    QList<RouteInfo> routes() const;
    // The route whose page is `page` or contains it.
    const RouteInfo *routeOf(const QWidget *page) const;

    void addObserver(NavigatorObserver *observer);
    void removeObserver(NavigatorObserver *observer);

    // A layer above every route, filling the navigator until removed; the navigator takes it
    // over. Removing a layer that is not (or no longer) inserted does nothing.
    void insertOverlay(QWidget *layer);
    void removeOverlay(QWidget *layer);
    bool hasOverlay(const QWidget *layer) const;

    // The nearest navigator above `context`, or the app-wide one when `context` lies outside any.
    static Navigator *of(const QWidget *context);
    static Navigator *maybeOf(const QWidget *context);

Q_SIGNALS:
    void stackChanged();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Entry;
    QWidget *build(const QString &name, const QVariant &arguments, bool *known);
    QWidget *buildGuarded(const QString &name, const PageBuilder &make);
    std::shared_ptr<Entry> makeEntry(QWidget *page, const QString &name, const QVariant &arguments);
    QCoro::Task<QVariant> awaitResult(std::shared_ptr<Entry> entry);
    void show(const std::shared_ptr<Entry> &entry);
    void dispose(const std::shared_ptr<Entry> &entry, const QVariant &result);
    void notifyPush(const Entry &entry, const Entry *previous);
    void raiseOverlays();

    QStackedLayout *_layout;
    QHash<QString, RouteBuilder> _routes;
    ErrorBuilder _errorBuilder;
    std::vector<std::shared_ptr<Entry>> _stack;
    std::vector<NavigatorObserver *> _observers;
    QList<QPointer<QWidget>> _overlays;
};

// The one global handle through which code without a screen of its own navigates.
class NavigatorKey final {
public:
    Navigator *currentState() const { return _navigator; }
    void attach(Navigator *navigator) { _navigator = navigator; }

private:
    QPointer<Navigator> _navigator;
};

// Lets screens hear when their own route is covered by another (didPushNext) or uncovered again
// (didPopNext).
class RouteAware {
public:
    virtual ~RouteAware();
    virtual void didPush() {}
    virtual void didPop() {}
    virtual void didPushNext() {}
    virtual void didPopNext() {}

private:
    friend class RouteObserver;
    class RouteObserver *_observer = nullptr;
};

class RouteObserver final : public NavigatorObserver {
public:
    ~RouteObserver() override;
    // `page` is the screen's page widget (or a widget inside it).
    void subscribe(RouteAware *aware, Navigator *navigator, QWidget *page);
    void unsubscribe(RouteAware *aware);

    void didPush(const RouteInfo &route, const RouteInfo *previous) override;
    void didPop(const RouteInfo &route, const RouteInfo *previous) override;

private:
    struct Subscription {
        RouteAware *aware;
        quint64 routeId;
    };
    std::vector<Subscription> _subscriptions;
};
