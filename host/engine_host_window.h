#pragma once

#include "host/engine_project.h"
#include "host/host_window.h"

#include <functional>
#include <memory>

// The main window: on creation it starts the UI engine for the project, puts the engine's view
// in as its content and shows itself at the engine's next frame; the engine sees every event of
// the window first, and is shut down in the window's destroy step, before the event loop ends.
class EngineHostWindow final : public HostWindow {
    Q_OBJECT
public:
    using PluginRegistration = std::function<void(OrvantaEngine *)>;

    explicit EngineHostWindow(EngineProject project, PluginRegistration registerPlugins);
    ~EngineHostWindow() override;

    // The running engine, or null before creation and after the destroy step.
    OrvantaEngine *engine() const;

protected:
    bool onCreated() override;
    void onDestroyed() override;
    bool event(QEvent *event) override;

private:
    struct ControllerDeleter {
        void operator()(OrvantaViewController *controller) const;
    };

    EngineProject _project;
    PluginRegistration _registerPlugins;
    std::unique_ptr<OrvantaViewController, ControllerDeleter> _controller;
};
