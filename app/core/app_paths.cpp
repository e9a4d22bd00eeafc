#include "core/app_paths.h"

#include "engine/engine.h"

#include <QCoreApplication>

namespace {
QString &overrideFolder() {
    static QString folder;
    return folder;
}
} // namespace

QString AppPaths::assetsFolder() {
    if (!overrideFolder().isEmpty())
        return overrideFolder();
    if (const OrvantaEngine *engine = orvanta_engine_current())
        return QString::fromUtf8(orvanta_engine_assets_folder(engine));
    return QCoreApplication::applicationDirPath() + QStringLiteral("/data/assets");
}

void AppPaths::setAssetsFolder(const QString &folder) {
    overrideFolder() = folder;
}
