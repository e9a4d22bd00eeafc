#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>

#include <optional>

namespace supabase {

// What a table query or a procedure answered.
struct QueryResult {
    // An array of rows; one row (an object) after single() or maybeSingle(); a procedure's value;
    // null when no row came back (maybeSingle() on no row, a write without select(), head()).
    QJsonValue data;
    // The total the service counted, after count(); none otherwise.
    std::optional<qint64> count;
    int status = 0;

    // The rows as objects: the array's objects, the one row, or none.
    QList<QJsonObject> rows() const;
    // The one row (or the first); none when there is none.
    std::optional<QJsonObject> row() const;
};

} // namespace supabase
