#include "supabase/query_result.h"

#include <QJsonArray>

namespace supabase {

QList<QJsonObject> QueryResult::rows() const {
    QList<QJsonObject> list;
    if (data.isObject()) {
        list.append(data.toObject());
    } else if (data.isArray()) {
        const QJsonArray array = data.toArray();
        list.reserve(array.size());
        for (const QJsonValue &v : array)
            if (v.isObject())
                list.append(v.toObject());
    }
    return list;
}

std::optional<QJsonObject> QueryResult::row() const {
    if (data.isObject())
        return data.toObject();
    if (data.isArray() && !data.toArray().isEmpty() && data.toArray().first().isObject())
        return data.toArray().first().toObject();
    return std::nullopt;
}

} // namespace supabase
