#pragma once

#include "backend_test_env.h"
#include "test_client.h"

#include <nlohmann/json.hpp>

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>

namespace orvanta::backend_test {

// A gateway of the test's own on the fixture's database, with some settings changed; stopped
// when it goes out of scope. Its log goes to a file of its own.
class PrivateGateway final {
public:
    // `supervised` runs it under `orvanta_gateway supervise`, which starts it again if it dies.
    PrivateGateway(const BackendTestEnv &env, const std::string &binary,
                   const std::map<std::string, std::string> &settings, bool supervised = false);
    ~PrivateGateway();
    PrivateGateway(const PrivateGateway &) = delete;
    PrivateGateway &operator=(const PrivateGateway &) = delete;

    unsigned short port() const { return _port; }
    // The serving process as its port file names it (the supervisor's child when supervised); 0
    // before it listens.
    pid_t servingPid() const;
    std::string log() const;
    // A request to this gateway with the anonymous key and a JSON body.
    Reply post(const std::string &target, const nlohmann::json &body) const;

private:
    std::string _anonKey;
    std::filesystem::path _folder;
    pid_t _pid = -1;
    unsigned short _port = 0;
};

// The gateway program the tests run, named by ORVANTA_GATEWAY; throws when it is not named.
std::string gatewayProgram();

} // namespace orvanta::backend_test
