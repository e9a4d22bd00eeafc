#include "request_context.h"

#include "api_error.h"
#include "config.h"
#include "http_types.h"
#include "jwt.h"

#include <cctype>
#include <chrono>
#include <optional>

namespace gateway {

namespace {

std::int64_t nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool isUuid(const std::string &s) {
    if (s.size() != 36)
        return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? s[i] != '-' : !std::isxdigit(static_cast<unsigned char>(s[i])))
            return false;
    }
    return true;
}

std::string joined(const std::vector<std::string> &items) {
    std::string out;
    for (const auto &item : items)
        out += (out.empty() ? "" : ",") + item;
    return out;
}

ApiError refused(std::string why) {
    return ApiError(401, "PGRST301", std::move(why));
}

PgStatement settings(const RequestContext &ctx, const Config &config, bool readOnly) {
    PgStatement s;
    s.preparedName = "orvanta_request_settings";
    // request.address is the connection's own peer, never a header: rate limits count per caller on it.
    // A signed-in caller's token outlives nothing: a user who no longer exists is refused here.
    s.sql = "select set_config('role', $1, true), set_config('request.jwt.claims', $2, true), "
            "set_config('statement_timeout', $3, true), set_config('transaction_read_only', $4, true), "
            "set_config('request.method', $5, true), set_config('request.path', $6, true), "
            "set_config('request.address', $7, true), set_config('request.download_hosts', $9, true), "
            "auth.require_user($8::uuid)";
    std::optional<std::string> user;
    // By the claims, not the role: a server function run as the service role still answers for them.
    const auto &claims = ctx.claims();
    if (const auto role = claims.find("role"); role != claims.end() && *role == "authenticated") {
        if (const auto sub = claims.find("sub");
            sub != claims.end() && sub->is_string() && isUuid(sub->get_ref<const std::string &>()))
            user = sub->get<std::string>();
    }
    s.params = {ctx.role,
                ctx.claimsText(),
                std::to_string(config.statementTimeoutMs),
                readOnly ? "on" : "off",
                ctx.method,
                ctx.path,
                ctx.address,
                std::move(user),
                joined(config.downloadHosts)};
    s.types = {25, 25, 25, 25, 25, 25, 25, 25, 25};
    return s;
}

std::shared_ptr<const VerifiedToken> madeToken(nlohmann::json claims) {
    auto token = std::make_shared<VerifiedToken>();
    token->claimsText = claims.dump();
    if (const auto role = claims.find("role"); role != claims.end() && role->is_string())
        token->role = role->get<std::string>();
    token->claims = std::move(claims);
    return token;
}

const std::shared_ptr<const VerifiedToken> &anonymousToken() {
    static const std::shared_ptr<const VerifiedToken> anonymous = madeToken({{"role", "anon"}});
    return anonymous;
}

PgStatement plain(const char *sql) {
    PgStatement s;
    s.sql = sql;
    return s;
}

} // namespace

const nlohmann::json &RequestContext::claims() const {
    return (_token ? _token : anonymousToken())->claims;
}

const std::string &RequestContext::claimsText() const {
    return (_token ? _token : anonymousToken())->claimsText;
}

void RequestContext::setToken(std::shared_ptr<const VerifiedToken> token) {
    _token = std::move(token);
}

void RequestContext::setClaims(nlohmann::json claims) {
    _token = madeToken(std::move(claims));
}

RequestContext authenticate(const HttpRequest &request, const Config &config) {
    RequestContext ctx;
    ctx.method = request.method;
    ctx.path = request.path;
    ctx.address = request.remoteAddress;
    JwtPolicy policy;
    policy.roles = config.roles;
    policy.audience = config.jwtAudience;
    policy.now = nowSeconds();
    std::optional<TokenVerifier> uncached;
    const TokenVerifier &verifier = config.tokens ? *config.tokens : uncached.emplace(config.jwtSecret, 2);

    std::string_view token;
    const std::string_view authorization = trim(request.header("authorization"));
    if (!authorization.empty()) {
        if (authorization.size() < 7 || toLower(authorization.substr(0, 7)) != "bearer ")
            throw refused("Authorization header is not a bearer token");
        token = trim(authorization.substr(7));
        if (token.empty())
            throw refused("Authorization header holds no token");
    }
    const std::string_view apikey = trim(request.header("apikey"));
    std::optional<TokenVerifier::Result> apikeyCheck;
    if (!apikey.empty()) {
        apikeyCheck = verifier.verify(apikey, policy);
        if (!apikeyCheck->ok())
            throw ApiError(401, "PGRST301", "Invalid API key", std::nullopt,
                           "Double check your Supabase `anon` or `service_role` API key.");
        if (token.empty())
            token = apikey;
    }
    if (token.empty())
        return ctx;
    // the same text under the same policy checks out the same: verify it once
    TokenVerifier::Result check =
        apikeyCheck && token == apikey ? std::move(*apikeyCheck) : verifier.verify(token, policy);
    if (!check.ok())
        throw refused(check.error);
    ctx.role = check.token->role;
    ctx.setToken(std::move(check.token));
    return ctx;
}

asio::awaitable<std::vector<PgResult>> runAsCaller(PgConnection &conn, const RequestContext &ctx, const Config &config,
                                                   std::vector<PgStatement> statements, bool readOnly,
                                                   std::function<bool(const std::vector<PgResult> &)> commitIf) {
    const std::size_t count = statements.size();
    std::vector<PgStatement> batch;
    batch.reserve(count + 3);
    // A read needs no explicit transaction: statements up to the pipeline's sync share one.
    const bool explicitTx = !readOnly || commitIf;
    if (explicitTx)
        batch.push_back(plain("begin"));
    batch.push_back(settings(ctx, config, readOnly));
    for (auto &s : statements)
        batch.push_back(std::move(s));
    if (explicitTx && !commitIf)
        batch.push_back(plain("commit"));
    const std::size_t first = explicitTx ? 2 : 1;

    std::vector<PgResult> results;
    std::exception_ptr failure;
    try {
        results = co_await conn.run(batch);
    } catch (const PgError &) {
        failure = std::current_exception();
    }
    if (failure) {
        // Leave the connection outside any transaction so that it can serve the next request.
        if (conn.healthy() && PQtransactionStatus(conn.raw()) != PQTRANS_IDLE) {
            try {
                std::vector<PgStatement> rollback{plain("rollback")};
                co_await conn.run(rollback);
            } catch (const std::exception &) {
            }
        }
        std::rethrow_exception(failure);
    }
    std::vector<PgResult> mine;
    for (std::size_t i = 0; i < count; ++i)
        mine.push_back(std::move(results[first + i]));
    if (commitIf) {
        const bool commit = commitIf(mine);
        std::vector<PgStatement> finish{plain(commit ? "commit" : "rollback")};
        co_await conn.run(finish);
    }
    co_return mine;
}

ApiError apiErrorFrom(const PgError &error, const RequestContext &ctx) {
    return ApiError(statusForSqlState(error.sqlstate(), ctx.authenticated()), error.sqlstate(), error.what(),
                    error.detail(), error.hint());
}

ApiError apiErrorFrom(const PgUnavailable &error) {
    if (error.timedOut())
        return ApiError(504, "PGRST003", "Timed out acquiring connection from connection pool.");
    return ApiError(503, "PGRST000", "Database client error. Retrying the connection.");
}

} // namespace gateway
