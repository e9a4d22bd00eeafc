#include "startup/app_main.h"

#include "core/env_loader.h"
#include "core/log.h"
#include "core/with_timeout.h"
#include "orvanta/build_info.h"
#include "toolkit/app_runner.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// The first screen until the root component takes over start-up.
QWidget *buildPlaceholder() {
    auto *root = new QWidget;
    root->setObjectName(QStringLiteral("placeholder_root"));
    root->setStyleSheet(QStringLiteral("QWidget#placeholder_root { background: #0D0D0D; }"));
    auto *layout = new QVBoxLayout(root);
    layout->addStretch();
    auto *title = new QLabel(QStringLiteral("ORVANTA"), root);
    title->setTextFormat(Qt::PlainText);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("color: #00CFFF; font-size: 48px; font-weight: 800; letter-spacing: 8px;"));
    auto *version = new QLabel(QStringLiteral(ORVANTA_PRODUCT_VERSION), root);
    version->setTextFormat(Qt::PlainText);
    version->setAlignment(Qt::AlignCenter);
    version->setStyleSheet(QStringLiteral("color: #8A8A8A; font-size: 14px;"));
    layout->addWidget(title);
    layout->addWidget(version);
    layout->addStretch();
    return root;
}

QCoro::Task<> start() {
    try {
        co_await withTimeout(EnvLoader::initialize(), 1000);
    } catch (const TimeoutError &) {
        // Silent: the load goes on in the background.
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("❌ [main] Environment initialization failed: ") + QString::fromUtf8(e.what()));
    }
    runApp(buildPlaceholder());
}

} // namespace

void appMain() {
    start();
}
