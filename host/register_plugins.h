#pragma once

#include "engine/engine.h"

// Registers the ten native plug-ins with the engine, each through the registrar of its own name,
// in the alphabetical order of the names, whether or not the application uses them.
void registerAllPlugins(OrvantaEngine *engine);
