#include "features/social/orvanta_social_screen.h"

#include "features/social/social_home_page.h"

namespace OrvantaSocialScreen {

QWidget *build(bool openTradingRooms, std::function<void()> onTradingRoomsOpened) {
    return new SocialHomePage(openTradingRooms, std::move(onTradingRoomsOpened));
}

} // namespace OrvantaSocialScreen
