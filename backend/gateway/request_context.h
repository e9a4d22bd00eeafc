#pragma once

#include "pg_pool.h"

#include <nlohmann/json.hpp>

#include <boost/asio/awaitable.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace gateway {

struct Config;
struct HttpRequest;
class ApiError;

struct VerifiedToken;

// Who is calling, from the verified token.
struct RequestContext {
    std::string role = "anon";
    std::string method;
    std::string path;
    std::string address; // the connection's peer

    bool authenticated() const { return role != "anon"; }
    bool privileged() const { return role == "service_role"; }

    const nlohmann::json &claims() const;
    // The claims as the database is told them (request.jwt.claims).
    const std::string &claimsText() const;
    // The caller's verified token, shared and never copied.
    void setToken(std::shared_ptr<const VerifiedToken> token);
    // Claims the gateway makes up itself, for its own roles.
    void setClaims(nlohmann::json claims);

private:
    std::shared_ptr<const VerifiedToken> _token;
};

// Verifies the bearer token (Authorization, else the apikey header; an apikey that is present must
// be valid too). No token is the anonymous role. Refusals are ApiError 401.
RequestContext authenticate(const HttpRequest &request, const Config &config);

// Runs statements in one transaction as the caller: `set local role`, the claims in
// request.jwt.claims and the statement time-out, so that row-level security applies. Reads run
// read-only in one round trip. `commitIf`, when given, sees the results before the commit and
// may roll the transaction back instead.
asio::awaitable<std::vector<PgResult>> runAsCaller(PgConnection &conn, const RequestContext &ctx, const Config &config,
                                                   std::vector<PgStatement> statements, bool readOnly,
                                                   std::function<bool(const std::vector<PgResult> &)> commitIf = {});

// The error a client sees for a database failure.
ApiError apiErrorFrom(const PgError &error, const RequestContext &ctx);
ApiError apiErrorFrom(const PgUnavailable &error);

} // namespace gateway
