#pragma once

class QWidget;

// Asks the window manager for the dark or light frame of a top-level window where the platform
// has such a hint (X11's _GTK_THEME_VARIANT); elsewhere, or before the window has a native
// window, nothing happens.
void setDarkVariantHint(QWidget *window, bool dark);
