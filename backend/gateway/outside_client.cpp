#include "outside_client.h"

#include "config.h"
#include "json_body.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <openssl/ssl.h>

namespace gateway {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

asio::ssl::context &outsideTlsContext() {
    static asio::ssl::context context = [] {
        asio::ssl::context c(asio::ssl::context::tls_client);
        c.set_default_verify_paths();
        c.set_verify_mode(asio::ssl::verify_peer);
        return c;
    }();
    return context;
}

std::optional<OutsideAddress> OutsideAddress::parse(const std::string &text, bool websocket) {
    const std::string secure = websocket ? "wss://" : "https://";
    const std::string plain = websocket ? "ws://" : "http://";
    OutsideAddress a;
    std::string rest;
    if (text.rfind(secure, 0) == 0) {
        a.tls = true;
        rest = text.substr(secure.size());
    } else if (text.rfind(plain, 0) == 0) {
        rest = text.substr(plain.size());
    } else {
        return std::nullopt;
    }
    if (rest.find_first_of("?#@ \t\r\n") != std::string::npos)
        return std::nullopt;
    const auto slash = rest.find('/');
    const std::string authority = rest.substr(0, slash);
    a.path = slash == std::string::npos ? std::string() : rest.substr(slash);
    while (!a.path.empty() && a.path.back() == '/')
        a.path.pop_back();
    const auto colon = authority.rfind(':');
    if (colon != std::string::npos && authority.find(']') == std::string::npos) {
        a.host = authority.substr(0, colon);
        a.port = authority.substr(colon + 1);
        if (a.port.empty() || a.port.find_first_not_of("0123456789") != std::string::npos || a.port.size() > 5)
            return std::nullopt;
    } else {
        a.host = authority;
        a.port = a.tls ? "443" : "80";
    }
    if (a.host.empty())
        return std::nullopt;
    if (!a.tls && !isLoopbackHost(a.host))
        return std::nullopt;
    return a;
}

namespace {

// Outside the coroutine: GCC 12 loses the optional that body_limit takes when it is made in a
// coroutine's frame, and the limit never applies.
void limitAnswer(http::response_parser<http::string_body> &parser, std::size_t maxBytes) {
    parser.header_limit(64 * 1024);
    parser.body_limit(static_cast<std::uint64_t>(maxBytes));
}

template <class Stream>
asio::awaitable<OutsideAnswer> exchange(Stream &stream, const OutsideAddress &address, const OutsideRequest &outside) {
    using Kind = OutsideError::Kind;
    http::request<http::empty_body> request{http::verb::get, address.path + outside.target, 11};
    request.set(http::field::host, address.host);
    request.set(http::field::user_agent, "orvanta-gateway");
    request.set(http::field::accept_encoding, "identity");
    for (const auto &[name, value] : outside.headers)
        request.set(name, value);
    request.keep_alive(false);
    boost::system::error_code ec;
    co_await http::async_write(stream, request, asio::redirect_error(asio::use_awaitable, ec));
    if (ec == beast::error::timeout)
        throw OutsideError(Kind::TimedOut, outside.service, "no whole answer in time");
    if (ec)
        throw OutsideError(Kind::Unreachable, outside.service, "cannot send the request: " + ec.message());
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    limitAnswer(parser, outside.maxBytes);
    co_await http::async_read(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
    if (ec == http::error::body_limit || ec == http::error::buffer_overflow)
        throw OutsideError(Kind::TooLarge, outside.service, "the answer is larger than the cap");
    if (ec == beast::error::timeout)
        throw OutsideError(Kind::TimedOut, outside.service, "no whole answer in time");
    if (ec)
        throw OutsideError(Kind::Unreachable, outside.service, "cannot read the answer: " + ec.message());
    auto &message = parser.get();
    if (message.body().size() > outside.maxBytes)
        throw OutsideError(Kind::TooLarge, outside.service, "the answer is larger than the cap");
    OutsideAnswer answer;
    answer.status = static_cast<int>(message.result_int());
    if (answer.status < 200 || answer.status > 599)
        throw OutsideError(Kind::InvalidStatus, outside.service, "an invalid status " + std::to_string(answer.status));
    answer.contentType = std::string(message[http::field::content_type]);
    answer.retryAfter = std::string(message[http::field::retry_after]);
    answer.body = std::move(message.body());
    co_return answer;
}

} // namespace

asio::awaitable<OutsideAnswer> outsideGet(const OutsideRequest &outside) {
    using Kind = OutsideError::Kind;
    const auto address = OutsideAddress::parse(outside.base, false);
    if (!address)
        throw OutsideError(Kind::NotConfigured, outside.service, "no usable address is set");
    auto executor = co_await asio::this_coro::executor;
    const auto deadline = std::chrono::steady_clock::now() + outside.timeout;
    boost::system::error_code ec;
    tcp::resolver resolver(executor);
    // The resolver has no time-out of its own; loopback and the system's cache answer at once.
    const auto endpoints =
        co_await resolver.async_resolve(address->host, address->port, asio::redirect_error(asio::use_awaitable, ec));
    if (ec)
        throw OutsideError(Kind::Unreachable, outside.service, "cannot resolve the host: " + ec.message());
    beast::tcp_stream tcpStream(executor);
    tcpStream.expires_at(deadline);
    co_await tcpStream.async_connect(endpoints, asio::redirect_error(asio::use_awaitable, ec));
    if (ec == beast::error::timeout)
        throw OutsideError(Kind::TimedOut, outside.service, "no connection in time");
    if (ec)
        throw OutsideError(Kind::Unreachable, outside.service, "cannot connect: " + ec.message());
    OutsideAnswer answer;
    if (!address->tls) {
        answer = co_await exchange(tcpStream, *address, outside);
    } else {
        beast::ssl_stream<beast::tcp_stream> tlsStream(std::move(tcpStream), outsideTlsContext());
        if (!SSL_set_tlsext_host_name(tlsStream.native_handle(), address->host.c_str()))
            throw OutsideError(Kind::Unreachable, outside.service, "cannot name the TLS host");
        tlsStream.set_verify_callback(asio::ssl::host_name_verification(address->host));
        co_await tlsStream.async_handshake(asio::ssl::stream_base::client,
                                           asio::redirect_error(asio::use_awaitable, ec));
        if (ec == beast::error::timeout)
            throw OutsideError(Kind::TimedOut, outside.service, "no TLS handshake in time");
        if (ec)
            throw OutsideError(Kind::Unreachable, outside.service, "TLS handshake failed: " + ec.message());
        answer = co_await exchange(tlsStream, *address, outside);
    }
    auto parsed = parseJson(answer.body);
    if (parsed.ok())
        answer.json = std::move(parsed.value);
    co_return answer;
}

} // namespace gateway
