// Test programs run with a QApplication on the offscreen platform, and never touch the user's
// own preferences: the store lives in a temporary folder for the whole run.

#include "test_support.h"

#include "core/preferences.h"
#include "ui/orvanta_theme.h"

#include <QApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    // Screens are looked at as the application shows them.
    OrvantaTheme::apply(app);
    QTemporaryDir prefs;
    Preferences::useDirectory(prefs.path());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
