#pragma once

#include "http_types.h"

#include <boost/asio/awaitable.hpp>

#include <string>
#include <string_view>

namespace gateway {

struct Config;
class PgPool;
class CatalogCache;
class ForwardingService;

// /functions/v1/NAME: calls the SQL function functions."NAME"(body, claims) as the caller and
// answers its status and JSON body. Names are checked against the catalogue. The functions that
// forward to outside services (ForwardingService) take the path after their name as well.
class FunctionsService final {
public:
    FunctionsService(const Config &config, PgPool &pool, CatalogCache &catalog, ForwardingService &forwarding);

    boost::asio::awaitable<HttpResponse> handle(const HttpRequest &request, std::string_view name);
    // Where the gateway can be reached; functions read it as the setting request.public_url.
    void setPublicUrl(std::string url) { _publicUrl = std::move(url); }

    // Bodies may carry a small file in base64 (an avatar).
    static constexpr std::size_t kMaxBodyBytes = 8 * 1024 * 1024;

private:
    const Config &_config;
    PgPool &_pool;
    CatalogCache &_catalog;
    ForwardingService &_forwarding;
    std::string _publicUrl;
};

} // namespace gateway
