#pragma once

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>

#include <chrono>
#include <functional>
#include <optional>

class QWidget;

// Which market session runs now. region "USA", "Europe", "Asia", "Weekend" or "Closed"; phase
// "pre-market", "session" or "post-market" (none for "Weekend" and "Closed"); label the stored
// Polish label.
struct TradingSession {
    QString region;
    std::optional<QString> phase;
    QString label;

    bool operator==(const TradingSession &) const = default;
};

// An open ("open") or close ("close") of a regular session still to come today.
struct UpcomingSessionEvent {
    QString emoji;
    QString label;
    std::chrono::milliseconds remaining{0};

    bool operator==(const UpcomingSessionEvent &) const = default;
};

// The trading-session clock: pure functions of the current instant (Clock) and the zone database.
// Each region's phases are read on its own wall clock and only on its Monday to Friday; the
// forex weekend runs from Friday 17:00 to Sunday 17:00 New York time. No holidays are known.
class TradingSessionService final {
public:
    TradingSessionService() = delete;

    static TradingSession getCurrentTradingSession();
    // The opens and closes still to come today on each region's weekday, soonest first; for the
    // weekend the forex open on Sunday 17:00 New York time.
    static QList<UpcomingSessionEvent> getUpcomingEvents(const TradingSession &current);

    static QString getLocalizedLabel(const QWidget *context, const TradingSession &session);
    static QString getRegionEmoji(const QString &region);
    static QColor getSessionColor(const TradingSession &session);

    // Replaces the zone database (tests; an invalid zone stands for a missing one). nullptr
    // restores it.
    static void setZoneSourceForTesting(std::function<QTimeZone(const QByteArray &)> source);

private:
    static std::optional<TradingSession> _getUSASession(const QDateTime &instant);
    static std::optional<TradingSession> _getEuropeSession(const QDateTime &instant);
    static std::optional<TradingSession> _getAsiaSession(const QDateTime &instant);
    static bool _isForexWeekendClosed(const QDateTime &instant);
};
