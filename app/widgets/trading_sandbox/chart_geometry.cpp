#include "widgets/trading_sandbox/chart_geometry.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace trading_sandbox::chart_geometry {

double bodyWidth(double plotWidth, int candleCount) {
    if (candleCount <= 0)
        return 2;
    return std::clamp(plotWidth / candleCount * 0.7, 2.0, 20.0);
}

double candleX(int index, int candleCount, qint64 openMs, qint64 startMs, qint64 endMs, double plotWidth) {
    if (candleCount >= 10)
        return timeToX(openMs, startMs, endMs, plotWidth);
    return (index + 0.5) / candleCount * plotWidth;
}

QString formatPrice(double price, int digits) {
    return QString::number(price, 'f', digits);
}

QList<PriceLabel> priceLabels(double yMin, double yMax, double plotHeight, int digits) {
    QList<PriceLabel> labels;
    labels.reserve(13);
    for (int i = 0; i <= 12; ++i) {
        const double price = yMax - i / 12.0 * (yMax - yMin);
        if (!std::isfinite(price))
            continue;
        labels.append({topMargin + i / 12.0 * plotHeight, formatPrice(price, digits)});
    }
    return labels;
}

QList<int> timeLabelIndices(int candleCount) {
    QList<int> indices;
    const int k = std::min(candleCount, 10);
    for (int i = 0; i < k; ++i) {
        const int index = int(std::round(double(i) * candleCount / k));
        if (index < candleCount)
            indices.append(index);
    }
    return indices;
}

QString timeLabelText(const QDateTime &time) {
    static constexpr std::array<const char *, 12> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDateTime local = time.toLocalTime();
    const QDate date = local.date();
    const QTime clock = local.time();
    return QStringLiteral("%1 %2 %3:%4")
        .arg(date.day())
        .arg(QLatin1StringView(months[size_t(date.month() - 1)]))
        .arg(clock.hour(), 2, 10, QLatin1Char('0'))
        .arg(clock.minute(), 2, 10, QLatin1Char('0'));
}

QRectF positionLabelBox(double lineY, QSizeF textSize, double boxHeight) {
    const double height = textSize.height() + 4;
    double top = lineY - height - 1;
    top = std::min(top, boxHeight - bottomMargin - height);
    top = std::max(top, topMargin);
    return {5, top, textSize.width() + 4, height};
}

QRectF priceTagBox(double lineY, QSizeF textSize, QSizeF box) {
    const double width = textSize.width() + 6;
    const double height = textSize.height() + 6;
    const double left = plotWidth(box.width()) + (priceStripWidth - width) / 2;
    double top = lineY - height / 2;
    top = std::min(top, box.height() - bottomMargin - height);
    top = std::max(top, topMargin);
    return {left, top, width, height};
}

} // namespace trading_sandbox::chart_geometry
