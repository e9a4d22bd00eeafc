#include "features/depth_map/presentation/depth_map_frame.h"

#include "features/depth_map/domain/orderflow_engine.h"
#include "widgets/progress_ring.h"

#include <QBoxLayout>
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace depth_map {

namespace {

constexpr quint32 frameLive = 0xFF00AA44;
constexpr quint32 frameSyncing = 0xFFBB9900;
constexpr quint32 frameOffline = 0xFFCC2222;
constexpr quint32 frameAccent = 0xFF00AAFF;

// The chart's gestures in the words of the people who use it.
const QString frameHelp = QStringLiteral("Wheel: zoom time  ·  Alt+wheel: zoom price  ·  Drag: move  ·  "
                                         "Drag an axis: zoom it  ·  Double-click: reset");

QLabel *frameLabel(const char *name, int pixelSize, quint32 argb, QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgba(argb));
    label->setPalette(palette);
    return label;
}

// A row that hides with its leading gap.
QWidget *frameGroup(const char *name, int leadingGap, QWidget *parent) {
    auto *group = new QWidget(parent);
    group->setObjectName(QString::fromLatin1(name));
    auto *row = new QHBoxLayout(group);
    row->setContentsMargins(leadingGap, 0, 0, 0);
    row->setSpacing(0);
    return group;
}

// A round dot; its colour is readable as the "colour" property.
class FrameDot final : public QWidget {
public:
    FrameDot(const char *name, quint32 argb, QWidget *parent) : QWidget(parent) {
        setObjectName(QString::fromLatin1(name));
        setFixedSize(5, 5);
        setColour(argb);
    }
    void setColour(quint32 argb) {
        setProperty("colour", QColor::fromRgba(argb));
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(property("colour").value<QColor>());
        p.drawEllipse(QRectF(rect()));
    }
};

// The cover's bar of the history load; its value is readable as the "value" property.
class FrameProgressBar final : public QWidget {
public:
    explicit FrameProgressBar(QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("depth_map_cover_progress"));
        setFixedSize(200, 4);
        setValue(0);
    }
    void setValue(double value) {
        setProperty("value", std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), QColor::fromRgba(0xFF1A2030));
        p.fillRect(QRectF(0, 0, width() * property("value").toDouble(), height()), QColor::fromRgba(frameAccent));
    }
};

class FrameStatusBar final : public QWidget {
public:
    explicit FrameStatusBar(QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("depth_map_status_bar"));
        setFixedHeight(DepthMapFrame::statusBarHeight);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(8, 1, 8, 0);
        row->setSpacing(0);

        dot = new FrameDot("depth_map_status_dot", frameOffline, this);
        row->addWidget(dot);
        row->addSpacing(4);
        word = frameLabel("depth_map_status_word", 8, 0x44FFFFFF, this);
        row->addWidget(word);

        recording = frameGroup("depth_map_recording", 8, this);
        recording->layout()->addWidget(new FrameDot("depth_map_recording_dot", frameOffline, recording));
        static_cast<QHBoxLayout *>(recording->layout())->addSpacing(3);
        recordingTime = frameLabel("depth_map_recording_time", 8, 0x55FFFFFF, recording);
        recording->layout()->addWidget(recordingTime);
        row->addWidget(recording);

        row->addSpacing(10);
        snapshots = frameLabel("depth_map_snapshots", 8, 0x33FFFFFF, this);
        row->addWidget(snapshots);

        loading = frameGroup("depth_map_loading", 6, this);
        loadingText = frameLabel("depth_map_loading_text", 8, frameAccent, loading);
        loading->layout()->addWidget(loadingText);
        row->addWidget(loading);

        synthetic = frameGroup("depth_map_synthetic", 6, this);
        syntheticText = frameLabel("depth_map_synthetic_text", 8, 0x33FFAA00, synthetic);
        synthetic->layout()->addWidget(syntheticText);
        row->addWidget(synthetic);

        row->addSpacing(10);
        memory = frameLabel("depth_map_memory", 8, 0x33FFFFFF, this);
        row->addWidget(memory);

        row->addStretch(1);
        // Readable beside the figures, a step quieter than they are.
        auto *help = frameLabel("depth_map_help", 10, 0x99FFFFFF, this);
        help->setText(frameHelp);
        // The first line to give way on a narrow window: it is cut, the figures are not.
        help->setMinimumWidth(1);
        help->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(help);
    }

    FrameDot *dot = nullptr;
    QLabel *word = nullptr;
    QWidget *recording = nullptr;
    QLabel *recordingTime = nullptr;
    QLabel *snapshots = nullptr;
    QWidget *loading = nullptr;
    QLabel *loadingText = nullptr;
    QWidget *synthetic = nullptr;
    QLabel *syntheticText = nullptr;
    QLabel *memory = nullptr;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), QColor::fromRgba(0xFF050910));
        p.fillRect(QRectF(0, 0, width(), 1), QColor::fromRgba(0x0AFFFFFF));
    }
};

class FrameCover final : public QWidget {
public:
    explicit FrameCover(QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("depth_map_cover"));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addStretch(1);
        // A 30 px ring under a 2 px stroke covers 32 px.
        auto *ring = new ProgressRing(30, this);
        ring->setObjectName(QStringLiteral("depth_map_cover_ring"));
        ring->setFixedSize(32, 32);
        ring->setColour(QColor::fromRgba(frameAccent));
        ring->setStrokeWidth(2);
        column->addWidget(ring, 0, Qt::AlignHCenter);
        column->addSpacing(16);
        message = frameLabel("depth_map_cover_message", 13, 0xFF8899AA, this);
        message->setAlignment(Qt::AlignHCenter);
        column->addWidget(message, 0, Qt::AlignHCenter);

        progress = new QWidget(this);
        progress->setObjectName(QStringLiteral("depth_map_cover_load"));
        auto *load = new QVBoxLayout(progress);
        load->setContentsMargins(0, 16, 0, 0);
        load->setSpacing(8);
        bar = new FrameProgressBar(progress);
        load->addWidget(bar, 0, Qt::AlignHCenter);
        percent = frameLabel("depth_map_cover_percent", 11, 0xFF667788, progress);
        load->addWidget(percent, 0, Qt::AlignHCenter);
        column->addWidget(progress, 0, Qt::AlignHCenter);
        column->addStretch(1);
    }

    QLabel *message = nullptr;
    QWidget *progress = nullptr;
    FrameProgressBar *bar = nullptr;
    QLabel *percent = nullptr;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        QColor ground = QColor::fromRgba(DepthMapFrame::groundColour);
        ground.setAlpha(0xF0);
        p.fillRect(rect(), ground);
    }
};

} // namespace

DepthMapFrameStatus DepthMapFrameStatus::of(const OrderflowEngine &engine, bool connected, bool startupComplete,
                                            const QString &loadingStatus) {
    DepthMapFrameStatus s;
    s.connected = connected;
    s.synced = engine.isSynced();
    s.recording = engine.syncedAt().has_value();
    s.recordingSec = engine.recordingDurationSec();
    s.columnCount = qsizetype(engine.columns().size());
    s.syntheticCount = engine.syntheticCount();
    s.hasSynthetic = engine.hasSynthetic();
    s.isLoadingHistory = engine.isLoadingHistory();
    s.historyProgress = engine.historyProgress();
    s.memoryKb = engine.estimatedMemoryKb();
    s.startupComplete = startupComplete;
    s.loadingStatus = loadingStatus;
    return s;
}

DepthMapFrame::DepthMapFrame(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("depth_map_frame"));
    // The panels' widths follow the frame's (see applyLayout), so what they take now must not hold
    // the frame wider than its window.
    setMinimumWidth(1);
    setAutoFillBackground(true);
    QPalette ground = palette();
    ground.setColor(QPalette::Window, QColor::fromRgba(groundColour));
    setPalette(ground);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeBox(DepthMapSlot::Toolbar, "depth_map_toolbar_slot"));
    slotBox(DepthMapSlot::Toolbar)->setFixedHeight(toolbarHeight);
    column->addWidget(makeBox(DepthMapSlot::SliderRow, "depth_map_slider_slot"));
    slotBox(DepthMapSlot::SliderRow)->setFixedHeight(sliderRowHeight);

    auto *mainRow = new QHBoxLayout;
    mainRow->setSpacing(0);
    mainRow->addWidget(makeBox(DepthMapSlot::TradingPanel, "depth_map_trading_slot"));
    slotBox(DepthMapSlot::TradingPanel)->setFixedWidth(tradingPanelWidth);

    auto *mainArea = new QVBoxLayout;
    mainArea->setSpacing(0);
    auto *upper = new QHBoxLayout;
    upper->setSpacing(0);
    upper->addWidget(makeBox(DepthMapSlot::Chart, "depth_map_chart_slot"), 1);
    upper->addWidget(makeBox(DepthMapSlot::VolumeProfile, "depth_map_profile_slot"));
    mainArea->addLayout(upper, 1);
    _cvdRow = new QWidget(this);
    _cvdRow->setObjectName(QStringLiteral("depth_map_cvd_row"));
    auto *lower = new QHBoxLayout(_cvdRow);
    lower->setContentsMargins(0, 0, 0, 0);
    lower->setSpacing(0);
    lower->addWidget(makeBox(DepthMapSlot::CvdPanel, "depth_map_cvd_slot"), 1);
    lower->addWidget(makeBox(DepthMapSlot::CvdGauge, "depth_map_gauge_slot"));
    mainArea->addWidget(_cvdRow);
    mainRow->addLayout(mainArea, 1);

    mainRow->addWidget(makeBox(DepthMapSlot::Dom, "depth_map_dom_slot"));
    mainRow->addWidget(makeBox(DepthMapSlot::InsightPanel, "depth_map_insight_slot"));
    column->addLayout(mainRow, 1);

    _statusBar = new FrameStatusBar(this);
    column->addWidget(_statusBar);

    _cover = new FrameCover(this);
    _cover->raise();
    refresh(DepthMapFrameLayout{}, DepthMapFrameStatus{});
}

QWidget *DepthMapFrame::makeBox(DepthMapSlot slot, const char *name) {
    auto *box = new QWidget(this);
    box->setObjectName(QString::fromLatin1(name));
    auto *fill = new QVBoxLayout(box);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->setSpacing(0);
    _slots[std::size_t(slot)].box = box;
    return box;
}

void DepthMapFrame::setSlotWidget(DepthMapSlot slot, QWidget *widget) {
    Slot &s = _slots[std::size_t(slot)];
    if (s.widget == widget)
        return;
    delete s.widget;
    s.widget = widget;
    if (widget)
        s.box->layout()->addWidget(widget);
}

QWidget *DepthMapFrame::slotWidget(DepthMapSlot slot) const {
    return _slots[std::size_t(slot)].widget;
}

QWidget *DepthMapFrame::slotBox(DepthMapSlot slot) const {
    return _slots[std::size_t(slot)].box;
}

namespace {

int framePx(double size) {
    return std::isfinite(size) ? std::max(0, int(std::lround(size))) : 0;
}

} // namespace

int DepthMapPanelWidths::chartRoom(int rowWidth) {
    return std::max(minChart, int(std::lround(std::max(0, rowWidth) * minChartShare)));
}

DepthMapPanelWidths DepthMapPanelWidths::fit(const DepthMapFrameLayout &layout, int rowWidth) {
    struct Panel {
        int DepthMapPanelWidths::*width;
        bool shown;
        int wanted;
        int floor;
    };
    // In the order they close.
    std::array<Panel, 4> panels{{
        {&DepthMapPanelWidths::insights, layout.showAiPanel, framePx(layout.aiWidth), insightsFloor},
        {&DepthMapPanelWidths::trading, layout.showTradingPanel, DepthMapFrame::tradingPanelWidth, tradingFloor},
        {&DepthMapPanelWidths::profile, layout.showVolumeProfile, framePx(layout.vpWidth), profileFloor},
        {&DepthMapPanelWidths::dom, layout.showDom, framePx(layout.domWidth), domFloor},
    }};
    for (Panel &p : panels)
        p.floor = std::min(p.floor, p.wanted); // a panel set narrower than its floor keeps its own width
    const int budget = std::max(0, rowWidth - chartRoom(rowWidth));
    const auto sum = [&](int Panel::*field) {
        int total = 0;
        for (const Panel &p : panels)
            if (p.shown)
                total += p.*field;
        return total;
    };
    for (Panel &p : panels) {
        if (sum(&Panel::floor) <= budget)
            break;
        p.shown = false;
    }
    const int wanted = sum(&Panel::wanted);
    const int floors = sum(&Panel::floor);
    // Every panel gives up the same share of what it has above its floor.
    const double keep = wanted <= budget || wanted == floors ? 1.0 : double(budget - floors) / (wanted - floors);
    DepthMapPanelWidths widths;
    for (const Panel &p : panels)
        if (p.shown)
            widths.*p.width = p.floor + int(std::floor((p.wanted - p.floor) * keep));
    return widths;
}

void DepthMapFrame::refresh(const DepthMapFrameLayout &layout, const DepthMapFrameStatus &status) {
    _layout = layout;
    applyLayout();
    refreshStatusBar(status);
    refreshCover(status);
}

void DepthMapFrame::applyLayout() {
    const DepthMapFrameLayout &layout = _layout;
    _widths = DepthMapPanelWidths::fit(layout, width());
    const auto place = [this](DepthMapSlot slot, int width) {
        slotBox(slot)->setVisible(width > 0);
        if (width > 0)
            slotBox(slot)->setFixedWidth(width);
    };
    place(DepthMapSlot::TradingPanel, _widths.trading);
    place(DepthMapSlot::Dom, _widths.dom);
    place(DepthMapSlot::InsightPanel, _widths.insights);
    place(DepthMapSlot::VolumeProfile, _widths.profile);
    _cvdRow->setVisible(layout.showCvd);
    _cvdRow->setFixedHeight(framePx(layout.cvdHeight));
    // Under the profile the gauge lines up with it; alone it keeps a narrow box.
    slotBox(DepthMapSlot::CvdGauge)->setVisible(layout.showCvdGauge);
    slotBox(DepthMapSlot::CvdGauge)->setFixedWidth(_widths.profile > 0 ? _widths.profile : gaugeWidthAlone);
}

void DepthMapFrame::refreshStatusBar(const DepthMapFrameStatus &status) {
    auto *bar = static_cast<FrameStatusBar *>(_statusBar);
    if (status.connected && status.synced) {
        bar->dot->setColour(frameLive);
        bar->word->setText(QStringLiteral("Live"));
    } else if (status.connected) {
        bar->dot->setColour(frameSyncing);
        bar->word->setText(QStringLiteral("Syncing"));
    } else {
        bar->dot->setColour(frameOffline);
        bar->word->setText(QStringLiteral("Offline"));
    }
    bar->recording->setVisible(status.recording);
    bar->recordingTime->setText(QStringLiteral("REC ") + recordingText(status.recordingSec));
    const qsizetype real = std::max<qsizetype>(0, status.columnCount - status.syntheticCount);
    bar->snapshots->setText(QString::number(real) + QStringLiteral(" snapshots"));
    bar->loading->setVisible(status.isLoadingHistory);
    bar->loadingText->setText(QStringLiteral("Loading %1%").arg(percentOf(status.historyProgress)));
    bar->synthetic->setVisible(status.hasSynthetic);
    bar->syntheticText->setText(QStringLiteral("+%1 synth").arg(status.syntheticCount));
    bar->memory->setText(QStringLiteral("~%1 KB").arg(status.memoryKb));
}

void DepthMapFrame::refreshCover(const DepthMapFrameStatus &status) {
    auto *cover = static_cast<FrameCover *>(_cover);
    cover->setVisible(!status.hasColumn());
    cover->message->setText(coverMessage(status));
    cover->progress->setVisible(status.isLoadingHistory);
    cover->bar->setValue(status.historyProgress);
    cover->percent->setText(QStringLiteral("%1%").arg(percentOf(status.historyProgress)));
    if (cover->isVisible())
        cover->raise();
}

void DepthMapFrame::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (event->size().width() != event->oldSize().width()) {
        const DepthMapPanelWidths before = _widths;
        applyLayout();
        if (!(_widths == before))
            Q_EMIT panelWidthsChanged();
    }
    _cover->setGeometry(rect());
}

QString DepthMapFrame::recordingText(qint64 seconds) {
    const qint64 s = std::max<qint64>(0, seconds); // a clock set back never shows a negative time
    if (s < 60)
        return QStringLiteral("%1s").arg(s);
    return QStringLiteral("%1m %2s").arg(s / 60).arg(s % 60);
}

QString DepthMapFrame::coverMessage(const DepthMapFrameStatus &status) {
    if (status.isLoadingHistory)
        return QStringLiteral("Loading market data...");
    if (status.startupComplete)
        return QStringLiteral("Waiting for market data...");
    return status.loadingStatus;
}

int DepthMapFrame::percentOf(double progress) {
    if (!std::isfinite(progress))
        return 0;
    // The small allowance keeps a fraction such as 0.29, whose binary value times 100 lies just
    // under 29, at its own percent.
    return int(std::floor(std::clamp(progress, 0.0, 1.0) * 100 + 1e-9));
}

} // namespace depth_map
