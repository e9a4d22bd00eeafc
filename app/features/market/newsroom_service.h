#pragma once

#include "features/market/news_event.h"

#include <QCoroTask>
#include <QJsonValue>
#include <QList>

#include <optional>

namespace supabase {
class SupabaseClient;
}

// The reader of table news: pages of items, newest first, in one language ("en" reads the English
// document, anything else the Polish one). Rows that cannot be read are skipped with a console line.
class NewsroomService final {
public:
    NewsroomService() = delete;

    // Rows offset to offset + limit - 1. Throws BackendError when the back end fails or answers no
    // list, so that a caller can tell a failure from the end of the feed.
    static QCoro::Task<QList<NewsEvent>> fetchNewsEvents(QString language, int limit, int offset = 0);

    // One row to one item; none when the row cannot be read.
    static std::optional<NewsEvent> _parseNewsEvent(const QJsonObject &row, const QString &language);
    // A row's "timestamp": with a zone a UTC instant, without one a local time; none otherwise.
    static std::optional<QDateTime> _parseTimestamp(const QJsonValue &value);

    // Tests read through a client of their own (nullptr: the process-wide one).
    static void useClient(supabase::SupabaseClient *client);

private:
    static supabase::SupabaseClient &_supabase();
};
