#pragma once

class QWidget;

// Puts the application's root widget on screen: into the engine's view when the application runs
// inside the engine, else as a window of its own (1280 x 720 logical pixels, at most the screen's
// available area).
void runApp(QWidget *root);
