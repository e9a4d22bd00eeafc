#include "toolkit/app_runner.h"

#include "engine/engine.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

void runApp(QWidget *root) {
    if (orvanta_engine_set_root_widget(orvanta_engine_current(), root))
        return;
    QSize size(1280, 720);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableSize());
    root->resize(size);
    root->show();
}
