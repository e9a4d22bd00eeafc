/*
 * Fills in the standard project layout and hands a project to the engine's C interface.
 */
#include "host/engine_project.h"

EngineProject EngineProject::dataFolder(std::vector<std::string> arguments) {
    return EngineProject{"data/assets", "data/icudtl.dat", "data/app.so", {}, std::move(arguments)};
}

OrvantaEngine *EngineProject::createEngine() const {
    // These pointers borrow from arguments and need to last only for the call, as the engine
    // copies the texts.
    std::vector<const char *> texts;
    texts.reserve(arguments.size());
    for (const std::string &argument : arguments)
        texts.push_back(argument.c_str());
    const OrvantaEngineProject project{assetsPath.c_str(), icuDataPath.c_str(), modulePath.c_str(),
                                       entryPoint.c_str(), int(texts.size()),   texts.data()};
    return orvanta_engine_create(&project);
}
