#pragma once

#include <QString>

// Where the application finds its files: the assets folder of the engine's project folder
// ("data/assets" next to the executable), or a folder set for tests.
class AppPaths final {
public:
    static QString assetsFolder();
    static void setAssetsFolder(const QString &folder); // empty restores the default
};
