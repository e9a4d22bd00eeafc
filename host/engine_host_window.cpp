#include "host/engine_host_window.h"

#include <QEvent>

void EngineHostWindow::ControllerDeleter::operator()(OrvantaViewController *controller) const {
    orvanta_view_controller_destroy(controller);
}

EngineHostWindow::EngineHostWindow(EngineProject project, PluginRegistration registerPlugins)
    : _project(std::move(project)), _registerPlugins(std::move(registerPlugins)) {}

EngineHostWindow::~EngineHostWindow() = default;

OrvantaEngine *EngineHostWindow::engine() const {
    return _controller ? orvanta_view_controller_get_engine(_controller.get()) : nullptr;
}

bool EngineHostWindow::onCreated() {
    if (!HostWindow::onCreated())
        return false;
    _controller.reset();
    OrvantaEngine *created = _project.createEngine();
    if (!created)
        return false;
    // The controller owns the engine from here on, also when it cannot run the module.
    _controller.reset(orvanta_view_controller_create(width(), height(), created));
    if (!_controller)
        return false;
    if (_registerPlugins)
        _registerPlugins(engine());
    setContent(static_cast<QWidget *>(orvanta_view_controller_get_view(_controller.get())));
    orvanta_engine_set_next_frame_callback(
        engine(), [](void *window) { static_cast<EngineHostWindow *>(window)->showInNormalState(); }, this);
    // A frame is due even when the engine drew its first one before the callback was set.
    orvanta_view_controller_force_redraw(_controller.get());
    return true;
}

void EngineHostWindow::onDestroyed() {
    // The field is cleared before the engine goes, so events during the shutdown skip it.
    if (auto controller = std::move(_controller))
        controller.reset();
    HostWindow::onDestroyed();
}

bool EngineHostWindow::event(QEvent *event) {
    if (_controller && orvanta_view_controller_handle_top_level_event(_controller.get(), this, event))
        return true;
    // Reloading adds no font, so it cannot bring this event back.
    if (_controller && event->type() == QEvent::ApplicationFontChange)
        orvanta_engine_reload_system_fonts(engine());
    return HostWindow::event(event);
}
