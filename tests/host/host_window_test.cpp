/*
 * Tests the plain host window without an engine: its placement and size, focus, the closing
 * sequence and the dark variant of its frame. Colour scheme values travel from a ColorSchemeSource
 * through its colorSchemeChanged signal to the window, and a fake source stands in for the desktop
 * here. The closing tests depend on a global environment that stops Qt from ending the loop by
 * itself. Two geometry tests exclude each other through QT_SCALE_FACTOR, so a single run covers
 * one of them.
 */
#include "host/color_scheme_source.h"
#include "host/host_window.h"
#include "host/portal_color_scheme_source.h"

#include "test_support.h"

#include <QApplication>
#include <QDBusVariant>
#include <QLabel>
#include <QScreen>
#include <QWindow>
#include <qpa/qplatformwindow.h>

#include <gtest/gtest.h>

namespace {

// Answers read() with a preset value, or not at all; tests push later changes themselves.
class FakeColorSchemeSource final : public ColorSchemeSource {
public:
    explicit FakeColorSchemeSource(std::optional<uint> current) : _current(current) {}
    // Emits before it returns, so a window has to connect to the signal before it calls read(), or
    // the first answer is lost.
    void read() override {
        ++reads;
        if (_current)
            Q_EMIT colorSchemeChanged(*_current);
    }
    void change(uint value) { Q_EMIT colorSchemeChanged(value); }
    int reads = 0;

private:
    std::optional<uint> _current;
};

// The frame's origin and the client area's size in the platform's own pixels.
QRect nativePlacement(QWidget &window) {
    // Both the window handle and its platform window exist only once the native window has been
    // created, so call this after showing the window.
    const QPlatformWindow *native = window.windowHandle()->handle();
    const QRect client = native->geometry();
    const QMargins frame = native->frameMargins();
    // The platform's geometry is the client area without the frame. With a frame 4 wide on the
    // left and 30 high on top, a client area at 14,40 gives the origin 10,10.
    return QRect(client.topLeft() - QPoint(frame.left(), frame.top()), client.size());
}

// The window's own destroy step ends the loop in these tests, as in the program.
class QuitOnlyWhenTold final : public testing::Environment {
public:
    // By default Qt quits when the last visible window closes. That would end the loop whether or
    // not the window asked for it, and hide what setQuitWhenClosed does.
    void SetUp() override { QGuiApplication::setQuitOnLastWindowClosed(false); }
};
// Registered while static objects are set up, since googletest wants it before the tests start. It
// also takes ownership of the object, so nothing deletes it here.
const testing::Environment *const quitOnlyWhenTold = testing::AddGlobalTestEnvironment(new QuitOnlyWhenTold);

TEST(HostWindow, OpensHiddenAtTheLogicalPlaceWithTheContentFillingTheClientArea) {
    HostWindow window;
    ASSERT_TRUE(window.open(QStringLiteral("orvanta_app"), QPoint(10, 10), QSize(1280, 720)));
    auto *content = new QLabel(QStringLiteral("content"));
    window.setContent(content);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("orvanta_app"));

    // The result tells whether the window was visible before the call, not whether showing it
    // worked.
    EXPECT_FALSE(window.showInNormalState()) << "it was hidden";
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isMinimized() || window.isMaximized());
    EXPECT_EQ(window.frameGeometry().topLeft(), QPoint(10, 10));
    EXPECT_EQ(window.size(), QSize(1280, 720)) << "the client area";
    EXPECT_EQ(content->geometry(), window.rect());
    EXPECT_TRUE(window.showInNormalState()) << "now it was visible";

    window.resize(900, 500);
    // Waits, because the content may get its new size only when the resize is handled in the event
    // loop.
    EXPECT_TRUE(testing_support::waitUntil([&] { return content->size() == QSize(900, 500); }));
}

TEST(HostWindow, NeverLargerThanTheScreensFreeAreaAndInsideIt) {
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    HostWindow window;
    // Asks for 400 by 300 more than fits. The size is cut to the free area, and a window that big
    // fits only at the area's top left corner, so the wanted 10,10 gives way too.
    window.open(QStringLiteral("orvanta_app"), QPoint(10, 10), free.size() + QSize(400, 300));
    EXPECT_EQ(window.size(), free.size());
    EXPECT_EQ(window.pos(), free.topLeft());
}

TEST(HostWindow, ActivationHandsTheFocusToTheContent) {
    HostWindow window;
    window.open(QStringLiteral("orvanta_app"), QPoint(10, 10), QSize(640, 360));
    auto *other = new QLabel(&window);
    other->setFocusPolicy(Qt::StrongFocus);
    auto *content = new QLabel(QStringLiteral("content"));
    content->setFocusPolicy(Qt::StrongFocus);
    window.setContent(content);
    window.showInNormalState();
    // Gives the focus to another child first, so the last check cannot pass just because the
    // content had it from the start.
    other->setFocus();
    QEvent activate(QEvent::WindowActivate);
    // Sent by hand, so the test does not depend on the platform activating the window.
    QCoreApplication::sendEvent(&window, &activate);
    EXPECT_EQ(window.focusWidget(), content);
}

// Records the destroy step and, one turn of the loop later, ends the loop itself.
class RecordingWindow final : public HostWindow {
public:
    int destroySteps = 0;
    bool loopEndedByTest = false;

protected:
    void onDestroyed() override {
        ++destroySteps;
        // Waits one turn so that a quit requested by the window itself wins: the loop is then over
        // before this runs and the flag stays false. Without such a quit this ends the loop, which
        // would otherwise run on for good.
        QTimer::singleShot(0, this, [this] {
            loopEndedByTest = true;
            QCoreApplication::quit();
        });
    }
};

TEST(HostWindow, ClosingRunsTheDestroyStepThatEndsTheLoopOnlyWhenAsked) {
    for (const bool quitWhenClosed : {true, false}) {
        RecordingWindow window;
        window.open(QStringLiteral("orvanta_app"), QPoint(10, 10), QSize(640, 360));
        window.setQuitWhenClosed(quitWhenClosed);
        window.showInNormalState();
        // The close has to come from inside the loop, as a quit before exec() would be lost.
        QTimer::singleShot(0, &window, [&] { window.close(); });
        QApplication::exec();
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(window.destroySteps, 1);
        // The flag is the inverse of the request: asked to quit, the window ended the loop; not
        // asked, the test had to.
        EXPECT_EQ(window.loopEndedByTest, !quitWhenClosed) << "quit when closed: " << quitWhenClosed;
    }
}

// An empty answer stands for a source that does not reply, and an empty dark for a window whose
// variant has not been set either way.
struct ThemeCase {
    const char *name;
    std::optional<uint> answer;
    std::optional<bool> dark;
};

class HostWindowTheme : public testing::TestWithParam<ThemeCase> {};

TEST_P(HostWindowTheme, FollowsTheDesktopsColorScheme) {
    HostWindow window;
    FakeColorSchemeSource source(GetParam().answer);
    window.followColorScheme(&source);
    EXPECT_EQ(source.reads, 1);
    EXPECT_EQ(window.darkVariant(), GetParam().dark);
}

// Only 1 means dark. The values 0 and 2, and an unknown one such as 7, all give the light variant,
// while no answer leaves the variant unset.
INSTANTIATE_TEST_SUITE_P(Table, HostWindowTheme,
                         testing::Values(ThemeCase{"noAnswerChangesNothing", std::nullopt, std::nullopt},
                                         ThemeCase{"dark", 1u, true}, ThemeCase{"noPreference", 0u, false},
                                         ThemeCase{"light", 2u, false}, ThemeCase{"unknownValue", 7u, false}),
                         [](const testing::TestParamInfo<ThemeCase> &info) { return std::string(info.param.name); });

// Starts from light, so the change to 1 and the one back to 2 each have to alter the variant.
TEST(HostWindowTheme, ChangesOfTheSettingAreFollowedBothWays) {
    HostWindow window;
    FakeColorSchemeSource source(2u);
    window.followColorScheme(&source);
    source.change(1);
    EXPECT_EQ(window.darkVariant(), true);
    source.change(2);
    EXPECT_EQ(window.darkVariant(), false);
}

TEST(PortalColorScheme, TheNumberIsFoundInsideTheVariantsOfEitherReadMethod) {
    const auto wrap = [](const QVariant &v) {
        return QVariant::fromValue(QDBusVariant(v));
    };
    EXPECT_EQ(PortalColorSchemeSource::colorSchemeOf(QVariant(1u)), 1u) << "ReadOne";
    EXPECT_EQ(PortalColorSchemeSource::colorSchemeOf(wrap(QVariant(2u))), 2u);
    EXPECT_EQ(PortalColorSchemeSource::colorSchemeOf(wrap(wrap(QVariant(1u)))), 1u) << "Read wraps twice";
    // A string is refused even though QVariant could convert "1" to a number: the type has to
    // match, not just the text.
    EXPECT_EQ(PortalColorSchemeSource::colorSchemeOf(wrap(QVariant(QStringLiteral("1")))), std::nullopt);
    EXPECT_EQ(PortalColorSchemeSource::colorSchemeOf(QVariant()), std::nullopt);
}

// Run by test_host_scaled with QT_SCALE_FACTOR=1.5, as on a monitor at 150 %.
TEST(ScaledHostWindow, LogicalPlaceAndSizeAreScaledToTheScreen) {
    if (qgetenv("QT_SCALE_FACTOR") != "1.5")
        GTEST_SKIP() << "needs QT_SCALE_FACTOR=1.5";
    HostWindow window;
    window.open(QStringLiteral("orvanta_app"), QPoint(10, 10), QSize(1280, 720));
    window.showInNormalState();
    EXPECT_EQ(window.frameGeometry().topLeft(), QPoint(10, 10));
    EXPECT_EQ(window.size(), QSize(1280, 720));
    // At 1.5 the logical origin 10,10 becomes 15,15 and 1280 by 720 becomes 1920 by 1080, while
    // Qt's own coordinates above stay unscaled.
    EXPECT_EQ(nativePlacement(window), QRect(15, 15, 1920, 1080));
}

TEST(HostWindowGeometry, UnscaledTheNativeWindowIsTheLogicalOne) {
    // With a scale factor set, native and logical pixels differ and the equality below would not
    // hold.
    if (!qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR"))
        GTEST_SKIP();
    HostWindow window;
    window.open(QStringLiteral("orvanta_app"), QPoint(10, 10), QSize(1280, 720));
    window.showInNormalState();
    EXPECT_EQ(nativePlacement(window), QRect(10, 10, 1280, 720));
}

} // namespace
