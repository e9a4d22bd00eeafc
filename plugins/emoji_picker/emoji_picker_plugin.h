/*
 * Names the "emoji_picker" channel and declares the function that installs it.
 */
#pragma once

struct OrvantaPluginRegistrar;

//
class EmojiPickerPlugin final {
public:
    static constexpr char name[] = "emoji_picker";
    static void registerWithRegistrar(OrvantaPluginRegistrar *registrar);
};
