#pragma once

#include "features/analyses/feeds/trading_room_feed.h"

// The second trader's trading-room feed: his posts under a title bar.
class BrastowAnalysesChat final : public TradingRoomFeed {
    Q_OBJECT
public:
    explicit BrastowAnalysesChat(QWidget *parent = nullptr);

    // The second trader's texts, which the AI persona's feed shares but for its own.
    static TradingRoomFeedTexts texts();
};
