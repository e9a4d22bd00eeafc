#include "desktop/shell/shell_views.h"

#include "desktop/workspace/desktop_workspace.h"
#include "features/admin/admin_panel_screen.h"
#include "features/analyses/screens/trader_analyses_screen.h"
#include "features/depth_map/presentation/depth_map_screen.h"
#include "features/journal/trading_journal_calendar_screen.h"
#include "features/signals/signals_screen.h"
#include "features/social/orvanta_social_screen.h"
#include "screens/edukacja_screen.h"
#include "screens/profile_screen.h"
#include "services/error_handler.h"

namespace shell_views {

Kind kindFor(int index, bool heatMapVisible) {
    switch (index) {
    case 1:
        return Kind::Signals;
    case 2:
        return Kind::Blog;
    case 3:
        return Kind::Education;
    case 4:
        return Kind::Social;
    case 5:
        return Kind::Journal;
    case 6:
        return heatMapVisible ? Kind::DepthMap : Kind::Dashboard;
    case 7:
        return Kind::Admin;
    case 8:
        return Kind::Profile;
    default:
        return Kind::Dashboard;
    }
}

namespace {

std::function<QWidget *(Kind)> &builderOverride() {
    static std::function<QWidget *(Kind)> builder;
    return builder;
}

QWidget *buildScreen(Kind kind, const Context &context) {
    if (builderOverride())
        return builderOverride()(kind);
    switch (kind) {
    case Kind::Dashboard:
        return new DesktopWorkspace(context.selectView);
    case Kind::Signals:
        return new SignalsScreen;
    case Kind::Blog:
        return new screens::TraderAnalysesScreen;
    case Kind::Education:
        return new EdukacjaScreen;
    case Kind::Social:
        // The page clears the shell's flag once it has brought the traders into view (or given up).
        return OrvantaSocialScreen::build(context.openSocialRooms, context.onRoomsConsumed);
    case Kind::Journal:
        return new TradingJournalCalendarScreen;
    case Kind::DepthMap:
        return new depth_map::DepthMapScreen;
    case Kind::Admin:
        return new AdminPanelScreen;
    case Kind::Profile:
        return buildProfileScreen(false);
    }
    return nullptr;
}

} // namespace

QWidget *build(Kind kind, const Context &context) {
    QString error;
    try {
        if (QWidget *view = buildScreen(kind, context))
            return view;
        error = QStringLiteral("no view was built");
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    } catch (...) {
        error = QStringLiteral("unknown error");
    }
    ErrorHandler::reportToolkitError(QStringLiteral("View %1 failed to build: ").arg(int(kind)) + error);
    return ErrorHandler::buildErrorWidget();
}

void setBuilderForTesting(std::function<QWidget *(Kind)> builder) {
    builderOverride() = std::move(builder);
}

QWidget *buildProfileScreen(bool scrollToNickname) {
    return new ProfileScreen(scrollToNickname);
}

} // namespace shell_views
