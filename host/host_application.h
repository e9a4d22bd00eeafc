#pragma once

#include <QApplication>

// The program's application object. An exception that escapes an event handler (a view or a
// dialog whose build throws inside a slot) would end the process inside Qt's event loop; here it
// becomes a critical message of its own category, which the module's error hook reports with the
// screen the member is on and answers with the error screen over the window; only that event is lost.
class HostApplication final : public QApplication {
public:
    HostApplication(int &argc, char **argv) : QApplication(argc, argv) {}

    bool notify(QObject *receiver, QEvent *event) override;
};
