#pragma once

#include <QString>
#include <QWidget>

#include <array>

namespace depth_map {

class OrderflowEngine;

// The frame's flags and sizes, from the display settings (pixels for the sizes).
struct DepthMapFrameLayout {
    bool showTradingPanel = false;
    bool showDom = true;
    double domWidth = 190;
    bool showAiPanel = false;
    double aiWidth = 200;
    bool showVolumeProfile = true;
    double vpWidth = 280;
    bool showCvd = true;
    double cvdHeight = 100;
    bool showCvdGauge = true;
};

// What the status bar and the loading cover show: the stream, the active engine and the start-up.
struct DepthMapFrameStatus {
    bool connected = false;
    bool synced = false;
    bool recording = false; // the book has been synced since the stream last connected
    qint64 recordingSec = 0;
    qsizetype columnCount = 0; // real and synthetic
    int syntheticCount = 0;
    bool hasSynthetic = false;
    bool isLoadingHistory = false;
    double historyProgress = 0; // 0 to 1
    qint64 memoryKb = 0;
    bool startupComplete = false;
    QString loadingStatus = QStringLiteral("Initializing...");

    bool hasColumn() const { return columnCount > 0; }

    // The active engine's figures with the screen's own state.
    static DepthMapFrameStatus of(const OrderflowEngine &engine, bool connected, bool startupComplete,
                                  const QString &loadingStatus);
};

// The side panels' widths once the chart has had its share of the main row: each panel gives way
// down to a floor of its own, and where even the floors leave the chart too narrow the panels close
// in turn (insights first, then the trading panel, the profile, the ladder) until it has room. A
// closed panel's width is 0.
struct DepthMapPanelWidths {
    int trading = 0;
    int dom = 0;
    int insights = 0;
    int profile = 0;

    static constexpr int minChart = 400;
    static constexpr double minChartShare = 0.4;
    static constexpr int tradingFloor = 140;
    static constexpr int domFloor = 150;
    static constexpr int insightsFloor = 150;
    static constexpr int profileFloor = 222; // where the profile's columns begin to be cut

    // The chart's smallest width in a main row `rowWidth` px wide.
    static int chartRoom(int rowWidth);
    static DepthMapPanelWidths fit(const DepthMapFrameLayout &layout, int rowWidth);
    int total() const { return trading + dom + insights + profile; }
    bool operator==(const DepthMapPanelWidths &) const = default;
};

// Where the screen's parts go.
enum class DepthMapSlot {
    Toolbar,
    SliderRow,
    TradingPanel,
    Chart,
    VolumeProfile,
    CvdPanel,
    CvdGauge,
    Dom,
    InsightPanel,
};

// The heat-map screen's frame: toolbar and slider strip on top; the main row with the optional
// trading panel, the main area (the chart with the volume profile beside it and the volume-delta
// strip with its gauge under both), the optional order-book ladder and insight panel; the status bar
// at the bottom; and, while the active engine has no column yet, a cover over everything that says
// what the start-up is doing. Built once; the screen hands in its parts and refreshes it with each
// build. A slot without a part is an empty box of its size.
class DepthMapFrame final : public QWidget {
    Q_OBJECT
public:
    static constexpr int toolbarHeight = 36;
    static constexpr int sliderRowHeight = 28;
    static constexpr int tradingPanelWidth = 160;
    static constexpr int gaugeWidthAlone = 100;
    static constexpr int statusBarHeight = 20;
    static constexpr quint32 groundColour = 0xFF020408;

    explicit DepthMapFrame(QWidget *parent = nullptr);

    // Puts `widget` (owned from now on) in the slot, deleting the part it held; nullptr empties it.
    void setSlotWidget(DepthMapSlot slot, QWidget *widget);
    QWidget *slotWidget(DepthMapSlot slot) const;
    // The slot's box, hidden while its panel is switched off.
    QWidget *slotBox(DepthMapSlot slot) const;

    void refresh(const DepthMapFrameLayout &layout, const DepthMapFrameStatus &status);
    // The widths the side panels have now.
    const DepthMapPanelWidths &panelWidths() const { return _widths; }

    QWidget *statusBar() const { return _statusBar; }
    QWidget *loadingCover() const { return _cover; }

    // "45s" under a minute, then "12m 5s": no hours, nothing padded.
    static QString recordingText(qint64 seconds);
    // The cover's message: the history load, else the wait after start-up, else the start-up step.
    static QString coverMessage(const DepthMapFrameStatus &status);
    // The whole percent of a progress of 0 to 1, rounded down.
    static int percentOf(double progress);

Q_SIGNALS:
    // A resize opened or closed a side panel, or changed a width.
    void panelWidthsChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Slot {
        QWidget *box = nullptr;
        QWidget *widget = nullptr;
    };

    QWidget *makeBox(DepthMapSlot slot, const char *name);
    void applyLayout();
    void refreshStatusBar(const DepthMapFrameStatus &status);
    void refreshCover(const DepthMapFrameStatus &status);

    std::array<Slot, 9> _slots{};
    DepthMapFrameLayout _layout;
    DepthMapPanelWidths _widths;
    QWidget *_cvdRow = nullptr;
    QWidget *_statusBar = nullptr;
    QWidget *_cover = nullptr;
};

} // namespace depth_map
