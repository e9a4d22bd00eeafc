#pragma once

#include "realtime_hub.h"
#include "realtime_protocol.h"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>

#include <atomic>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace gateway {
struct Config;
class PgPool;
class CatalogCache;
struct Table;
class Catalog;
} // namespace gateway

namespace gateway::realtime {

// Follows the capture trigger's notifications (channel "orvanta_realtime") and hands each change
// to the channels that may have it: inserts and updates only where the subscriber's role and
// claims may select the row, read again in one transaction per change (one pipelined round trip
// for all subscribers); filters are tested in Postgres on the row (an update also on the old row,
// so a row that leaves a filter is told too); deletes carry the old row's key columns only, are
// filtered on them only and reach only roles that may select from the table.
class ChangeFeed final {
public:
    ChangeFeed(boost::asio::io_context &io, const Config &config, PgPool &pool, CatalogCache &catalog, Hub &hub);

    void start();
    void stop();

    boost::asio::awaitable<void> dispatch(Change change);

    // Tests a filter against an empty row of the table, so that a value the column's type cannot
    // take is refused when the channel joins rather than failing every change later.
    boost::asio::awaitable<std::optional<std::string>> checkFilter(const Table &table, const rest::Condition &filter);

private:
    boost::asio::awaitable<void> listen();
    // The row by its key as each group of subscribers may see it (none where it may not).
    boost::asio::awaitable<std::vector<std::optional<std::string>>>
    readRow(const Catalog &catalog, const Table &table, const nlohmann::json &key,
            const std::vector<const RequestContext *> &callers);
    // Which of the roles may select from the table at all.
    boost::asio::awaitable<std::set<std::string>> selectors(const Table &table, const std::set<std::string> &roles);
    // Which (filter, row) pairs match; a pair that cannot be tested does not match.
    boost::asio::awaitable<std::vector<bool>>
    testFilters(const Catalog &catalog, const Table &table,
                const std::vector<std::pair<const rest::Condition *, const nlohmann::json *>> &pairs);

    boost::asio::io_context &_io;
    const Config &_config;
    PgPool &_pool;
    CatalogCache &_catalog;
    Hub &_hub;
    std::atomic<bool> _stopping{false};
};

} // namespace gateway::realtime
