/*
 * Walks the engine's C interface through its life. A project with both paths gives an engine even
 * when its module file is missing, because the module is loaded only when a view controller is
 * created on that engine. From then on the two end together: destroying the controller, or failing
 * to create it, leaves no current engine. Since orvanta_engine_current takes no argument and
 * reports state the tests share, each test that gets an engine also ends it.
 */
#include "engine/engine.h"

#include "test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace {
void markFramed(void *flag) {
    *static_cast<bool *>(flag) = true;
}

OrvantaEngine *createEngine(const char *assets, const char *module) {
    const OrvantaEngineProject project{assets, "", module, "", 0, nullptr};
    return orvanta_engine_create(&project);
}
} // namespace

TEST(Engine, RunsTheModulesEntryPointIntoItsViewAndCallsBackAfterTheNextFrame) {
    OrvantaEngine *engine = createEngine(ORVANTA_DATA_DIR "/assets", ORVANTA_DATA_DIR "/app.so");
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(orvanta_engine_current(), engine);
    EXPECT_EQ(QString::fromUtf8(orvanta_engine_assets_folder(engine)), QStringLiteral(ORVANTA_DATA_DIR "/assets"));

    OrvantaViewController *controller = orvanta_view_controller_create(1280, 720, engine);
    ASSERT_NE(controller, nullptr);
    auto *view = static_cast<QWidget *>(orvanta_view_controller_get_view(controller));
    EXPECT_EQ(view->size(), QSize(1280, 720));
    bool framed = false;
    // The callback is set before the redraw is forced, so the frame that the redraw yields cannot
    // slip past it.
    orvanta_engine_set_next_frame_callback(engine, &markFramed, &framed);
    orvanta_view_controller_force_redraw(controller);
    EXPECT_TRUE(testing_support::waitUntil([&] { return framed; }, 5000)) << "a forced redraw always yields a frame";
    EXPECT_TRUE(
        testing_support::waitUntil([&] { return view->findChild<QWidget *>(QStringLiteral("orvanta_app")); }, 10000));

    // The engine gets no destroy call of its own here, because it goes with the controller.
    orvanta_view_controller_destroy(controller);
    EXPECT_EQ(orvanta_engine_current(), nullptr);
}

TEST(Engine, RelativeProjectPathsAreReadAgainstTheExecutablesFolderNotTheWorkingDirectory) {
    QTemporaryDir elsewhere;
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
    OrvantaEngine *engine = createEngine("data/assets", "data/../data/app.so");
    // Restored before the first assertion that can leave the test, so a failure does not move the
    // tests that follow.
    QDir::setCurrent(previous);
    ASSERT_NE(engine, nullptr);
    const QString executableFolder = QCoreApplication::applicationDirPath();
    EXPECT_EQ(QString::fromUtf8(orvanta_engine_assets_folder(engine)), executableFolder + "/data/assets");
    // The path comes back cleaned as well as absolute: "data/../data/app.so" is reported as
    // "data/app.so" under the executable's folder.
    EXPECT_EQ(QString::fromUtf8(orvanta_engine_module_path(engine)), executableFolder + "/data/app.so");
    orvanta_engine_destroy(engine);
}

TEST(Engine, AProjectWithoutItsPathsGivesNoEngine) {
    EXPECT_EQ(createEngine("", "data/app.so"), nullptr);
    EXPECT_EQ(createEngine("data/assets", nullptr), nullptr);
    EXPECT_EQ(orvanta_view_controller_create(10, 10, nullptr), nullptr);
}

TEST(Engine, AModuleThatCannotBeLoadedGivesNoControllerAndTheEngineIsGone) {
    QTemporaryDir empty;
    const QByteArray module = empty.filePath(QStringLiteral("app.so")).toUtf8();
    OrvantaEngine *engine = createEngine("data/assets", module.constData());
    ASSERT_NE(engine, nullptr);
    // No orvanta_engine_destroy follows, since the failed call has already ended the engine.
    EXPECT_EQ(orvanta_view_controller_create(1280, 720, engine), nullptr);
    EXPECT_EQ(orvanta_engine_current(), nullptr);
}
