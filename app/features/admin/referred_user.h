#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <array>
#include <optional>

// A member referred under an affiliate's code, as the affiliate panel and the referral-code manager
// show it, and the rules both screens apply to such lists.
namespace referrals {

struct ReferredUser {
    QString userId;
    QString email;
    QString firstName;
    QString lastName;
    // The stored status as it came (any case), none when missing.
    std::optional<QString> membershipStatus;
    QString vantageUserId; // empty = none

    // A record of get_affiliate_referrals, or an account row of the fallback read, which carries
    // the member's id under `id` instead of `user_id`.
    static ReferredUser fromRecord(const QJsonObject &record);

    // Statuses come in any case; "ACTIVE" is a paying member as well.
    bool isPremium() const;
    bool isFree() const;
    // The first and last name joined by one blank, trimmed.
    QString fullName() const;
    // The full name, or the part of the e-mail before its first "@" when there is none.
    QString displayName() const;
    // Whether the lower-cased, trimmed `query` is part of the e-mail, a name, "first last" or the
    // Vantage ID (an empty query matches everyone).
    bool matches(const QString &query) const;

private:
    // Lower-cased once, since the search runs on every keystroke.
    std::array<QString, 5> _searchable;
};

struct StatusCounts {
    int all = 0;
    int free = 0;
    int premium = 0;
};
StatusCounts countStatuses(const QList<ReferredUser> &users);

// The users whose fields hold the search text (lower-cased and trimmed), in list order; all of
// them for a blank text.
QList<ReferredUser> filterUsers(const QList<ReferredUser> &users, const QString &searchText);

// What a contact dialog's answer writes: nothing (none) when it was dismissed or repeats the stored
// value; otherwise the text, or null for an empty text. A contact never set differs from every
// text, the empty one included.
std::optional<QJsonValue> contactChange(const std::optional<QString> &current, const std::optional<QString> &answer);

// The number a broker-number dialog's answer sends: none when it was dismissed or repeats the
// current number (none counting as empty); the empty text clears.
std::optional<QString> vantageChange(const QString &current, const std::optional<QString> &answer);

} // namespace referrals
