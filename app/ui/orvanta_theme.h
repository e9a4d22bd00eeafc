#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

#include <array>

class QApplication;
class QWidget;

// The application's single dark theme: the palette as named roles, the text styles and the one
// style sheet of the controls. Screens take colours from here, never as literals of their own.
struct OrvantaTheme {
    // The colour scheme.
    static inline const QColor primary{0x00, 0xCF, 0xFF};   // cyan: filled buttons, focus, links
    static inline const QColor onPrimary{0x00, 0x00, 0x00}; // text and icons on cyan, green and yellow
    static inline const QColor secondary{0x00, 0xD4, 0x6E}; // green: success
    static inline const QColor tertiary{0xFF, 0xD6, 0x0A};  // yellow: locks, notes
    static inline const QColor error{0xFF, 0x3B, 0x30};     // red: failure
    static inline const QColor surface{0x1A, 0x1A, 0x1A};   // filled text fields
    static inline const QColor surfaceContainerHighest{0x2A, 0x2A, 0x2A};
    static inline const QColor background{0x12, 0x12, 0x12};

    // Further values the screens rely on.
    static inline const QColor screenBackground{0x0D, 0x0D, 0x0D};
    static inline const QColor card{0x2A, 0x2A, 0x2A};
    static inline const QColor panel{0x14, 0x14, 0x14};        // boxes inside a screen: checklists, sheets
    static inline const QColor cardDeep{0x14, 0x14, 0x16};     // the dark cards of the detail screens
    static inline const QColor fieldBorder{0x2A, 0x2A, 0x2A};  // a field at rest
    static inline const QColor disabledFill{0x3A, 0x3A, 0x3A}; // disabled buttons, scroll handles
    static inline const QColor errorText{0xFF, 0x6B, 0x60};    // red text on the dark surfaces
    static inline const QColor textPrimary{0xFF, 0xFF, 0xFF};
    static inline const QColor shade{0x00, 0x00, 0x00};          // scrims and shadows, always with an alpha
    static inline const QColor textLabel{0xDD, 0xDD, 0xDD};      // field labels, headings inside forms
    static inline const QColor textBody{0xE6, 0xE6, 0xE6};       // long text on dark cards
    static inline const QColor textSoft{0xFF, 0xFF, 0xFF, 0xB2}; // white at 70 %: paragraphs over dark art
    static inline const QColor textMuted{0x9A, 0x9A, 0x9A};      // explanatory lines under a title
    static inline const QColor textSecondary{0xAA, 0xAA, 0xAA};  // small body and label text
    static inline const QColor textDisabled{0x88, 0x88, 0x88};   // borders, hints, disabled elements
    static inline const QColor appBar{0x05, 0x09, 0x0F};
    static inline const QColor appBarAccent{0x7F, 0xDF, 0xFF}; // the light blue of header titles and icons
    static inline const QColor brandDeep{0x00, 0x57, 0xFF};    // the deep blue end of the brand gradient
    static inline const QColor brandGold{0xFF, 0xC8, 0x4A};    // the rising stroke of the logo

    // The desktop shell and the desk screens (views, sidebar, journal, chat desks).
    static inline const QColor shellBackground{0x01, 0x04, 0x09};
    static inline const QColor deskSurface{0x0D, 0x11, 0x17};
    static inline const QColor deskRaised{0x16, 0x1B, 0x22};
    static inline const QColor deskBorder{0x21, 0x26, 0x2D};
    static inline const QColor deskAccent{0x58, 0xA6, 0xFF};    // selected tabs, own rows, win rate
    static inline const QColor deskSelection{0x38, 0x8B, 0xFD}; // the tint of a selected entry
    static inline const QColor deskAccentLight{0x79, 0xC0, 0xFF};
    static inline const QColor deskTextBright{0xF0, 0xF6, 0xFC};
    static inline const QColor deskText{0xC9, 0xD1, 0xD9};
    static inline const QColor deskTextGrey{0x8B, 0x94, 0x9E};
    static inline const QColor deskGreen{0x3F, 0xB9, 0x50};     // gains, correct answers
    static inline const QColor deskRed{0xF8, 0x51, 0x49};       // losses, wrong answers
    static inline const QColor deskTextFaint{0x48, 0x4F, 0x58}; // values that are neither gain nor loss
    static inline const QColor deskLoss{0xFF, 0x7B, 0x72};  // the journal's losses, stop losses, close and delete
    static inline const QColor deskAmber{0xFF, 0xC8, 0x66}; // the journal's open trades and update times

    // Accents of the feature screens.
    static inline const QColor neonGreen{0x00, 0xE6, 0x76}; // the AI persona, rising candles
    static inline const QColor statGreen{0x1F, 0xDB, 0x87}; // positive figures of the statistics cards
    static inline const QColor statRed{0xFF, 0x4D, 0x4D};   // negative figures of the statistics cards
    static inline const QColor softBlue{0x88, 0xC9, 0xF2};  // neutral readings
    // The far ends of the trading-room feeds' send buttons (the near end is the feed's accent).
    static inline const QColor feedCyanDeep{0x00, 0xA8, 0xD6};
    static inline const QColor feedBlueDeep{0x6A, 0xB7, 0xE8};
    static inline const QColor feedGreenDeep{0x00, 0xC8, 0x53};
    static inline const QColor pillBorder{0x33, 0x33, 0x33}; // the unselected filter pills
    static inline const QColor amber{0xFF, 0xC1, 0x07};     // warnings
    static inline const QColor redirectAccent{0xF6, 0xC1, 0x1A}; // the ring of the full-window redirect cover
    static inline const QColor gold{0xFF, 0xD7, 0x00};      // ranks, trophies
    static inline const QColor orange{0xFF, 0x98, 0x00};
    static inline const QColor purple{0x9C, 0x27, 0xB0};
    static inline const QColor pink{0xE9, 0x1E, 0x63};
    static inline const QColor signalOrange{0xFF, 0xA5, 0x00}; // card accents and scenario kinds
    static inline const QColor signalRed{0xFF, 0x45, 0x3A};
    static inline const QColor signalGreen{0x32, 0xD7, 0x4B};
    static inline const QColor bidGreen{0x00, 0xCC, 0x55}; // order book: buyers
    static inline const QColor askRed{0xEE, 0x33, 0x33};   // order book: sellers

    // The order-flow heat-map and its panels: the buyers' and sellers' greens and reds (bidGreen and
    // askRed for the book, the darker pair for volume), the grounds and the axis strips.
    static inline const QColor heatBuyVolume{0x00, 0xAA, 0x44};
    static inline const QColor heatSellVolume{0xCC, 0x22, 0x22};
    static inline const QColor heatGround{0x02, 0x04, 0x08};        // the chart with the heat map off
    static inline const QColor heatPanelGround{0x03, 0x06, 0x10};   // the volume-delta strip and gauge
    static inline const QColor heatProfileGround{0x0A, 0x0E, 0x16}; // the volume profile
    static inline const QColor heatForwardGround{0x01, 0x03, 0x06}; // the space ahead of the live edge
    static inline const QColor heatAxisStrip{0x05, 0x09, 0x10};
    static inline const QColor heatAxisHairline{0xFF, 0xFF, 0xFF, 0x12};
    static inline const QColor heatPanelBorder{0xFF, 0xFF, 0xFF, 0x10};
    static inline const QColor heatLabelBox{0x1A, 0x1A, 0x2E, 0xCC}; // the crosshair's price and time boxes
    // The side panels: bid and buy, ask and sell in every panel; the insight panel's status words,
    // its cards' accents by insight kind and its confidence bands; the trading panel's two
    // position buttons.
    static inline const QColor heatBid{0x00, 0xAA, 0x44};
    static inline const QColor heatAsk{0xDD, 0x22, 0x22};
    static inline const QColor heatStatusLive{0x00, 0xD4, 0x6E};
    static inline const QColor heatStatusSync{0xFF, 0xAA, 0x00};
    static inline const QColor heatStatusOff{0xFF, 0x3B, 0x30};
    static inline const QColor heatInsightWall{0x00, 0xAA, 0xCC};
    static inline const QColor heatInsightAbsorption{0xDD, 0xAA, 0x00};
    static inline const QColor heatInsightBreakout{0xDD, 0x44, 0x44};
    static inline const QColor heatInsightMomentum{0x00, 0xCC, 0x55};
    static inline const QColor heatInsightDivergence{0x99, 0x66, 0xDD};
    static inline const QColor heatConfidenceHigh{0x00, 0xCC, 0x55}; // 80 and above
    static inline const QColor heatConfidenceMid{0xBB, 0xAA, 0x00};  // 60 to 79
    static inline const QColor heatConfidenceLow{0xDD, 0x77, 0x00};
    static inline const QColor heatReverse{0xBB, 0x88, 0x00};
    static inline const QColor heatFlatten{0x88, 0x88, 0xAA};

    // The chat: bubbles, avatars and their rings, the room's background and doodles.
    static inline const QColor chatOwnBubble{0x0A, 0x25, 0x40};
    static inline const QColor chatOtherBubble{0x15, 0x15, 0x15};
    static inline const QColor chatBodyText{0xE0, 0xE0, 0xE0};
    static inline const QColor chatAvatarFill{0x1A, 0x1A, 0x1A};
    static inline const QColor chatRoomTop{0x0D, 0x11, 0x17};
    static inline const QColor chatRoomBottom{0x0A, 0x0E, 0x14};
    static inline const QColor chatDoodle{0x1E, 0x2A, 0x3A};
    static inline const QColor chatRingGold{0xFF, 0xD7, 0x00};
    static inline const QColor chatRingOrange{0xFF, 0xA5, 0x00};
    // The message menu's boxes and its destructive entries, and the note that a text was copied.
    static inline const QColor chatMenuBox{0x2B, 0x2B, 0x2B};
    static inline const QColor chatMenuDanger{0xFF, 0x6B, 0x6B};
    static inline const QColor chatCopyNote{0x2B, 0x52, 0x78};
    // The bubble's level bands (below 4, 4-7, ... 24 and above); the grouped tile's level badge is
    // always the trader green (secondary).
    static inline const QColor chatLevel0{0x4C, 0xAF, 0x50};
    static inline const QColor chatLevel4{0x8B, 0xC3, 0x4A};
    static inline const QColor chatLevel8{0xFF, 0xEB, 0x3B};
    static inline const QColor chatLevel12{0xFF, 0x98, 0x00};
    static inline const QColor chatLevel16{0xFF, 0x57, 0x22};
    static inline const QColor chatLevel20{0xE9, 0x1E, 0x63};
    static inline const QColor chatLevel24{0x9C, 0x27, 0xB0};
    // Streak bands (below 7, 7-13, 14-29); 30 and above differs between the bubble and the tile.
    static inline const QColor chatStreak0{0xFF, 0xD5, 0x4F};
    static inline const QColor chatStreak7{0xFF, 0xAB, 0x00};
    static inline const QColor chatStreak14{0xFF, 0x6B, 0x35};
    static inline const QColor chatStreak30Bubble{0xFF, 0x45, 0x00};
    static inline const QColor chatStreak30Tile{0xFF, 0x44, 0x44};
    // The social page: the room cards' accents by kind (the default kind takes primary), the
    // cards' fill, the traders' accents by handle and the notification rows' extra tint.
    static inline const QColor roomBroadcast{0xE0, 0x78, 0x50};
    static inline const QColor roomPremium{0x99, 0x66, 0xCC};
    static inline const QColor roomAnalysis{0x4D, 0xA6, 0xCC};
    static inline const QColor roomDiscussion{0x4C, 0xAF, 0x50};
    static inline const QColor roomCardFill{0x1A, 0x1D, 0x24};
    static inline const QColor traderVelko{0xFF, 0xD6, 0x0A};
    static inline const QColor traderBrastow{0x4F, 0xC3, 0xF7};
    static inline const QColor traderAi{0x3F, 0xB9, 0x50};
    static inline const QColor traderOther{0x58, 0xA6, 0xFF};
    static inline const QColor channelFreeDiscussion{0x5E, 0xF1, 0xF5};
    // The room information dialog and its message search: the cyan accent, the sheet's and its
    // field's fills, the blue of a found text, and the senders' colours that a hash of the id picks.
    static inline const QColor chatSearchAccent{0x00, 0xE5, 0xFF};
    static inline const QColor chatSearchSheet{0x0E, 0x16, 0x21};
    static inline const QColor chatSearchField{0x1A, 0x25, 0x33};
    static inline const QColor chatSearchHighlight{0x6A, 0xB2, 0xF2};
    static inline const std::array<QColor, 12> chatSenderColours{
        QColor(0xE5, 0x73, 0x73), QColor(0xFF, 0x8A, 0x65), QColor(0xFF, 0xD5, 0x4F), QColor(0x81, 0xC7, 0x84),
        QColor(0x4D, 0xD0, 0xE1), QColor(0x64, 0xB5, 0xF6), QColor(0x95, 0x75, 0xCD), QColor(0xF0, 0x62, 0x92),
        QColor(0xBA, 0x68, 0xC8), QColor(0x4F, 0xC3, 0xF7), QColor(0xAE, 0xD5, 0x81), QColor(0xFF, 0xB7, 0x4D)};

    // The masterclass: one colour per course section (handed down as the accent of its screens),
    // the violet of a quiz still to pass and the yellow of a practical task.
    static inline const QColor sectionFundamentals{0x00, 0xD4, 0x6E};
    static inline const QColor sectionEnvironment{0x00, 0xCF, 0xFF};
    static inline const QColor sectionPractice{0xFF, 0xD6, 0x0A};
    static inline const QColor sectionAnalysis{0xFF, 0x7A, 0x18};
    static inline const QColor quizViolet{0x6C, 0x5C, 0xE7};
    static inline const QColor quizVioletDeep{0x2A, 0x1F, 0x4E}; // the quiz card's gradient, top to bottom
    static inline const QColor quizVioletDark{0x1A, 0x15, 0x35};
    static inline const QColor homeworkYellow{0xFF, 0xD6, 0x0A};
    static inline const QColor masterclassBlue{0x58, 0xA6, 0xFF}; // the landing's header and overall bar

    // The education hub: the buy-or-sell card, the leaderboard's accuracy and medals, and the
    // masterclass card's dark green.
    static inline const QColor buySellRed{0xFF, 0x6B, 0x6B};
    static inline const QColor accuracyYellow{0xFF, 0xD3, 0x4E};
    static inline const QColor medalSilver{0xC0, 0xC7, 0xD0};
    static inline const QColor medalBronze{0xCD, 0x7F, 0x32};
    static inline const QColor masterclassCard{0x0A, 0x24, 0x18};
    static inline const QColor masterclassCardDeep{0x06, 0x14, 0x0E};

    // The trading-session clock's closed market, and the meeting pop-up's dark card.
    static inline const QColor sessionClosedGrey{0x9E, 0x9E, 0x9E};
    static inline const QColor meetingCardTop{0x1C, 0x22, 0x2B};
    static inline const QColor meetingCardBottom{0x0B, 0x0E, 0x13};

    static constexpr int cardRadius = 20;
    static constexpr int buttonRadius = 20;
    static constexpr int textButtonRadius = 12;
    static constexpr int fieldRadius = 12;
    static constexpr int chipRadius = 12;
    static constexpr int checkBoxRadius = 4;

    // The text styles; `textCss` gives a style-sheet fragment (colour, size, weight).
    enum class Text {
        Title,     // a screen's title: white, 26, bold
        Heading,   // a section heading: white, 18, semi-bold
        Body,      // white, 15
        Label,     // a field's label: light grey, 13, semi-bold
        Secondary, // a grey explanatory line: 14
        Small,     // small grey text: 13
        Error,     // the line under a field: red, 12
        Link,      // cyan, 14, semi-bold
    };
    static QString textCss(Text style);
    static void applyText(QWidget *widget, Text style);

    // "#RRGGBB", and "rgba(r, g, b, a)" with the colour's own alpha times `alpha`.
    static QString hex(const QColor &colour);
    static QString rgba(const QColor &colour, qreal alpha = 1.0);
    // The colour at `alpha` (0 to 255) opacity, for painters.
    static QColor withAlpha(QColor colour, int alpha) {
        colour.setAlpha(alpha);
        return colour;
    }
    // A style sheet with the palette's roles by name: "@primary" becomes the cyan, "@error/0.12"
    // the red at 12 % opacity; "@buttonRadius" and the other radii become "20px" and so on.
    static QString css(QString sheet);
    // The colour of a role by its name (as `css` reads it); invalid for an unknown name.
    static QColor role(const QString &name);

    struct Theme {
        QPalette palette;
        QFont font;
        QString styleSheet;
    };

    static Theme darkTheme();
    // Applies the theme to the whole application.
    static void apply(QApplication &app);
};

// This desktop application never takes a tablet layout, whatever the window's size.
bool isTablet(const QWidget *context);
