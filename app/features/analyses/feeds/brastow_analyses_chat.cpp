/*
 * Sets up one trader's feed by handing TradingRoomFeed a configuration: log tag, room, two blues,
 * texts and the author's fallback initial, name and badge. The class adds no behaviour of its own.
 * The base is given its configuration first, and initFeed then runs in the constructor body.
 */
#include "features/analyses/feeds/brastow_analyses_chat.h"

#include "ui/orvanta_theme.h"

// Static because the constructor calls it for the base's argument, before this object exists. It
// returns a fresh copy, so a caller may replace single entries without touching this feed.
TradingRoomFeedTexts BrastowAnalysesChat::texts() {
    TradingRoomFeedTexts t;
    t.headerTitle = {"Tradingroom Brastow", "Tradingroom Brastow"};
    t.headerSubtitle = {"Codzienne analizy rynkowe i sygnały", "Daily market analyses and signals"};
    t.emptySubtitle = {"Brastow wkrótce opublikuje nowe analizy", "Brastow wkrótce opublikuje nowe analizy"};
    t.inputHint = {"Wiadomość...", "Message..."};
    t.pickedPicture = {"Zdjęcie wybrane", "Zdjęcie wybrane"};
    t.pickFailed = {"Błąd podczas przesyłania zdjęcia", "Error uploading photo"};
    t.deleteTitle = {"Usuń wiadomość", "Delete message"};
    t.deleteQuestion = {"Czy na pewno chcesz usunąć tę wiadomość?", "Are you sure you want to delete this message?"};
    t.deleteButton = {"Usuń", "Delete"};
    t.deleted = {"Wiadomość usunięta", "Message deleted"};
    t.deleteFailed = {"Błąd usuwania", "Delete error"};
    t.editTitle = {"Edytuj wiadomość", "Edit message"};
    t.editHint = {"Treść wiadomości...", "Message content..."};
    t.edited = {"Wiadomość zaktualizowana", "Message updated"};
    t.editFailed = {"Błąd edycji", "Edit error"};
    return t;
}

BrastowAnalysesChat::BrastowAnalysesChat(QWidget *parent)
    : TradingRoomFeed({QStringLiteral("[BrastowAnalysesChat]"), QStringLiteral("brastow_analyses_chat"),
                       TradingRooms::brastow(), OrvantaTheme::softBlue, OrvantaTheme::feedBlueDeep, texts(),
                       QStringLiteral("B"), QStringLiteral("Brastow"), QStringLiteral("Trader")},
                      parent) {
    initFeed();
}
