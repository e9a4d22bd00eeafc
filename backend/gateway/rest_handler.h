#pragma once

#include "http_types.h"

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace gateway {

struct Config;
class PgPool;
class CatalogCache;
struct RequestContext;
class Catalog;
struct Table;
class PgError;

// /rest/v1/: table queries and writes, and procedures under /rest/v1/rpc/.
class RestHandler final {
public:
    RestHandler(const Config &config, PgPool &pool, CatalogCache &catalog);

    // `subpath` is what follows /rest/v1/.
    boost::asio::awaitable<HttpResponse> handle(const HttpRequest &request, std::string_view subpath);

private:
    // "Key (col)=(value) already exists." for a unique violation the database told without it.
    boost::asio::awaitable<std::optional<std::string>> duplicateDetail(const HttpRequest &request,
                                                                       std::string_view table, const PgError &error);
    boost::asio::awaitable<HttpResponse> read(const HttpRequest &request, const RequestContext &ctx,
                                              const Catalog &catalog, const Table &table);
    boost::asio::awaitable<HttpResponse> write(const HttpRequest &request, const RequestContext &ctx,
                                               const Catalog &catalog, const Table &table);
    boost::asio::awaitable<HttpResponse> rpc(const HttpRequest &request, const RequestContext &ctx,
                                             const Catalog &catalog, std::string_view name);

    const Config &_config;
    PgPool &_pool;
    CatalogCache &_catalog;
};

} // namespace gateway
