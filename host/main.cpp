// orvanta_app: reads its arguments, opens the main window, which runs the application module in
// the UI engine from the folder "data" next to the executable, and runs the event loop until the
// window is closed.
//
// Nothing is done about a console: the inherited standard streams already are the parent's
// terminal when there is one, and a Linux process cannot allocate a console of its own.

#include "host/command_line.h"
#include "host/engine_host_window.h"
#include "host/portal_color_scheme_source.h"
#include "host/register_plugins.h"

#include "orvanta/build_info.h"

#include <QApplication>

int main(int argc, char *argv[]) {
    // Before QApplication takes out the options it understands.
    std::vector<std::string> arguments = readCommandLineArguments(argc, argv);

    // The organisation and product name the folder of the local preferences; the update check
    // reads the version.
    QApplication::setOrganizationName(QStringLiteral("Orvanta"));
    QApplication::setApplicationName(QStringLiteral("Orvanta"));
    QApplication::setApplicationVersion(QStringLiteral(ORVANTA_PRODUCT_VERSION));
    QApplication app(argc, argv);
    // The main window's destroy step ends the loop, after the engine is shut down.
    QApplication::setQuitOnLastWindowClosed(false);

    EngineHostWindow window(EngineProject::dataFolder(std::move(arguments)), &registerAllPlugins);
    PortalColorSchemeSource colorScheme;
    window.followColorScheme(&colorScheme);
    if (!window.open(QStringLiteral("orvanta_app"), QPoint(10, 10), QSize(1280, 720)))
        return 1;
    window.setQuitWhenClosed(true);

    app.exec();
    return 0;
}
