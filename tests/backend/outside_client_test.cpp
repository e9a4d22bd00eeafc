// The gateway's one way to ask an outside service, against a scripted service on 127.0.0.1: an
// answer comes back bounded and with its JSON read, and every other outcome is one OutsideError that
// names the service and why.
#include "outside_client.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using gateway::OutsideAnswer;
using gateway::OutsideError;
using gateway::OutsideRequest;

namespace {

// Answers each request with the scripted bytes and closes; with no script, holds the connection
// open without a word until the service is destroyed.
class ScriptedService final {
public:
    ScriptedService() : _acceptor(_io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
        _thread = std::thread([this] { run(); });
    }
    ~ScriptedService() {
        _stopping = true;
        boost::system::error_code ec;
        tcp::socket poke(_io);
        poke.connect(_acceptor.local_endpoint(), ec);
        _thread.join();
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(_acceptor.local_endpoint().port()); }
    void answer(std::optional<std::string> bytes) {
        std::lock_guard lock(_mutex);
        _answer = std::move(bytes);
    }
    std::string lastRequest() const {
        std::lock_guard lock(_mutex);
        return _lastRequest;
    }

private:
    void run() {
        std::vector<tcp::socket> held;
        while (!_stopping) {
            tcp::socket socket(_io);
            boost::system::error_code ec;
            _acceptor.accept(socket, ec);
            if (ec || _stopping)
                break;
            asio::streambuf head;
            asio::read_until(socket, head, "\r\n\r\n", ec);
            std::optional<std::string> answer;
            {
                std::lock_guard lock(_mutex);
                _lastRequest.assign(asio::buffers_begin(head.data()), asio::buffers_end(head.data()));
                answer = _answer;
            }
            if (!answer) {
                held.push_back(std::move(socket));
                continue;
            }
            asio::write(socket, asio::buffer(*answer), ec);
            socket.shutdown(tcp::socket::shutdown_both, ec);
        }
    }

    asio::io_context _io;
    tcp::acceptor _acceptor;
    std::thread _thread;
    std::atomic<bool> _stopping{false};
    mutable std::mutex _mutex;
    std::optional<std::string> _answer;
    std::string _lastRequest;
};

OutsideAnswer ask(const OutsideRequest &request) {
    asio::io_context io;
    std::optional<OutsideAnswer> answer;
    std::exception_ptr error;
    asio::co_spawn(io, gateway::outsideGet(request), [&](std::exception_ptr e, OutsideAnswer a) {
        error = e;
        if (!e)
            answer = std::move(a);
    });
    io.run();
    if (error)
        std::rethrow_exception(error);
    return *answer;
}

OutsideRequest requestTo(const std::string &base) {
    OutsideRequest r;
    r.service = "course-content service";
    r.base = base;
    r.target = "/v2/collections/abc/items?fields=name";
    r.headers = {{"Authorization", "Bearer course-token"}, {"Accept", "application/json"}};
    r.timeout = std::chrono::seconds(30);
    r.maxBytes = 1024;
    return r;
}

std::string http(const std::string &statusLine, const std::string &headers, const std::string &body) {
    return "HTTP/1.1 " + statusLine + "\r\n" + headers + "Content-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

} // namespace

TEST(OutsideClient, AnAnswerComesBackWithItsStatusHeadersAndJson) {
    ScriptedService service;
    const struct {
        const char *name;
        std::string bytes;
        int status;
        bool json;
        const char *retryAfter;
    } cases[] = {
        {"JSON", http("200 OK", "Content-Type: application/json\r\n", R"({"items":[1,2]})"), 200, true, ""},
        {"a JSON refusal, the caller's to judge", http("401 Unauthorized", "", R"({"message":"no"})"), 401, true, ""},
        {"a request to wait", http("429 Too Many Requests", "Retry-After: 7\r\n", "{}"), 429, true, "7"},
        {"an error page", http("503 Service Unavailable", "Content-Type: text/html\r\n", "<html>down</html>"), 503,
         false, ""},
        {"a body that is not JSON", http("200 OK", "", "{\"items\":"), 200, false, ""},
        {"a body just at the cap", http("200 OK", "", "\"" + std::string(1022, 'x') + "\""), 200, true, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        service.answer(c.bytes);
        const OutsideAnswer answer = ask(requestTo(service.base() + "/cms/"));
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.json.has_value(), c.json);
        EXPECT_EQ(answer.retryAfter, c.retryAfter);
        EXPECT_EQ(answer.body, c.bytes.substr(c.bytes.find("\r\n\r\n") + 4));
    }
    // Below the address's path, with the caller's headers and nothing compressed.
    const std::string sent = service.lastRequest();
    EXPECT_EQ(sent.rfind("GET /cms/v2/collections/abc/items?fields=name HTTP/1.1\r\n", 0), 0u) << sent;
    EXPECT_NE(sent.find("Authorization: Bearer course-token\r\n"), std::string::npos) << sent;
    EXPECT_NE(sent.find("Accept-Encoding: identity\r\n"), std::string::npos) << sent;
}

TEST(OutsideClient, EveryOtherOutcomeIsOneErrorNamingTheServiceAndWhy) {
    ScriptedService service;
    using Kind = OutsideError::Kind;
    const struct {
        const char *name;
        std::optional<std::string> bytes; // none: the service says nothing
        Kind kind;
        const char *what;
    } cases[] = {
        {"larger than the cap by its length", http("200 OK", "", std::string(5000, 'x')), Kind::TooLarge,
         "course-content service: the answer is larger than the cap"},
        {"larger than the cap in chunks",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n400\r\n" + std::string(1024, 'x') + "\r\n10\r\n" +
             std::string(16, 'x') + "\r\n0\r\n\r\n",
         Kind::TooLarge, "course-content service: the answer is larger than the cap"},
        {"a status beyond 599", http("600 Odd", "", "{}"), Kind::InvalidStatus,
         "course-content service: an invalid status 600"},
        {"an interim status as the answer", std::string("HTTP/1.1 102 Processing\r\n\r\n"), Kind::InvalidStatus,
         "course-content service: an invalid status 102"},
        {"not HTTP", std::string("hello\r\n\r\n"), Kind::Unreachable, "course-content service: cannot read the answer"},
        {"cut off", std::string("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"items\":"), Kind::Unreachable,
         "course-content service: cannot read the answer"},
        {"no answer at all", std::nullopt, Kind::TimedOut, "course-content service: no whole answer in time"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        service.answer(c.bytes);
        OutsideRequest request = requestTo(service.base());
        if (!c.bytes)
            request.timeout = std::chrono::milliseconds(300); // the service never answers: only the limit ends it
        try {
            ask(request);
            ADD_FAILURE() << "answered";
        } catch (const OutsideError &e) {
            EXPECT_EQ(e.kind(), c.kind);
            EXPECT_EQ(e.service(), "course-content service");
            EXPECT_EQ(std::string(e.what()).rfind(c.what, 0), 0u) << e.what();
        }
    }
}

TEST(OutsideClient, AnAddressItMayNotUseOrCannotReachIsSaidSo) {
    // A port on which nothing listens.
    std::string closed;
    {
        asio::io_context io;
        tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
        closed = "http://127.0.0.1:" + std::to_string(acceptor.local_endpoint().port());
    }
    using Kind = OutsideError::Kind;
    const struct {
        const char *base;
        Kind kind;
        const char *what;
    } cases[] = {
        {"", Kind::NotConfigured, "course-content service: no usable address is set"},
        {"ftp://127.0.0.1/cms", Kind::NotConfigured, "course-content service: no usable address is set"},
        // a key never travels in the clear past this machine
        {"http://api.example.com/cms", Kind::NotConfigured, "course-content service: no usable address is set"},
        {"https://user@api.example.com/cms", Kind::NotConfigured, "course-content service: no usable address is set"},
        {closed.c_str(), Kind::Unreachable, "course-content service: cannot connect: "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.base);
        try {
            ask(requestTo(c.base));
            ADD_FAILURE() << "answered";
        } catch (const OutsideError &e) {
            EXPECT_EQ(e.kind(), c.kind);
            EXPECT_EQ(std::string(e.what()).rfind(c.what, 0), 0u) << e.what();
        }
    }
}
