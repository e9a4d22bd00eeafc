#include "services/trading_rooms.h"

const TradingRoomPair &TradingRooms::velko() {
    static const TradingRoomPair rooms{QStringLiteral("b2c3d4e5-6789-0abc-def1-234567890abc"),
                                       QStringLiteral("e5f6a7b8-9012-34ab-cdef-555555555555")};
    return rooms;
}

const TradingRoomPair &TradingRooms::brastow() {
    static const TradingRoomPair rooms{QStringLiteral("a1b2c3d4-5678-9abc-def0-123456789abc"),
                                       QStringLiteral("f7a8b9c0-1234-56ab-cdef-777777777777")};
    return rooms;
}

const TradingRoomPair &TradingRooms::orvantaAi() {
    static const TradingRoomPair rooms{QStringLiteral("c4d5e6f7-8901-2abc-def3-456789012abc"),
                                       QStringLiteral("e6f7a8b9-0123-45ab-cdef-666666666666")};
    return rooms;
}

const TradingRoomPair &TradingRooms::forSlot(const QString &slotKey) {
    if (slotKey == u"brast")
        return brastow();
    if (slotKey == u"orvanta")
        return orvantaAi();
    return velko();
}
