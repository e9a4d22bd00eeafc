/*
 * Names the "file_selector" channel and declares the function that installs it.
 */
#pragma once

struct OrvantaPluginRegistrar;

//
class FileSelectorPlugin final {
public:
    static constexpr char name[] = "file_selector";
    static void registerWithRegistrar(OrvantaPluginRegistrar *registrar);
};
