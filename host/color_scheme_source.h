#pragma once

#include <QObject>

// Where the desktop's light or dark preference comes from. Values are those of the desktop
// portal's org.freedesktop.appearance color-scheme: 0 no preference, 1 dark, 2 light.
class ColorSchemeSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Asks for the current value; an answer, when there is one, arrives as colorSchemeChanged.
    virtual void read() = 0;

Q_SIGNALS:
    void colorSchemeChanged(uint value);
};
