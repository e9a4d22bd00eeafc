/*
 * Turns account rows into what the user search shows: status groups, names, counts and a narrowed
 * list. The functions keep no state and leave the rows they are given unchanged. isPremium()
 * decides the group for both countGroups() and filterAccounts(), which keeps the counts in step
 * with the filtered list. Typed e-mail goes through prepareEmail() first, because emailProblem()
 * expects trimmed text.
 */
#include "features/admin/manager_search_rules.h"

#include "core/iso_date_time.h"
#include "features/admin/back_office.h"

#include <QJsonValue>

namespace manager_search {

using back_office::rowText;

bool isPremium(const QJsonObject &row) {
    const QJsonValue status = row.value(QStringLiteral("membership_status"));
    // A missing, null or non-text status counts as FREE. The text is not trimmed, so "Active" is
    // premium but " active" is not.
    const QString group = status.isString() ? status.toString().toUpper() : QStringLiteral("FREE");
    return group == QLatin1String("PREMIUM") || group == QLatin1String("ACTIVE");
}

QString displayName(const QJsonObject &row) {
    // The trim also removes the joining space when one name is empty, and leaves nothing when both
    // are.
    const QString name = QString(rowText(row, "first_name") + u' ' + rowText(row, "last_name")).trimmed();
    if (!name.isEmpty())
        return name;
    return rowText(row, "email").section(u'@', 0, 0);
}

QString initials(const QJsonObject &row) {
    return rowText(row, "first_name").left(1).toUpper() + rowText(row, "last_name").left(1).toUpper();
}

QString vantageId(const QJsonObject &row) {
    return rowText(row, "vantage_user_id");
}

QString formatJoinDate(const QString &createdAt) {
    const auto parsed = parseIsoDateTime(createdAt, ZonelessTime::Local);
    if (!parsed)
        return createdAt;
    return parsed->toString(QStringLiteral("dd.MM.yyyy"));
}

QString prepareEmail(const QString &typed) {
    return typed.trimmed().toLower();
}

std::optional<QString> emailProblem(const QString &prepared) {
    if (prepared.isEmpty())
        return QStringLiteral("Wpisz adres email");
    if (!prepared.contains(u'@') || !prepared.contains(u'.'))
        return QStringLiteral("Nieprawidłowy format email");
    return std::nullopt;
}

GroupCounts countGroups(const QList<QJsonObject> &rows) {
    GroupCounts counts;
    counts.all = int(rows.size());
    for (const QJsonObject &row : rows)
        ++(isPremium(row) ? counts.premium : counts.free);
    return counts;
}

QList<QJsonObject> filterAccounts(const QList<QJsonObject> &rows, const QString &searchText, const QString &filter) {
    const QString query = searchText.toLower();
    QList<QJsonObject> shown;
    for (const QJsonObject &row : rows) {
        if (!query.isEmpty()) {
            bool found = false;
            // Each column is searched on its own, so the text has to lie within one of them.
            for (const char *key : {"email", "first_name", "last_name", "vantage_user_id"})
                found = found || rowText(row, key).toLower().contains(query);
            if (!found)
                continue;
        }
        // Any other filter value, "all" included, lets both groups through.
        if (filter == filterFree && isPremium(row))
            continue;
        if (filter == filterPremium && !isPremium(row))
            continue;
        shown.append(row);
    }
    return shown;
}

bool containsId(const QList<QJsonObject> &rows, const QString &id) {
    for (const QJsonObject &row : rows)
        if (row.value(QStringLiteral("id")).toString() == id)
            return true;
    return false;
}

} // namespace manager_search
