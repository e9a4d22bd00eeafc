#pragma once

#include <functional>

class AuthProvider;
class QWidget;

// The top-level views of the main screen, built anew each time one is shown.
namespace shell_views {

struct Context {
    std::function<void(int)> selectView;
    bool openSocialRooms = false;
    std::function<void()> onRoomsConsumed;
};

enum class Kind { Dashboard, Signals, Blog, Education, Social, Journal, DepthMap, Admin, Profile };

// What view `index` shows: the dashboard for any index outside 0..8, and for the heat-map when it
// is not offered to the user.
Kind kindFor(int index, bool heatMapVisible);
// A view whose build throws is reported and the error screen stands in its place.
QWidget *build(Kind kind, const Context &context);
QWidget *buildProfileScreen(bool scrollToNickname);

// Builds the views instead of their screens (none: the screens again); for tests.
void setBuilderForTesting(std::function<QWidget *(Kind)> builder);

} // namespace shell_views
