#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QSlider;

namespace depth_map {

// A labelled continuous slider over a real range, with its value text. QSlider counts in whole
// steps, so the thumb runs over a fine integer scale mapped onto [min, max]. Every movement of the
// thumb calls the handler, not only its release; the thumb stays inside the range while the text
// shows the value as stored, outside the range too.
class DepthMapSlider final : public QWidget {
public:
    enum class Style {
        PanelRow, // label column 68 px, slider filling the middle, value 30 px
        Compact,  // label, 4 px gap, slider 80 px, value 28 px
    };
    using Handler = std::function<void(double)>;

    static constexpr int scaleSteps = 10000;

    DepthMapSlider(Style style, const QString &label, double min, double max, Handler onChanged,
                   QWidget *parent = nullptr);

    // Shows a value without calling the handler.
    void setValue(double value);
    double value() const { return _value; }
    double min() const { return _min; }
    double max() const { return _max; }

    QSlider *slider() const { return _slider; }
    QString label() const;
    QString valueText() const;

private:
    void onMoved(int position);

    double _min;
    double _max;
    double _value;
    Handler _onChanged;
    QLabel *_label = nullptr;
    QSlider *_slider = nullptr;
    QLabel *_text = nullptr;
};

} // namespace depth_map
