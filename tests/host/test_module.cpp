// A small application module: its entry point puts one label into the engine's view.

#include "engine/engine.h"

#include <QLabel>

#ifndef TEST_MODULE_WITHOUT_ENTRY
extern "C" __attribute__((visibility("default"))) void orvanta_app_main(void) {
    auto *root = new QLabel(QStringLiteral("test module"));
    root->setObjectName(QStringLiteral("test_module_root"));
    root->setAlignment(Qt::AlignCenter);
    orvanta_engine_set_root_widget(orvanta_engine_current(), root);
}
#else
extern "C" __attribute__((visibility("default"))) void orvanta_some_other_function(void) {}
#endif
