#pragma once

#include <QString>

#include <optional>

namespace auth {

// The signed-in member's account profile, from the users_auth row. A value: a changed profile is
// always a new record.
struct UserProfile {
    QString memberId;
    QString email;
    std::optional<QString> firstName;
    std::optional<QString> lastName;
    std::optional<QString> bio;
    std::optional<QString> avatarUrl;
    bool isAdmin = false;

    bool operator==(const UserProfile &) const = default;
};

} // namespace auth
