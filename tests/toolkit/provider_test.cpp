#include "toolkit/change_notifier.h"
#include "toolkit/provider.h"

#include <QImage>
#include <QWidget>

#include "test_support.h"

#include <gtest/gtest.h>

namespace {
class Counter final : public ChangeNotifier {
public:
    int value = 0;
    void increment() {
        ++value;
        notifyListeners();
    }
};
struct Plain {
    int id = 3;
};
} // namespace

TEST(ChangeNotifier, ListenersHearEveryChangeUntilRemovedOrTheirContextDies) {
    Counter counter;
    int heard = 0, contextHeard = 0;
    auto connection = counter.addListener([&] { ++heard; });
    {
        QObject context;
        counter.addListener([&] { ++contextHeard; }, &context);
        counter.increment();
    }
    counter.increment();
    counter.removeListener(connection);
    counter.increment();
    EXPECT_EQ(heard, 2);
    EXPECT_EQ(contextHeard, 1);
}

TEST(Provider, FindsTheNearestScopeAboveAndBuildsLazilyOnce) {
    QWidget root;
    auto *scope = new ProviderScope(&root);
    int built = 0;
    scope->provide<Counter>([&] {
        ++built;
        return std::make_unique<Counter>();
    });
    Plain plain;
    scope->provideValue(&plain);
    auto *middle = new QWidget(&root);
    auto *leaf = new QWidget(middle);

    EXPECT_EQ(built, 0);
    Counter &a = Provider::of<Counter>(leaf);
    Counter &b = Provider::of<Counter>(middle);
    EXPECT_EQ(&a, &b);
    EXPECT_EQ(built, 1);
    EXPECT_EQ(Provider::of<Plain>(leaf).id, 3);

    // A nearer scope shadows the root's for its subtree only.
    auto *inner = new ProviderScope(middle);
    inner->provide<Counter>([] { return std::make_unique<Counter>(); });
    EXPECT_NE(&Provider::of<Counter>(leaf), &a);
    EXPECT_EQ(&Provider::of<Counter>(&root), &a);
    EXPECT_EQ(&Provider::of<Plain>(leaf), &plain) << "types the inner scope lacks come from above";
}

TEST(Provider, MissingProviderIsAnError) {
    QWidget lonely;
    EXPECT_EQ(Provider::maybeOf<Counter>(&lonely), nullptr);
    EXPECT_THROW(Provider::of<Counter>(&lonely), ProviderNotFoundError);
}

TEST(TestSupport, ScreenshotRendersTheWidgetOffscreenToPng) {
    QWidget widget;
    widget.resize(120, 80);
    widget.setStyleSheet(QStringLiteral("background: #00CFFF;"));
    widget.setAttribute(Qt::WA_StyledBackground);
    const QString path = testing_support::saveScreenshot(&widget, QStringLiteral("support_probe"));
    const QImage image(path);
    ASSERT_FALSE(image.isNull()) << path.toStdString();
    EXPECT_EQ(image.size() / image.devicePixelRatio(), QSize(120, 80));
    EXPECT_EQ(image.pixelColor(10, 10), QColor(0x00, 0xCF, 0xFF));
}
