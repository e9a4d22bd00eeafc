// orvanta_app: creates the Qt application and the main window, starts the UI engine with the
// application module from the "data" folder next to the executable, and runs the event loop.

#include "engine/engine.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace {

void showWindow(void *window) {
    static_cast<QWidget *>(window)->show();
}

} // namespace

int main(int argc, char *argv[]) {
    QApplication::setOrganizationName(QStringLiteral("Orvanta"));
    QApplication::setApplicationName(QStringLiteral("Orvanta"));
    QApplication app(argc, argv);

    const QString project = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data"));
    OrvantaEngine *engine = orvanta_engine_create(project.toUtf8().constData());

    // Logical pixels; Qt applies the monitor's scale factor itself.
    auto *window = static_cast<QWidget *>(orvanta_engine_create_view(engine, 1280, 720));
    window->setWindowTitle(QStringLiteral("Orvanta"));
    // Inside the screen's free area, clear of panels and task bars.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        window->move(screen->availableGeometry().topLeft());
    orvanta_engine_set_next_frame_callback(engine, &showWindow, window);

    if (const int rc = orvanta_engine_run(engine); rc != 0) {
        orvanta_engine_destroy(engine);
        return rc;
    }
    // An application that never puts content into the view still gets its window.
    QTimer::singleShot(2000, window, [window] {
        if (!window->isVisible())
            window->show();
    });

    const int rc = app.exec();
    delete window;
    orvanta_engine_destroy(engine);
    return rc;
}
