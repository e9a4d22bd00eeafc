#include "desktop/shell/shell_views.h"

#include "desktop/workspace/desktop_workspace.h"
#include "features/admin/admin_panel_screen.h"
#include "features/analyses/screens/trader_analyses_screen.h"
#include "features/journal/trading_journal_calendar_screen.h"
#include "features/signals/signals_screen.h"
#include "features/social/orvanta_social_screen.h"
#include "l10n/s.h"
#include "screens/edukacja_screen.h"
#include "screens/placeholder_screen.h"
#include "screens/profile_screen.h"
#include "ui/orvanta_theme.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace shell_views {

namespace {

// Gives the marked sections of a placeholder the look of empty panels, so that a highlight of
// the tour has something to frame.
PlaceholderScreen *withPanels(PlaceholderScreen *screen, const QStringList &keys) {
    auto *layout = qobject_cast<QVBoxLayout *>(screen->layout());
    for (const QString &key : keys) {
        auto *section = screen->findChild<QWidget *>(key);
        if (!section || !layout)
            continue;
        section->setAttribute(Qt::WA_StyledBackground);
        section->setMinimumHeight(84);
        section->setStyleSheet(
            QStringLiteral("QWidget#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
                .arg(key, OrvantaTheme::hex(OrvantaTheme::deskRaised), OrvantaTheme::hex(OrvantaTheme::deskBorder)));
        // The gap around a panel lies outside the marked widget, so that a highlight frames the panel.
        const int at = layout->indexOf(section);
        auto *frame = new QWidget(screen);
        auto *inner = new QHBoxLayout(frame);
        inner->setContentsMargins(20, 6, 20, 6);
        layout->removeWidget(section);
        inner->addWidget(section);
        layout->insertWidget(at, frame);
    }
    return screen;
}

// Until its feature lands, a view is titled with its sidebar entry's label.
PlaceholderScreen *placeholder(const char *screenName, PlaceholderScreen::Label label, const QStringList &keys = {}) {
    return withPanels(new PlaceholderScreen(QString::fromUtf8(screenName), label, nullptr, keys), keys);
}

} // namespace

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

QWidget *build(Kind kind, const Context &context) {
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
        return placeholder("DepthMapScreen", &S::depthMapView);
    case Kind::Admin:
        return new AdminPanelScreen;
    case Kind::Profile:
        return buildProfileScreen(false);
    }
    return nullptr;
}

QWidget *buildProfileScreen(bool scrollToNickname) {
    return new ProfileScreen(scrollToNickname);
}

} // namespace shell_views
