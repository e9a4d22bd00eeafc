#pragma once

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace boost::asio::ssl {
class context;
}

namespace gateway {

// The client side of TLS to outside services: peers verified against the system's trust store.
boost::asio::ssl::context &outsideTlsContext();

// The address of an outside service as a setting gives it: https (or wss), or plain http (ws) to a
// loopback host only, so that a key never travels in the clear. No user part, query or fragment.
struct OutsideAddress {
    bool tls = false;
    std::string host;
    std::string port;
    std::string path; // without a trailing slash; may be empty

    static std::optional<OutsideAddress> parse(const std::string &text, bool websocket);
};

// One request to an outside service. `service` names it in errors and log lines ("quotes service");
// `base` is its address setting, `target` the path and query below it, already encoded.
struct OutsideRequest {
    std::string service;
    std::string base;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;
    std::chrono::milliseconds timeout{20000}; // for the whole exchange
    std::size_t maxBytes = 4 * 1024 * 1024;   // of the answer's body
};

struct OutsideAnswer {
    int status = 0; // 200 to 599
    std::string body;
    std::string contentType;
    std::string retryAfter;
    std::optional<nlohmann::json> json; // the body, when it is JSON
};

// Why a request to an outside service got no usable answer; what() names the service and the reason.
class OutsideError final : public std::runtime_error {
public:
    enum class Kind { NotConfigured, Unreachable, TimedOut, TooLarge, InvalidStatus };
    OutsideError(Kind kind, const std::string &service, const std::string &reason)
        : std::runtime_error(service + ": " + reason), _kind(kind), _service(service) {}
    Kind kind() const { return _kind; }
    const std::string &service() const { return _service; }

private:
    Kind _kind;
    std::string _service;
};

// The one way the gateway asks an outside service: one GET, over TLS checked against the system's
// trust store (host name included) or plain HTTP to loopback; the whole exchange ends within the
// time-out, an answer whose body would pass the cap is cut off, and a status outside 200 to 599 is
// refused. Throws OutsideError; never logs (the caller knows what the failure means).
boost::asio::awaitable<OutsideAnswer> outsideGet(const OutsideRequest &request);

} // namespace gateway
