#include "toolkit/app_runner.h"

#include "engine/engine.h"

#include <QWidget>

void runApp(QWidget *root) {
    if (orvanta_engine_set_root_widget(orvanta_engine_current(), root))
        return;
    root->resize(1280, 720);
    root->show();
}
