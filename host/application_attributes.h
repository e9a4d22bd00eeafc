#pragma once

// What must be set before the QApplication exists. The module loads Qt WebEngine only later (it
// is a plug-in to the host), too late for the engine's own start-up hook: it then finds no shared
// OpenGL context and ends the process when the first web view is made.
void setApplicationAttributes();
