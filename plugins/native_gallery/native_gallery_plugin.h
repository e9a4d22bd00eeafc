/*
 * Names the "native_gallery" channel and declares the function that installs it.
 */
#pragma once

struct OrvantaPluginRegistrar;

//
class NativeGalleryPlugin final {
public:
    static constexpr char name[] = "native_gallery";
    static void registerWithRegistrar(OrvantaPluginRegistrar *registrar);
};
