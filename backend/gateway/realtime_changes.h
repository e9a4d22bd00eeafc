#pragma once

#include "realtime_hub.h"
#include "realtime_protocol.h"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>

#include <atomic>
#include <optional>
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

// Follows the capture trigger's notifications (channel "orvanta_realtime") and hands the changes
// to the channels that may have them. The changes that arrived together go in one batch, and
// for each table of a batch one database function decides, in one round trip, which subscriber
// groups (by role and claims) may see which rows and which filters hold: inserts and updates only
// where the group's policies let it select the row, deletes wherever the group's role may select
// from the table. A delete carries the old key only and reaches every delete binding of its table,
// whatever the binding's filter, so that no filter is ever tested on a row gone past the
// policies (as on the hosted service). An update's
// filters are tested on the old row too, so that a row that leaves a filter is told.
class ChangeFeed final {
public:
    ChangeFeed(boost::asio::io_context &io, const Config &config, PgPool &pool, CatalogCache &catalog, Hub &hub);

    void start();
    void stop();

    // Changes in commit order.
    boost::asio::awaitable<void> dispatch(std::vector<Change> batch);

    // Tests a filter against an empty row of the table, so that a value the column's type cannot
    // take is refused when the channel joins rather than failing every change later.
    boost::asio::awaitable<std::optional<std::string>> checkFilter(const Table &table, const rest::Condition &filter);

private:
    boost::asio::awaitable<void> listen();

    boost::asio::io_context &_io;
    const Config &_config;
    PgPool &_pool;
    CatalogCache &_catalog;
    Hub &_hub;
    std::atomic<bool> _stopping{false};
};

} // namespace gateway::realtime
