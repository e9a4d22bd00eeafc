// How an answer goes out on the wire: the status line, the handler's fields, the framing the server
// adds for keep-alive and the body's length, and the body; and the access log's line.
#include "http_types.h"

#include <gtest/gtest.h>

using namespace gateway;

namespace {

HttpResponse answer(int status, std::string body, std::vector<std::pair<std::string, std::string>> headers = {}) {
    HttpResponse r;
    r.status = status;
    r.body = std::move(body);
    r.headers = std::move(headers);
    return r;
}

} // namespace

TEST(HttpAnswer, StatusLineFieldsAndLength) {
    const Answer a = toAnswer(answer(200, R"([{"id":1}])", {{"Content-Type", "application/json"}}), 11, true, false);
    EXPECT_EQ(a.head, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 10\r\n\r\n");
    EXPECT_EQ(a.body, R"([{"id":1}])");
}

TEST(HttpAnswer, KeepAliveFollowsTheVersion) {
    struct Case {
        unsigned version;
        bool keepAlive;
        const char *connection; // the field the head must carry, or empty for none
    };
    for (const Case &c : {Case{11, true, ""}, Case{11, false, "Connection: close\r\n"},
                          Case{10, true, "Connection: keep-alive\r\n"}, Case{10, false, ""}}) {
        const Answer a = toAnswer(answer(404, "{}"), c.version, c.keepAlive, false);
        SCOPED_TRACE(a.head);
        EXPECT_EQ(a.head.rfind(c.version == 11 ? "HTTP/1.1 404 Not Found\r\n" : "HTTP/1.0 404 Not Found\r\n", 0), 0u);
        EXPECT_EQ(a.head.find("Connection:") != std::string::npos, *c.connection != '\0');
        if (*c.connection)
            EXPECT_NE(a.head.find(c.connection), std::string::npos);
        EXPECT_NE(a.head.find("Content-Length: 2\r\n\r\n"), std::string::npos);
    }
}

TEST(HttpAnswer, NoBodyForHeadAndBodylessStatuses) {
    // A HEAD answer keeps its framing field; 204 and 304 have none.
    for (const auto &[status, head] : {std::pair{204, false}, std::pair{304, false}, std::pair{200, true}}) {
        const Answer a = toAnswer(answer(status, "left over"), 11, true, head);
        SCOPED_TRACE(a.head);
        EXPECT_TRUE(a.body.empty());
        EXPECT_EQ(a.head.find("Content-Length: 0\r\n\r\n") != std::string::npos, head);
        EXPECT_EQ(a.head.find("Content-Length"), head ? a.head.find("Content-Length: 0") : std::string::npos);
        EXPECT_EQ(a.head.substr(a.head.size() - 4), "\r\n\r\n");
    }
}

TEST(HttpAnswer, FramingIsTheServersAndNoValueStartsAField) {
    const Answer a = toAnswer(answer(200, "abc",
                                     {{"Content-Length", "999"},
                                      {"Transfer-Encoding", "chunked"},
                                      {"Connection", "upgrade"},
                                      {"Content-Disposition", "attachment\r\nSet-Cookie: stolen=1"}}),
                              11, false, false);
    EXPECT_EQ(a.head, "HTTP/1.1 200 OK\r\nContent-Disposition: attachment  Set-Cookie: stolen=1\r\n"
                      "Connection: close\r\nContent-Length: 3\r\n\r\n");
}

TEST(HttpAnswer, AccessLineInMilliseconds) {
    EXPECT_EQ(accessLine("GET", "/rest/v1/items", 200, 524), "GET /rest/v1/items 200 0.524ms");
    EXPECT_EQ(accessLine("POST", "/auth/v1/token", 401, 12000), "POST /auth/v1/token 401 12ms");
    EXPECT_EQ(accessLine("GET", "/", 304, 1500), "GET / 304 1.5ms");
    EXPECT_EQ(accessLine("GET", "/", 200, 2030), "GET / 200 2.03ms");
}
