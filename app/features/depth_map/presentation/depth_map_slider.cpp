/*
 * Maps a real-valued range onto the whole steps of a QSlider and back, with a label before it and
 * the value as text behind it. Values from the program enter through setValue, which places the
 * thumb silently; movements by the user arrive in onMoved, which computes the value, updates the
 * text and calls the handler. The stored value is kept apart from the thumb position, because the
 * position is rounded and clamped.
 */
#include "features/depth_map/presentation/depth_map_slider.h"

#include "features/depth_map/data/models/depth_map_settings.h"

#include <QBoxLayout>
#include <QColor>
#include <QLabel>
#include <QPalette>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>
#include <cmath>

namespace depth_map {

namespace {

// Colours are written as alpha, red, green, blue, the order QColor::fromRgba expects.
constexpr quint32 sliderLabelColour = 0x88FFFFFF;
constexpr quint32 sliderValueColour = 0xCCFFFFFF;
constexpr quint32 sliderAccent = 0xFF00AAFF;

QLabel *sliderText(const QString &text, quint32 argb, int pixelSize, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgba(argb));
    label->setPalette(palette);
    return label;
}

// The 10 px handle sits on a 2 px groove, so it needs a margin of -4 px above and below (2 + 4 + 4
// = 10). One arg call fills both %1 marks, and name() drops the alpha, which loses nothing as the
// accent is opaque.
QString sliderStyle() {
    return QStringLiteral("QSlider::groove:horizontal { height: 2px; background: #33FFFFFF; }"
                          "QSlider::sub-page:horizontal { height: 2px; background: %1; }"
                          "QSlider::handle:horizontal { width: 10px; height: 10px; margin: -4px 0;"
                          " border-radius: 5px; background: %1; }")
        .arg(QColor::fromRgba(sliderAccent).name());
}

} // namespace

DepthMapSlider::DepthMapSlider(Style style, const QString &label, double min, double max, Handler onChanged,
                               QWidget *parent)
    : QWidget(parent), _min(min), _max(max), _value(min), _onChanged(std::move(onChanged)) {
    const bool compact = style == Style::Compact;
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    _label = sliderText(label, sliderLabelColour, compact ? 9 : 10, this);
    _label->setObjectName(QStringLiteral("depth_map_slider_label"));
    // A fixed label column makes the sliders of stacked panel rows start at the same x.
    if (!compact)
        _label->setFixedWidth(68);
    row->addWidget(_label);
    if (compact)
        row->addSpacing(4);

    _slider = new QSlider(Qt::Horizontal, this);
    _slider->setObjectName(QStringLiteral("depth_map_slider"));
    _slider->setRange(0, scaleSteps);
    _slider->setStyleSheet(sliderStyle());
    // A click on the slider leaves the keyboard focus where it was.
    _slider->setFocusPolicy(Qt::NoFocus);
    _slider->setCursor(Qt::PointingHandCursor);
    if (compact)
        _slider->setFixedWidth(80);
    row->addWidget(_slider, compact ? 0 : 1);

    _text = sliderText(QString(), sliderValueColour, compact ? 9 : 10, this);
    _text->setObjectName(QStringLiteral("depth_map_slider_value"));
    _text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A fixed width keeps the slider from shifting as the number of digits changes.
    _text->setFixedWidth(compact ? 28 : 30);
    row->addWidget(_text);

    // Tracking is on: valueChanged comes with every step of a drag, a click or a key.
    connect(_slider, &QSlider::valueChanged, this, &DepthMapSlider::onMoved);
    // Fills the still empty text and sets the thumb to the start; the handler is not called,
    // though the signal is already connected.
    setValue(min);
}

void DepthMapSlider::setValue(double value) {
    _value = value;
    _text->setText(DepthMapSettings::valueText(value));
    const double span = _max - _min;
    // An empty or reversed range would divide by zero or flip the scale, so the thumb then stays
    // at the start.
    double share = span > 0 ? (value - _min) / span : 0;
    // A NaN passes through std::clamp unchanged and has no defined integer rounding.
    if (std::isnan(share))
        share = 0;
    // Without the block, onMoved would replace the value with its rounded step and report it as an
    // edit: 1.5 in the range 0.5 to 4 lands on step 2857, which reads back as 1.49995.
    const QSignalBlocker quiet(_slider);
    _slider->setValue(int(std::lround(std::clamp(share, 0.0, 1.0) * scaleSteps)));
}

void DepthMapSlider::onMoved(int position) {
    // Position 2500 of 10000 in the range 0 to 50 gives 0 + 0.25 * 50 = 12.5.
    const double v = _min + double(position) / scaleSteps * (_max - _min);
    _value = v;
    _text->setText(DepthMapSettings::valueText(v));
    if (_onChanged)
        _onChanged(v);
}

QString DepthMapSlider::label() const {
    return _label->text();
}

QString DepthMapSlider::valueText() const {
    return _text->text();
}

} // namespace depth_map
