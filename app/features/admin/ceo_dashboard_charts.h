#pragma once

#include "features/admin/ceo_dashboard_rules.h"

#include <QColor>
#include <QList>
#include <QStringList>
#include <QWidget>

class QVariantAnimation;

// The growth dashboard's painted figures: the growth line, the daily sign-up bars, the ring of free
// and premium accounts, the loading ring and the gradient texts. Their geometry rules are the pure
// functions of ceo_dashboard_rules.h.
namespace ceo_dashboard {

// The colours that carry meaning, the same in every card, chart and legend.
QColor freeColour();      // free accounts, the growth line, retention, average sign-ups
QColor premiumColour();   // premium accounts, devices seen today, conversion, a rising trend
QColor deletedColour();   // deleted accounts, a falling trend, the error icon
QColor signedOutColour(); // signed-out devices, a flat trend
QColor tooltipColour();

// A text painted with the cyan-to-green gradient.
class GradientText final : public QWidget {
public:
    GradientText(const QString &text, int pixelSize, QWidget *parent = nullptr);
    QString text() const { return _text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _text;
    QFont _font;
};

// Shared by the two charts: the touched entry and its tooltip.
class ChartBase : public QWidget {
public:
    explicit ChartBase(QWidget *parent);
    // The entry under the pointer (-1 for none) and the lines of its tooltip.
    void setHovered(int index);
    int hovered() const { return _hovered; }
    virtual QStringList tooltipLines(int index) const = 0;
    // The bottom axis: the label under each entry, empty where there is none.
    virtual QStringList bottomLabels() const = 0;

protected:
    virtual int count() const = 0;
    virtual double xOf(int index) const = 0;
    QRectF plot() const;
    void paintBottomLabels(QPainter &painter) const;
    void paintTooltip(QPainter &painter, const QPointF &anchor, const QList<QColor> &colours,
                      const QList<bool> &bold) const;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

    int _left = 12;

private:
    int _hovered = -1;
};

class GrowthChart final : public ChartBase {
public:
    GrowthChart(const QList<UserGrowthData> &growth, QWidget *parent = nullptr);
    QStringList tooltipLines(int index) const override;
    QStringList bottomLabels() const override;
    // The value axis: its range and the values of its grid lines (and labels).
    double bottomValue() const { return _low; }
    double topValue() const { return _high; }
    QList<double> gridValues() const;
    QSize sizeHint() const override { return {600, 240}; }

protected:
    int count() const override { return int(_growth.size()); }
    double xOf(int index) const override;
    void paintEvent(QPaintEvent *event) override;

private:
    double yOf(double value) const;

    QList<UserGrowthData> _growth;
    double _interval;
    double _low = 0;
    double _high = 1;
};

class DailySignupsChart final : public ChartBase {
public:
    DailySignupsChart(const QList<DailySignupData> &daily, QWidget *parent = nullptr);
    QStringList tooltipLines(int index) const override;
    QStringList bottomLabels() const override;
    int barWidthPx() const { return barWidth(count()); }
    double axisTop() const { return _top; }
    QSize sizeHint() const override { return {600, 220}; }

protected:
    int count() const override { return int(_daily.size()); }
    double xOf(int index) const override;
    void paintEvent(QPaintEvent *event) override;

private:
    QList<DailySignupData> _daily;
    double _top;
};

// The ring of free and premium accounts, each section labelled with its whole-percent share.
class DistributionRing final : public QWidget {
public:
    DistributionRing(int free, int premium, QWidget *parent = nullptr);
    QStringList sectionLabels() const;
    QSize sizeHint() const override { return {200, 200}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int _free;
    int _premium;
};

// A ring with a cyan sweep that turns once every 2 s.
class LoadingRing final : public QWidget {
public:
    explicit LoadingRing(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {64, 64}; }
    bool isTurning() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVariantAnimation *_controller;
};

} // namespace ceo_dashboard
