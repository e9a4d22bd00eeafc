#pragma once

#include "core/iso_timestamp.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// One trade of a member's journal: a row of trading_journal_entries. Read strictly: a value of the
// wrong JSON type in any field fails the whole read (std::invalid_argument), so that a malformed
// row is never shown as a trade with defaults.
struct TradingJournalEntry {
    std::optional<QString> id;
    QString userId;
    std::optional<QString> memberId;
    IsoTimestamp tradeDate;
    QString instrument;
    double positionSize = 0;
    std::optional<QString> tradeType;
    QString orderType = QStringLiteral("Market");
    std::optional<double> entryPrice;
    std::optional<double> closePrice;
    std::optional<double> slPrice;
    std::optional<double> tpPrice;
    QString setupDescription;
    std::optional<QString> setupRating;
    QStringList timeframesUsed;
    std::optional<QString> preTradeThesis;
    std::optional<QString> preTradeEmotions;
    std::optional<QString> preEntryScreenshotUrl;
    QStringList postTradeEmotions;
    std::optional<QString> postTradeEmotionsDescription;
    std::optional<QString> postTradeScreenshotUrl;
    std::optional<QString> exitReason;
    std::optional<double> resultPips;
    std::optional<double> netPnl;
    bool followedTradingPlan = false;
    bool followedMoneyManagement = false;
    std::optional<QString> perceivedRisk;
    bool macroImpact = false;
    std::optional<QString> macroDescription;
    bool wasImpulsive = false;
    bool partOfWeeklyPlan = false;
    bool alignedWithWeeklyTrend = false;
    std::optional<QString> wouldTakeTradeAgain;
    std::optional<QString> finalThoughts;
    QString tradeStatus = QStringLiteral("open");
    std::optional<QString> aiAnalysis;
    IsoTimestamp createdAt;
    IsoTimestamp updatedAt;

    // The 38 keys in the order toJson writes them.
    static const QStringList &keys();

    static TradingJournalEntry fromJson(const QJsonObject &row);
    QJsonObject toJson() const;

    bool isOpen() const { return tradeStatus == QLatin1String("open"); }
    bool isClosed() const { return tradeStatus == QLatin1String("closed"); }
    // "+250.00 USD", "-75.50 USD", "+12.5k USD" (from 10000 up, either sign); none without a result.
    std::optional<QString> pnlDisplay() const;
    // "+15.0 pips", "-3.5 pips"; none without pips.
    std::optional<QString> pipsDisplay() const;

    bool operator==(const TradingJournalEntry &) const = default;
};
