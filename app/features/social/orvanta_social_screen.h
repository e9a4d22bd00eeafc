#pragma once

#include <functional>

class QWidget;

// What the shell's social tab and the "/orvanta-social" route show: the social home page with the
// shell's open-trading-rooms flag and the callback that clears it (neither from the route).
namespace OrvantaSocialScreen {

QWidget *build(bool openTradingRooms = false, std::function<void()> onTradingRoomsOpened = {});

} // namespace OrvantaSocialScreen
