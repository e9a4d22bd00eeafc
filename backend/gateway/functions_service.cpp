#include "functions_service.h"

#include "api_error.h"
#include "catalog.h"
#include "config.h"
#include "forwarding_service.h"
#include "json_body.h"
#include "pg_pool.h"
#include "request_context.h"
#include "sql_builder.h"

#include <nlohmann/json.hpp>

namespace gateway {

namespace {

constexpr Oid kJsonb = 3802;
constexpr Oid kText = 25;

HttpResponse failure(int status, const std::string &code, const std::string &message) {
    return HttpResponse::json(status, nlohmann::json{{"code", code}, {"message", message}}.dump());
}

} // namespace

FunctionsService::FunctionsService(const Config &config, PgPool &pool, CatalogCache &catalog,
                                   ForwardingService &forwarding)
    : _config(config)
    , _pool(pool)
    , _catalog(catalog)
    , _forwarding(forwarding) {}

boost::asio::awaitable<HttpResponse> FunctionsService::handle(const HttpRequest &request, std::string_view path) {
    const std::string_view name = path.substr(0, path.find('/'));
    const std::string_view subPath = path.substr(name.size());
    if (trim(request.header("authorization")).empty() && trim(request.header("apikey")).empty())
        co_return failure(401, "UNAUTHORIZED_NO_AUTH_HEADER", "Missing authorization header");
    RequestContext ctx;
    try {
        ctx = authenticate(request, _config);
    } catch (const ApiError &e) {
        co_return failure(401, "UNAUTHORIZED_INVALID_JWT_FORMAT", "Invalid JWT: " + e.message());
    }
    if (ForwardingService::handles(name))
        co_return co_await _forwarding.handle(request, ctx, name, subPath);
    if (!subPath.empty())
        co_return failure(404, "NOT_FOUND", "Requested function was not found");
    const auto catalog = _catalog.current();
    if (!catalog->hasServerFunction(name))
        co_return failure(404, "NOT_FOUND", "Requested function was not found");
    RequestContext runAs = ctx;
    if (catalog->runsAsService(name))
        runAs.role = "service_role";
    if (request.method != "POST" && request.method != "GET")
        co_return failure(405, "METHOD_NOT_ALLOWED", "Method not allowed");

    std::optional<std::string> body;
    if (!trim(request.body).empty()) {
        const auto parsed = parseJson(request.body);
        if (parsed.refusal == ParsedJson::Refusal::TooDeep)
            co_return failure(400, "BAD_REQUEST", "The body must be JSON: " + parsed.why());
        if (!parsed.ok())
            co_return failure(400, "BAD_REQUEST", "The body must be JSON");
        body = request.body;
    }
    // Functions that answer addresses of the back end (an uploaded file's) build them on this.
    PgStatement base;
    base.sql = "select set_config('request.public_url', $1, true)";
    base.params = {_publicUrl};
    base.types = {kText};
    PgStatement s;
    s.sql = "select " + quoteIdent("functions") + "." + quoteIdent(std::string(name)) + "($1, $2)::text";
    s.params = {body, ctx.claimsText()};
    s.types = {kJsonb, kJsonb};
    std::vector<PgStatement> statements;
    statements.push_back(std::move(base));
    statements.push_back(std::move(s));
    std::vector<PgResult> results;
    try {
        auto lease = co_await _pool.acquire();
        results = co_await runAsCaller(*lease, runAs, _config, std::move(statements), false);
    } catch (const PgError &e) {
        // A function chooses its refusal with SQLSTATE PTnnn; other errors keep the REST mapping.
        co_return HttpResponse::json(statusForSqlState(e.sqlstate(), ctx.authenticated()),
                                     nlohmann::json{{"error", e.what()}, {"code", e.sqlstate()}}.dump());
    } catch (const PgUnavailable &) {
        co_return failure(503, "UNAVAILABLE", "The database is unavailable");
    }
    const PGresult *r = results.at(1).get();
    const auto parsed = parseJson(PQgetisnull(r, 0, 0) ? "null" : PQgetvalue(r, 0, 0));
    if (!parsed.ok())
        co_return failure(500, "INVALID_ANSWER", "The function answered " + parsed.why());
    const auto &answer = parsed.value;
    if (answer.is_object() && answer.contains("status") && answer["status"].is_number_integer()) {
        const int status = answer["status"].get<int>();
        if (status < 200 || status > 599)
            co_return failure(500, "INVALID_STATUS", "The function answered an invalid status");
        if (status == 204)
            co_return HttpResponse{204, {}, {}};
        co_return HttpResponse::json(status, answer.contains("body") ? answer["body"].dump() : std::string("null"));
    }
    co_return HttpResponse::json(200, answer.dump());
}

} // namespace gateway
