/*
 * Tests the window that hosts the engine, first inside this process and then as the finished
 * program. In process, open() creates the engine and its view and has the plug-ins registered, the
 * first frame shows the window, and closing tears the engine down before the event loop ends. The
 * program tests copy the executable and the engine library into a temporary folder, because
 * data/app.so is looked for next to the executable, and judge the run by its exit code and its
 * standard error. The engine is shared state reached through orvanta_engine_current, so the window
 * tests run one window at a time.
 */
#include "engine/engine.h"
#include "host/engine_host_window.h"
#include "host/register_plugins.h"

#include "test_support.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

EngineProject projectWithModule(const std::string &module) {
    return EngineProject{"data/assets", "", module, "", {}};
}

// Returns false when no view controller could be made. On success the window is still hidden, so a
// test that needs it on screen has to wait for isVisible() next.
bool open(EngineHostWindow &window) {
    return window.open(QStringLiteral("orvanta_app"), QPoint(10, 10), QSize(1280, 720));
}

TEST(EngineHostWindow, HiddenUntilTheEnginesFirstFrameThenShownWithTheViewAsContent) {
    EngineHostWindow window(projectWithModule(TEST_MODULE), &registerAllPlugins);
    ASSERT_TRUE(open(window));
    EXPECT_FALSE(window.isVisible());
    ASSERT_TRUE(testing_support::waitUntil([&] { return window.isVisible(); }));

    QWidget *view = window.content();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->objectName(), QStringLiteral("orvanta_engine_view"));
    // The view covers the whole client area, so its geometry equals the window's own rectangle
    // with its origin at 0,0.
    EXPECT_EQ(view->geometry(), window.rect());
    EXPECT_NE(view->findChild<QLabel *>(QStringLiteral("test_module_root")), nullptr);
    EXPECT_EQ(window.frameGeometry().topLeft(), QPoint(10, 10));
    EXPECT_EQ(window.size(), QSize(1280, 720));
    EXPECT_EQ(orvanta_engine_current(), window.engine());
    testing_support::saveScreenshot(&window, QStringLiteral("host_engine_window"));
}

TEST(EngineHostWindow, RegistersTheTenPluginsInTheirOrder) {
    EngineHostWindow window(projectWithModule(TEST_MODULE), &registerAllPlugins);
    ASSERT_TRUE(open(window));
    QStringList names;
    // The list has no count to ask for: the loop ends at the first index for which the engine
    // returns a null name. A plug-in added, removed or moved in registerAllPlugins therefore shows
    // up as a different list.
    for (int i = 0; const char *name = orvanta_engine_plugin_name(window.engine(), i); ++i)
        names.append(QString::fromUtf8(name));
    EXPECT_EQ(names, QStringList({"app_links", "connectivity", "emoji_picker", "file_selector", "messaging_core",
                                  "native_gallery", "notifications", "permissions", "share", "url_launcher"}));
}

TEST(EngineHostWindow, NoViewControllerMeansNoPluginsNoWindowAndNoEngine) {
    // Two ways to fail must end alike: a module that lacks its entry point and a path where there
    // is no file at all.
    for (const std::string &module : {std::string(TEST_MODULE_NO_ENTRY), std::string("/nonexistent/app.so")}) {
        // Counts calls of the registration callback, which must not run when there is no view
        // controller to go with the engine.
        int registrations = 0;
        EngineHostWindow window(projectWithModule(module), [&](OrvantaEngine *) { ++registrations; });
        EXPECT_FALSE(open(window)) << module;
        // Lets the event loop run for a moment, so that a show or a registration left in the queue
        // would come out before the checks.
        testing_support::pump(50);
        EXPECT_EQ(registrations, 0);
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(window.engine(), nullptr);
        EXPECT_EQ(orvanta_engine_current(), nullptr);
    }
}

// A plug-in that keeps the window open: it handles every close request itself.
int vetoClose(void *window, void *event, void *seen) {
    auto *e = static_cast<QEvent *>(event);
    // Zero passes the event on to the next handler. All events but the close take this way,
    // otherwise the window would not be shown or painted as usual.
    if (e->type() != QEvent::Close)
        return 0;
    *static_cast<void **>(seen) = window;
    // A close event starts out accepted, and QWidget::close() reads that flag afterwards. Without
    // ignore() the window would still be hidden, although the delegate reported the event as
    // handled.
    e->ignore();
    // Nonzero marks the event as handled, which keeps it from the window's own handling and so
    // from its destroy step.
    return 1;
}

TEST(EngineHostWindow, AnEventTheEngineHandlesNeverReachesTheWindow) {
    // Declared before the window so that it outlives it: the delegate holds this address for as
    // long as it is registered.
    void *seenWindow = nullptr;
    EngineHostWindow window(projectWithModule(TEST_MODULE), [&](OrvantaEngine *engine) {
        orvanta_plugin_registrar_add_top_level_event_delegate(
            orvanta_engine_get_plugin_registrar(engine, "close_guard"), &vetoClose, &seenWindow);
    });
    ASSERT_TRUE(open(window));
    ASSERT_TRUE(testing_support::waitUntil([&] { return window.isVisible(); }));

    // close() returns false when the event was ignored, which is the first sign that the delegate
    // got it.
    EXPECT_FALSE(window.close());
    testing_support::pump(20);
    // The delegate is given the top-level window itself, not the engine's view inside it.
    EXPECT_EQ(seenWindow, &window);
    EXPECT_TRUE(window.isVisible());
    EXPECT_NE(window.engine(), nullptr) << "no destroy step ran";
}

TEST(EngineHostWindow, TheFontChangeReachesTheEngineOnceAndTheWindowAfterIt) {
    EngineHostWindow window(projectWithModule(TEST_MODULE), &registerAllPlugins);
    ASSERT_TRUE(open(window));
    ASSERT_TRUE(testing_support::waitUntil([&] { return window.isVisible(); }));
    // The handler is set only after the window is visible, so messages sent while it was starting
    // up are not counted.
    QList<QByteArray> messages;
    orvanta_messenger_set_handler(
        orvanta_engine_get_messenger(window.engine()), ORVANTA_SYSTEM_CHANNEL,
        [](const uint8_t *message, size_t size, OrvantaMessageResponse *, void *list) {
            // Copies the bytes, because the list is read after the handler has returned.
            static_cast<QList<QByteArray> *>(list)->append(
                QByteArray(reinterpret_cast<const char *>(message), qsizetype(size)));
        },
        &messages, nullptr);

    const QFont before = QApplication::font();
    QFont bigger = before;
    // Made relative to the current size, so the new font differs from the old one whatever the
    // default is: 10 points would become 13.
    bigger.setPointSize(before.pointSize() + 3);
    QApplication::setFont(bigger);
    testing_support::pump(20);
    // Both results are taken before the old font is put back, since restoring it is a font change
    // too and would add a second message to the list.
    const QList<QByteArray> afterChange = messages;
    const int pointSize = window.font().pointSize();
    QApplication::setFont(before);

    EXPECT_EQ(afterChange, QList<QByteArray>({R"({"type":"fontsChange"})"}))
        << "one reload, none set off by the reload itself";
    EXPECT_EQ(pointSize, bigger.pointSize()) << "the window's own handling still ran";
}

TEST(EngineHostWindow, ClosingShutsTheEngineDownBeforeTheLoopEnds) {
    EngineHostWindow window(projectWithModule(TEST_MODULE), &registerAllPlugins);
    ASSERT_TRUE(open(window));
    window.setQuitWhenClosed(true);
    ASSERT_TRUE(testing_support::waitUntil([&] { return window.isVisible(); }));

    QStringList order;
    // The view is destroyed together with the engine's controller, so its destroyed signal marks
    // the moment of the shutdown.
    QObject::connect(window.content(), &QObject::destroyed, [&] { order.append(QStringLiteral("view gone")); });
    // Tied to the window as context, so the connection ends with it and does not run in later
    // tests that quit the application.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &window, [&] {
        order.append(orvanta_engine_current() ? QStringLiteral("loop ended, engine running")
                                              : QStringLiteral("loop ended"));
    });
    QTimer guard;
    guard.setSingleShot(true);
    // Keeps the test from hanging if closing does not end the loop: after ten seconds it quits by
    // itself and leaves "guard" in the list, which then fails the comparison.
    QObject::connect(&guard, &QTimer::timeout, qApp, [&] {
        order.append(QStringLiteral("guard"));
        QCoreApplication::quit();
    });
    guard.start(10000);
    // Posted so that the close happens inside exec(). A quit requested before the loop runs would
    // have no effect on it.
    QTimer::singleShot(0, &window, [&] { window.close(); });
    QApplication::exec();

    // The order is the point: the view goes first, and by the time the loop ends there is no
    // current engine, otherwise the second entry would read "loop ended, engine running".
    EXPECT_EQ(order, QStringList({"view gone", "loop ended"}));
    EXPECT_EQ(window.engine(), nullptr);
    EXPECT_EQ(window.content(), nullptr);
}

// The program itself: without data/app.so next to it, it ends with 1 and opens no window.
TEST(HostProgram, WithoutTheModuleItEndsWithOne) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString program = folder.filePath(QStringLiteral("orvanta_app"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(ORVANTA_APP_PROGRAM), program));
    ASSERT_TRUE(QFile::copy(QStringLiteral(ORVANTA_ENGINE_LIBRARY),
                            folder.filePath(QFileInfo(QStringLiteral(ORVANTA_ENGINE_LIBRARY)).fileName())));
    // The assets folder exists, so the missing data/app.so is the one thing left to stop the
    // program.
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("data/assets")));

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // A running program of the user's must not take the link.
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.path());
    process.setProcessEnvironment(environment);
    // Started from elsewhere: a data folder in the working directory must not be used.
    process.setWorkingDirectory(QStringLiteral(ORVANTA_BUILD_DIR));
    process.start(program, {QStringLiteral("orvanta://signals")});
    ASSERT_TRUE(process.waitForFinished(60000));
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(process.readAllStandardError().contains("Cannot load the application module"));
}

// An exception out of an event handler of the module (a view or dialog whose build throws in a
// slot) is reported, under the category the module's error hook answers with the error screen, and
// costs that event only: the program runs on and ends normally.
TEST(HostProgram, AnExceptionInAnEventHandlerIsReportedAndTheProgramRunsOn) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString program = folder.filePath(QStringLiteral("orvanta_app"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(ORVANTA_APP_PROGRAM), program));
    ASSERT_TRUE(QFile::copy(QStringLiteral(ORVANTA_ENGINE_LIBRARY),
                            folder.filePath(QFileInfo(QStringLiteral(ORVANTA_ENGINE_LIBRARY)).fileName())));
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("data/assets")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TEST_MODULE_THROWING), folder.filePath(QStringLiteral("data/app.so"))));

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.path());
    // Puts the category in front of each message, which lets the check below match the category
    // and the text as one string.
    environment.insert(QStringLiteral("QT_MESSAGE_PATTERN"), QStringLiteral("[%{category}] %{message}"));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(folder.path());
    process.start(program, {});
    // Returns false if the program is still running after a minute, so a module that never quits
    // fails here.
    ASSERT_TRUE(process.waitForFinished(60000));
    const QByteArray errors = process.readAllStandardError();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << errors.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << errors.toStdString();
    EXPECT_TRUE(
        errors.contains("[" ORVANTA_EVENT_HANDLER_CATEGORY "] An event handler failed: the view failed to build"))
        << errors.toStdString();
    // This line can be written only after the failing handler, so it proves that the event loop
    // went on. Exit code 0 alone would not tell when the program ended.
    EXPECT_TRUE(errors.contains("still running after the failed build")) << errors.toStdString();
}

#ifdef TEST_MODULE_WEB_VIEW
// The program on the X11 platform with a module that makes a web view (the course player does): the
// engine, loaded with the module after the application object exists, starts and loads its page.
TEST(HostProgramOnX11, AModuleMakesAWebViewThatLoads) {
    // The child inherits this process's environment, and unlike the tests above no platform is
    // forced on it, so it has to be started from a test run that is itself on xcb.
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        GTEST_SKIP() << "runs in an X server of its own (the test_host_x11 entry)";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString program = folder.filePath(QStringLiteral("orvanta_app"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(ORVANTA_APP_PROGRAM), program));
    ASSERT_TRUE(QFile::copy(QStringLiteral(ORVANTA_ENGINE_LIBRARY),
                            folder.filePath(QFileInfo(QStringLiteral(ORVANTA_ENGINE_LIBRARY)).fileName())));
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("data/assets")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TEST_MODULE_WEB_VIEW), folder.filePath(QStringLiteral("data/app.so"))));

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.path());
    // The web engine will not start as root with its sandbox on (scripts/run switches it off too).
    if (::geteuid() == 0)
        environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(folder.path());
    process.start(program, {});
    // Allows three minutes, against one for the other programs, as a web engine has to start and
    // load a page.
    ASSERT_TRUE(process.waitForFinished(180000));
    const QByteArray errors = process.readAllStandardError();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << errors.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << errors.toStdString();
    // The module reports the outcome on standard error. The title in the line shows that the
    // page's content was read, not merely that loading ended.
    EXPECT_TRUE(errors.contains("web view loaded: yes, title player")) << errors.toStdString();
}
#endif

} // namespace
