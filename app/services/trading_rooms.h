#pragma once

#include <QString>

// The two rooms (Polish and English) of one trading room, as chat-room ids of the back end.
struct TradingRoomPair {
    QString polish;
    QString english;

    // "en" exactly gives the English room, any other code the Polish one.
    const QString &forLanguage(const QString &languageCode) const { return languageCode == u"en" ? english : polish; }
};

// The three trading rooms of the app: the first trader's, the second trader's and the AI
// persona's. The feeds and the delayed replay read the same ids; the back end's migrations hold
// the matching rows.
class TradingRooms final {
public:
    TradingRooms() = delete;

    static const TradingRoomPair &velko();
    static const TradingRoomPair &brastow();
    static const TradingRoomPair &orvantaAi();
    // The replay's slot keys: "velko", "brast" and "orvanta"; an unknown key is "velko".
    static const TradingRoomPair &forSlot(const QString &slotKey);
};
