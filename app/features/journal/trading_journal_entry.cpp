#include "features/journal/trading_journal_entry.h"

#include "core/json_fields.h"

#include <QJsonArray>

#include <cmath>

namespace {

constexpr const char *record = "TradingJournalEntry";

std::optional<double> number(const QJsonObject &row, const QString &key) {
    const QJsonValue v = row.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isDouble())
        json_fields::wrongKind(key, "a number", record);
    return v.toDouble();
}

bool flag(const QJsonObject &row, const QString &key) {
    return json_fields::optionalFlag(row, key, record).value_or(false);
}

IsoTimestamp time(const QJsonObject &row, const QString &key) {
    const QJsonValue v = row.value(key);
    const auto parsed = v.isString() ? IsoTimestamp::parse(v.toString(), ZonelessTime::Local) : std::nullopt;
    if (!parsed)
        json_fields::wrongKind(key, "an ISO-8601 date-time", record);
    return *parsed;
}

// Only a JSON array is a list; anything else, a list written out as text included, is none.
QStringList stringList(const QJsonObject &row, const QString &key) {
    QStringList items;
    const QJsonValue v = row.value(key);
    if (!v.isArray())
        return items;
    for (const QJsonValue &item : v.toArray())
        items.append(json_fields::valueAsText(item).value_or(QStringLiteral("null")));
    return items;
}

QJsonValue orNull(const std::optional<QString> &v) {
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

QJsonValue orNull(const std::optional<double> &v) {
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

QString fixed(double value, int decimals) {
    return QString::number(value, 'f', decimals);
}

} // namespace

const QStringList &TradingJournalEntry::keys() {
    static const QStringList k = {"id",
                                  "user_id",
                                  "member_id",
                                  "trade_date",
                                  "instrument",
                                  "position_size",
                                  "trade_type",
                                  "order_type",
                                  "entry_price",
                                  "close_price",
                                  "sl_price",
                                  "tp_price",
                                  "setup_description",
                                  "setup_rating",
                                  "timeframes_used",
                                  "pre_trade_thesis",
                                  "pre_trade_emotions",
                                  "pre_entry_screenshot_url",
                                  "post_trade_emotions",
                                  "post_trade_emotions_description",
                                  "post_trade_screenshot_url",
                                  "exit_reason",
                                  "result_pips",
                                  "net_pnl",
                                  "followed_trading_plan",
                                  "followed_money_management",
                                  "perceived_risk",
                                  "macro_impact",
                                  "macro_description",
                                  "was_impulsive",
                                  "part_of_weekly_plan",
                                  "aligned_with_weekly_trend",
                                  "would_take_trade_again",
                                  "final_thoughts",
                                  "trade_status",
                                  "ai_analysis",
                                  "created_at",
                                  "updated_at"};
    return k;
}

TradingJournalEntry TradingJournalEntry::fromJson(const QJsonObject &row) {
    using namespace json_fields;
    TradingJournalEntry e;
    e.id = optionalText(row, "id", record);
    e.userId = requiredText(row, "user_id", record);
    e.memberId = optionalText(row, "member_id", record);
    e.tradeDate = time(row, "trade_date");
    e.instrument = requiredText(row, "instrument", record);
    const auto size = number(row, "position_size");
    if (!size)
        wrongKind("position_size", "a number", record);
    e.positionSize = *size;
    e.tradeType = optionalText(row, "trade_type", record);
    e.orderType = optionalText(row, "order_type", record).value_or(QStringLiteral("Market"));
    e.entryPrice = number(row, "entry_price");
    e.closePrice = number(row, "close_price");
    e.slPrice = number(row, "sl_price");
    e.tpPrice = number(row, "tp_price");
    e.setupDescription = requiredText(row, "setup_description", record);
    e.setupRating = optionalText(row, "setup_rating", record);
    e.timeframesUsed = stringList(row, "timeframes_used");
    e.preTradeThesis = optionalText(row, "pre_trade_thesis", record);
    e.preTradeEmotions = optionalText(row, "pre_trade_emotions", record);
    e.preEntryScreenshotUrl = optionalText(row, "pre_entry_screenshot_url", record);
    e.postTradeEmotions = stringList(row, "post_trade_emotions");
    e.postTradeEmotionsDescription = optionalText(row, "post_trade_emotions_description", record);
    e.postTradeScreenshotUrl = optionalText(row, "post_trade_screenshot_url", record);
    e.exitReason = optionalText(row, "exit_reason", record);
    e.resultPips = number(row, "result_pips");
    e.netPnl = number(row, "net_pnl");
    e.followedTradingPlan = flag(row, "followed_trading_plan");
    e.followedMoneyManagement = flag(row, "followed_money_management");
    e.perceivedRisk = optionalText(row, "perceived_risk", record);
    e.macroImpact = flag(row, "macro_impact");
    e.macroDescription = optionalText(row, "macro_description", record);
    e.wasImpulsive = flag(row, "was_impulsive");
    e.partOfWeeklyPlan = flag(row, "part_of_weekly_plan");
    e.alignedWithWeeklyTrend = flag(row, "aligned_with_weekly_trend");
    e.wouldTakeTradeAgain = optionalText(row, "would_take_trade_again", record);
    e.finalThoughts = optionalText(row, "final_thoughts", record);
    e.tradeStatus = optionalText(row, "trade_status", record).value_or(QStringLiteral("open"));
    e.aiAnalysis = optionalText(row, "ai_analysis", record);
    e.createdAt = time(row, "created_at");
    e.updatedAt = time(row, "updated_at");
    return e;
}

QJsonObject TradingJournalEntry::toJson() const {
    return QJsonObject{
        {"id", orNull(id)},
        {"user_id", userId},
        {"member_id", orNull(memberId)},
        {"trade_date", tradeDate.toString()},
        {"instrument", instrument},
        {"position_size", positionSize},
        {"trade_type", orNull(tradeType)},
        {"order_type", orderType},
        {"entry_price", orNull(entryPrice)},
        {"close_price", orNull(closePrice)},
        {"sl_price", orNull(slPrice)},
        {"tp_price", orNull(tpPrice)},
        {"setup_description", setupDescription},
        {"setup_rating", orNull(setupRating)},
        {"timeframes_used", QJsonArray::fromStringList(timeframesUsed)},
        {"pre_trade_thesis", orNull(preTradeThesis)},
        {"pre_trade_emotions", orNull(preTradeEmotions)},
        {"pre_entry_screenshot_url", orNull(preEntryScreenshotUrl)},
        {"post_trade_emotions", QJsonArray::fromStringList(postTradeEmotions)},
        {"post_trade_emotions_description", orNull(postTradeEmotionsDescription)},
        {"post_trade_screenshot_url", orNull(postTradeScreenshotUrl)},
        {"exit_reason", orNull(exitReason)},
        {"result_pips", orNull(resultPips)},
        {"net_pnl", orNull(netPnl)},
        {"followed_trading_plan", followedTradingPlan},
        {"followed_money_management", followedMoneyManagement},
        {"perceived_risk", orNull(perceivedRisk)},
        {"macro_impact", macroImpact},
        {"macro_description", orNull(macroDescription)},
        {"was_impulsive", wasImpulsive},
        {"part_of_weekly_plan", partOfWeeklyPlan},
        {"aligned_with_weekly_trend", alignedWithWeeklyTrend},
        {"would_take_trade_again", orNull(wouldTakeTradeAgain)},
        {"final_thoughts", orNull(finalThoughts)},
        {"trade_status", tradeStatus},
        {"ai_analysis", orNull(aiAnalysis)},
        {"created_at", createdAt.toString()},
        {"updated_at", updatedAt.toString()},
    };
}

std::optional<QString> TradingJournalEntry::pnlDisplay() const {
    if (!netPnl)
        return std::nullopt;
    const double pnl = *netPnl;
    const QString sign = pnl >= 0 ? QStringLiteral("+") : QString();
    if (std::abs(pnl) >= 10000)
        return sign + fixed(pnl / 1000, 1) + QStringLiteral("k USD");
    return sign + fixed(pnl, 2) + QStringLiteral(" USD");
}

std::optional<QString> TradingJournalEntry::pipsDisplay() const {
    if (!resultPips)
        return std::nullopt;
    return (*resultPips >= 0 ? QStringLiteral("+") : QString()) + fixed(*resultPips, 1) + QStringLiteral(" pips");
}
