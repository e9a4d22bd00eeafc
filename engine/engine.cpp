#include "engine/engine.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QLayout>
#include <QLibrary>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct OrvantaMessageResponse {
    QByteArray data;
    bool answered = false;
};

struct OrvantaMessenger {
    struct Handler {
        OrvantaMessageHandler handler = nullptr;
        void *userData = nullptr;
        OrvantaUserDataDestructor destructor = nullptr;
    };

    ~OrvantaMessenger() {
        for (auto &[name, entry] : handlers)
            release(entry);
    }
    static void release(const Handler &entry) {
        if (entry.destructor)
            entry.destructor(entry.userData);
    }

    std::map<std::string, Handler> handlers;
};

struct OrvantaPluginRegistrar {
    OrvantaEngine *engine = nullptr;
    QByteArray name;
};

struct OrvantaEngine {
    QByteArray assetsFolder;
    QByteArray icuDataPath;
    QByteArray modulePath;
    QByteArray entryPoint;
    std::vector<QByteArray> arguments;
    QPointer<QWidget> view;
    QLibrary module;
    OrvantaFrameCallback frameCallback = nullptr;
    void *frameUserData = nullptr;
    bool frameScheduled = false;
    OrvantaMessenger messenger;
    std::vector<std::unique_ptr<OrvantaPluginRegistrar>> registrars;
    std::vector<std::pair<OrvantaTopLevelEventDelegate, void *>> topLevelDelegates;
};

struct OrvantaViewController {
    OrvantaEngine *engine = nullptr;
};

namespace {
OrvantaEngine *g_current = nullptr;

void report(const QString &message) {
    std::fprintf(stderr, "❌ [ENGINE] %s\n", message.toUtf8().constData());
}

// Relative project paths belong to the installation, so they are read against the executable's
// folder; the working directory is whatever the user started the program from.
QByteArray resolve(const char *path) {
    const QString text = QString::fromUtf8(path);
    return QDir::cleanPath(QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(text)).toUtf8();
}

bool isBlank(const char *text) {
    return !text || !*text;
}

// A frame: the view polished and laid out, and painted when it is on screen. The next-frame
// callback runs after it, once.
void produceFrame(OrvantaEngine *engine) {
    engine->frameScheduled = false;
    QWidget *view = engine->view;
    if (!view)
        return;
    view->ensurePolished();
    if (QLayout *layout = view->layout())
        layout->activate();
    if (view->isVisible())
        view->repaint();
    if (OrvantaFrameCallback callback = std::exchange(engine->frameCallback, nullptr))
        callback(engine->frameUserData);
}

void scheduleFrame(OrvantaEngine *engine) {
    if (!engine->view || engine->frameScheduled)
        return;
    engine->frameScheduled = true;
    QTimer::singleShot(0, engine->view, [engine] { produceFrame(engine); });
}

bool runModule(OrvantaEngine *engine) {
    engine->module.setFileName(QString::fromUtf8(engine->modulePath));
    if (!engine->module.load()) {
        report(QStringLiteral("Cannot load the application module: ") + engine->module.errorString());
        return false;
    }
    const QByteArray name = engine->entryPoint.isEmpty() ? QByteArray(ORVANTA_APP_ENTRY_POINT) : engine->entryPoint;
    auto entry = reinterpret_cast<OrvantaAppEntryPoint>(engine->module.resolve(name.constData()));
    if (!entry) {
        report(QStringLiteral("The application module has no entry point ") + QString::fromUtf8(name));
        return false;
    }
    entry();
    return true;
}
} // namespace

OrvantaEngine *orvanta_engine_create(const OrvantaEngineProject *project) {
    if (!project || isBlank(project->assetsPath) || isBlank(project->modulePath) || !QCoreApplication::instance())
        return nullptr;
    auto *engine = new OrvantaEngine;
    engine->assetsFolder = resolve(project->assetsPath);
    engine->icuDataPath = isBlank(project->icuDataPath) ? QByteArray() : resolve(project->icuDataPath);
    engine->modulePath = resolve(project->modulePath);
    engine->entryPoint = isBlank(project->entryPoint) ? QByteArray() : QByteArray(project->entryPoint);
    for (int i = 0; i < project->argumentCount; ++i)
        engine->arguments.emplace_back(project->arguments[i] ? project->arguments[i] : "");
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

const char *orvanta_engine_assets_folder(const OrvantaEngine *engine) {
    return engine->assetsFolder.constData();
}

const char *orvanta_engine_module_path(const OrvantaEngine *engine) {
    return engine->modulePath.constData();
}

int orvanta_engine_argument_count(const OrvantaEngine *engine) {
    return int(engine->arguments.size());
}

const char *orvanta_engine_argument(const OrvantaEngine *engine, int index) {
    if (index < 0 || index >= int(engine->arguments.size()))
        return nullptr;
    return engine->arguments[size_t(index)].constData();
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
    scheduleFrame(engine);
    return 1;
}

void orvanta_engine_set_next_frame_callback(OrvantaEngine *engine, OrvantaFrameCallback callback, void *userData) {
    engine->frameCallback = callback;
    engine->frameUserData = userData;
}

void orvanta_engine_reload_system_fonts(OrvantaEngine *engine) {
    if (engine->view) {
        // Text metrics may have changed under every widget of the view.
        const QList<QWidget *> widgets = engine->view->findChildren<QWidget *>();
        for (QWidget *widget : widgets)
            widget->updateGeometry();
        scheduleFrame(engine);
    }
    static const QByteArray message = QByteArrayLiteral(R"({"type":"fontsChange"})");
    orvanta_messenger_send(&engine->messenger, ORVANTA_SYSTEM_CHANNEL,
                           reinterpret_cast<const uint8_t *>(message.constData()), size_t(message.size()), nullptr,
                           nullptr);
}

OrvantaViewController *orvanta_view_controller_create(int width, int height, OrvantaEngine *engine) {
    if (!engine)
        return nullptr;
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("orvanta_engine_view"));
    view->resize(width, height);
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    engine->view = view;
    if (!runModule(engine)) {
        delete view;
        orvanta_engine_destroy(engine);
        return nullptr;
    }
    return new OrvantaViewController{engine};
}

void orvanta_view_controller_destroy(OrvantaViewController *controller) {
    if (!controller)
        return;
    delete controller->engine->view.data();
    orvanta_engine_destroy(controller->engine);
    delete controller;
}

OrvantaEngine *orvanta_view_controller_get_engine(OrvantaViewController *controller) {
    return controller->engine;
}

void *orvanta_view_controller_get_view(OrvantaViewController *controller) {
    return controller->engine->view.data();
}

int orvanta_view_controller_handle_top_level_event(OrvantaViewController *controller, void *window, void *event) {
    // A copy: a delegate may add another while it runs.
    const auto delegates = controller->engine->topLevelDelegates;
    for (const auto &[delegate, userData] : delegates) {
        if (delegate(window, event, userData))
            return 1;
    }
    return 0;
}

void orvanta_view_controller_force_redraw(OrvantaViewController *controller) {
    scheduleFrame(controller->engine);
}

OrvantaPluginRegistrar *orvanta_engine_get_plugin_registrar(OrvantaEngine *engine, const char *pluginName) {
    const QByteArray name(pluginName ? pluginName : "");
    for (const auto &registrar : engine->registrars) {
        if (registrar->name == name)
            return registrar.get();
    }
    engine->registrars.push_back(std::make_unique<OrvantaPluginRegistrar>(OrvantaPluginRegistrar{engine, name}));
    return engine->registrars.back().get();
}

const char *orvanta_engine_plugin_name(const OrvantaEngine *engine, int index) {
    if (index < 0 || index >= int(engine->registrars.size()))
        return nullptr;
    return engine->registrars[size_t(index)]->name.constData();
}

OrvantaEngine *orvanta_plugin_registrar_get_engine(OrvantaPluginRegistrar *registrar) {
    return registrar->engine;
}

OrvantaMessenger *orvanta_plugin_registrar_get_messenger(OrvantaPluginRegistrar *registrar) {
    return &registrar->engine->messenger;
}

void orvanta_plugin_registrar_add_top_level_event_delegate(OrvantaPluginRegistrar *registrar,
                                                           OrvantaTopLevelEventDelegate delegate, void *userData) {
    if (delegate)
        registrar->engine->topLevelDelegates.emplace_back(delegate, userData);
}

OrvantaMessenger *orvanta_engine_get_messenger(OrvantaEngine *engine) {
    return &engine->messenger;
}

void orvanta_messenger_set_handler(OrvantaMessenger *messenger, const char *channel, OrvantaMessageHandler handler,
                                   void *userData, OrvantaUserDataDestructor destructor) {
    const std::string name(channel ? channel : "");
    if (auto it = messenger->handlers.find(name); it != messenger->handlers.end()) {
        const OrvantaMessenger::Handler previous = it->second;
        messenger->handlers.erase(it);
        OrvantaMessenger::release(previous);
    }
    if (handler)
        messenger->handlers.emplace(name, OrvantaMessenger::Handler{handler, userData, destructor});
    else if (destructor)
        destructor(userData);
}

void orvanta_messenger_send(OrvantaMessenger *messenger, const char *channel, const uint8_t *message, size_t size,
                            OrvantaReplyCallback reply, void *userData) {
    OrvantaMessageResponse response;
    if (auto it = messenger->handlers.find(channel ? channel : ""); it != messenger->handlers.end()) {
        const OrvantaMessenger::Handler entry = it->second;
        entry.handler(message, size, &response, entry.userData);
    }
    if (reply)
        reply(reinterpret_cast<const uint8_t *>(response.data.constData()), size_t(response.data.size()), userData);
}

void orvanta_messenger_send_response(OrvantaMessageResponse *response, const uint8_t *data, size_t size) {
    if (!response || response->answered)
        return;
    response->answered = true;
    response->data = QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}
