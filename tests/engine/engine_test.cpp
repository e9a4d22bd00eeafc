#include "engine/engine.h"

#include "test_support.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace {
void markFramed(void *flag) {
    *static_cast<bool *>(flag) = true;
}
} // namespace

TEST(Engine, RunsTheModulesEntryPointIntoItsViewAndSignalsTheFirstFrame) {
    OrvantaEngine *engine = orvanta_engine_create(ORVANTA_DATA_DIR);
    EXPECT_EQ(orvanta_engine_current(), engine);
    EXPECT_EQ(QString::fromUtf8(orvanta_engine_assets_folder(engine)), QStringLiteral(ORVANTA_DATA_DIR "/assets"));
    auto *view = static_cast<QWidget *>(orvanta_engine_create_view(engine, 1280, 720));
    bool framed = false;
    orvanta_engine_set_next_frame_callback(engine, &markFramed, &framed);

    ASSERT_EQ(orvanta_engine_run(engine), 0);
    EXPECT_TRUE(testing_support::waitUntil([&] { return framed; }, 5000));
    EXPECT_NE(view->findChild<QWidget *>(QStringLiteral("orvanta_app")), nullptr);
    // Never larger than the screen's free area (the offscreen screen is 800 x 600).
    const QSize available = QGuiApplication::primaryScreen()->availableSize();
    EXPECT_EQ(view->size(), QSize(1280, 720).boundedTo(available));
    EXPECT_LE(view->height(), available.height());

    delete view;
    orvanta_engine_destroy(engine);
    EXPECT_EQ(orvanta_engine_current(), nullptr);
}

TEST(Engine, MissingModuleIsReportedWithACode) {
    QTemporaryDir empty;
    OrvantaEngine *engine = orvanta_engine_create(empty.path().toUtf8().constData());
    EXPECT_EQ(orvanta_engine_run(engine), 1);
    EXPECT_EQ(orvanta_engine_set_root_widget(engine, nullptr), 0) << "no view was created";
    orvanta_engine_destroy(engine);
}
