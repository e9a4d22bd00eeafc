/*
 * Turns a referral record into a ReferredUser, counts and searches lists of them, and works out
 * what a dialog's answer has to write. fromRecord prepares lower-cased search keys once, and
 * filterUsers lower-cases and trims the query once, so matches needs only plain substring tests.
 * The two change functions return none when there is nothing to write, which differs from an
 * answer that clears the value.
 */
#include "features/admin/referred_user.h"

#include "features/admin/back_office.h"

namespace referrals {

using back_office::rowText;

ReferredUser ReferredUser::fromRecord(const QJsonObject &record) {
    ReferredUser user;
    user.userId = rowText(record, "user_id");
    if (user.userId.isEmpty())
        user.userId = rowText(record, "id");
    user.email = rowText(record, "email");
    user.firstName = rowText(record, "first_name");
    user.lastName = rowText(record, "last_name");
    const QJsonValue status = record.value(QStringLiteral("membership_status"));
    if (status.isString())
        user.membershipStatus = status.toString();
    user.vantageUserId = rowText(record, "vantage_user_id");
    // Joined so that a search for "anna now" finds Anna Nowak, which neither name alone would
    // match. The keys are copies: changing a name or the e-mail after fromRecord leaves the search
    // on the old text.
    const QString joined = QString(user.firstName + u' ' + user.lastName).toLower();
    user._searchable = {user.email.toLower(), user.firstName.toLower(), user.lastName.toLower(), joined,
                        user.vantageUserId.toLower()};
    return user;
}

bool ReferredUser::isPremium() const {
    if (!membershipStatus)
        return false;
    const QString status = membershipStatus->trimmed().toUpper();
    return status == QLatin1String("PREMIUM") || status == QLatin1String("ACTIVE");
}

bool ReferredUser::isFree() const {
    return membershipStatus && membershipStatus->trimmed().toUpper() == QLatin1String("FREE");
}

QString ReferredUser::fullName() const {
    return QString(firstName + u' ' + lastName).trimmed();
}

QString ReferredUser::displayName() const {
    const QString name = fullName();
    if (!name.isEmpty())
        return name;
    return email.section(u'@', 0, 0);
}

bool ReferredUser::matches(const QString &query) const {
    if (query.isEmpty())
        return true;
    for (const QString &field : _searchable)
        if (field.contains(query))
            return true;
    return false;
}

StatusCounts countStatuses(const QList<ReferredUser> &users) {
    StatusCounts counts;
    // Counts users of neither kind too, so premium and free need not add up to it: PREMIUM, free
    // and a missing status give 3, 1 and 1.
    counts.all = int(users.size());
    for (const ReferredUser &user : users) {
        if (user.isPremium())
            ++counts.premium;
        else if (user.isFree())
            ++counts.free;
    }
    return counts;
}

QList<ReferredUser> filterUsers(const QList<ReferredUser> &users, const QString &searchText) {
    const QString query = searchText.toLower().trimmed();
    if (query.isEmpty())
        return users;
    QList<ReferredUser> shown;
    for (const ReferredUser &user : users)
        if (user.matches(query))
            shown.append(user);
    return shown;
}

std::optional<QJsonValue> contactChange(const std::optional<QString> &current, const std::optional<QString> &answer) {
    if (!answer || (current && *current == *answer))
        return std::nullopt;
    // Reached for an empty answer only if the stored contact is missing or holds text; a stored
    // empty text has already returned none above.
    if (answer->isEmpty())
        return QJsonValue(QJsonValue::Null);
    return QJsonValue(*answer);
}

std::optional<QString> vantageChange(const QString &current, const std::optional<QString> &answer) {
    if (!answer || *answer == current)
        return std::nullopt;
    return *answer;
}

} // namespace referrals
