/*
 * Builds two groups of sliders that edit the same settings: a floating panel with its own rounded
 * background and a thin strip with two compact sliders. A table ties every slider to the field it
 * shows and to the matching optional in a change set. A thumb movement fills that single optional
 * and hands the change set to the owner's handler; nothing is stored here. The owner then pushes
 * settings back in through setSettings, which moves the thumbs without calling the handler, so the
 * two directions don't feed each other.
 */
#include "features/depth_map/presentation/depth_map_settings_panel.h"

#include "features/depth_map/presentation/depth_map_slider.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

namespace depth_map {

namespace {

// The heat-map's texts are English in both app languages.
struct SettingsSliderSpec {
    // Also the key that DepthMapSettingsPanel::slider compares, so the spelling and case matter:
    // the panel has "Order filter" and the strip "Order Filter".
    const char *label;
    double DepthMapSettings::*field;
    // Must name the same setting as field, or a slider would show one value and change another.
    std::optional<double> DepthMapSettings::Changes::*change;
    // The bounds limit what the thumb can choose; they do not clamp a stored value.
    double min;
    double max;
};

using SettingsChanges = DepthMapSettings::Changes;

// The order is the order of the rows, and setSettings pairs _sliders[i] with entry i, so the
// constructor has to create one slider per entry, in sequence.
const SettingsSliderSpec panelSliders[] = {
    {"Intensity", &DepthMapSettings::heatmapIntensity, &SettingsChanges::heatmapIntensity, 0.1, 1},
    {"Order filter", &DepthMapSettings::orderSizeFilter, &SettingsChanges::orderSizeFilter, 0, 50},
    {"Dot size", &DepthMapSettings::volumeDotSize, &SettingsChanges::volumeDotSize, 0.5, 4},
    {"Min trade", &DepthMapSettings::minTradeSize, &SettingsChanges::minTradeSize, 0, 5},
    {"Fwd space", &DepthMapSettings::forwardSpaceRatio, &SettingsChanges::forwardSpaceRatio, 0.05, 0.3},
    {"Vol bar H", &DepthMapSettings::volumeBarHeight, &SettingsChanges::volumeBarHeight, 0, 80},
    {"DOM width", &DepthMapSettings::domWidth, &SettingsChanges::domWidth, 100, 300},
    {"VP width", &DepthMapSettings::vpWidth, &SettingsChanges::vpWidth, 200, 450},
    {"AI width", &DepthMapSettings::aiWidth, &SettingsChanges::aiWidth, 100, 300},
    {"CVD height", &DepthMapSettings::cvdHeight, &SettingsChanges::cvdHeight, 40, 200},
};
const SettingsSliderSpec stripIntensity{"Intensity", &DepthMapSettings::heatmapIntensity, &SettingsChanges::heatmapIntensity, 0.1, 1};
const SettingsSliderSpec stripOrderFilter{"Order Filter", &DepthMapSettings::orderSizeFilter, &SettingsChanges::orderSizeFilter, 0, 50};

const QString panelTitle = QStringLiteral("Settings");

DepthMapSlider *makeSlider(DepthMapSlider::Style style, const SettingsSliderSpec &spec,
                           const DepthMapSettingsPanel::ChangeHandler &onChange, QWidget *parent) {
    // Copied out of the spec so that the handler below holds the member pointer itself and not a
    // reference to the spec.
    const auto change = spec.change;
    return new DepthMapSlider(
        style, QString::fromLatin1(spec.label), spec.min, spec.max,
        [onChange, change](double value) {
            // Starts empty on every call, so a move of "Dot size" to 2 sends volumeDotSize = 2 and
            // no value for the other sliders' fields.
            SettingsChanges c;
            c.*change = value;
            // An empty handler is allowed: the slider still moves and updates its text, but nobody
            // is told.
            if (onChange)
                onChange(c);
        },
        parent);
}

} // namespace

DepthMapSettingsPanel::DepthMapSettingsPanel(ChangeHandler onChange, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("depth_map_settings_panel"));
    setFixedWidth(panelWidth);
    auto *column = new QVBoxLayout(this);
    // With the 220 px width this leaves 200 px for a row: 68 px label, 30 px value and so 102 px
    // for the slider.
    column->setContentsMargins(10, 8, 10, 10);
    column->setSpacing(4);
    auto *title = new QLabel(panelTitle, this);
    title->setObjectName(QStringLiteral("depth_map_settings_title"));
    title->setTextFormat(Qt::PlainText);
    QFont font = title->font();
    font.setPixelSize(11);
    font.setBold(true);
    title->setFont(font);
    QPalette palette = title->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgba(0xDDFFFFFF));
    title->setPalette(palette);
    column->addWidget(title);
    column->addSpacing(2);
    for (const SettingsSliderSpec &spec : panelSliders) {
        auto *slider = makeSlider(DepthMapSlider::Style::PanelRow, spec, onChange, this);
        slider->setFixedHeight(20);
        column->addWidget(slider);
        _sliders.push_back(slider);
    }
    // Only the width is fixed, so the height comes from the finished layout; this has to follow
    // the last added row.
    adjustSize();
}

// Loads stored values into the rows. It relies on _sliders and panelSliders having equal length
// and order, and setValue keeps the handler quiet.
void DepthMapSettingsPanel::setSettings(const DepthMapSettings &settings) {
    for (std::size_t i = 0; i < _sliders.size(); ++i)
        _sliders[i]->setValue(settings.*panelSliders[i].field);
}

// Exact, case-sensitive match on the label; returns null when no row carries it.
DepthMapSlider *DepthMapSettingsPanel::slider(const QString &label) const {
    for (DepthMapSlider *s : _sliders)
        if (s->label() == label)
            return s;
    return nullptr;
}

void DepthMapSettingsPanel::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor::fromRgba(0x22FFFFFF), 1));
    p.setBrush(QColor::fromRgba(0xF00A0E16));
    // The half-pixel inset centres the 1 px outline on whole pixels, so it stays sharp and is not
    // cut off at the widget's edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

// Accepted here, so the chart under the panel never sees them.
void DepthMapSettingsPanel::mousePressEvent(QMouseEvent *event) {
    event->accept();
}
void DepthMapSettingsPanel::mouseReleaseEvent(QMouseEvent *event) {
    event->accept();
}
void DepthMapSettingsPanel::mouseMoveEvent(QMouseEvent *event) {
    event->accept();
}
void DepthMapSettingsPanel::mouseDoubleClickEvent(QMouseEvent *event) {
    event->accept();
}
void DepthMapSettingsPanel::wheelEvent(QWheelEvent *event) {
    event->accept();
}

DepthMapSliderRow::DepthMapSliderRow(ChangeHandler onChange, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("depth_map_slider_row"));
    setFixedHeight(28);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(0);
    _intensity = makeSlider(DepthMapSlider::Style::Compact, stripIntensity, onChange, this);
    row->addWidget(_intensity);
    row->addSpacing(12);
    _orderFilter = makeSlider(DepthMapSlider::Style::Compact, stripOrderFilter, onChange, this);
    row->addWidget(_orderFilter);
    // Takes up the spare width, which keeps both sliders at the left.
    row->addStretch(1);
}

// Shows the same two fields as the panel's "Intensity" and "Order filter" rows, so both widgets
// need the same settings to agree.
void DepthMapSliderRow::setSettings(const DepthMapSettings &settings) {
    _intensity->setValue(settings.*stripIntensity.field);
    _orderFilter->setValue(settings.*stripOrderFilter.field);
}

void DepthMapSliderRow::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(0xFF060A12));
    // A faint line along the bottom row of pixels, inside the fixed 28 px height.
    p.fillRect(QRectF(0, height() - 1, width(), 1), QColor::fromRgba(0x0AFFFFFF));
}

} // namespace depth_map
