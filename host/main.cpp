// orvanta_app: reads its arguments, opens the main window, which runs the application module in
// the UI engine from the folder "data" next to the executable, and runs the event loop until the
// window is closed.
//
// A start with a link first offers it to a running program (per-user local socket); when that
// program takes it, this one ends at once, without a window; "--forward-only" never opens one.
//
// Nothing is done about a console: the inherited standard streams already are the parent's
// terminal when there is one, and a Linux process cannot allocate a console of its own.

#include "host/application_attributes.h"
#include "host/command_line.h"
#include "host/engine_host_window.h"
#include "host/host_application.h"
#include "host/link_forwarder.h"
#include "host/portal_color_scheme_source.h"
#include "host/register_plugins.h"
#include "plugins/app_links/app_links_plugin.h"

#include "orvanta/build_info.h"

#include <algorithm>

int main(int argc, char *argv[]) {
    // Before QApplication takes out the options it understands.
    std::vector<std::string> arguments = readCommandLineArguments(argc, argv);
    // "--forward-only LINK": hand the link to a running program and end, 0 when it took the link,
    // 3 when none runs. scripts/run asks this first, so that a handed-over link starts no back end.
    if (std::find(arguments.begin(), arguments.end(), "--forward-only") != arguments.end()) {
        QStringList texts;
        for (const std::string &argument : arguments)
            texts.append(QString::fromStdString(argument));
        const QString link = AppLinksPlugin::initialLink(texts);
        return !link.isEmpty() && LinkForwarder::offer(LinkForwarder::defaultServerName(), link) ? 0 : 3;
    }

    // The organisation and product name the folder of the local preferences; the update check
    // reads the version.
    QApplication::setOrganizationName(QStringLiteral("Orvanta"));
    QApplication::setApplicationName(QStringLiteral("Orvanta"));
    QApplication::setApplicationVersion(QStringLiteral(ORVANTA_PRODUCT_VERSION));
    setApplicationAttributes();
    HostApplication app(argc, argv);
    // The main window's destroy step ends the loop, after the engine is shut down.
    QApplication::setQuitOnLastWindowClosed(false);

    QStringList texts;
    for (const std::string &argument : arguments)
        texts.append(QString::fromStdString(argument));
    const QString link = AppLinksPlugin::initialLink(texts);
    const QString linkSocket = LinkForwarder::defaultServerName();
    if (!link.isEmpty() && LinkForwarder::offer(linkSocket, link))
        return 0;

    EngineHostWindow window(EngineProject::dataFolder(std::move(arguments)), &registerAllPlugins);
    PortalColorSchemeSource colorScheme;
    window.followColorScheme(&colorScheme);
    if (!window.open(QStringLiteral("orvanta_app"), QPoint(10, 10), QSize(1280, 720)))
        return 1;
    window.setQuitWhenClosed(true);

    LinkForwarder laterLinks(linkSocket);
    QObject::connect(&laterLinks, &LinkForwarder::linkReceived, &window, [&window](const QString &later) {
        AppLinksPlugin::addLink(window.engine(), later);
        // Raised and focused, but left maximised or full-screen if it was.
        window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        window.show();
        window.raise();
        window.activateWindow();
    });
    laterLinks.listen();

    app.exec();
    return 0;
}
