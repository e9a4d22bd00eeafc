#pragma once

#include "http_types.h"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace gateway {

struct Config;
struct RequestContext;

// Calls per caller: a bucket of `burst` calls that refills at `perMinute`. Thread-safe.
class RateLimiter final {
public:
    RateLimiter(int perMinute, int burst) : _perMinute(perMinute), _burst(burst) {}
    // Takes one call; when the bucket is empty, answers the whole seconds until the next one.
    std::optional<int> take(const std::string &caller, std::chrono::steady_clock::time_point now);

private:
    struct Bucket {
        double tokens = 0;
        std::chrono::steady_clock::time_point at;
    };
    int _perMinute;
    int _burst;
    std::mutex _mutex;
    std::map<std::string, Bucket> _buckets;
};

// The server functions that forward to outside services with the keys the server holds, so that
// the app carries none:
//   course-content/v2/collections/ID/items  the course-content service's items of a collection;
//                                            a guest gets the items' ids only (the episode counts
//                                            the course cards show), a member the whole items
//   market-data/api/v3/klines               the crypto exchange's klines         (members only)
//   market-data/v2/aggs/ticker/...          the market-data provider's aggregates (members only)
// Only these paths and their known parameters go out (live quotes are the quote relay's, read from
// public.market_quotes: no path here spends the quotes key); every answer is size-capped and
// time-limited, and checked to be JSON.
class ForwardingService final {
public:
    explicit ForwardingService(const Config &config);

    static bool handles(std::string_view name);
    boost::asio::awaitable<HttpResponse> handle(const HttpRequest &request, const RequestContext &ctx,
                                                std::string_view name, std::string_view subPath);
    // A 429 with Retry-After when the caller has used up its calls.
    std::optional<HttpResponse> throttle(const RequestContext &ctx, const HttpRequest &request);

private:
    boost::asio::awaitable<HttpResponse> courseContent(const HttpRequest &request, const RequestContext &ctx,
                                                       std::string_view subPath);
    boost::asio::awaitable<HttpResponse> marketData(const HttpRequest &request, std::string_view subPath);

    const Config &_config;
    RateLimiter _limiter;
};

// The answer every function gives a refusal: {"code", "message"}.
HttpResponse functionFailure(int status, const std::string &code, const std::string &message);

} // namespace gateway
