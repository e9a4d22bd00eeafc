#include "ui/orvanta_theme.h"

#include "ui/focus_ring.h"
#include "ui/icons.h"

#include <QApplication>
#include <QHash>
#include <QPainter>
#include <QProxyStyle>
#include <QRegularExpression>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

namespace {

// What a style sheet cannot draw: the tick of a check box.
class OrvantaStyle final : public QProxyStyle {
public:
    OrvantaStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override {
        if (metric == PM_IndicatorWidth || metric == PM_IndicatorHeight)
            return 20;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override {
        if (element != PE_IndicatorCheckBox) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        const bool enabled = option->state & State_Enabled;
        const bool on = option->state & (State_On | State_NoChange);
        const bool hovered = enabled && (option->state & State_MouseOver);
        const QRectF box = QRectF(option->rect).adjusted(1, 1, -1, -1);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        QColor accent = OrvantaTheme::primary;
        if (!enabled)
            accent.setAlphaF(0.4f);
        if (on) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(accent);
        } else {
            painter->setPen(QPen(hovered ? OrvantaTheme::primary : OrvantaTheme::textDisabled, 1.5));
            painter->setBrush(Qt::NoBrush);
        }
        painter->drawRoundedRect(box, OrvantaTheme::checkBoxRadius, OrvantaTheme::checkBoxRadius);
        if (option->state & State_On)
            Icons::paint(*painter, QStringLiteral("check"), box.adjusted(1, 1, -1, -1), OrvantaTheme::onPrimary);
        else if (option->state & State_NoChange)
            Icons::paint(*painter, QStringLiteral("remove"), box.adjusted(1, 1, -1, -1), OrvantaTheme::onPrimary);
        painter->restore();
    }
};

const QHash<QString, QColor> &roles() {
    static const QHash<QString, QColor> table{
        {QStringLiteral("primary"), OrvantaTheme::primary},
        {QStringLiteral("focusRing"), focus_ring::colour()},
        {QStringLiteral("onPrimary"), OrvantaTheme::onPrimary},
        {QStringLiteral("secondary"), OrvantaTheme::secondary},
        {QStringLiteral("tertiary"), OrvantaTheme::tertiary},
        {QStringLiteral("error"), OrvantaTheme::error},
        {QStringLiteral("surface"), OrvantaTheme::surface},
        {QStringLiteral("surfaceContainerHighest"), OrvantaTheme::surfaceContainerHighest},
        {QStringLiteral("background"), OrvantaTheme::background},
        {QStringLiteral("screenBackground"), OrvantaTheme::screenBackground},
        {QStringLiteral("card"), OrvantaTheme::card},
        {QStringLiteral("panel"), OrvantaTheme::panel},
        {QStringLiteral("cardDeep"), OrvantaTheme::cardDeep},
        {QStringLiteral("fieldBorder"), OrvantaTheme::fieldBorder},
        {QStringLiteral("disabledFill"), OrvantaTheme::disabledFill},
        {QStringLiteral("errorText"), OrvantaTheme::errorText},
        {QStringLiteral("textPrimary"), OrvantaTheme::textPrimary},
        // The trading sandbox's chart: the toolkit's red, blue and green primaries.
        {QStringLiteral("sandboxRed"), QColor(0xF4, 0x43, 0x36)},
        {QStringLiteral("sandboxBlue"), QColor(0x21, 0x96, 0xF3)},
        {QStringLiteral("sandboxGreen"), QColor(0x4C, 0xAF, 0x50)},
        {QStringLiteral("shade"), OrvantaTheme::shade},
        {QStringLiteral("textLabel"), OrvantaTheme::textLabel},
        {QStringLiteral("textBody"), OrvantaTheme::textBody},
        {QStringLiteral("textSoft"), OrvantaTheme::textSoft},
        {QStringLiteral("textMuted"), OrvantaTheme::textMuted},
        {QStringLiteral("textSecondary"), OrvantaTheme::textSecondary},
        {QStringLiteral("textDisabled"), OrvantaTheme::textDisabled},
        {QStringLiteral("appBar"), OrvantaTheme::appBar},
        {QStringLiteral("appBarAccent"), OrvantaTheme::appBarAccent},
        {QStringLiteral("brandDeep"), OrvantaTheme::brandDeep},
        {QStringLiteral("brandGold"), OrvantaTheme::brandGold},
        {QStringLiteral("shellBackground"), OrvantaTheme::shellBackground},
        {QStringLiteral("deskSurface"), OrvantaTheme::deskSurface},
        {QStringLiteral("deskRaised"), OrvantaTheme::deskRaised},
        {QStringLiteral("deskBorder"), OrvantaTheme::deskBorder},
        {QStringLiteral("deskAccent"), OrvantaTheme::deskAccent},
        {QStringLiteral("deskSelection"), OrvantaTheme::deskSelection},
        {QStringLiteral("deskAccentLight"), OrvantaTheme::deskAccentLight},
        {QStringLiteral("deskTextBright"), OrvantaTheme::deskTextBright},
        {QStringLiteral("deskText"), OrvantaTheme::deskText},
        {QStringLiteral("deskTextGrey"), OrvantaTheme::deskTextGrey},
        {QStringLiteral("deskGreen"), OrvantaTheme::deskGreen},
        {QStringLiteral("deskRed"), OrvantaTheme::deskRed},
        {QStringLiteral("deskTextFaint"), OrvantaTheme::deskTextFaint},
        {QStringLiteral("statGreen"), OrvantaTheme::statGreen},
        {QStringLiteral("statRed"), OrvantaTheme::statRed},
        {QStringLiteral("deskLoss"), OrvantaTheme::deskLoss},
        {QStringLiteral("deskAmber"), OrvantaTheme::deskAmber},
        // The dashboard's own: the deepest sentiment band, the fear band, closing times and the
        // times of calendar events already out.
        {QStringLiteral("deskDeepGreen"), QColor(0x2E, 0xA0, 0x43)},
        {QStringLiteral("deskFearOrange"), QColor(0xFF, 0xAA, 0x44)},
        {QStringLiteral("deskClosing"), QColor(0xF0, 0x88, 0x3E)},
        {QStringLiteral("deskTextDim"), QColor(0x30, 0x36, 0x3D)},
        // The newsroom dialog's figures of lesser weight.
        {QStringLiteral("deskTextDimGrey"), QColor(0x6E, 0x76, 0x81)},
        // The member's levels: one colour per level (1 to 7), alike in the five level tables.
        {QStringLiteral("level1"), QColor(0x4C, 0xAF, 0x50)},
        {QStringLiteral("level2"), QColor(0x8B, 0xC3, 0x4A)},
        {QStringLiteral("level3"), QColor(0xFF, 0xEB, 0x3B)},
        {QStringLiteral("level4"), QColor(0xFF, 0x98, 0x00)},
        {QStringLiteral("level5"), QColor(0xFF, 0x57, 0x22)},
        {QStringLiteral("level6"), QColor(0xE9, 0x1E, 0x63)},
        {QStringLiteral("level7"), QColor(0x9C, 0x27, 0xB0)},
        // The overall level's bands, by the title they go with.
        {QStringLiteral("userLevelNovice"), QColor(0xAA, 0xAA, 0xAA)},
        {QStringLiteral("userLevelBeginner"), QColor(0x00, 0xD4, 0x6E)},
        {QStringLiteral("userLevelPractitioner"), QColor(0x8B, 0xC3, 0x4A)},
        {QStringLiteral("userLevelAdvanced"), QColor(0xFF, 0xD6, 0x0A)},
        {QStringLiteral("userLevelExpert"), QColor(0xFF, 0x7A, 0x18)},
        {QStringLiteral("userLevelMaster"), QColor(0xFF, 0x57, 0x22)},
        {QStringLiteral("userLevelElite"), QColor(0xE9, 0x1E, 0x63)},
        {QStringLiteral("userLevelLegend"), QColor(0x9C, 0x27, 0xB0)},
        // The performance rows' accents, and the "MAX" of a row at the top level.
        {QStringLiteral("statStreak"), QColor(0xFF, 0x7A, 0x18)},
        {QStringLiteral("statJournal"), QColor(0x9C, 0x27, 0xB0)},
        {QStringLiteral("statQuiz"), QColor(0x00, 0xD4, 0x6E)},
        {QStringLiteral("statLessons"), QColor(0x00, 0xCF, 0xFF)},
        {QStringLiteral("statCommunity"), QColor(0x5E, 0xF1, 0xF5)},
        {QStringLiteral("levelMaxed"), QColor(0x00, 0xD4, 0x6E)},
        {QStringLiteral("neonGreen"), OrvantaTheme::neonGreen},
        {QStringLiteral("softBlue"), OrvantaTheme::softBlue},
        {QStringLiteral("feedCyanDeep"), OrvantaTheme::feedCyanDeep},
        {QStringLiteral("feedBlueDeep"), OrvantaTheme::feedBlueDeep},
        {QStringLiteral("feedGreenDeep"), OrvantaTheme::feedGreenDeep},
        {QStringLiteral("pillBorder"), OrvantaTheme::pillBorder},
        {QStringLiteral("amber"), OrvantaTheme::amber},
        {QStringLiteral("gold"), OrvantaTheme::gold},
        {QStringLiteral("orange"), OrvantaTheme::orange},
        {QStringLiteral("purple"), OrvantaTheme::purple},
        {QStringLiteral("pink"), OrvantaTheme::pink},
        {QStringLiteral("signalOrange"), OrvantaTheme::signalOrange},
        {QStringLiteral("signalRed"), OrvantaTheme::signalRed},
        {QStringLiteral("signalGreen"), OrvantaTheme::signalGreen},
        {QStringLiteral("bidGreen"), OrvantaTheme::bidGreen},
        {QStringLiteral("askRed"), OrvantaTheme::askRed},
        {QStringLiteral("heatBuyVolume"), OrvantaTheme::heatBuyVolume},
        {QStringLiteral("heatSellVolume"), OrvantaTheme::heatSellVolume},
        {QStringLiteral("heatGround"), OrvantaTheme::heatGround},
        {QStringLiteral("heatPanelGround"), OrvantaTheme::heatPanelGround},
        {QStringLiteral("heatProfileGround"), OrvantaTheme::heatProfileGround},
        {QStringLiteral("heatForwardGround"), OrvantaTheme::heatForwardGround},
        {QStringLiteral("heatAxisStrip"), OrvantaTheme::heatAxisStrip},
        {QStringLiteral("heatAxisHairline"), OrvantaTheme::heatAxisHairline},
        {QStringLiteral("heatPanelBorder"), OrvantaTheme::heatPanelBorder},
        {QStringLiteral("heatLabelBox"), OrvantaTheme::heatLabelBox},
        {QStringLiteral("heatBid"), OrvantaTheme::heatBid},
        {QStringLiteral("heatAsk"), OrvantaTheme::heatAsk},
        {QStringLiteral("heatStatusLive"), OrvantaTheme::heatStatusLive},
        {QStringLiteral("heatStatusSync"), OrvantaTheme::heatStatusSync},
        {QStringLiteral("heatStatusOff"), OrvantaTheme::heatStatusOff},
        {QStringLiteral("heatInsightWall"), OrvantaTheme::heatInsightWall},
        {QStringLiteral("heatInsightAbsorption"), OrvantaTheme::heatInsightAbsorption},
        {QStringLiteral("heatInsightBreakout"), OrvantaTheme::heatInsightBreakout},
        {QStringLiteral("heatInsightMomentum"), OrvantaTheme::heatInsightMomentum},
        {QStringLiteral("heatInsightDivergence"), OrvantaTheme::heatInsightDivergence},
        {QStringLiteral("heatConfidenceHigh"), OrvantaTheme::heatConfidenceHigh},
        {QStringLiteral("heatConfidenceMid"), OrvantaTheme::heatConfidenceMid},
        {QStringLiteral("heatConfidenceLow"), OrvantaTheme::heatConfidenceLow},
        {QStringLiteral("heatReverse"), OrvantaTheme::heatReverse},
        {QStringLiteral("heatFlatten"), OrvantaTheme::heatFlatten},
        {QStringLiteral("chatOwnBubble"), OrvantaTheme::chatOwnBubble},
        {QStringLiteral("chatOtherBubble"), OrvantaTheme::chatOtherBubble},
        {QStringLiteral("chatBodyText"), OrvantaTheme::chatBodyText},
        {QStringLiteral("chatAvatarFill"), OrvantaTheme::chatAvatarFill},
        {QStringLiteral("chatRoomTop"), OrvantaTheme::chatRoomTop},
        {QStringLiteral("chatRoomBottom"), OrvantaTheme::chatRoomBottom},
        {QStringLiteral("chatDoodle"), OrvantaTheme::chatDoodle},
        {QStringLiteral("chatRingGold"), OrvantaTheme::chatRingGold},
        {QStringLiteral("chatRingOrange"), OrvantaTheme::chatRingOrange},
        {QStringLiteral("chatMenuBox"), OrvantaTheme::chatMenuBox},
        {QStringLiteral("chatMenuDanger"), OrvantaTheme::chatMenuDanger},
        {QStringLiteral("chatCopyNote"), OrvantaTheme::chatCopyNote},
        {QStringLiteral("chatLevel0"), OrvantaTheme::chatLevel0},
        {QStringLiteral("chatLevel4"), OrvantaTheme::chatLevel4},
        {QStringLiteral("chatLevel8"), OrvantaTheme::chatLevel8},
        {QStringLiteral("chatLevel12"), OrvantaTheme::chatLevel12},
        {QStringLiteral("chatLevel16"), OrvantaTheme::chatLevel16},
        {QStringLiteral("chatLevel20"), OrvantaTheme::chatLevel20},
        {QStringLiteral("chatLevel24"), OrvantaTheme::chatLevel24},
        {QStringLiteral("chatStreak0"), OrvantaTheme::chatStreak0},
        {QStringLiteral("chatStreak7"), OrvantaTheme::chatStreak7},
        {QStringLiteral("chatStreak14"), OrvantaTheme::chatStreak14},
        {QStringLiteral("chatStreak30Bubble"), OrvantaTheme::chatStreak30Bubble},
        {QStringLiteral("chatStreak30Tile"), OrvantaTheme::chatStreak30Tile},
        {QStringLiteral("roomBroadcast"), OrvantaTheme::roomBroadcast},
        {QStringLiteral("roomPremium"), OrvantaTheme::roomPremium},
        {QStringLiteral("roomAnalysis"), OrvantaTheme::roomAnalysis},
        {QStringLiteral("roomDiscussion"), OrvantaTheme::roomDiscussion},
        {QStringLiteral("roomCardFill"), OrvantaTheme::roomCardFill},
        {QStringLiteral("traderVelko"), OrvantaTheme::traderVelko},
        {QStringLiteral("traderBrastow"), OrvantaTheme::traderBrastow},
        {QStringLiteral("traderAi"), OrvantaTheme::traderAi},
        {QStringLiteral("traderOther"), OrvantaTheme::traderOther},
        {QStringLiteral("channelFreeDiscussion"), OrvantaTheme::channelFreeDiscussion},
        {QStringLiteral("chatSearchAccent"), OrvantaTheme::chatSearchAccent},
        {QStringLiteral("chatSearchSheet"), OrvantaTheme::chatSearchSheet},
        {QStringLiteral("chatSearchField"), OrvantaTheme::chatSearchField},
        {QStringLiteral("chatSearchHighlight"), OrvantaTheme::chatSearchHighlight},
        {QStringLiteral("sectionFundamentals"), OrvantaTheme::sectionFundamentals},
        {QStringLiteral("sectionEnvironment"), OrvantaTheme::sectionEnvironment},
        {QStringLiteral("sectionPractice"), OrvantaTheme::sectionPractice},
        {QStringLiteral("sectionAnalysis"), OrvantaTheme::sectionAnalysis},
        {QStringLiteral("quizViolet"), OrvantaTheme::quizViolet},
        {QStringLiteral("quizVioletDeep"), OrvantaTheme::quizVioletDeep},
        {QStringLiteral("quizVioletDark"), OrvantaTheme::quizVioletDark},
        {QStringLiteral("homeworkYellow"), OrvantaTheme::homeworkYellow},
        {QStringLiteral("masterclassBlue"), OrvantaTheme::masterclassBlue},
        {QStringLiteral("buySellRed"), OrvantaTheme::buySellRed},
        {QStringLiteral("accuracyYellow"), OrvantaTheme::accuracyYellow},
        {QStringLiteral("medalSilver"), OrvantaTheme::medalSilver},
        {QStringLiteral("medalBronze"), OrvantaTheme::medalBronze},
        {QStringLiteral("masterclassCard"), OrvantaTheme::masterclassCard},
        {QStringLiteral("masterclassCardDeep"), OrvantaTheme::masterclassCardDeep},
        {QStringLiteral("sessionClosedGrey"), OrvantaTheme::sessionClosedGrey},
        {QStringLiteral("meetingCardTop"), OrvantaTheme::meetingCardTop},
        {QStringLiteral("meetingCardBottom"), OrvantaTheme::meetingCardBottom},
        {QStringLiteral("redirectAccent"), OrvantaTheme::redirectAccent},
    };
    return table;
}

const QHash<QString, int> &measures() {
    static const QHash<QString, int> table{
        {QStringLiteral("cardRadius"), OrvantaTheme::cardRadius},
        {QStringLiteral("buttonRadius"), OrvantaTheme::buttonRadius},
        {QStringLiteral("textButtonRadius"), OrvantaTheme::textButtonRadius},
        {QStringLiteral("fieldRadius"), OrvantaTheme::fieldRadius},
        {QStringLiteral("chipRadius"), OrvantaTheme::chipRadius},
        {QStringLiteral("checkBoxRadius"), OrvantaTheme::checkBoxRadius},
    };
    return table;
}

} // namespace

QColor OrvantaTheme::role(const QString &name) {
    return roles().value(name);
}

QString OrvantaTheme::css(QString sheet) {
    static const QRegularExpression token(QStringLiteral("@([A-Za-z]+)(?:/([0-9]*\\.?[0-9]+))?"));
    QString out;
    qsizetype at = 0;
    for (auto it = token.globalMatch(sheet); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(sheet).mid(at, m.capturedStart() - at);
        at = m.capturedEnd();
        const QString name = m.captured(1);
        if (const auto colour = roles().constFind(name); colour != roles().cend()) {
            out += m.captured(2).isEmpty() ? hex(*colour) : rgba(*colour, m.captured(2).toDouble());
        } else if (const auto measure = measures().constFind(name); measure != measures().cend()) {
            out += QString::number(*measure) + QStringLiteral("px") + m.captured(2);
        } else {
            out += m.captured(0); // not ours: left as it stands
        }
    }
    out += QStringView(sheet).mid(at);
    return out;
}

QString OrvantaTheme::hex(const QColor &colour) {
    return colour.name(QColor::HexRgb).toUpper();
}

QString OrvantaTheme::rgba(const QColor &colour, qreal alpha) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(QString::number(colour.alphaF() * alpha, 'g', 3));
}

QString OrvantaTheme::textCss(Text style) {
    struct Look {
        const QColor &colour;
        int pixels;
        int weight;
    };
    // In the order of Text.
    static const Look looks[] = {
        {textPrimary, 26, 700}, {textPrimary, 18, 600},   {textPrimary, 15, 400}, {textLabel, 13, 600},
        {textMuted, 14, 400},   {textSecondary, 13, 400}, {error, 12, 400},       {primary, 14, 600},
    };
    const Look &look = looks[int(style)];
    return QStringLiteral("color: %1; font-size: %2px; font-weight: %3;")
        .arg(hex(look.colour))
        .arg(look.pixels)
        .arg(look.weight);
}

void OrvantaTheme::applyText(QWidget *widget, Text style) {
    widget->setStyleSheet(textCss(style));
}

OrvantaTheme::Theme OrvantaTheme::darkTheme() {
    Theme theme;
    QPalette &p = theme.palette;
    p.setColor(QPalette::Window, screenBackground);
    p.setColor(QPalette::WindowText, textPrimary);
    p.setColor(QPalette::Base, surface);
    p.setColor(QPalette::AlternateBase, surfaceContainerHighest);
    p.setColor(QPalette::Text, textPrimary);
    p.setColor(QPalette::PlaceholderText, textDisabled);
    p.setColor(QPalette::Button, surface);
    p.setColor(QPalette::ButtonText, textPrimary);
    p.setColor(QPalette::Highlight, primary);
    p.setColor(QPalette::HighlightedText, onPrimary);
    p.setColor(QPalette::ToolTipBase, surfaceContainerHighest);
    p.setColor(QPalette::ToolTipText, textPrimary);
    p.setColor(QPalette::Link, primary);
    p.setColor(QPalette::BrightText, error);
    p.setColor(QPalette::Disabled, QPalette::Text, textDisabled);
    p.setColor(QPalette::Disabled, QPalette::WindowText, textDisabled);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, textDisabled);

    // The brand font first; the fallbacks carry Polish glyphs and emoji.
    theme.font.setFamilies({QStringLiteral("SF Pro Display"), QStringLiteral("Noto Sans"),
                            QStringLiteral("Noto Color Emoji"), QStringLiteral("DejaVu Sans")});
    theme.font.setPointSizeF(10.5);

    // One look per control. Buttons come in kinds, chosen by the dynamic property "kind": filled
    // (no kind), "success" (filled green), "outlined", "text" and "icon". Every state repeats
    // nothing but colours, so the rounded corners hold in all of them.
    theme.styleSheet = QStringLiteral(
        "QPushButton { background: @primary; color: @onPrimary; border: none; border-radius: @buttonRadius;"
        " padding: 12px 20px; min-height: 16px; font-weight: 600; }"
        "QPushButton:hover { background: @hoverPrimary; }"
        "QPushButton:pressed { background: @pressedPrimary; }"
        "QPushButton:disabled { background: @disabledFill; color: @textDisabled; }"
        "QPushButton[kind=\"success\"] { background: @secondary; }"
        "QPushButton[kind=\"success\"]:hover { background: @hoverSecondary; }"
        "QPushButton[kind=\"success\"]:disabled { background: @disabledFill; color: @textDisabled; }"
        "QPushButton[kind=\"outlined\"] { background: transparent; color: @primary; border: 2px solid @primary; }"
        "QPushButton[kind=\"outlined\"]:hover { background: @primary/0.12; }"
        "QPushButton[kind=\"text\"], QPushButton[flat=\"true\"] { background: transparent; color: @primary;"
        " border-radius: @textButtonRadius; padding: 6px 8px; min-height: 0; font-size: 14px; font-weight: 600; }"
        "QPushButton[kind=\"text\"]:hover, QPushButton[flat=\"true\"]:hover { background: @primary/0.12; }"
        "QPushButton[kind=\"text\"]:disabled, QPushButton[flat=\"true\"]:disabled { background: transparent;"
        " color: @textDisabled; }"
        "QPushButton[kind=\"icon\"] { background: transparent; color: @textPrimary; border-radius: @textButtonRadius;"
        " padding: 0; min-height: 0; }"
        "QPushButton[kind=\"icon\"]:hover { background: @textPrimary/0.08; }"
        "QPushButton[kind=\"icon\"]:pressed { background: @textPrimary/0.14; }"
        "QLineEdit, QTextEdit, QPlainTextEdit, QAbstractSpinBox { background: @surface; color: @textPrimary;"
        " border: 1px solid @fieldBorder; border-radius: @fieldRadius; padding: 10px 12px;"
        " selection-background-color: @primary; selection-color: @onPrimary; }"
        "QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus, QAbstractSpinBox:focus { border: 1px solid "
        "@primary; }"
        "QLineEdit[error=\"true\"], QTextEdit[error=\"true\"] { border: 1px solid @error; }"
        "QComboBox { background: @surface; color: @textPrimary; border-radius: @textButtonRadius; padding: 8px 12px; }"
        "QComboBox QAbstractItemView { background: @surface; color: @textPrimary;"
        " selection-background-color: @card; }"
        "QCheckBox { color: @textPrimary; spacing: 10px; }"
        "QToolTip { background: @card; color: @textPrimary; border: none; }"
        "QScrollArea { background: transparent; border: none; }"
        "QScrollBar:vertical { background: transparent; width: 8px; }"
        "QScrollBar::handle:vertical { background: @disabledFill; border-radius: 4px; min-height: 24px; }"
        "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }");
    theme.styleSheet.replace(QStringLiteral("@hoverPrimary"), hex(primary.lighter(115)))
        .replace(QStringLiteral("@pressedPrimary"), hex(primary.darker(115)))
        .replace(QStringLiteral("@hoverSecondary"), hex(secondary.lighter(115)));
    theme.styleSheet = css(theme.styleSheet);
    return theme;
}

void OrvantaTheme::apply(QApplication &app) {
    const Theme theme = darkTheme();
    app.setStyle(new OrvantaStyle);
    app.setPalette(theme.palette);
    app.setFont(theme.font);
    app.setStyleSheet(theme.styleSheet);
    // The focus mark is drawn over the window, so no control's own style sheet can hide it.
    focus_ring::install(app);
}

bool isTablet(const QWidget *) {
    return false;
}
