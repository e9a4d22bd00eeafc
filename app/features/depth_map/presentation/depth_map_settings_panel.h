#pragma once

#include "features/depth_map/data/models/depth_map_settings.h"

#include <QWidget>

#include <functional>
#include <vector>

namespace depth_map {

class DepthMapSlider;

// The chart's settings panel: 220 px wide, laid over the chart's top right corner while open,
// titled "Settings", with ten slider rows. It takes every pointer event that lands on it, so
// clicks, drags and the wheel never reach the chart underneath.
class DepthMapSettingsPanel final : public QWidget {
public:
    using ChangeHandler = std::function<void(const DepthMapSettings::Changes &)>;

    static constexpr int panelWidth = 220;
    static constexpr int edgeGap = 4;

    explicit DepthMapSettingsPanel(ChangeHandler onChange, QWidget *parent = nullptr);

    void setSettings(const DepthMapSettings &settings);
    const std::vector<DepthMapSlider *> &sliders() const { return _sliders; }
    DepthMapSlider *slider(const QString &label) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    std::vector<DepthMapSlider *> _sliders;
};

// The 28 px strip under the toolbar: the compact "Intensity" and "Order Filter" sliders.
class DepthMapSliderRow final : public QWidget {
public:
    using ChangeHandler = DepthMapSettingsPanel::ChangeHandler;

    explicit DepthMapSliderRow(ChangeHandler onChange, QWidget *parent = nullptr);

    void setSettings(const DepthMapSettings &settings);
    DepthMapSlider *intensity() const { return _intensity; }
    DepthMapSlider *orderFilter() const { return _orderFilter; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    DepthMapSlider *_intensity = nullptr;
    DepthMapSlider *_orderFilter = nullptr;
};

} // namespace depth_map
