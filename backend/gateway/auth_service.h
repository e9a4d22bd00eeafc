#pragma once

#include "http_types.h"

#include <nlohmann/json.hpp>

#include <boost/asio/awaitable.hpp>

#include <libpq-fe.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gateway {

struct Config;
class PgPool;
struct RequestContext;

// /auth/v1/: sign-up, password and refresh-token grants, the user, sign-out, recovery links,
// and the administration calls that need the service key. The work is done by SQL functions
// in the auth schema; this class checks tokens, signs access tokens and shapes the answers as
// the hosted service does.
class AuthService final {
public:
    AuthService(const Config &config, PgPool &pool);

    // `publicUrl` is where the gateway can be reached, for the links in mails.
    void setPublicUrl(std::string url) { _publicUrl = std::move(url); }

    boost::asio::awaitable<HttpResponse> handle(const HttpRequest &request, std::string_view subpath);

    // An access token for a session answer of the SQL functions.
    std::string accessToken(const nlohmann::json &user, const std::string &sessionId, const std::string &method) const;

private:
    struct Param {
        std::optional<std::string> value;
        Oid type;
    };
    boost::asio::awaitable<nlohmann::json> call(const HttpRequest &request, std::string function,
                                                std::vector<Param> params);
    HttpResponse sessionAnswer(const nlohmann::json &result, int status = 200) const;
    nlohmann::json sessionJson(const nlohmann::json &result) const;
    std::string amrMethod(const nlohmann::json &result) const;

    boost::asio::awaitable<HttpResponse> signUp(const HttpRequest &request);
    boost::asio::awaitable<HttpResponse> token(const HttpRequest &request);
    boost::asio::awaitable<HttpResponse> user(const HttpRequest &request);
    boost::asio::awaitable<HttpResponse> logout(const HttpRequest &request);
    boost::asio::awaitable<HttpResponse> recover(const HttpRequest &request);
    boost::asio::awaitable<HttpResponse> verify(const HttpRequest &request);
    boost::asio::awaitable<HttpResponse> admin(const HttpRequest &request, std::string_view subpath);

    std::string redirectTarget(const std::string &wanted) const;
    // Whom the per-address counts of sign-up, sign-in, recovery and verification count.
    std::string callerAddress(const HttpRequest &request) const;

    const Config &_config;
    PgPool &_pool;
    std::string _publicUrl;
};

// An auth refusal in the service's shape: {code, error_code, msg}.
class AuthError final : public std::exception {
public:
    AuthError(int status, std::string code, std::string message)
        : _status(status)
        , _code(std::move(code))
        , _message(std::move(message)) {}
    int status() const { return _status; }
    const std::string &code() const { return _code; }
    const char *what() const noexcept override { return _message.c_str(); }
    HttpResponse toHttp(bool oauthShape) const;

private:
    int _status;
    std::string _code;
    std::string _message;
};

} // namespace gateway
