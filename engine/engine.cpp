#include "engine/engine.h"

#include <QByteArray>
#include <QDir>
#include <QGuiApplication>
#include <QLibrary>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

struct OrvantaEngine {
    QByteArray projectFolder;
    QByteArray assetsFolder;
    QPointer<QWidget> view;
    QLibrary module;
    OrvantaFrameCallback frameCallback = nullptr;
    void *frameUserData = nullptr;
};

namespace {
OrvantaEngine *g_current = nullptr;

void report(const QString &message) {
    std::fprintf(stderr, "❌ [ENGINE] %s\n", message.toUtf8().constData());
}
} // namespace

OrvantaEngine *orvanta_engine_create(const char *projectFolder) {
    auto *engine = new OrvantaEngine;
    engine->projectFolder = QDir(QString::fromUtf8(projectFolder)).absolutePath().toUtf8();
    engine->assetsFolder = engine->projectFolder + "/assets";
    g_current = engine;
    return engine;
}

void orvanta_engine_destroy(OrvantaEngine *engine) {
    if (!engine)
        return;
    if (g_current == engine)
        g_current = nullptr;
    // The module stays mapped: its objects may still be referenced until the process ends.
    delete engine;
}

void *orvanta_engine_create_view(OrvantaEngine *engine, int width, int height) {
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("orvanta_engine_view"));
    // Never larger than the screen's free area (a small or scaled screen): the window manager
    // would otherwise push the bottom of the window off the screen.
    QSize size(width, height);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableSize());
    view->resize(size);
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    engine->view = view;
    return view;
}

int orvanta_engine_run(OrvantaEngine *engine) {
    const QString path = QString::fromUtf8(engine->projectFolder) + QStringLiteral("/app.so");
    engine->module.setFileName(path);
    if (!engine->module.load()) {
        report(QStringLiteral("Cannot load the application module: ") + engine->module.errorString());
        return 1;
    }
    auto entry = reinterpret_cast<OrvantaAppEntryPoint>(engine->module.resolve(ORVANTA_APP_ENTRY_POINT));
    if (!entry) {
        report(QStringLiteral("The application module has no entry point ") + QLatin1String(ORVANTA_APP_ENTRY_POINT));
        return 2;
    }
    entry();
    return 0;
}

void orvanta_engine_set_next_frame_callback(OrvantaEngine *engine, OrvantaFrameCallback callback, void *userData) {
    engine->frameCallback = callback;
    engine->frameUserData = userData;
}

const char *orvanta_engine_project_folder(const OrvantaEngine *engine) {
    return engine->projectFolder.constData();
}

const char *orvanta_engine_assets_folder(const OrvantaEngine *engine) {
    return engine->assetsFolder.constData();
}

OrvantaEngine *orvanta_engine_current(void) {
    return g_current;
}

int orvanta_engine_set_root_widget(OrvantaEngine *engine, void *widget) {
    if (!engine || !engine->view)
        return 0;
    auto *root = static_cast<QWidget *>(widget);
    QLayout *layout = engine->view->layout();
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *old = item->widget())
            old->deleteLater();
        delete item;
    }
    root->setParent(engine->view);
    layout->addWidget(root);
    if (OrvantaFrameCallback callback = std::exchange(engine->frameCallback, nullptr)) {
        void *data = engine->frameUserData;
        QTimer::singleShot(0, engine->view, [callback, data] { callback(data); });
    }
    return 1;
}
