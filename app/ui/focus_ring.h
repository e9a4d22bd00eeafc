#pragma once

#include <QColor>

class QApplication;
class QWidget;

// The keyboard focus mark of the whole application: a ring in the theme's focus colour drawn
// around the focused control, over the window, whatever the control's own style sheet says. It
// shows while the keyboard moves the focus and goes away at a click, as a pointer user needs none.
namespace focus_ring {

// Watches the application's focus; the theme installs it once.
void install(QApplication &app);

// The ring on screen, or none (for tests).
QWidget *visibleRing();

// The ring's colour: the theme's accent, which the dark grounds set off.
QColor colour();

// The space between a control and its ring, and the ring's width.
inline constexpr int gap = 3;
inline constexpr int width = 2;

} // namespace focus_ring
