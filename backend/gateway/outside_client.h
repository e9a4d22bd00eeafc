#pragma once

#include <boost/asio/awaitable.hpp>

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

struct OutsideAnswer {
    int status = 0;
    std::string body;
    std::string contentType;
    std::string retryAfter;
};

// Why a request to an outside service got no usable answer.
class OutsideError final : public std::runtime_error {
public:
    enum class Kind { Unreachable, TimedOut, TooLarge };
    OutsideError(Kind kind, const std::string &what) : std::runtime_error(what), _kind(kind) {}
    Kind kind() const { return _kind; }

private:
    Kind _kind;
};

// One GET of `target` (path and query, already encoded) below the address; the whole exchange
// ends within `timeout`, and an answer whose body would pass `maxBytes` is cut off. TLS checks the
// certificate and the host name against the system's trust store. Throws OutsideError.
boost::asio::awaitable<OutsideAnswer> outsideGet(const OutsideAddress &address, const std::string &target,
                                                 const std::vector<std::pair<std::string, std::string>> &headers,
                                                 std::chrono::milliseconds timeout, std::size_t maxBytes);

} // namespace gateway
