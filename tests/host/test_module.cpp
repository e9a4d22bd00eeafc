// A small application module: its entry point puts one label into the engine's view. The throwing
// variant then fails inside an event handler, as a view whose build throws in a slot does, and
// ends the program itself once a later event has run.

#include "engine/engine.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>

#if defined(TEST_MODULE_WEB_VIEW)
#include <QWebEngineView>
#endif

#include <cstdio>
#include <stdexcept>

#if defined(TEST_MODULE_WEB_VIEW)
// A web view made once the module runs, as the course player makes one: loaded from the module,
// the web engine finds the application's shared OpenGL context only when the host asked for it.
extern "C" __attribute__((visibility("default"))) void orvanta_app_main(void) {
    auto *view = new QWebEngineView;
    QObject::connect(view, &QWebEngineView::loadFinished, view, [view](bool ok) {
        std::fprintf(stderr, "web view loaded: %s, title %s\n", ok ? "yes" : "no", qPrintable(view->title()));
        QCoreApplication::quit();
    });
    orvanta_engine_set_root_widget(orvanta_engine_current(), view);
    view->setHtml(QStringLiteral("<html><head><title>player</title></head><body>player</body></html>"));
}
#elif defined(TEST_MODULE_THROWING)
extern "C" __attribute__((visibility("default"))) void orvanta_app_main(void) {
    auto *root = new QLabel(QStringLiteral("test module"));
    orvanta_engine_set_root_widget(orvanta_engine_current(), root);
    QTimer::singleShot(0, root, [] { throw std::runtime_error("the view failed to build"); });
    QTimer::singleShot(50, root, [] {
        std::fprintf(stderr, "still running after the failed build\n");
        QCoreApplication::quit();
    });
}
#elif !defined(TEST_MODULE_WITHOUT_ENTRY)
extern "C" __attribute__((visibility("default"))) void orvanta_app_main(void) {
    auto *root = new QLabel(QStringLiteral("test module"));
    root->setObjectName(QStringLiteral("test_module_root"));
    root->setAlignment(Qt::AlignCenter);
    orvanta_engine_set_root_widget(orvanta_engine_current(), root);
}
#else
extern "C" __attribute__((visibility("default"))) void orvanta_some_other_function(void) {}
#endif
