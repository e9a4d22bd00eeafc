#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace gateway {

using QueryParams = std::vector<std::pair<std::string, std::string>>;

// A request as the handlers see it: decoded query, lower-case header names, the whole body.
struct HttpRequest {
    std::string method;
    std::string path;    // percent-decoded, without the query string
    std::string rawPath; // as sent, still encoded
    QueryParams query;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string bodyFile; // an upload's body, read into this file instead of `body`
    std::string remoteAddress;
    unsigned short remotePort = 0;

    // The first header of that (case-insensitive) name, or empty.
    std::string_view header(std::string_view name) const;
    bool hasHeader(std::string_view name) const;
    // The first query value of that name.
    std::optional<std::string> queryValue(std::string_view name) const;
};

struct HttpResponse {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    void setHeader(std::string name, std::string value);
    static HttpResponse json(int status, std::string body);
};

// An answer as it goes out: the status line and header fields, then the body unchanged. The body's
// length is always declared; a status that carries no body (1xx, 204, 304) and the answer to HEAD
// send none and declare 0. Framing fields (Connection, Content-Length, Transfer-Encoding) are the
// server's own, and a line break in a value becomes a space, so that no value starts a field.
struct Answer {
    std::string head;
    std::string body;
};
Answer toAnswer(HttpResponse &&response, unsigned version, bool keepAlive, bool head);

// An access-log line: "GET /rest/v1/items 200 0.524ms", built by hand (a string stream costs more
// than the rest of the request's logging).
std::string accessLine(std::string_view method, std::string_view path, int status, std::int64_t micros);

// Percent-decoding; nullopt for a malformed escape. In query strings '+' stands for a space.
std::optional<std::string> percentDecode(std::string_view in, bool plusIsSpace);
std::string percentEncode(std::string_view in);
// Splits "a=1&b=2" into decoded pairs; nullopt when an escape is malformed.
std::optional<QueryParams> parseQueryString(std::string_view query);

std::string toLower(std::string_view s);
std::string_view trim(std::string_view s);

} // namespace gateway
