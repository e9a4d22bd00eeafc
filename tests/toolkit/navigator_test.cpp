#include "toolkit/navigator.h"

#include "test_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <functional>
#include <vector>

#include <gtest/gtest.h>

using testing_support::pump;

namespace {

QWidget *page(const QString &name) {
    auto *label = new QLabel(name);
    label->setObjectName(name);
    return label;
}

struct Counting final : NavigatorObserver {
    QStringList events;
    void didPush(const RouteInfo &r, const RouteInfo *) override { events << "push " + r.name; }
    void didPop(const RouteInfo &r, const RouteInfo *) override { events << "pop " + r.name; }
    void didReplace(const RouteInfo &n, const RouteInfo &o) override { events << "replace " + o.name + ">" + n.name; }
    void didRemove(const RouteInfo &r) override { events << "remove " + r.name; }
};

class NavigatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char *name : {"/", "/a", "/b", "/c"})
            nav.addRoute(name, [n = QString::fromLatin1(name)](const QVariant &) { return page(n); });
        nav.addRoute("/args", [](const QVariant &args) { return page("args:" + args.toString()); });
        nav.addRoute("/broken", [](const QVariant &) -> QWidget * { throw std::runtime_error("no data"); });
        nav.setErrorBuilder([](const QString &route, const QString &error) { return page("error:" + route + ":" + error); });
        nav.addObserver(&observer);
        nav.resize(400, 300);
        nav.QWidget::show();
        nav.pushNamed("/");
    }
    QString top() const { return nav.currentRoute()->page->objectName(); }

    Navigator nav;
    Counting observer;
};

} // namespace

TEST_F(NavigatorTest, PushAndPopShowOnePageAtATimeAndDestroyPoppedPages) {
    nav.pushNamed("/a");
    QPointer<QWidget> a = nav.currentRoute()->page;
    nav.pushNamed("/args", QStringLiteral("x"));
    EXPECT_EQ(top(), "args:x");
    EXPECT_FALSE(a->isVisible());
    EXPECT_TRUE(nav.pop());
    EXPECT_TRUE(nav.pop());
    EXPECT_FALSE(nav.pop()) << "the last route stays";
    pump();
    EXPECT_TRUE(a.isNull()) << "a popped page is disposed";
    EXPECT_EQ(top(), "/");
    EXPECT_EQ(observer.events, (QStringList{"push /", "push /a", "push /args", "pop /args", "pop /a"}));
}

// Escape in a pushed page (also from a field in it) closes that page; the first page stays.
TEST_F(NavigatorTest, EscapeClosesAPushedPageButNeverTheFirst) {
    nav.pushNamed("/a");
    auto *field = new QLineEdit(nav.currentRoute()->page);
    field->show();
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(top(), "/");
    QTest::keyClick(nav.currentRoute()->page, Qt::Key_Escape);
    EXPECT_EQ(top(), "/");
    EXPECT_EQ(nav.depth(), 1);
}

TEST_F(NavigatorTest, PushedRouteCompletesWithThePopResult) {
    QVariant result;
    bool done = false;
    auto waiter = [&]() -> QCoro::Task<> {
        result = co_await nav.pushNamed("/a");
        done = true;
    };
    auto task = waiter();
    EXPECT_FALSE(done);
    nav.pop(42);
    EXPECT_TRUE(testing_support::waitUntil([&] { return done; }));
    EXPECT_EQ(result.toInt(), 42);
}

TEST_F(NavigatorTest, ReplaceAndRemoveUntilAreNotCountedAsPushOrPop) {
    nav.pushNamed("/a");
    nav.pushNamed("/b");
    observer.events.clear();
    nav.pushReplacementNamed("/c");
    EXPECT_EQ(nav.depth(), 3);
    nav.pushNamedAndRemoveUntil("/a", {});
    EXPECT_EQ(nav.depth(), 1);
    EXPECT_EQ(top(), "/a");
    EXPECT_EQ(observer.events, (QStringList{"replace /b>/c", "push /a", "remove /c", "remove /a", "remove /"}));
}

TEST_F(NavigatorTest, RemoveUntilKeepsTheFirstRouteThePredicateAccepts) {
    nav.pushNamed("/a");
    nav.pushNamed("/b");
    nav.pushNamedAndRemoveUntil("/c", [](const RouteInfo &r) { return r.name == "/"; });
    QStringList names;
    for (const RouteInfo &r : nav.routes())
        names << r.name;
    EXPECT_EQ(names, (QStringList{"/", "/c"}));
    nav.popUntil([](const RouteInfo &r) { return r.name == "/"; });
    EXPECT_EQ(nav.depth(), 1);
}

TEST_F(NavigatorTest, FailingBuilderShowsTheErrorPageAndUnknownNamesPushNothing) {
    nav.pushNamed("/broken");
    EXPECT_EQ(top(), "error:/broken:no data");
    const int depth = nav.depth();
    nav.pushNamed("/nowhere");
    EXPECT_EQ(nav.depth(), depth);
}

// A page built in place (in a tap's handler, in a task) that fails to build shows the error screen too,
// instead of nothing; one that builds is pushed as it is.
TEST_F(NavigatorTest, APageBuiltInPlaceThatFailsShowsTheErrorScreen) {
    nav.pushBuilt([]() -> QWidget * { throw std::runtime_error("no id"); }, "/detail");
    EXPECT_EQ(top(), "error:/detail:no id");
    nav.pushBuilt([]() -> QWidget * { return nullptr; });
    EXPECT_EQ(top(), "error::the route built no page");
    nav.pushReplacementBuilt([]() -> QWidget * { throw 7; });
    EXPECT_EQ(top(), "error::unknown error");
    const int depth = nav.depth();
    nav.pushBuilt([] { return page("built"); }, "/built");
    EXPECT_EQ(top(), "built");
    EXPECT_EQ(nav.currentRoute()->name, "/built");
    EXPECT_EQ(nav.depth(), depth + 1);
}

TEST_F(NavigatorTest, OfFindsTheNavigatorAbovePages) {
    nav.pushNamed("/a");
    auto *inner = new QWidget(nav.currentRoute()->page);
    EXPECT_EQ(Navigator::of(inner), &nav);
    QWidget outside;
    EXPECT_EQ(Navigator::maybeOf(&outside), nullptr);
    EXPECT_THROW(Navigator::of(&outside), std::logic_error);
}

TEST_F(NavigatorTest, RouteObserverTellsAScreenWhenItIsCoveredAndUncovered) {
    struct Screen final : RouteAware {
        QStringList events;
        void didPush() override { events << "push"; }
        void didPushNext() override { events << "covered"; }
        void didPopNext() override { events << "uncovered"; }
        void didPop() override { events << "popped"; }
    };
    RouteObserver routeObserver;
    nav.addObserver(&routeObserver);
    nav.pushNamed("/a");
    Screen screen;
    routeObserver.subscribe(&screen, &nav, nav.currentRoute()->page);
    nav.pushNamed("/b");
    nav.pop();
    nav.pop();
    EXPECT_EQ(screen.events, (QStringList{"push", "covered", "uncovered", "popped"}));
    nav.removeObserver(&routeObserver);
}

TEST_F(NavigatorTest, AnOverlayLiesAboveEveryRouteUntilRemovedAndRemovingTwiceIsHarmless) {
    auto *layer = new QLabel("cover");
    QPointer<QWidget> guard(layer);
    nav.insertOverlay(layer);
    nav.insertOverlay(layer); // once is enough
    EXPECT_TRUE(nav.hasOverlay(layer));
    EXPECT_EQ(layer->geometry(), nav.rect());
    const auto coverIsOnTop = [&] { return nav.childAt(nav.rect().center()) == layer; };
    EXPECT_TRUE(coverIsOnTop());
    for (const auto &step : std::vector<std::function<void()>>{
             [&] { nav.pushNamed("/a"); }, [&] { nav.pushReplacementNamed("/b"); },
             [&] { nav.pushNamedAndRemoveUntil("/c", {}); }, [&] { nav.pushNamed("/a"); }, [&] { nav.pop(); }}) {
        step();
        EXPECT_TRUE(coverIsOnTop()) << top().toStdString();
    }
    nav.resize(500, 350);
    EXPECT_EQ(layer->geometry(), nav.rect()) << "it follows the navigator's size";

    nav.removeOverlay(layer);
    nav.removeOverlay(layer);
    EXPECT_FALSE(nav.hasOverlay(layer));
    pump();
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(nav.childAt(nav.rect().center())->objectName(), "/c");
    nav.removeOverlay(nullptr);
}
