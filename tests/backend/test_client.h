#pragma once

#include "backend_test_env.h"

#include <nlohmann/json.hpp>

#include <map>

#include <string>
#include <utility>
#include <vector>

namespace orvanta::backend_test {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Reply {
    int status = 0;
    Headers headers;
    std::string body;

    std::string header(const std::string &name) const; // case-insensitive; empty when absent
    nlohmann::json json() const;                       // null when the body is not JSON
};

// A plain HTTP/1.1 client for the gateway on loopback, one connection per request.
Reply httpRequest(const std::string &host, unsigned short port, const std::string &method, const std::string &target,
                  const Headers &headers, const std::string &body = {}, const std::string &sourceAddress = {});

std::string urlEncode(const std::string &text);

// The back end as the tests talk to it: requests carry the anonymous key as apikey unless told
// otherwise, and a bearer token when one is given.
class Backend final {
public:
    explicit Backend(BackendTestEnv env);

    const BackendTestEnv &env() const { return _env; }

    Reply request(const std::string &method, const std::string &target, const std::string &token = {},
                  const std::string &body = {}, Headers headers = {}) const;
    Reply get(const std::string &target, const std::string &token = {}, Headers headers = {}) const;
    Reply post(const std::string &target, const nlohmann::json &body, const std::string &token = {},
               Headers headers = {}) const;
    Reply patch(const std::string &target, const nlohmann::json &body, const std::string &token = {},
                Headers headers = {}) const;
    Reply remove(const std::string &target, const std::string &token = {}, Headers headers = {}) const;
    Reply rpc(const std::string &name, const nlohmann::json &args, const std::string &token = {},
              Headers headers = {}) const;

    // A token signed with the back end's secret.
    std::string mint(const nlohmann::json &claims) const;
    std::string userToken(const std::string &userId, const std::string &email = {}, long lifetimeSeconds = 3600) const;

    struct User {
        std::string id;
        std::string email;
        std::string password;
        std::string token; // an access token for this user
    };
    // A new confirmed user with a random e-mail, made through the admin API with the service key.
    User createUser(const nlohmann::json &userMetadata = nlohmann::json::object()) const;

private:
    BackendTestEnv _env;
};

// Runs SQL in the back end's database as the owner of its schema (psql as the postgres user over
// the cluster's socket) and answers psql's unaligned output; throws when psql fails.
std::string ownerSql(const BackendTestEnv &env, const std::string &sql);

// A loopback address of its own (any 127.x.y.z reaches the gateway), so that no other test
// shares its rate-limit counters.
std::string freshLoopbackAddress();

// A random lower-case e-mail under example.test, unique per call.
std::string randomEmail(const std::string &prefix = "user");
std::string randomHexString(std::size_t chars);

} // namespace orvanta::backend_test
