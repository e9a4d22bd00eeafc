#pragma once

#include <QString>

// The member names of the AI explanation document (one JSON object per calendar event or news
// item and language, in the columns ai_explanation and ai_explanation_en). The calendar's reader
// and the newsroom's reader take the same document, so its names live here once.
namespace ai_document {

inline const QString version = QStringLiteral("version");
inline const QString generatedAt = QStringLiteral("generated_at");
inline const QString publishedAt = QStringLiteral("published_at");
inline const QString eventName = QStringLiteral("event_name");
inline const QString title = QStringLiteral("title");
inline const QString marketContext = QStringLiteral("market_context");
inline const QString numbers = QStringLiteral("numbers");
inline const QString about = QStringLiteral("about");
inline const QString summary = QStringLiteral("summary");
inline const QString description = QStringLiteral("description");
inline const QString scenarios = QStringLiteral("scenarios");
inline const QString watchlist = QStringLiteral("watchlist");
inline const QString disclaimer = QStringLiteral("disclaimer");
// Written by the newsroom's local cache only.
inline const QString countryCode = QStringLiteral("country_code");

// Members of market_context.
inline const QString currency = QStringLiteral("currency");
inline const QString impact = QStringLiteral("impact");

// Members of numbers.
inline const QString previous = QStringLiteral("previous");
inline const QString forecast = QStringLiteral("forecast");
inline const QString actual = QStringLiteral("actual");

// Members of scenarios, and of each scenario.
inline const QString lowerThanForecast = QStringLiteral("lower_than_forecast");
inline const QString equalToForecast = QStringLiteral("equal_to_forecast");
inline const QString higherThanForecast = QStringLiteral("higher_than_forecast");
inline const QString indices = QStringLiteral("indices");
inline const QString fx = QStringLiteral("fx");
inline const QString commodities = QStringLiteral("commodities");

} // namespace ai_document
