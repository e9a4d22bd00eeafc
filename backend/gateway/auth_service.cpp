#include "auth_service.h"

#include "api_error.h"
#include "config.h"
#include "json_body.h"
#include "jwt.h"
#include "pg_pool.h"
#include "redirect_check.h"
#include "request_context.h"
#include "storage_path.h"

#include <arpa/inet.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <regex>

namespace gateway {

namespace {

constexpr Oid kText = 25;
constexpr Oid kJsonb = 3802;
constexpr Oid kBool = 16;
constexpr Oid kInt4 = 23;
constexpr Oid kUuid = 2950;
constexpr Oid kInterval = 1186;
constexpr int kMinPassword = 8;

std::int64_t nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

nlohmann::json body(const HttpRequest &request) {
    if (trim(request.body).empty())
        return nlohmann::json::object();
    auto parsed = parseJson(request.body);
    if (parsed.refusal == ParsedJson::Refusal::TooDeep)
        throw AuthError(400, "bad_json", "Could not parse request body as JSON: " + parsed.why());
    if (!parsed.ok() || !parsed.value.is_object())
        throw AuthError(400, "bad_json", "Could not parse request body as JSON");
    return std::move(parsed.value);
}

std::optional<std::string> text(const nlohmann::json &j, const char *key) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw AuthError(400, "validation_failed", std::string(key) + " must be a string");
    return it->get<std::string>();
}

std::optional<std::string> object(const nlohmann::json &j, const char *key) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null())
        return std::nullopt;
    if (!it->is_object())
        throw AuthError(400, "validation_failed", std::string(key) + " must be an object");
    return it->dump();
}

// Every access token carries the user metadata, and a token must fit the request header
// limit: metadata that would outgrow this many bytes (as the stored JSON) is refused.
constexpr std::size_t kMaxUserMetadataBytes = 4096;

// `current` merged with `update` as the service stores it: top-level keys replaced, nulls removed.
void checkUserMetadataSize(nlohmann::json current, const std::optional<std::string> &update) {
    if (!update)
        return;
    if (!current.is_object())
        current = nlohmann::json::object();
    const nlohmann::json changes = nlohmann::json::parse(*update);
    for (const auto &[key, value] : changes.items()) {
        if (value.is_null())
            current.erase(key);
        else
            current[key] = value;
    }
    if (current.dump().size() > kMaxUserMetadataBytes)
        throw AuthError(400, "validation_failed",
                        "User metadata is too large: at most " + std::to_string(kMaxUserMetadataBytes) + " bytes");
}

std::optional<std::string> boolean(const nlohmann::json &j, const char *key) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null())
        return std::nullopt;
    if (!it->is_boolean())
        throw AuthError(400, "validation_failed", std::string(key) + " must be true or false");
    return it->get<bool>() ? "true" : "false";
}

const std::regex &uuidPattern() {
    static const std::regex re("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$");
    return re;
}

// "24h", "30m", "90s", "none" as a Postgres interval.
std::optional<std::string> banInterval(const nlohmann::json &j) {
    auto v = text(j, "ban_duration");
    if (!v)
        return std::nullopt;
    if (*v == "none")
        return std::string("0");
    static const std::regex re("^([0-9]{1,7})(h|m|s)$");
    std::smatch m;
    if (!std::regex_match(*v, m, re))
        throw AuthError(400, "validation_failed", "ban_duration must be like 24h, 30m, 90s or none");
    const char *unit = m[2] == "h" ? " hours" : m[2] == "m" ? " minutes" : " seconds";
    return m[1].str() + unit;
}

std::string formEncode(const std::string &v) {
    static const char *hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : v) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

} // namespace

HttpResponse AuthError::toHttp(bool oauthShape) const {
    nlohmann::json j = {{"code", _status}, {"error_code", _code}, {"msg", _message}};
    if (oauthShape) {
        j["error"] = _status == 429 ? "over_request_rate_limit" : "invalid_grant";
        j["error_description"] = _message;
    }
    return HttpResponse::json(_status, j.dump());
}

AuthService::AuthService(const Config &config, PgPool &pool) : _config(config), _pool(pool) {}

boost::asio::awaitable<nlohmann::json> AuthService::call(const HttpRequest &request, std::string function,
                                                         std::vector<Param> params) {
    RequestContext ctx;
    ctx.role = "auth_admin";
    ctx.setClaims({{"role", "auth_admin"}});
    ctx.method = request.method;
    ctx.path = request.path;
    PgStatement s;
    s.sql = "select auth." + function + "(";
    for (std::size_t i = 0; i < params.size(); ++i) {
        s.sql += (i ? ", $" : "$") + std::to_string(i + 1);
        s.params.push_back(params[i].value);
        s.types.push_back(params[i].type);
    }
    s.sql += ")::text";
    std::vector<PgStatement> statements;
    statements.push_back(std::move(s));
    std::vector<PgResult> results;
    try {
        auto lease = co_await _pool.acquire();
        results = co_await runAsCaller(*lease, ctx, _config, std::move(statements), false);
    } catch (const PgError &e) {
        // invalid input such as a malformed id is the caller's fault; anything else is ours
        if (e.sqlstate().rfind("22", 0) == 0)
            throw AuthError(400, "validation_failed", e.what());
        throw AuthError(500, "unexpected_failure", "Database error saving new user");
    } catch (const PgUnavailable &) {
        throw AuthError(503, "service_unavailable", "Database error: the service is unavailable");
    }
    const PGresult *r = results.at(0).get();
    auto parsed = parseJson(PQgetisnull(r, 0, 0) ? "null" : PQgetvalue(r, 0, 0));
    if (!parsed.ok())
        throw AuthError(500, "unexpected_failure", "The database answered " + parsed.why());
    auto answer = std::move(parsed.value);
    if (answer.is_object() && answer.contains("error")) {
        const auto &e = answer["error"];
        throw AuthError(e.value("status", 400), e.value("code", "unexpected_failure"), e.value("message", ""));
    }
    co_return answer;
}

std::string AuthService::amrMethod(const nlohmann::json &result) const {
    const std::string kind = result.value("session_kind", "password");
    if (kind == "recovery")
        return "recovery";
    if (kind == "signup")
        return "otp";
    return "password";
}

std::string AuthService::accessToken(const nlohmann::json &user, const std::string &sessionId,
                                     const std::string &method) const {
    const std::int64_t now = nowSeconds();
    nlohmann::json claims = {
        {"aud", "authenticated"},
        {"exp", now + _config.accessTokenSeconds},
        {"iat", now},
        {"iss", _publicUrl + "/auth/v1"},
        {"sub", user.value("id", "")},
        {"email", user.value("email", "")},
        {"phone", ""},
        {"app_metadata", user.value("app_metadata", nlohmann::json::object())},
        {"user_metadata", user.value("user_metadata", nlohmann::json::object())},
        {"role", "authenticated"},
        {"aal", "aal1"},
        {"amr", nlohmann::json::array({{{"method", method}, {"timestamp", now}}})},
        {"session_id", sessionId},
        {"is_anonymous", false},
    };
    return signJwt(claims, _config.jwtSecret);
}

nlohmann::json AuthService::sessionJson(const nlohmann::json &result) const {
    const auto &user = result.at("user");
    const std::int64_t now = nowSeconds();
    return {{"access_token", accessToken(user, result.value("session_id", ""), amrMethod(result))},
            {"token_type", "bearer"},
            {"expires_in", _config.accessTokenSeconds},
            {"expires_at", now + _config.accessTokenSeconds},
            {"refresh_token", result.value("refresh_token", "")},
            {"user", user}};
}

HttpResponse AuthService::sessionAnswer(const nlohmann::json &result, int status) const {
    return HttpResponse::json(status, sessionJson(result).dump());
}

boost::asio::awaitable<HttpResponse> AuthService::handle(const HttpRequest &request, std::string_view subpath) {
    const bool oauthShape = subpath == "token";
    try {
        const std::string &m = request.method;
        if (subpath == "health" && (m == "GET" || m == "HEAD"))
            co_return HttpResponse::json(
                200, R"({"version":"orvanta-local","name":"GoTrue","description":"Orvanta local authentication"})");
        if (subpath == "settings" && m == "GET")
            co_return HttpResponse::json(200, nlohmann::json{{"external", {{"email", true}, {"phone", false}}},
                                                             {"disable_signup", false},
                                                             {"mailer_autoconfirm", _config.autoconfirm},
                                                             {"phone_autoconfirm", false},
                                                             {"sms_provider", ""}}
                                                  .dump());
        if (subpath == "signup" && m == "POST")
            co_return co_await signUp(request);
        if (subpath == "token" && m == "POST")
            co_return co_await token(request);
        if (subpath == "user" && (m == "GET" || m == "PUT"))
            co_return co_await user(request);
        if (subpath == "logout" && m == "POST")
            co_return co_await logout(request);
        if (subpath == "recover" && m == "POST")
            co_return co_await recover(request);
        if (subpath == "verify" && (m == "GET" || m == "POST"))
            co_return co_await verify(request);
        if (subpath.rfind("admin/", 0) == 0)
            co_return co_await admin(request, subpath.substr(6));
        throw AuthError(404, "not_found", "Not found");
    } catch (const AuthError &e) {
        co_return e.toHttp(oauthShape);
    } catch (const ApiError &e) {
        // token refusals from the shared check
        co_return AuthError(401, "bad_jwt", "invalid JWT: unable to parse or verify signature, " + e.message())
            .toHttp(oauthShape);
    }
}

boost::asio::awaitable<HttpResponse> AuthService::signUp(const HttpRequest &request) {
    const nlohmann::json b = body(request);
    std::optional<std::string> data = object(b, "data");
    if (!data && b.contains("options") && b["options"].is_object())
        data = object(b["options"], "data");
    checkUserMetadataSize(nlohmann::json::object(), data);
    // A sign-up that names no e-mail or phone asks for an anonymous account, which this service
    // does not give: answered as the hosted service answers with anonymous sign-ins off.
    const auto email = text(b, "email");
    const auto phone = text(b, "phone");
    if ((!email || email->empty()) && (!phone || phone->empty()))
        throw AuthError(422, "anonymous_provider_disabled", "Anonymous sign-ins are disabled");
    const auto redirect = request.queryValue("redirect_to");
    std::vector<Param> args = {{text(b, "email"), kText},
                               {text(b, "password"), kText},
                               {data.value_or("{}"), kJsonb},
                               {_config.autoconfirm ? "true" : "false", kBool},
                               {callerAddress(request), kText},
                               {_publicUrl, kText},
                               {redirect ? std::optional<std::string>(redirectTarget(*redirect)) : std::nullopt, kText},
                               {std::to_string(kMinPassword), kInt4}};
    const nlohmann::json result = co_await call(request, "sign_up", std::move(args));
    if (result.contains("refresh_token"))
        co_return sessionAnswer(result);
    // With e-mail confirmation on, the answer is the user alone and the session waits for the link.
    co_return HttpResponse::json(200, result.at("user").dump());
}

namespace {

// The address a server calling for one of its users names in Sb-Forwarded-For (its leftmost entry, an
// IP address), taken only from a request made with the secret key, as the hosted auth server does.
std::optional<std::string> forwardedAddress(const HttpRequest &request, const Config &config) {
    const std::string_view header = request.header("sb-forwarded-for");
    const std::string_view apikey = trim(request.header("apikey"));
    if (header.empty() || apikey.empty())
        return std::nullopt;
    HttpRequest keyOnly;
    keyOnly.headers.emplace_back("apikey", std::string(apikey));
    try {
        if (!authenticate(keyOnly, config).privileged())
            return std::nullopt;
    } catch (const ApiError &) {
        return std::nullopt;
    }
    const std::string first(trim(header.substr(0, header.find(','))));
    in_addr v4{};
    in6_addr v6{};
    char text[INET6_ADDRSTRLEN];
    if (inet_pton(AF_INET, first.c_str(), &v4) != 1) {
        if (inet_pton(AF_INET6, first.c_str(), &v6) != 1)
            return std::nullopt;
        if (!IN6_IS_ADDR_V4MAPPED(&v6))
            return inet_ntop(AF_INET6, &v6, text, sizeof text) ? std::optional<std::string>(text) : std::nullopt;
        // One caller whichever form it is written in.
        std::memcpy(&v4, v6.s6_addr + 12, sizeof v4);
    }
    return inet_ntop(AF_INET, &v4, text, sizeof text) ? std::optional<std::string>(text) : std::nullopt;
}

} // namespace

std::string AuthService::callerAddress(const HttpRequest &request) const {
    if (auto forwarded = forwardedAddress(request, _config))
        return *forwarded;
    // Only the one shared address: a test that means to be one caller comes from a 127.x of its own.
    if (!_config.authCallerByConnection || request.remoteAddress != "127.0.0.1")
        return request.remoteAddress;
    return request.remoteAddress + ":" + std::to_string(request.remotePort);
}

boost::asio::awaitable<HttpResponse> AuthService::token(const HttpRequest &request) {
    const auto grant = request.queryValue("grant_type").value_or("");
    const nlohmann::json b = body(request);
    if (grant == "password") {
        // The attempt is counted in a transaction of its own, so that concurrent sign-ins from one
        // address do not queue on its counter while each password check runs.
        std::vector<Param> attempt = {{text(b, "email"), kText}, {callerAddress(request), kText}};
        co_await call(request, "sign_in_attempt", std::move(attempt));
        std::vector<Param> args = {
            {text(b, "email"), kText}, {text(b, "password"), kText}, {callerAddress(request), kText}};
        const nlohmann::json result = co_await call(request, "sign_in", std::move(args));
        co_return sessionAnswer(result);
    }
    if (grant == "refresh_token") {
        std::vector<Param> args = {{text(b, "refresh_token"), kText},
                                   {std::to_string(_config.refreshReuseSeconds), kInt4}};
        const nlohmann::json result = co_await call(request, "refresh", std::move(args));
        co_return sessionAnswer(result);
    }
    throw AuthError(400, "unsupported_grant_type", "unsupported_grant_type");
}

namespace {

struct Caller {
    std::string userId;
    std::optional<std::string> sessionId;
};

Caller signedInCaller(const HttpRequest &request, const Config &config) {
    if (trim(request.header("authorization")).empty())
        throw AuthError(401, "no_authorization", "This endpoint requires a Bearer token");
    const RequestContext ctx = authenticate(request, config);
    const std::string sub = ctx.claims().value("sub", "");
    if (ctx.role != "authenticated" || !std::regex_match(sub, uuidPattern()))
        throw AuthError(403, "bad_jwt", "invalid claim: missing sub claim");
    Caller c;
    c.userId = sub;
    if (ctx.claims().contains("session_id") && ctx.claims().at("session_id").is_string() &&
        std::regex_match(ctx.claims().at("session_id").get<std::string>(), uuidPattern()))
        c.sessionId = ctx.claims().at("session_id").get<std::string>();
    return c;
}

} // namespace

boost::asio::awaitable<HttpResponse> AuthService::user(const HttpRequest &request) {
    const Caller caller = signedInCaller(request, _config);
    if (request.method == "GET") {
        std::vector<Param> args = {{caller.userId, kUuid}, {caller.sessionId, kUuid}};
        const nlohmann::json result = co_await call(request, "check_session", std::move(args));
        co_return HttpResponse::json(200, result.at("user").dump());
    }
    const nlohmann::json b = body(request);
    if (const auto data = object(b, "data")) {
        // Merged into what is stored now, which a token of this user may not show yet.
        std::vector<Param> who = {{caller.userId, kUuid}, {caller.sessionId, kUuid}};
        const nlohmann::json stored = co_await call(request, "check_session", std::move(who));
        checkUserMetadataSize(stored.at("user").value("user_metadata", nlohmann::json::object()), data);
    }
    const auto redirect = request.queryValue("redirect_to");
    // app_metadata belongs to the server and is ignored here; a new e-mail waits for its confirmation link
    std::vector<Param> args = {
        {caller.userId, kUuid},
        {caller.sessionId, kUuid},
        {text(b, "email"), kText},
        {text(b, "password"), kText},
        {object(b, "data"), kJsonb},
        {std::to_string(kMinPassword), kInt4},
        {_publicUrl, kText},
        {redirect ? std::optional<std::string>(redirectTarget(*redirect)) : std::nullopt, kText}};
    const nlohmann::json result = co_await call(request, "update_user", std::move(args));
    co_return HttpResponse::json(200, result.at("user").dump());
}

boost::asio::awaitable<HttpResponse> AuthService::logout(const HttpRequest &request) {
    const Caller caller = signedInCaller(request, _config);
    const std::string scope = request.queryValue("scope").value_or("global");
    if (scope != "global" && scope != "local" && scope != "others")
        throw AuthError(400, "validation_failed", "Unsupported logout scope");
    std::vector<Param> args = {{caller.userId, kUuid}, {caller.sessionId, kUuid}, {scope, kText}};
    co_await call(request, "sign_out", std::move(args));
    co_return HttpResponse{204, {}, {}};
}

boost::asio::awaitable<HttpResponse> AuthService::recover(const HttpRequest &request) {
    const nlohmann::json b = body(request);
    const auto redirect = request.queryValue("redirect_to");
    std::vector<Param> args = {
        {text(b, "email"), kText},
        {callerAddress(request), kText},
        {_publicUrl, kText},
        {redirect ? std::optional<std::string>(redirectTarget(*redirect)) : std::nullopt, kText}};
    co_await call(request, "recover", std::move(args));
    co_return HttpResponse::json(200, "{}");
}

std::string AuthService::redirectTarget(const std::string &wanted) const {
    // Never an open redirect: the session travels in the fragment of the address.
    if (redirectAllowed(wanted, _config.siteUrl, _config.additionalRedirectUrls))
        return wanted;
    return _config.siteUrl;
}

boost::asio::awaitable<HttpResponse> AuthService::verify(const HttpRequest &request) {
    if (request.method == "POST") {
        const nlohmann::json b = body(request);
        auto tokenText = text(b, "token_hash");
        if (!tokenText)
            tokenText = text(b, "token");
        std::vector<Param> args = {{text(b, "type"), kText}, {tokenText, kText}, {callerAddress(request), kText}};
        const nlohmann::json result = co_await call(request, "verify", std::move(args));
        co_return sessionAnswer(result);
    }
    // The link of a mail: exchange the token and hand the session to the redirect target in the
    // fragment, as the hosted service does.
    const std::string target = redirectTarget(request.queryValue("redirect_to").value_or(""));
    std::string fragment;
    int status = 303;
    try {
        std::vector<Param> args = {
            {request.queryValue("type"), kText}, {request.queryValue("token"), kText}, {callerAddress(request), kText}};
        const nlohmann::json result = co_await call(request, "verify", std::move(args));
        const nlohmann::json s = sessionJson(result);
        fragment = "access_token=" + s["access_token"].get<std::string>() +
                   "&expires_at=" + std::to_string(s["expires_at"].get<std::int64_t>()) +
                   "&expires_in=" + std::to_string(s["expires_in"].get<std::int64_t>()) +
                   "&refresh_token=" + s["refresh_token"].get<std::string>() +
                   "&token_type=bearer&type=" + formEncode(request.queryValue("type").value_or(""));
    } catch (const AuthError &e) {
        if (target.empty())
            throw;
        fragment =
            "error=access_denied&error_code=" + formEncode(e.code()) + "&error_description=" + formEncode(e.what());
    }
    if (target.empty())
        co_return HttpResponse::json(200, "{}");
    HttpResponse r;
    r.status = status;
    r.setHeader("Location", target + "#" + fragment);
    co_return r;
}

boost::asio::awaitable<HttpResponse> AuthService::admin(const HttpRequest &request, std::string_view subpath) {
    const RequestContext ctx = authenticate(request, _config);
    if (!ctx.privileged())
        throw AuthError(403, "not_admin", "User not allowed");
    const std::string &m = request.method;
    if (subpath == "users" && m == "POST") {
        const nlohmann::json b = body(request);
        const auto id = text(b, "id");
        if (id && !std::regex_match(*id, uuidPattern()))
            throw AuthError(400, "validation_failed", "id must be a UUID");
        std::vector<Param> args = {{id, kUuid},
                                   {text(b, "email"), kText},
                                   {text(b, "password"), kText},
                                   {object(b, "user_metadata"), kJsonb},
                                   {object(b, "app_metadata"), kJsonb},
                                   {boolean(b, "email_confirm").value_or("false"), kBool},
                                   {std::to_string(kMinPassword), kInt4}};
        const nlohmann::json result = co_await call(request, "admin_create_user", std::move(args));
        co_return HttpResponse::json(200, result.at("user").dump());
    }
    if (subpath == "users" && m == "GET") {
        auto number = [&](const char *key, int fallback) {
            const auto v = request.queryValue(key);
            if (!v)
                return fallback;
            try {
                return std::stoi(*v);
            } catch (const std::exception &) {
                throw AuthError(400, "validation_failed", std::string(key) + " must be a number");
            }
        };
        std::vector<Param> args = {{std::to_string(number("page", 1)), kInt4},
                                   {std::to_string(number("per_page", 50)), kInt4}};
        const nlohmann::json result = co_await call(request, "admin_list_users", std::move(args));
        HttpResponse r =
            HttpResponse::json(200, nlohmann::json{{"users", result.at("users")}, {"aud", "authenticated"}}.dump());
        r.setHeader("X-Total-Count", std::to_string(result.value("total", 0)));
        co_return r;
    }
    if (subpath.rfind("users/", 0) == 0) {
        const std::string id(subpath.substr(6));
        if (!std::regex_match(id, uuidPattern()))
            throw AuthError(404, "user_not_found", "User not found");
        if (m == "GET") {
            std::vector<Param> args = {{id, kUuid}};
            const nlohmann::json result = co_await call(request, "admin_get_user", std::move(args));
            co_return HttpResponse::json(200, result.at("user").dump());
        }
        if (m == "PUT") {
            const nlohmann::json b = body(request);
            std::vector<Param> args = {{id, kUuid},
                                       {text(b, "email"), kText},
                                       {text(b, "password"), kText},
                                       {object(b, "user_metadata"), kJsonb},
                                       {object(b, "app_metadata"), kJsonb},
                                       {boolean(b, "email_confirm"), kBool},
                                       {banInterval(b), kInterval},
                                       {std::to_string(kMinPassword), kInt4}};
            const nlohmann::json result = co_await call(request, "admin_update_user", std::move(args));
            co_return HttpResponse::json(200, result.at("user").dump());
        }
        if (m == "DELETE") {
            std::vector<Param> args = {{id, kUuid}};
            const nlohmann::json result = co_await call(request, "admin_delete_user", std::move(args));
            // the rows of the user's objects went with the user; their bytes go too
            if (!_config.storageDir.empty() && result.contains("objects"))
                for (const auto &o : result["objects"]) {
                    const std::string bucket = o.value("bucket_id", ""), object = o.value("id", "");
                    std::error_code ec;
                    if (isValidBucketId(bucket) && std::regex_match(object, uuidPattern()))
                        std::filesystem::remove(objectFile(_config.storageDir, bucket, object), ec);
                }
            co_return HttpResponse::json(200, "{}");
        }
    }
    if (subpath == "generate_link" && m == "POST") {
        const nlohmann::json b = body(request);
        const auto redirect = text(b, "redirect_to");
        std::vector<Param> args = {
            {text(b, "type"), kText},
            {text(b, "email"), kText},
            {_publicUrl, kText},
            {redirect ? std::optional<std::string>(redirectTarget(*redirect)) : std::nullopt, kText}};
        const nlohmann::json result = co_await call(request, "admin_generate_link", std::move(args));
        nlohmann::json answer = result.at("user");
        for (auto it = result["properties"].begin(); it != result["properties"].end(); ++it)
            answer[it.key()] = it.value();
        co_return HttpResponse::json(200, answer.dump());
    }
    // Local addition: the mail that would have been sent.
    if (subpath == "outbox" && m == "GET") {
        std::optional<std::string> limit = request.queryValue("limit");
        if (limit &&
            (limit->empty() || limit->find_first_not_of("0123456789") != std::string::npos || limit->size() > 4))
            throw AuthError(400, "validation_failed", "limit must be a number");
        std::vector<Param> args = {{request.queryValue("email"), kText}, {limit, kInt4}};
        const nlohmann::json result = co_await call(request, "admin_outbox", std::move(args));
        co_return HttpResponse::json(200, result.dump());
    }
    throw AuthError(404, "not_found", "Not found");
}

} // namespace gateway
