#pragma once

class QObject;

// Enter and Return press the focused button, as Space does (Qt's own push buttons answer Enter only
// as a dialog's default button). Check boxes and radio buttons keep Space alone; a button that
// handles Enter itself (a dialog's default button) is left to do so. Installed once for the app.
void installEnterPressesButtons(QObject *application);
