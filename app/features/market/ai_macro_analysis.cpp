#include "features/market/ai_macro_analysis.h"

#include "core/iso_date_time.h"
#include "core/log.h"
#include "features/market/ai_document_keys.h"
#include "features/market/json_text.h"

#include <QJsonArray>

#include <stdexcept>

namespace {

std::optional<QString> textMember(const QJsonObject &map, const QString &key) {
    return json_text::textForm(map.value(key));
}

} // namespace

NumbersData NumbersData::fromMap(const QJsonObject &map) {
    return {AiMacroAnalysis::fmtPercent(textMember(map, ai_document::previous)),
            AiMacroAnalysis::fmtPercent(textMember(map, ai_document::forecast)),
            AiMacroAnalysis::fmtPercent(textMember(map, ai_document::actual))};
}

ScenarioData ScenarioData::fromMap(const QJsonObject &map) {
    return {textMember(map, ai_document::summary), AiMacroAnalysis::toList(map.value(ai_document::indices)),
            AiMacroAnalysis::toList(map.value(ai_document::fx)),
            AiMacroAnalysis::toList(map.value(ai_document::commodities))};
}

ScenariosData ScenariosData::fromMap(const QJsonObject &map) {
    ScenariosData data;
    if (const auto m = json_text::objectMember(map, ai_document::lowerThanForecast))
        data.lowerThanForecast = ScenarioData::fromMap(*m);
    if (const auto m = json_text::objectMember(map, ai_document::equalToForecast))
        data.equalToForecast = ScenarioData::fromMap(*m);
    if (const auto m = json_text::objectMember(map, ai_document::higherThanForecast))
        data.higherThanForecast = ScenarioData::fromMap(*m);
    return data;
}

MarketContext MarketContext::fromMap(const QJsonObject &map) {
    return {textMember(map, ai_document::currency), textMember(map, ai_document::impact)};
}

std::optional<AiMacroAnalysis> AiMacroAnalysis::tryParse(const QString &text) {
    if (text.trimmed().isEmpty())
        return std::nullopt;
    try {
        QString error;
        const auto decoded = json_text::decode(text, &error);
        if (!decoded)
            throw std::invalid_argument(QStringLiteral("FormatException: ").append(error).toStdString());
        if (!decoded->isObject())
            return std::nullopt;
        return fromMap(decoded->toObject());
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("❌ [AI_MACRO] Error parsing JSON: ") + QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

AiMacroAnalysis AiMacroAnalysis::fromMap(const QJsonObject &map) {
    // Read in the document's order; the members not stored are still checked for their kind.
    (void)textMember(map, ai_document::version);
    if (const auto generated = textMember(map, ai_document::generatedAt))
        (void)parseIsoDateTime(*generated, ZonelessTime::Local);
    (void)textMember(map, ai_document::eventName);
    if (const auto context = json_text::objectMember(map, ai_document::marketContext))
        (void)MarketContext::fromMap(*context);
    AiMacroAnalysis analysis;
    if (const auto numbers = json_text::objectMember(map, ai_document::numbers))
        analysis.numbers = NumbersData::fromMap(*numbers);
    analysis.about = textMember(map, ai_document::about);
    if (const auto scenarios = json_text::objectMember(map, ai_document::scenarios))
        analysis.scenarios = ScenariosData::fromMap(*scenarios);
    analysis.watchlist = toList(map.value(ai_document::watchlist));
    (void)textMember(map, ai_document::disclaimer);
    return analysis;
}

QString AiMacroAnalysis::fmtPercent(const std::optional<QString> &text) {
    if (!text || text->trimmed().isEmpty())
        return QStringLiteral("—");
    const QString trimmed = text->trimmed();
    if (trimmed.contains(u'%'))
        return trimmed;
    bool ok = false;
    const double number = trimmed.toDouble(&ok);
    if (ok && std::isfinite(number))
        return QString::number(number, 'f', 2) + u'%';
    return trimmed;
}

QStringList AiMacroAnalysis::toList(const QJsonValue &value) {
    QStringList items;
    if (value.isArray()) {
        for (const QJsonValue &item : value.toArray())
            items.append(json_text::plain(item));
    } else if (value.isString()) {
        for (const QString &piece : value.toString().split(u','))
            if (!piece.trimmed().isEmpty())
                items.append(piece.trimmed());
    }
    return items;
}
