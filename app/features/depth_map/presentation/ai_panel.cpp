/*
 * Shows the newest insights as a column of cards under a header with the connection status. A
 * refresh reads the engine and the screen and passes the result to setInputs, which updates the
 * status and compares the newest insights with those on display. Only a difference leads to a
 * rebuild, which replaces the cards as a whole, since a card cannot change once built. The waiting
 * text and the scrolling list share the space below the header, and the rebuild decides which of
 * the two is visible.
 */
#include "features/depth_map/presentation/ai_panel.h"

#include "features/depth_map/domain/orderflow_engine.h"
#include "features/depth_map/presentation/panel_parts.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"

#include <QBoxLayout>
#include <QDateTime>
#include <QFont>
#include <QFontMetricsF>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace depth_map {

namespace {

// The heat-map's texts are English in both app languages.
const QString aiTitle = QStringLiteral("INSIGHTS");
const QString aiWaiting = QStringLiteral("Waiting for data...");

const QColor aiGround = OrvantaTheme::heatPanelGround;
const QColor aiMuted{0xFF, 0xFF, 0xFF, 0x66};
const QColor aiCardText{0xFF, 0xFF, 0xFF, 0xCC};
const QColor aiDivider{0xFF, 0xFF, 0xFF, 0x10};

// A label draws its text in the WindowText role. Starting from the widget's own palette keeps its
// other roles as they are.
void aiSetColour(QWidget *widget, const QColor &colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

// A round status mark that repaints only when its colour really changes, so setInputs may set it
// on every refresh.
class AiDot final : public QWidget {
public:
    explicit AiDot(QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("depth_map_insights_dot"));
        setFixedSize(6, 6);
    }
    void setColour(const QColor &colour) {
        if (colour == _colour)
            return;
        _colour = colour;
        // Mirrors the painted colour as a property, so that it can be read from outside the class.
        setProperty("colour", colour);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(_colour);
        p.drawEllipse(QRectF(rect()));
    }

private:
    QColor _colour;
};

// At most two lines of the insight's text, the second cut with an ellipsis.
class AiCardTextBox final : public QWidget {
public:
    AiCardTextBox(const QString &text, QWidget *parent) : QWidget(parent), _text(text) {
        setObjectName(QStringLiteral("depth_map_insight_text"));
        setProperty("text", text);
        QFont f = font();
        f.setPixelSize(10);
        setFont(f);
        // Room for two lines even when the text needs one, so the text does not change a card's
        // height.
        setFixedHeight(int(std::ceil(QFontMetricsF(f).lineSpacing() * 2)));
        // The width is left to the layout; a long text wraps instead of widening the card.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setPen(aiCardText);
        const QFontMetricsF metrics(font());
        const double w = width();
        QTextLayout layout(_text, font());
        QTextOption option;
        // Breaks inside a word when it alone is wider than the box; otherwise it would run past
        // the edge.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine first = layout.createLine();
        if (!first.isValid()) {
            layout.endLayout();
            return;
        }
        // The width decides where the first line ends, so it must be set before the second line is
        // created, which starts at that point.
        first.setLineWidth(w);
        QTextLine second = layout.createLine();
        if (second.isValid())
            second.setLineWidth(w);
        layout.endLayout();
        // The layout serves only to find the line breaks; the lines are placed by hand and
        // centred. With a height of 24 and a line of 12, a single line starts at 6 and two lines
        // start at 0.
        const double line = metrics.lineSpacing();
        const int lines = second.isValid() ? 2 : 1;
        const double top = (height() - lines * line) / 2;
        p.drawText(QRectF(0, top, w, line), Qt::AlignLeft | Qt::TextSingleLine,
                   _text.mid(first.textStart(), first.textLength()).trimmed());
        if (second.isValid()) {
            // Takes everything from the second line's start to the end of the text, not just what
            // fits, so that the eliding sees the excess and adds the ellipsis.
            const QString rest = _text.mid(second.textStart()).trimmed();
            p.drawText(QRectF(0, top + line, w, line), Qt::AlignLeft | Qt::TextSingleLine,
                       metrics.elidedText(rest, Qt::ElideRight, w));
        }
    }

private:
    QString _text;
};

// A snapshot of one insight: icon, text, then confidence above time. It copies what it needs and
// keeps no link to the insight.
class AiCard final : public QWidget {
public:
    AiCard(const StructuredInsight &insight, QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("depth_map_insight_card"));
        const AiPanel::Kind kind = AiPanel::kindOf(insight.type);
        _accent = kind.accent;
        setProperty("accent", kind.accent);
        setProperty("icon", kind.icon);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(8, 6, 8, 6);
        row->setSpacing(8);
        QLabel *icon = Icons::label(kind.icon, 14, kind.accent, this);
        icon->setObjectName(QStringLiteral("depth_map_insight_icon"));
        row->addWidget(icon, 0, Qt::AlignVCenter);
        // The only stretching item in the row, so the text gets the width that the icon and the
        // figures leave.
        row->addWidget(new AiCardTextBox(insight.text, this), 1);
        auto *figures = new QVBoxLayout;
        figures->setSpacing(2);
        QLabel *confidence = panelLabel("depth_map_insight_confidence", QStringLiteral("%1%").arg(insight.confidence),
                                        AiPanel::confidenceColour(insight.confidence), 10, true, this);
        confidence->setAlignment(Qt::AlignRight);
        figures->addWidget(confidence);
        QLabel *time = panelLabel("depth_map_insight_time", AiPanel::timeText(insight.time), aiMuted, 8, false, this);
        time->setAlignment(Qt::AlignRight);
        figures->addWidget(time);
        row->addLayout(figures);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(atOpacity(_accent, 0.08), 1));
        p.setBrush(atOpacity(_accent, 0.04));
        // The half-pixel inset puts the one-pixel outline on whole pixels and keeps it from being
        // cut off at the widget's edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }

private:
    QColor _accent;
};

} // namespace

// The connection is checked first: without one the word is OFF, even if the book still counts as
// synced.
AiPanel::Status AiPanel::statusOf(bool isConnected, bool isSynced) {
    if (!isConnected)
        return {QStringLiteral("OFF"), OrvantaTheme::heatStatusOff};
    if (!isSynced)
        return {QStringLiteral("SYNC"), OrvantaTheme::heatStatusSync};
    return {QStringLiteral("LIVE"), OrvantaTheme::heatStatusLive};
}

AiPanel::Kind AiPanel::kindOf(InsightType type) {
    switch (type) {
    case InsightType::liquidityWall:
        return {QStringLiteral("layers"), OrvantaTheme::heatInsightWall};
    case InsightType::absorption:
        return {QStringLiteral("compress"), OrvantaTheme::heatInsightAbsorption};
    case InsightType::breakout:
        return {QStringLiteral("bolt"), OrvantaTheme::heatInsightBreakout};
    case InsightType::momentum:
        return {QStringLiteral("trending_up"), OrvantaTheme::heatInsightMomentum};
    case InsightType::divergence:
        return {QStringLiteral("call_split"), OrvantaTheme::heatInsightDivergence};
    }
    // For a number outside the enum: a card still gets an icon and a colour, the same as for a
    // wall.
    return {QStringLiteral("layers"), OrvantaTheme::heatInsightWall};
}

// Both limits are inclusive: 80 is high, 79 and 60 are mid, 59 is low.
QColor AiPanel::confidenceColour(int confidence) {
    if (confidence >= 80)
        return OrvantaTheme::heatConfidenceHigh;
    if (confidence >= 60)
        return OrvantaTheme::heatConfidenceMid;
    return OrvantaTheme::heatConfidenceLow;
}

// The time of day in the machine's local time zone, without the date.
QString AiPanel::timeText(qint64 timeMs) {
    return QDateTime::fromMSecsSinceEpoch(timeMs).toString(QStringLiteral("HH:mm:ss"));
}

std::vector<StructuredInsight> AiPanel::newestFirst(const CappedList<StructuredInsight> &insights) {
    std::vector<StructuredInsight> out;
    const std::size_t n = insights.size();
    // The list ends with the newest entry, so it is walked backwards. The index is unsigned: i
    // runs from n down to 1 and i - 1 is read, which avoids going below zero and skips the loop
    // for an empty list.
    for (std::size_t i = n; i > 0 && out.size() < shownCount; --i)
        out.push_back(insights[i - 1]);
    return out;
}

AiPanel::AiPanel(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("depth_map_insights"));
    setAutoFillBackground(true);
    QPalette ground = palette();
    ground.setColor(QPalette::Window, aiGround);
    setPalette(ground);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("depth_map_insights_header"));
    header->setFixedHeight(headerHeight);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(8, 0, 8, 0);
    headerRow->setSpacing(6);
    QLabel *sparkle = Icons::label(QStringLiteral("auto_awesome"), 12, OrvantaTheme::heatInsightWall, header);
    sparkle->setObjectName(QStringLiteral("depth_map_insights_icon"));
    headerRow->addWidget(sparkle);
    headerRow->addWidget(panelLabel("depth_map_insights_title", aiTitle, aiMuted, 10, true, header));
    headerRow->addStretch(1);
    _statusDot = new AiDot(header);
    headerRow->addWidget(_statusDot);
    // Starts without text; the setInputs call at the end of the constructor fills it in.
    _statusWord = panelLabel("depth_map_insights_status", {}, OrvantaTheme::heatStatusOff, 8, true, header);
    headerRow->addWidget(_statusWord);
    column->addWidget(header);
    auto *divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette line = divider->palette();
    line.setColor(QPalette::Window, aiDivider);
    divider->setPalette(line);
    column->addWidget(divider);

    _waiting = panelLabel("depth_map_insights_waiting", aiWaiting, aiMuted, 10, false, this);
    _waiting->setAlignment(Qt::AlignCenter);
    column->addWidget(_waiting, 1);

    _list = new QScrollArea(this);
    _list->setObjectName(QStringLiteral("depth_map_insights_list"));
    _list->setFrameShape(QFrame::NoFrame);
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the card box follow the viewport's width, so cards wrap their text instead of needing
    // the horizontal bar that is switched off.
    _list->setWidgetResizable(true);
    _list->viewport()->setAutoFillBackground(true);
    QPalette viewportGround = _list->viewport()->palette();
    viewportGround.setColor(QPalette::Window, aiGround);
    _list->viewport()->setPalette(viewportGround);
    _cardBox = new QWidget(_list);
    _cardBox->setAutoFillBackground(true);
    _cardBox->setPalette(viewportGround);
    _cardColumn = new QVBoxLayout(_cardBox);
    _cardColumn->setContentsMargins(6, 6, 6, 6);
    _cardColumn->setSpacing(4);
    // The trailing stretch takes up the spare height and keeps the cards at the top; it must
    // remain the last item.
    _cardColumn->addStretch(1);
    _list->setWidget(_cardBox);
    column->addWidget(_list, 1);
    _list->hide();

    // Must come last, as it uses the status widgets, the waiting label and the list made above.
    // The panel starts as OFF with the waiting text.
    setInputs(CappedList<StructuredInsight>(0), false, false);
}

void AiPanel::setInputs(const CappedList<StructuredInsight> &insights, bool isConnected, bool isSynced) {
    const Status status = statusOf(isConnected, isSynced);
    _statusWord->setText(status.word);
    aiSetColour(_statusWord, status.colour);
    // The cast holds because the constructor stores an AiDot here; anything else put in this field
    // would break it.
    static_cast<AiDot *>(_statusDot)->setColour(status.colour);

    std::vector<StructuredInsight> shown = newestFirst(insights);
    // The comparison covers type, confidence, text and time. Equal lists leave the cards alone,
    // but the very first call has to build even though both lists are empty, so that the
    // visibility gets set.
    if (shown != _shown || _cardBuilds == 0) {
        _shown = std::move(shown);
        rebuildCards();
    }
}

void AiPanel::refreshFrom(const DepthMapScreen &screen, const DepthMapView &) {
    // While the panel is switched off it keeps its last content; the next refresh after switching
    // it on brings it up to date.
    if (!screen.settings().showAiPanel)
        return;
    const OrderflowEngine &engine = screen._engine();
    setInputs(engine.insights(), screen.connected(), engine.isSynced());
}

void AiPanel::rebuildCards() {
    ++_cardBuilds;
    // The loop runs over a separate list, so taking cards out of the layout does not disturb it.
    // They are deleted at once, so no old card is left when the new ones go in.
    for (QWidget *card : cards()) {
        _cardColumn->removeWidget(card);
        delete card;
    }
    // Positions count from 0, which puts the newest card on top and all of them before the
    // trailing stretch.
    for (std::size_t i = 0; i < _shown.size(); ++i)
        _cardColumn->insertWidget(int(i), new AiCard(_shown[i], _cardBox));
    _waiting->setVisible(_shown.empty());
    _list->setVisible(!_shown.empty());
}

QList<QWidget *> AiPanel::cards() const {
    QList<QWidget *> out;
    // The stretch is a layout item without a widget, so the test drops it and only cards are
    // returned, from top to bottom.
    for (int i = 0; i < _cardColumn->count(); ++i)
        if (QWidget *w = _cardColumn->itemAt(i)->widget())
            out.append(w);
    return out;
}

} // namespace depth_map
