#pragma once

// The UI engine's C interface: the host creates an engine for its project folder ("data" next to
// the executable), puts the engine's view into its window, and runs the application module found
// in that folder. The application reaches the running engine through orvanta_engine_current().

#ifdef __cplusplus
extern "C" {
#endif

#if defined(ORVANTA_ENGINE_BUILD)
#define ORVANTA_ENGINE_API __attribute__((visibility("default")))
#else
#define ORVANTA_ENGINE_API
#endif

typedef struct OrvantaEngine OrvantaEngine;
typedef void (*OrvantaFrameCallback)(void *userData);

// The name of the entry point every application module exports; it takes no arguments.
#define ORVANTA_APP_ENTRY_POINT "orvanta_app_main"
typedef void (*OrvantaAppEntryPoint)(void);

ORVANTA_ENGINE_API OrvantaEngine *orvanta_engine_create(const char *projectFolder);
ORVANTA_ENGINE_API void orvanta_engine_destroy(OrvantaEngine *engine);

// The view the application draws into (a QWidget*), sized in logical pixels and never larger than
// the primary screen's available area.
ORVANTA_ENGINE_API void *orvanta_engine_create_view(OrvantaEngine *engine, int width, int height);

// Loads "app.so" from the project folder and runs its entry point. Returns 0 on success; on
// failure writes a message to the console and returns a non-zero code.
ORVANTA_ENGINE_API int orvanta_engine_run(OrvantaEngine *engine);

// Called once, on the event-loop turn after the application first put content into the view.
ORVANTA_ENGINE_API void orvanta_engine_set_next_frame_callback(OrvantaEngine *engine, OrvantaFrameCallback callback,
                                                               void *userData);

ORVANTA_ENGINE_API const char *orvanta_engine_project_folder(const OrvantaEngine *engine);
ORVANTA_ENGINE_API const char *orvanta_engine_assets_folder(const OrvantaEngine *engine);

// The engine the application runs in, or null (tests link the application without one).
ORVANTA_ENGINE_API OrvantaEngine *orvanta_engine_current(void);

// Puts the application's root widget (a QWidget*) into the view; returns 0 when there is no view.
ORVANTA_ENGINE_API int orvanta_engine_set_root_widget(OrvantaEngine *engine, void *widget);

#ifdef __cplusplus
}
#endif
