#pragma once

#include "engine/engine.h"

#include <string>
#include <vector>

// What the host tells the UI engine about the application. The paths are relative: the
// installation puts the folder "data" next to the executable, and the engine reads them against
// the executable's folder.
struct EngineProject {
    std::string assetsPath;
    // Carried for the engine; the system's ICU is used.
    std::string icuDataPath;
    std::string modulePath;
    // Empty: the engine's default entry point.
    std::string entryPoint;
    std::vector<std::string> arguments;

    // The project of the folder "data": its "assets", "icudtl.dat" and "app.so".
    static EngineProject dataFolder(std::vector<std::string> arguments);

    // A new engine for this project, or null.
    OrvantaEngine *createEngine() const;
};
