#include "features/admin/ceo_dashboard_charts.h"

#include "ui/orvanta_theme.h"

#include <QConicalGradient>
#include <QLinearGradient>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <tuple>

using Theme = OrvantaTheme;

namespace ceo_dashboard {

QColor freeColour() {
    return Theme::primary;
}
QColor premiumColour() {
    return Theme::secondary;
}
QColor deletedColour() {
    return Theme::error;
}
QColor signedOutColour() {
    return Theme::textDisabled;
}
QColor tooltipColour() {
    return {0x1A, 0x1F, 0x2E};
}

namespace {

constexpr int bottomAxis = 24;
constexpr int topMargin = 14;
constexpr int rightMargin = 12;

QColor gridColour() {
    QColor c = Theme::textPrimary;
    c.setAlphaF(0.05);
    return c;
}

QFont sized(int pixels, bool bold = false) {
    QFont font;
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

} // namespace

GradientText::GradientText(const QString &text, int pixelSize, QWidget *parent)
    : QWidget(parent), _text(text), _font(sized(pixelSize, true)) {
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize GradientText::sizeHint() const {
    const QFontMetrics metrics(_font);
    return {metrics.horizontalAdvance(_text) + 4, metrics.height() + 2};
}

void GradientText::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(_font);
    const QFontMetrics metrics(_font);
    const int width = metrics.horizontalAdvance(_text);
    const int x = (this->width() - width) / 2;
    QLinearGradient gradient(x, 0, x + width, 0);
    gradient.setColorAt(0, freeColour());
    gradient.setColorAt(1, premiumColour());
    painter.setPen(QPen(QBrush(gradient), 1));
    painter.drawText(QRect(x, 0, width + 4, height()), Qt::AlignVCenter | Qt::AlignLeft, _text);
}

ChartBase::ChartBase(QWidget *parent) : QWidget(parent) {
    setMouseTracking(true);
    setMinimumHeight(180);
}

void ChartBase::setHovered(int index) {
    const int next = index >= 0 && index < count() ? index : -1;
    if (next == _hovered)
        return;
    _hovered = next;
    update();
}

QRectF ChartBase::plot() const {
    return QRectF(_left, topMargin, std::max(1, width() - _left - rightMargin),
                  std::max(1, height() - topMargin - bottomAxis));
}

void ChartBase::paintBottomLabels(QPainter &painter) const {
    painter.setFont(sized(11));
    painter.setPen(Theme::textDisabled);
    const QStringList labels = bottomLabels();
    const QRectF area = plot();
    for (int i = 0; i < labels.size(); ++i) {
        if (labels.at(i).isEmpty())
            continue;
        const QRectF box(xOf(i) - 24, area.bottom() + 6, 48, bottomAxis - 6);
        painter.drawText(box, Qt::AlignHCenter | Qt::AlignTop, labels.at(i));
    }
}

void ChartBase::paintTooltip(QPainter &painter, const QPointF &anchor, const QList<QColor> &colours,
                             const QList<bool> &bold) const {
    const QStringList lines = tooltipLines(_hovered);
    if (lines.isEmpty())
        return;
    const int lineHeight = 18;
    int width = 0;
    for (int i = 0; i < lines.size(); ++i)
        width = std::max(width, QFontMetrics(sized(12, bold.value(i))).horizontalAdvance(lines.at(i)));
    QRectF box(0, 0, width + 20, lines.size() * lineHeight + 12);
    box.moveCenter(QPointF(anchor.x(), 0));
    box.moveBottom(anchor.y() - 10);
    if (box.top() < 0)
        box.moveTop(anchor.y() + 10);
    box.moveLeft(std::clamp(box.left(), 0.0, std::max(0.0, this->width() - box.width())));
    painter.setPen(Qt::NoPen);
    painter.setBrush(tooltipColour());
    painter.drawRoundedRect(box, 8, 8);
    for (int i = 0; i < lines.size(); ++i) {
        painter.setFont(sized(12, bold.value(i)));
        painter.setPen(colours.value(i, Theme::textDisabled));
        painter.drawText(QRectF(box.left() + 10, box.top() + 6 + i * lineHeight, width + 2, lineHeight),
                         Qt::AlignCenter, lines.at(i));
    }
}

void ChartBase::mouseMoveEvent(QMouseEvent *event) {
    const int n = count();
    if (n == 0)
        return;
    int best = -1;
    double distance = 0;
    for (int i = 0; i < n; ++i) {
        const double d = std::abs(xOf(i) - event->position().x());
        if (best < 0 || d < distance) {
            best = i;
            distance = d;
        }
    }
    setHovered(plot().adjusted(-8, 0, 8, 0).contains(event->position()) ? best : -1);
}

void ChartBase::leaveEvent(QEvent *) {
    setHovered(-1);
}

GrowthChart::GrowthChart(const QList<UserGrowthData> &growth, QWidget *parent)
    : ChartBase(parent), _growth(growth), _interval(calculateInterval(growth)) {
    setObjectName(QStringLiteral("ceo_growth_chart"));
    _left = 52;
    if (!_growth.isEmpty())
        std::tie(_low, _high) = growthAxisRange(_growth, _interval);
}

QList<double> GrowthChart::gridValues() const {
    QList<double> values;
    for (double v = _low; v <= _high + _interval / 1000; v += _interval)
        values.append(v);
    return values;
}

double GrowthChart::xOf(int index) const {
    const QRectF area = plot();
    if (_growth.size() < 2)
        return area.center().x();
    return area.left() + area.width() * index / double(_growth.size() - 1);
}

double GrowthChart::yOf(double value) const {
    const QRectF area = plot();
    // A running total below the axis (more sign-ups read than accounts counted) sits on its floor.
    return area.bottom() - (std::max(value, _low) - _low) / (_high - _low) * area.height();
}

QStringList GrowthChart::bottomLabels() const {
    QStringList labels;
    const int step = growthLabelStep(int(_growth.size()));
    for (int i = 0; i < _growth.size(); ++i)
        labels.append(i % step == 0 ? QLocale::c().toString(_growth.at(i).date.date(), QStringLiteral("dd.MM"))
                                    : QString());
    return labels;
}

QStringList GrowthChart::tooltipLines(int index) const {
    if (index < 0 || index >= _growth.size())
        return {};
    const UserGrowthData &point = _growth.at(index);
    return {growthTooltipDate(point.date), QString::number(point.runningTotal) + QStringLiteral(" użytkowników")};
}

void GrowthChart::paintEvent(QPaintEvent *) {
    if (_growth.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = plot();
    painter.setFont(sized(11));
    QString previous;
    for (double value : gridValues()) {
        const double y = yOf(value);
        painter.setPen(QPen(gridColour(), 1));
        painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
        // Large totals written in K or M can round to the same text: each label once.
        const QString label = formatNumber(qint64(value));
        if (label == previous)
            continue;
        previous = label;
        painter.setPen(Theme::textDisabled);
        painter.drawText(QRectF(0, y - 8, _left - 8, 16), Qt::AlignRight | Qt::AlignVCenter, label);
    }
    QPainterPath line;
    for (int i = 0; i < _growth.size(); ++i) {
        const QPointF p(xOf(i), yOf(_growth.at(i).runningTotal));
        if (i == 0)
            line.moveTo(p);
        else
            line.lineTo(p);
    }
    QPainterPath fill = line;
    fill.lineTo(xOf(int(_growth.size()) - 1), area.bottom());
    fill.lineTo(xOf(0), area.bottom());
    fill.closeSubpath();
    QLinearGradient fade(0, area.top(), 0, area.bottom());
    QColor top = freeColour();
    top.setAlphaF(0.3);
    QColor bottom = freeColour();
    bottom.setAlphaF(0.0);
    fade.setColorAt(0, top);
    fade.setColorAt(1, bottom);
    painter.fillPath(fill, fade);
    painter.setPen(QPen(freeColour(), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(line);
    if (showsDots(int(_growth.size()))) {
        painter.setPen(QPen(Qt::white, 2));
        painter.setBrush(freeColour());
        for (int i = 0; i < _growth.size(); ++i)
            painter.drawEllipse(QPointF(xOf(i), yOf(_growth.at(i).runningTotal)), 4, 4);
    }
    paintBottomLabels(painter);
    if (hovered() >= 0) {
        const QPointF anchor(xOf(hovered()), yOf(_growth.at(hovered()).runningTotal));
        painter.setPen(QPen(gridColour().lighter(), 1, Qt::DashLine));
        painter.drawLine(QPointF(anchor.x(), area.top()), QPointF(anchor.x(), area.bottom()));
        paintTooltip(painter, anchor, {Theme::textDisabled, freeColour()}, {false, true});
    }
}

DailySignupsChart::DailySignupsChart(const QList<DailySignupData> &daily, QWidget *parent)
    : ChartBase(parent), _daily(daily), _top(dailyAxisTop(daily)) {
    setObjectName(QStringLiteral("ceo_daily_chart"));
    _left = 12;
}

double DailySignupsChart::xOf(int index) const {
    const QRectF area = plot();
    const double slot = area.width() / std::max<qsizetype>(1, _daily.size());
    return area.left() + slot * (index + 0.5);
}

QStringList DailySignupsChart::bottomLabels() const {
    QStringList labels;
    const int step = dailyLabelStep(int(_daily.size()));
    for (int i = 0; i < _daily.size(); ++i)
        labels.append(i % step == 0 ? QLocale::c().toString(_daily.at(i).date.date(), QStringLiteral("dd"))
                                    : QString());
    return labels;
}

QStringList DailySignupsChart::tooltipLines(int index) const {
    if (index < 0 || index >= _daily.size())
        return {};
    const DailySignupData &day = _daily.at(index);
    return {dailyTooltipDate(day.date), QStringLiteral("FREE: ") + QString::number(day.freeSignups),
            QStringLiteral("PREMIUM: ") + QString::number(day.premiumSignups)};
}

void DailySignupsChart::paintEvent(QPaintEvent *) {
    if (_daily.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = plot();
    const double unit = area.height() / _top;
    // A line every unit; on a tall axis they would merge into a haze, so whole units at least 20 px apart.
    const double step = std::max(1.0, std::ceil(20.0 / unit));
    painter.setPen(QPen(gridColour(), 1));
    for (double v = 0; v <= _top + 1e-9; v += step)
        painter.drawLine(QPointF(area.left(), area.bottom() - v * unit),
                         QPointF(area.right(), area.bottom() - v * unit));
    const double width = barWidthPx();
    const double radius = std::min(2.0, width / 2);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < _daily.size(); ++i) {
        const DailySignupData &day = _daily.at(i);
        const int total = day.freeSignups + day.premiumSignups;
        if (total <= 0)
            continue;
        const double x = xOf(i) - width / 2;
        const double freeTop = area.bottom() - day.freeSignups * unit;
        const double barTop = area.bottom() - total * unit;
        QPainterPath bar;
        bar.addRoundedRect(QRectF(x, barTop, width, area.bottom() - barTop + radius), radius, radius);
        QPainterPath clip;
        clip.addRect(QRectF(x, barTop, width, area.bottom() - barTop));
        bar = bar.intersected(clip);
        painter.save();
        painter.setClipPath(bar);
        painter.fillRect(QRectF(x, freeTop, width, area.bottom() - freeTop), freeColour());
        painter.fillRect(QRectF(x, barTop, width, freeTop - barTop), premiumColour());
        painter.restore();
    }
    paintBottomLabels(painter);
    if (hovered() >= 0) {
        const DailySignupData &day = _daily.at(hovered());
        const QPointF anchor(xOf(hovered()), area.bottom() - (day.freeSignups + day.premiumSignups) * unit);
        paintTooltip(painter, anchor, {Theme::textDisabled, freeColour(), premiumColour()}, {false, true, true});
    }
}

DistributionRing::DistributionRing(int free, int premium, QWidget *parent)
    : QWidget(parent), _free(free), _premium(premium) {
    setObjectName(QStringLiteral("ceo_distribution_ring"));
    setFixedSize(200, 200);
}

QStringList DistributionRing::sectionLabels() const {
    const int total = _free + _premium;
    return {percentage(_free, total, 0, QStringLiteral("0")) + u'%',
            percentage(_premium, total, 0, QStringLiteral("0")) + u'%'};
}

void DistributionRing::paintEvent(QPaintEvent *) {
    const int total = _free + _premium;
    if (total <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF outer = QRectF(rect()).adjusted(10, 10, -10, -10);
    const double thickness = 34;
    const QRectF middle = outer.adjusted(thickness / 2, thickness / 2, -thickness / 2, -thickness / 2);
    const QStringList labels = sectionLabels();
    const double freeSpan = 360.0 * _free / total;
    struct Section {
        double start;
        double span;
        QColor colour;
        QString label;
    };
    const Section sections[] = {{90.0, -freeSpan, freeColour(), labels.at(0)},
                                {90.0 - freeSpan, -(360.0 - freeSpan), premiumColour(), labels.at(1)}};
    for (const Section &s : sections) {
        if (s.span == 0)
            continue;
        painter.setPen(QPen(s.colour, thickness, Qt::SolidLine, Qt::FlatCap));
        painter.drawArc(middle, int(s.start * 16), int(s.span * 16));
    }
    painter.setFont(sized(12, true));
    painter.setPen(Qt::white);
    for (const Section &s : sections) {
        if (s.span == 0)
            continue;
        const double angle = qDegreesToRadians(s.start + s.span / 2);
        const QPointF centre =
            middle.center() + QPointF(std::cos(angle) * middle.width() / 2, -std::sin(angle) * middle.height() / 2);
        painter.drawText(QRectF(centre.x() - 24, centre.y() - 10, 48, 20), Qt::AlignCenter, s.label);
    }
}

LoadingRing::LoadingRing(QWidget *parent) : QWidget(parent), _controller(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("ceo_loading_ring"));
    setFixedSize(64, 64);
    _controller->setStartValue(0.0);
    _controller->setEndValue(360.0);
    _controller->setDuration(2000);
    _controller->setLoopCount(-1);
    connect(_controller, &QVariantAnimation::valueChanged, this, [this] { update(); });
    _controller->start();
}

bool LoadingRing::isTurning() const {
    return _controller->state() == QAbstractAnimation::Running;
}

void LoadingRing::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF ring = QRectF(rect()).adjusted(5, 5, -5, -5);
    QConicalGradient sweep(ring.center(), -_controller->currentValue().toDouble());
    QColor clear = freeColour();
    clear.setAlphaF(0);
    sweep.setColorAt(0, freeColour());
    sweep.setColorAt(0.75, clear);
    sweep.setColorAt(1, clear);
    painter.setPen(QPen(QBrush(sweep), 5, Qt::SolidLine, Qt::RoundCap));
    painter.drawEllipse(ring);
}

} // namespace ceo_dashboard
