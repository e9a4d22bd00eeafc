#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// What the manager's user search derives from account rows (maps of users_auth rows as the back
// end returns them), kept free of widgets.
namespace manager_search {

// The second trader's referral code, matched in any case.
inline const QString brastowCode = QStringLiteral("brastow");

// The status filter values of the referred list.
inline const QString filterAll = QStringLiteral("all");
inline const QString filterFree = QStringLiteral("free");
inline const QString filterPremium = QStringLiteral("premium");

// The status group: PREMIUM or ACTIVE in any case is premium; any other status, or none, is free.
bool isPremium(const QJsonObject &row);
// The first and last name joined and trimmed, else the e-mail before its first "@".
QString displayName(const QJsonObject &row);
// The first letters of the first and last name, upper-cased.
QString initials(const QJsonObject &row);
// The broker account number; empty when it is not set.
QString vantageId(const QJsonObject &row);
// `created_at` as "dd.MM.yyyy", read from the stamp itself: a stamp with a zone or offset gives
// its UTC date. Text that does not parse comes back unchanged.
QString formatJoinDate(const QString &createdAt);

// The typed e-mail as it is looked up: trimmed and lower-cased.
QString prepareEmail(const QString &typed);
// Why a prepared e-mail is not looked up, or none when it is.
std::optional<QString> emailProblem(const QString &prepared);

struct GroupCounts {
    int all = 0;
    int free = 0;
    int premium = 0;
};
// Over the whole list, whatever the search text.
GroupCounts countGroups(const QList<QJsonObject> &rows);

// The rows whose e-mail, names or broker number hold the search text (ignoring case), then those
// of the filter's status group; in list order.
QList<QJsonObject> filterAccounts(const QList<QJsonObject> &rows, const QString &searchText, const QString &filter);

bool containsId(const QList<QJsonObject> &rows, const QString &id);

} // namespace manager_search
