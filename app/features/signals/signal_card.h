#pragma once

#include "features/signals/signal.h"

#include <QColor>
#include <QFrame>

#include <optional>

class ClampedLabel;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The earlier card of one trade signal, told in the trader's own voice ("Wchodzę po cenie",
// "SL ustawiam na poziomie", ...): its direction pill and badge, the publication (and closing)
// time in the user's zone, the Polish description with TP2 and TP3 read out of it, the chart, the
// entry and levels, every update as stored, and the disclaimer.
//
// Frame texts follow the string table (S); the description and the updates are the Polish fields
// whatever the reader's language. The card marks its signal viewed the first time it is shown.
class SignalCard final : public QFrame {
    Q_OBJECT
public:
    static constexpr int shortDescriptionLength = 200;
    static constexpr int shortDescriptionLines = 4;

    // `isAdmin` is kept for the callers' sake; nothing on this card depends on it.
    SignalCard(const Signal &signal, bool isAdmin, bool isClosed, QWidget *parent = nullptr);

    const Signal &signal() const { return _signal; }
    bool isAdmin() const { return _isAdmin; }
    bool isClosed() const { return _isClosed; }
    bool isExpanded() const { return _expanded; }
    QColor accentColour() const;
    void setExpanded(bool expanded);

    // Green for a type of exactly "BUY" (case matters), else red; the trend icon rises for any
    // type holding "BUY" in upper case, so "buy" rises on red.
    static QColor directionColour(const QString &type);
    static bool rising(const QString &type);
    // The closed badge: "BE" for no result, else "Zysk"/"Strata" before the result, or "BE".
    static QString resultBadgeText(const std::optional<QString> &result, bool polish);
    // The shortest text that reads back as the value, with at least one decimal: "1.085", "2.0".
    static QString shortestDecimal(double value);
    // The description without its TP2 and TP3 entries; other numbers stay.
    static QString cleanDescription(const std::optional<QString> &description);
    // The price written after "TP2:" or "TP3:" in the description, as written.
    static std::optional<QString> takeProfitFromDescription(const std::optional<QString> &description, int number);
    // Whether a description needs the more/less link.
    static bool isLongDescription(const QString &text);
    // "dd.MM.yyyy HH:mm" in the user's zone for a UTC time, "N/A" for none.
    static QString formatDate(const std::optional<QDateTime> &time);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void build();
    void buildHeader(QVBoxLayout *column);
    void buildTimes(QVBoxLayout *column);
    void buildDescription(QVBoxLayout *column);
    void buildChart(QVBoxLayout *column);
    void buildTradingLines(QVBoxLayout *column);
    void buildUpdates(QVBoxLayout *column);

    const Signal _signal;
    const bool _isAdmin;
    const bool _isClosed;
    bool _expanded = false;
    bool _markedViewed = false;
    ClampedLabel *_collapsed = nullptr;
    QLabel *_full = nullptr;
    QPushButton *_toggle = nullptr;
};
