// The gateway's one way to ask an outside service, against a scripted service on 127.0.0.1: an
// answer comes back bounded and with its JSON read, and every other outcome is one OutsideError that
// names the service and why.
// before asio, whose awaitable uses std::exchange without including it
#include <utility>

#include "outside_client.h"
#include "scripted_service.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <gtest/gtest.h>

#include <optional>

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using gateway::OutsideAnswer;
using gateway::OutsideError;
using gateway::OutsideRequest;
using orvanta::backend_test::ScriptedService;

namespace {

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
        {"JSON", ScriptedService::http(200, "Content-Type: application/json\r\n", R"({"items":[1,2]})"), 200, true, ""},
        {"a JSON refusal, the caller's to judge", ScriptedService::http(401, "", R"({"message":"no"})"), 401, true, ""},
        {"a request to wait", ScriptedService::http(429, "Retry-After: 7\r\n", "{}"), 429, true, "7"},
        {"an error page", ScriptedService::http(503, "Content-Type: text/html\r\n", "<html>down</html>"), 503, false,
         ""},
        {"a body that is not JSON", ScriptedService::http(200, "", "{\"items\":"), 200, false, ""},
        {"a body just at the cap", ScriptedService::http(200, "", "\"" + std::string(1022, 'x') + "\""), 200, true, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        service.answer(c.bytes);
        const OutsideAnswer answer = ask(requestTo(service.base() + "/cms/"));
        ASSERT_FALSE(service.requests().empty());
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.json.has_value(), c.json);
        EXPECT_EQ(answer.retryAfter, c.retryAfter);
        EXPECT_EQ(answer.body, c.bytes.substr(c.bytes.find("\r\n\r\n") + 4));
    }
    // Below the address's path, with the caller's headers and nothing compressed.
    const std::string sent = service.requests().back();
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
        {"larger than the cap by its length", ScriptedService::http(200, "", std::string(5000, 'x')), Kind::TooLarge,
         "course-content service: the answer is larger than the cap"},
        {"larger than the cap in chunks",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n400\r\n" + std::string(1024, 'x') + "\r\n10\r\n" +
             std::string(16, 'x') + "\r\n0\r\n\r\n",
         Kind::TooLarge, "course-content service: the answer is larger than the cap"},
        {"a status beyond 599", ScriptedService::http(600, "", "{}"), Kind::InvalidStatus,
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
