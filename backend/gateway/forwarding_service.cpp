#include "forwarding_service.h"

#include "config.h"
#include "log.h"
#include "outside_client.h"
#include "request_context.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <regex>
#include <set>

namespace gateway {

namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

const std::string kCourseFields = "name,naglowek-podgladu,kod-video-2,numer-odcinka,opis-odcinka";

bool matches(const std::string &text, const std::regex &pattern) {
    return std::regex_match(text, pattern);
}

HttpResponse badRequest(const std::string &message) {
    return functionFailure(400, "BAD_REQUEST", message);
}

// The caller's key for the rate limit: its user, else its address.
std::string callerOf(const RequestContext &ctx, const HttpRequest &request) {
    if (ctx.authenticated()) {
        const auto &claims = ctx.claims();
        if (claims.is_object() && claims.contains("sub") && claims["sub"].is_string())
            return "user:" + claims["sub"].get<std::string>();
    }
    return "address:" + request.remoteAddress;
}

// A query of the request that holds only `allowed` names, each at most once.
std::optional<std::map<std::string, std::string>> knownQuery(const HttpRequest &request,
                                                             const std::set<std::string> &allowed) {
    std::map<std::string, std::string> out;
    for (const auto &[name, value] : request.query) {
        if (name == "apikey")
            continue; // the back end's own public key, which some clients add to every address
        if (!allowed.count(name) || out.count(name))
            return std::nullopt;
        out[name] = value;
    }
    return out;
}

// GCC 12 miscompiles initializer lists inside coroutines: the sets and objects are made here.
const std::set<std::string> kCourseQuery{"fields"};
// The course collections the app reads: no other collection goes out with the server's token.
const std::set<std::string> kCourseCollections{
    "674fa6b6ccef521be5d4358c", "674fa742d37305da4f6fc4e8", "674fa6a7b7c9afedbcf62e63",
    "674fa6cdcaf79fd32f07bf81", "674f8c588d7586e9b648321c", "674fa760b7c9afedbcf6cf74",
    "669954ee0fd4c343469b7344", "674fa76f2488a3dc5e189753",
};
const std::set<std::string> kKlinesQuery{"symbol", "interval", "limit"};
const std::set<std::string> kAggregatesQuery{"adjusted", "sort", "limit"};
const std::set<std::string> kFlags{"true", "false"};
const std::set<std::string> kSorts{"asc", "desc"};

std::set<std::string> klineIntervals() {
    return {"1m", "3m", "5m", "15m", "30m", "1h", "2h", "4h", "6h", "8h", "12h", "1d", "3d", "1w", "1M"};
}

// The items of a course as a guest sees them: their ids.
std::string idsOnly(const nlohmann::json &items) {
    nlohmann::json ids = nlohmann::json::array();
    for (const auto &item : items) {
        nlohmann::json kept = nlohmann::json::object();
        if (item.is_object() && item.contains("id") && item["id"].is_string())
            kept["id"] = item["id"];
        ids.push_back(std::move(kept));
    }
    nlohmann::json out = nlohmann::json::object();
    out["items"] = std::move(ids);
    return out.dump();
}

bool wholeNumberIn(const std::string &text, long min, long max) {
    if (text.empty() || text.size() > 7 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const long v = std::stol(text);
    return v >= min && v <= max;
}

// What the function answers when the outside service gave no usable answer.
HttpResponse failureFor(const OutsideError &e) {
    const std::string &service = e.service();
    switch (e.kind()) {
    case OutsideError::Kind::NotConfigured:
        return functionFailure(503, "NOT_CONFIGURED", "The " + service + " is not configured on this server");
    case OutsideError::Kind::TimedOut:
        return functionFailure(504, "UPSTREAM_TIMEOUT", "The " + service + " did not answer in time");
    case OutsideError::Kind::TooLarge:
        return functionFailure(502, "UPSTREAM_TOO_LARGE", "The " + service + "'s answer is too large");
    case OutsideError::Kind::InvalidStatus:
        return functionFailure(502, "UPSTREAM_INVALID", "The " + service + " answered an invalid status");
    case OutsideError::Kind::Unreachable:
        break;
    }
    return functionFailure(502, "UPSTREAM_UNAVAILABLE", "The " + service + " cannot be reached");
}

// Made outside the coroutine, where GCC 12 would miscompile the braced list.
OutsideRequest requestFor(const Config &config, const std::string &service, const std::string &base,
                          const std::string &target, const Headers &headers) {
    return OutsideRequest{service, base, target, headers, config.forwardTimeout, config.forwardMaxBytes};
}

// Forwards one GET and turns what came back into the function's answer: the service's status and
// JSON body; a refusal of the server's own key is the server's fault (502), not the caller's.
boost::asio::awaitable<HttpResponse> forward(const Config &config, const std::string &service, const std::string &base,
                                             const std::string &target, const Headers &headers,
                                             std::optional<nlohmann::json> *parsedOut) {
    OutsideAnswer answer;
    try {
        answer = co_await outsideGet(requestFor(config, service, base, target, headers));
    } catch (const OutsideError &e) {
        // Never the address or the key: only what went wrong.
        if (e.kind() != OutsideError::Kind::NotConfigured)
            Log::line("⚠️", "[FUNCTIONS]", e.what());
        co_return failureFor(e);
    }
    if (answer.status == 401 || answer.status == 403) {
        Log::line("⚠️", "[FUNCTIONS]",
                  service + " refused the server's key (" + std::to_string(answer.status) + ")");
        co_return functionFailure(502, "UPSTREAM_REFUSED", "The " + service + " refused this server's key");
    }
    if (answer.status == 429) {
        HttpResponse r = functionFailure(429, "UPSTREAM_RATE_LIMITED", "The " + service + " asks to wait");
        r.setHeader("Retry-After", wholeNumberIn(answer.retryAfter, 0, 86400) ? answer.retryAfter : "1");
        co_return r;
    }
    if (!answer.json) {
        if (answer.status == 200)
            co_return functionFailure(502, "UPSTREAM_INVALID", "The " + service + "'s answer is not JSON");
        // An error page of the service: its status, without a body we cannot vouch for.
        co_return functionFailure(answer.status, "UPSTREAM_ERROR",
                                  "The " + service + " answered " + std::to_string(answer.status));
    }
    if (parsedOut)
        *parsedOut = std::move(answer.json);
    co_return HttpResponse::json(answer.status, std::move(answer.body));
}

} // namespace

HttpResponse functionFailure(int status, const std::string &code, const std::string &message) {
    return HttpResponse::json(status, nlohmann::json{{"code", code}, {"message", message}}.dump());
}

std::optional<int> RateLimiter::take(const std::string &caller, std::chrono::steady_clock::time_point now) {
    std::lock_guard lock(_mutex);
    if (_buckets.size() > 100000) {
        // Callers idle long enough to have a full bucket again are forgotten.
        const auto refill = std::chrono::duration<double>(60.0 * _burst / _perMinute);
        for (auto it = _buckets.begin(); it != _buckets.end();)
            it = now - it->second.at > refill ? _buckets.erase(it) : std::next(it);
    }
    auto [it, fresh] = _buckets.try_emplace(caller, Bucket{double(_burst), now});
    Bucket &b = it->second;
    if (!fresh) {
        const double seconds = std::chrono::duration<double>(now - b.at).count();
        b.tokens = std::min(double(_burst), b.tokens + seconds * _perMinute / 60.0);
        b.at = now;
    }
    if (b.tokens >= 1) {
        b.tokens -= 1;
        return std::nullopt;
    }
    const double wait = (1 - b.tokens) * 60.0 / _perMinute;
    return std::max(1, static_cast<int>(std::ceil(wait)));
}

ForwardingService::ForwardingService(const Config &config)
    : _config(config), _limiter(config.forwardRatePerMinute, config.forwardRateBurst) {}

bool ForwardingService::handles(std::string_view name) {
    return name == "course-content" || name == "market-data";
}

std::optional<HttpResponse> ForwardingService::throttle(const RequestContext &ctx, const HttpRequest &request) {
    const auto wait = _limiter.take(callerOf(ctx, request), std::chrono::steady_clock::now());
    if (!wait)
        return std::nullopt;
    HttpResponse r = functionFailure(429, "RATE_LIMITED", "Too many requests; try again later");
    r.setHeader("Retry-After", std::to_string(*wait));
    return r;
}

boost::asio::awaitable<HttpResponse> ForwardingService::handle(const HttpRequest &request, const RequestContext &ctx,
                                                               std::string_view name, std::string_view subPath) {
    if (request.method != "GET")
        co_return functionFailure(405, "METHOD_NOT_ALLOWED", "Method not allowed");
    if (name == "market-data" && !ctx.authenticated())
        co_return functionFailure(401, "SIGN_IN_REQUIRED", "The trading sandbox's market data needs a signed-in member");
    if (auto refused = throttle(ctx, request))
        co_return std::move(*refused);
    if (name == "course-content")
        co_return co_await courseContent(request, ctx, subPath);
    co_return co_await marketData(request, subPath);
}

boost::asio::awaitable<HttpResponse> ForwardingService::courseContent(const HttpRequest &request,
                                                                      const RequestContext &ctx,
                                                                      std::string_view subPath) {
    static const std::regex items("/v2/collections/([0-9a-f]{24})/items");
    std::smatch m;
    const std::string path(subPath);
    if (!std::regex_match(path, m, items) || !kCourseCollections.count(m[1].str()))
        co_return functionFailure(404, "NOT_FOUND", "Requested function was not found");
    const auto query = knownQuery(request, kCourseQuery);
    if (!query)
        co_return badRequest("Only the query parameter fields is accepted");
    if (_config.courseContentToken.empty())
        co_return functionFailure(503, "NOT_CONFIGURED", "The course-content service is not configured on this server");
    const std::string target = "/v2/collections/" + m[1].str() + "/items?fields=" + kCourseFields;
    std::optional<nlohmann::json> parsed;
    Headers headers;
    headers.emplace_back("Authorization", "Bearer " + _config.courseContentToken);
    headers.emplace_back("Accept", "application/json");
    HttpResponse answer = co_await forward(_config, "course-content service", _config.courseContentBaseUrl, target,
                                           headers, &parsed);
    if (answer.status != 200 || !parsed)
        co_return answer;
    if (!parsed->is_object() || !(*parsed).contains("items") || !(*parsed)["items"].is_array())
        co_return functionFailure(502, "UPSTREAM_INVALID", "The course-content service's answer has no items");
    if (ctx.authenticated())
        co_return answer;
    // A guest sees how many episodes a course has, not the episodes.
    co_return HttpResponse::json(200, idsOnly((*parsed)["items"]));
}

boost::asio::awaitable<HttpResponse> ForwardingService::marketData(const HttpRequest &request,
                                                                   std::string_view subPath) {
    const std::string path(subPath);
    if (path == "/api/v3/klines") {
        static const std::regex symbol("[A-Z0-9]{1,20}");
        static const std::set<std::string> intervals = klineIntervals();
        const auto query = knownQuery(request, kKlinesQuery);
        if (!query || !query->count("symbol") || !matches(query->at("symbol"), symbol) ||
            !query->count("interval") || !intervals.count(query->at("interval")) ||
            (query->count("limit") && !wholeNumberIn(query->at("limit"), 1, 1000)))
            co_return badRequest("Klines need a symbol, a known interval and a limit of 1 to 1000");
        std::string target = "/api/v3/klines?symbol=" + query->at("symbol") + "&interval=" + query->at("interval");
        if (query->count("limit"))
            target += "&limit=" + query->at("limit");
        co_return co_await forward(_config, "exchange", _config.exchangeRestUrl, target, Headers(), nullptr);
    }
    static const std::regex aggregates(
        "/v2/aggs/ticker/([A-Za-z0-9:._-]{1,32})/range/([0-9]{1,4})/(minute|hour|day|week|month|quarter|year)/"
        "([0-9]{4}-[0-9]{2}-[0-9]{2})/([0-9]{4}-[0-9]{2}-[0-9]{2})");
    std::smatch m;
    if (std::regex_match(path, m, aggregates)) {
        const auto query = knownQuery(request, kAggregatesQuery);
        const auto valueIs = [&](const char *name, const std::set<std::string> &allowed) {
            return !query->count(name) || allowed.count(query->at(name)) > 0;
        };
        if (!query || !valueIs("adjusted", kFlags) || !valueIs("sort", kSorts) ||
            (query->count("limit") && !wholeNumberIn(query->at("limit"), 1, 50000)))
            co_return badRequest("Aggregates take adjusted, sort and a limit of 1 to 50000 only");
        if (_config.providerApiKey.empty())
            co_return functionFailure(503, "NOT_CONFIGURED", "The market-data provider is not configured on this server");
        std::string target = "/v2/aggs/ticker/" + m[1].str() + "/range/" + m[2].str() + "/" +
                             m[3].str() + "/" + m[4].str() + "/" + m[5].str() + "?";
        for (const std::string &name : kAggregatesQuery)
            if (query->count(name))
                target += name + "=" + query->at(name) + "&";
        target += "apiKey=" + percentEncode(_config.providerApiKey);
        co_return co_await forward(_config, "market-data provider", _config.providerRestUrl, target, Headers(),
                                   nullptr);
    }
    co_return functionFailure(404, "NOT_FOUND", "Requested function was not found");
}

} // namespace gateway
