#pragma once

// The UI engine's C interface. The host describes the application's project (assets folder,
// module, arguments), creates an engine for it and a view controller, which owns the engine from
// then on, loads the module and runs its entry point; the view goes into the host's window. The
// application reaches the running engine through orvanta_engine_current(); native plug-ins are
// registered through registrars and talk to the application over the engine's messenger.
// Everything runs on the UI thread.

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(ORVANTA_ENGINE_BUILD)
#define ORVANTA_ENGINE_API __attribute__((visibility("default")))
#else
#define ORVANTA_ENGINE_API
#endif

typedef struct OrvantaEngine OrvantaEngine;
typedef struct OrvantaViewController OrvantaViewController;
typedef struct OrvantaPluginRegistrar OrvantaPluginRegistrar;
typedef struct OrvantaMessenger OrvantaMessenger;
typedef struct OrvantaMessageResponse OrvantaMessageResponse;

typedef void (*OrvantaFrameCallback)(void *userData);

// The logging category under which the host reports an exception that escaped an event handler
// (a dialog or a screen whose build threw in a slot); the application's error hook shows it.
#define ORVANTA_EVENT_HANDLER_CATEGORY "orvanta.event-handler"

// The name of the entry point every application module exports; it takes no arguments.
#define ORVANTA_APP_ENTRY_POINT "orvanta_app_main"
typedef void (*OrvantaAppEntryPoint)(void);

// What the host tells the engine about the application. Relative paths are resolved against the
// executable's folder, never the working directory.
typedef struct {
    const char *assetsPath;
    // Carried for the project's shape; the engine uses the system's ICU.
    const char *icuDataPath;
    const char *modulePath;
    // Null or empty: ORVANTA_APP_ENTRY_POINT.
    const char *entryPoint;
    // UTF-8 texts, copied by orvanta_engine_create.
    int argumentCount;
    const char *const *arguments;
} OrvantaEngineProject;

// Null when the project lacks its assets or module path, or there is no Qt application yet.
ORVANTA_ENGINE_API OrvantaEngine *orvanta_engine_create(const OrvantaEngineProject *project);
// Shuts down an engine that no view controller owns.
ORVANTA_ENGINE_API void orvanta_engine_destroy(OrvantaEngine *engine);

ORVANTA_ENGINE_API const char *orvanta_engine_assets_folder(const OrvantaEngine *engine);
ORVANTA_ENGINE_API const char *orvanta_engine_module_path(const OrvantaEngine *engine);
ORVANTA_ENGINE_API int orvanta_engine_argument_count(const OrvantaEngine *engine);
ORVANTA_ENGINE_API const char *orvanta_engine_argument(const OrvantaEngine *engine, int index);

// The engine the application runs in, or null (tests link the application without one).
ORVANTA_ENGINE_API OrvantaEngine *orvanta_engine_current(void);

// Puts the application's root widget (a QWidget*) into the view; returns 0 when there is no view.
ORVANTA_ENGINE_API int orvanta_engine_set_root_widget(OrvantaEngine *engine, void *widget);

// Called once, on the UI thread, after the engine's next frame.
ORVANTA_ENGINE_API void orvanta_engine_set_next_frame_callback(OrvantaEngine *engine, OrvantaFrameCallback callback,
                                                               void *userData);

// The installed fonts changed: lays the view out again and tells the application on the channel
// ORVANTA_SYSTEM_CHANNEL ({"type": "fontsChange"}). Adds no font of its own.
#define ORVANTA_SYSTEM_CHANNEL "orvanta/system"
ORVANTA_ENGINE_API void orvanta_engine_reload_system_fonts(OrvantaEngine *engine);

// --- View controller -----------------------------------------------------------------------

// Creates the view (width x height in the window's pixels), takes the engine over, loads the
// module and runs its entry point. On failure writes the reason to the console, shuts the engine
// down and returns null.
ORVANTA_ENGINE_API OrvantaViewController *orvanta_view_controller_create(int width, int height, OrvantaEngine *engine);
// Deletes the view and shuts the engine down.
ORVANTA_ENGINE_API void orvanta_view_controller_destroy(OrvantaViewController *controller);
ORVANTA_ENGINE_API OrvantaEngine *orvanta_view_controller_get_engine(OrvantaViewController *controller);
// The view (a QWidget*) the host may re-parent, move and focus.
ORVANTA_ENGINE_API void *orvanta_view_controller_get_view(OrvantaViewController *controller);
// Offers an event (a QEvent*) of the host's top-level window (a QWidget*) to the engine first;
// returns non-zero when the engine handled it.
ORVANTA_ENGINE_API int orvanta_view_controller_handle_top_level_event(OrvantaViewController *controller, void *window,
                                                                      void *event);
// Schedules a frame even when the first one is done already.
ORVANTA_ENGINE_API void orvanta_view_controller_force_redraw(OrvantaViewController *controller);

// --- Plug-ins ------------------------------------------------------------------------------

// The registrar for the plug-in of that name, created on first request; the engine keeps the
// names in the order they were asked for.
ORVANTA_ENGINE_API OrvantaPluginRegistrar *orvanta_engine_get_plugin_registrar(OrvantaEngine *engine,
                                                                               const char *pluginName);
// The name of the index-th registrar handed out, or null past the end.
ORVANTA_ENGINE_API const char *orvanta_engine_plugin_name(const OrvantaEngine *engine, int index);
ORVANTA_ENGINE_API OrvantaEngine *orvanta_plugin_registrar_get_engine(OrvantaPluginRegistrar *registrar);
ORVANTA_ENGINE_API OrvantaMessenger *orvanta_plugin_registrar_get_messenger(OrvantaPluginRegistrar *registrar);

// A plug-in that wants top-level window events before the window: returns non-zero when handled.
typedef int (*OrvantaTopLevelEventDelegate)(void *window, void *event, void *userData);
ORVANTA_ENGINE_API void orvanta_plugin_registrar_add_top_level_event_delegate(OrvantaPluginRegistrar *registrar,
                                                                              OrvantaTopLevelEventDelegate delegate,
                                                                              void *userData);

// --- Messenger: named channels of byte messages --------------------------------------------

ORVANTA_ENGINE_API OrvantaMessenger *orvanta_engine_get_messenger(OrvantaEngine *engine);

typedef void (*OrvantaMessageHandler)(const uint8_t *message, size_t size, OrvantaMessageResponse *response,
                                      void *userData);
typedef void (*OrvantaReplyCallback)(const uint8_t *reply, size_t size, void *userData);
typedef void (*OrvantaUserDataDestructor)(void *userData);

// Installs (or, with a null handler, removes) the channel's handler. The destructor, when given,
// releases the user data once the handler is replaced or the engine shuts down.
ORVANTA_ENGINE_API void orvanta_messenger_set_handler(OrvantaMessenger *messenger, const char *channel,
                                                      OrvantaMessageHandler handler, void *userData,
                                                      OrvantaUserDataDestructor destructor);
// Delivers the message to the channel's handler and calls `reply` with the answer before it
// returns. An empty answer means that no handler answered: there is none on the channel, or it
// did not respond.
ORVANTA_ENGINE_API void orvanta_messenger_send(OrvantaMessenger *messenger, const char *channel, const uint8_t *message,
                                               size_t size, OrvantaReplyCallback reply, void *userData);
// Answers a message; only the first answer counts. Valid only while the handler runs.
ORVANTA_ENGINE_API void orvanta_messenger_send_response(OrvantaMessageResponse *response, const uint8_t *data,
                                                        size_t size);

#ifdef __cplusplus
}
#endif
