#pragma once

#include "features/depth_map/data/models/depth_map_settings.h"
#include "features/depth_map/presentation/depth_map_frame.h"
#include "features/depth_map/presentation/depth_map_screen.h"

#include <QLabel>

class QScrollArea;
class S;
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

namespace depth_map {

// One clickable control of the toolbar with a hand cursor: a chip (a bordered choice), a toggle (a
// borderless switch) or a 12 px icon button. Its look follows `active`, readable as the "active"
// property.
class DepthMapToolbarControl final : public QLabel {
    Q_OBJECT
public:
    enum class Kind { chip, toggle, icon };

    DepthMapToolbarControl(Kind kind, const QString &labelOrIcon, std::function<void()> onTap,
                           QWidget *parent = nullptr);

    void setActive(bool active);
    bool isActive() const { return _active; }
    Kind kind() const { return _kind; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void restyle();

    Kind _kind;
    QString _name;
    std::function<void()> _onTap;
    bool _active = false;
    bool _styled = false;
};

// The 36 px row over the chart: the instrument chips, the candle timeframe, the thirteen layer and
// panel toggles, the five icon buttons and, at the right, the price, the spread and the price-zoom
// badge. It keeps nothing of its own: every refresh renews each control from the screen, and every
// click goes to the screen's operations.
class DepthMapToolbar final : public QWidget, public DepthMapScreenPart {
public:
    // A toggle's label and the flag it flips, in the row's order.
    struct ToggleSpec {
        const char *label;
        bool DepthMapSettings::*field;
        std::optional<bool> DepthMapSettings::Changes::*change;
        QString (S::*tip)() const; // the layer's or panel's name, in the app's language
    };
    static const std::vector<ToggleSpec> &toggleSpecs();
    // Whether the toggle's layer or panel is on the screen: a panel switched on that gave way to the
    // chart on a narrow window is not, nor is the gauge of a hidden delta strip.
    static bool isShown(const ToggleSpec &spec, const DepthMapSettings &settings, const DepthMapPanelWidths &widths);

    explicit DepthMapToolbar(DepthMapScreen &screen, QWidget *parent = nullptr);

    void refreshFrom(const DepthMapScreen &screen, const DepthMapView &view) override;

    // "P:" and the zoom as a whole percent, halves away from zero.
    static QString zoomBadgeText(double priceZoom);
    // Two decimals when positive, else the fall-back ("---" for the price, "-" for the spread).
    static QString figureText(double value, const QString &fallback);

    DepthMapToolbarControl *control(const QString &objectName) const;
    QLabel *priceValue() const { return _price; }
    QLabel *spreadValue() const { return _spread; }
    QLabel *zoomBadge() const { return _badge; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The abbreviations and icons name their layers in a tooltip.
    void applyTooltips();
    DepthMapToolbarControl *add(DepthMapToolbarControl::Kind kind, const QString &name, const QString &objectName,
                                std::function<void()> onTap);

    DepthMapScreen &_screen;
    QScrollArea *_scroll = nullptr;
    std::vector<DepthMapToolbarControl *> _instruments;
    std::vector<DepthMapToolbarControl *> _timeframes;
    std::vector<DepthMapToolbarControl *> _toggles; // in toggleSpecs() order
    std::vector<bool> _noRoom;                       // switched on, closed for the chart's room
    DepthMapToolbarControl *_crosshair = nullptr;
    DepthMapToolbarControl *_settingsButton = nullptr;
    DepthMapToolbarControl *_centre = nullptr;
    DepthMapToolbarControl *_reset = nullptr;
    DepthMapToolbarControl *_debugButton = nullptr;
    QLabel *_price = nullptr;
    QLabel *_spread = nullptr;
    QLabel *_badge = nullptr;
};

} // namespace depth_map
