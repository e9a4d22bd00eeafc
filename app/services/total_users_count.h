#pragma once

#include <QCoroTask>
#include <QJsonValue>

// The number of members, shown by the social page and the dashboard.
class TotalUsersCount final {
public:
    TotalUsersCount() = delete;

    // The procedure get_total_users_count; when it fails, the non-deleted rows of users_auth that
    // the caller may read (the table's rules show a member only their own row, so that counts at
    // most one). 0 when nothing answers. Never throws.
    static QCoro::Task<int> fetch();
    // The procedure's answer as a count: a bare number, or the first row's "total_count"; 0 for
    // anything else.
    static int fromAnswer(const QJsonValue &answer);
};
