/*
 * Turns a JSON row into a Signal and back, and picks the description for a language. Reading goes
 * field by field through small converters that answer a malformed value with "none" or a default,
 * so that one bad number does not lose the row; the list of updates is the strict part and throws.
 * Writing uses the same keys and puts an explicit null where an optional field is unset.
 */
#include "features/signals/signal.h"

#include "core/clock.h"
#include "core/log.h"

#include <QJsonArray>

#include <cmath>

namespace signal_values {

std::optional<double> safeDouble(const QJsonValue &value) {
    if (value.isDouble())
        return value.toDouble();
    if (value.isString()) {
        bool ok = false;
        const double parsed = value.toString().trimmed().toDouble(&ok);
        if (ok && std::isfinite(parsed))
            return parsed;
    }
    return std::nullopt;
}

// Leans towards true: only false, a zero and the texts "false", "0" and "no" in any case read as
// false. A missing or null value, an empty text and a list all give true, so a row without
// "is_active" counts as active.
bool safeBoolean(const QJsonValue &value) {
    if (value.isBool())
        return value.toBool();
    if (value.isDouble()) {
        // A whole number is an integer flag; JSON keeps no difference between 0 and 0.0, so both read
        // as false, while a fraction reads as true.
        const QVariant number = value.toVariant();
        if (number.typeId() == QMetaType::LongLong || number.typeId() == QMetaType::Int)
            return number.toLongLong() != 0;
        return true;
    }
    if (value.isString()) {
        const QString text = value.toString().toLower();
        return text != QLatin1String("false") && text != QLatin1String("0") && text != QLatin1String("no");
    }
    return true;
}

// A value that is not text and a text that does not parse both give none; the caller chooses what
// stands in for it.
std::optional<QDateTime> safeDateTime(const QJsonValue &value) {
    if (!value.isString())
        return std::nullopt;
    const QDateTime parsed = parseUtc(value.toString());
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

} // namespace signal_values

namespace {

using namespace signal_values;

// Any value in its text form; a missing one gives the fallback.
QString anyText(const QJsonValue &value, const QString &fallback = {}) {
    if (value.isUndefined() || value.isNull())
        return fallback;
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        // Whole numbers are printed from the 64-bit integer, so a long id such as 9007199254740993
        // keeps its last digit, which a double would round away. Others get 17 significant digits,
        // enough to restore the same double.
        const QVariant number = value.toVariant();
        if (number.typeId() == QMetaType::LongLong)
            return QString::number(number.toLongLong());
        return QString::number(value.toDouble(), 'g', 17);
    }
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Lists and objects have no text form here and end up with the fallback, like a missing value.
    return fallback;
}

// Fractions are cut towards zero, so 12.9 gives 12 and -3.7 gives -3; negative counts are not
// raised to 0. Text must be a whole number: "12" gives 12, "12.5" gives 0.
int readViewsCount(const QJsonValue &value) {
    if (value.isDouble()) {
        const double number = std::trunc(value.toDouble());
        // Must come before the cast, since converting a double outside the range of int is
        // undefined behaviour.
        if (!std::isfinite(number) || std::abs(number) > 2147483647.0)
            return 0;
        return static_cast<int>(number);
    }
    if (value.isString()) {
        bool ok = false;
        const int parsed = value.toString().trimmed().toInt(&ok);
        return ok ? parsed : 0;
    }
    return 0;
}

QJsonValue orNull(const std::optional<double> &number) {
    return number ? QJsonValue(*number) : QJsonValue(QJsonValue::Null);
}

QJsonValue orNull(const std::optional<QDateTime> &when) {
    return when ? QJsonValue(isoText(*when)) : QJsonValue(QJsonValue::Null);
}

// A missing key and a null one both show the value "null"; the true/false flag tells them apart.
// The text is cut to 20 characters to keep the log line short.
void logRow(const QJsonObject &row) {
    const QJsonValue en = row.value(QStringLiteral("description_en"));
    QString shown = anyText(en, QStringLiteral("null"));
    if (shown.size() > 20)
        shown.truncate(20);
    Log::print(QStringLiteral("[SIGNAL.fromMap] id=") +
               anyText(row.value(QStringLiteral("id")), QStringLiteral("null")) +
               QStringLiteral(", description_en in map: ") +
               (row.contains(QStringLiteral("description_en")) ? QStringLiteral("true") : QStringLiteral("false")) +
               QStringLiteral(", value: ") + shown);
}

} // namespace

QString Signal::defaultNote() {
    return QStringLiteral("Past performance does not guarantee future results. Trading involves risk.");
}

// Throws SignalFormatError rather than returning a half-read signal, so a caller reading many rows
// must decide whether one bad row ends the whole read.
Signal Signal::fromMap(const QJsonObject &row) {
    // Logged before anything is read, so a row that throws further down has left its id in the
    // log.
    logRow(row);
    Signal s;
    s.id = anyText(row.value(QStringLiteral("id")));
    s.symbol = anyText(row.value(QStringLiteral("symbol")));
    s.type = anyText(row.value(QStringLiteral("type")), QStringLiteral("BUY"));
    s.entry = anyText(row.value(QStringLiteral("entry")));
    s.sl = safeDouble(row.value(QStringLiteral("sl")));
    s.tp = safeDouble(row.value(QStringLiteral("tp")));
    s.slOriginal = optionalText(row, QStringLiteral("sl_original"));
    s.tpOriginal = optionalText(row, QStringLiteral("tp_original"));
    s.imageUrl = optionalText(row, QStringLiteral("image_url"));
    s.chartUrl = optionalText(row, QStringLiteral("chart_url"));
    s.note = optionalText(row, QStringLiteral("note")).value_or(defaultNote());
    s.description = optionalText(row, QStringLiteral("description"));
    s.descriptionEn = optionalText(row, QStringLiteral("description_en"));
    s.legalNote = optionalText(row, QStringLiteral("legal_note"));
    s.entryType = optionalText(row, QStringLiteral("entry_type"));
    s.isActive = safeBoolean(row.value(QStringLiteral("is_active")));
    s.result = optionalText(row, QStringLiteral("result"));
    // The fallback is the moment of reading, so reading the same row twice can give two signals
    // that compare unequal.
    s.createdAt = safeDateTime(row.value(QStringLiteral("created_at"))).value_or(Clock::now().toLocalTime());
    s.closedAt = safeDateTime(row.value(QStringLiteral("closed_at")));
    s.updatedAt = safeDateTime(row.value(QStringLiteral("updated_at")));
    const QJsonValue updates = row.value(QStringLiteral("updates"));
    // Missing or null leaves the list unset, while an empty array gives an empty list; toMap keeps
    // that difference, writing null for the first and [] for the second.
    if (!updates.isUndefined() && !updates.isNull()) {
        if (!updates.isArray())
            throw SignalFormatError("signal \"updates\" is not a list");
        QList<SignalUpdate> list;
        for (const QJsonValue &item : updates.toArray()) {
            if (!item.isObject())
                throw SignalFormatError("signal \"updates\" holds a value that is not a map");
            list.append(SignalUpdate::fromMap(item.toObject()));
        }
        s.updates = list;
    }
    s.viewsCount = readViewsCount(row.value(QStringLiteral("views_count")));
    return s;
}

// Values come out in their parsed form, not as the row had them: an "sl" that arrived as the text
// "1.25" leaves as the number 1.25.
QJsonObject Signal::toMap() const {
    QJsonValue updatesValue(QJsonValue::Null);
    if (updates) {
        QJsonArray list;
        for (const SignalUpdate &update : *updates)
            list.append(update.toMap());
        updatesValue = list;
    }
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("symbol"), symbol},
                       {QStringLiteral("type"), type},
                       {QStringLiteral("entry"), entry},
                       {QStringLiteral("sl"), orNull(sl)},
                       {QStringLiteral("tp"), orNull(tp)},
                       {QStringLiteral("sl_original"), orNull(slOriginal)},
                       {QStringLiteral("tp_original"), orNull(tpOriginal)},
                       {QStringLiteral("image_url"), orNull(imageUrl)},
                       {QStringLiteral("chart_url"), orNull(chartUrl)},
                       {QStringLiteral("note"), note},
                       {QStringLiteral("description"), orNull(description)},
                       {QStringLiteral("description_en"), orNull(descriptionEn)},
                       {QStringLiteral("legal_note"), orNull(legalNote)},
                       {QStringLiteral("entry_type"), orNull(entryType)},
                       {QStringLiteral("is_active"), isActive},
                       {QStringLiteral("result"), orNull(result)},
                       {QStringLiteral("created_at"), isoText(createdAt)},
                       {QStringLiteral("closed_at"), orNull(closedAt)},
                       {QStringLiteral("updated_at"), orNull(updatedAt)},
                       {QStringLiteral("updates"), updatesValue},
                       {QStringLiteral("views_count"), viewsCount}};
}

// The code must be exactly "en"; "EN" or "en_US" takes the other branch. An empty English text
// counts as none, but the other description is returned as stored, even when empty.
std::optional<QString> Signal::getDescription(const QString &languageCode) const {
    if (languageCode == QLatin1String("en"))
        return descriptionEn && !descriptionEn->isEmpty() ? descriptionEn : std::nullopt;
    return description;
}
