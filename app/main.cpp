// The application module's entry point, which the engine calls once the Qt application exists.

#include "startup/app_main.h"
#include "engine/engine.h"

extern "C" __attribute__((visibility("default"))) void orvanta_app_main(void) {
    appMain();
}
