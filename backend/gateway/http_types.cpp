#include "http_types.h"

#include <boost/beast/http/status.hpp>

#include <cctype>

namespace gateway {

namespace {

// HTTP's names fold ASCII letters only, whatever the process's locale.
char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    return true;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::string_view HttpRequest::header(std::string_view name) const {
    for (const auto &[k, v] : headers)
        if (equalsIgnoreCase(k, name))
            return v;
    return {};
}

bool HttpRequest::hasHeader(std::string_view name) const {
    for (const auto &h : headers)
        if (equalsIgnoreCase(h.first, name))
            return true;
    return false;
}

std::optional<std::string> HttpRequest::queryValue(std::string_view name) const {
    for (const auto &[k, v] : query)
        if (k == name)
            return v;
    return std::nullopt;
}

void HttpResponse::setHeader(std::string name, std::string value) {
    for (auto &h : headers)
        if (equalsIgnoreCase(h.first, name)) {
            h.second = std::move(value);
            return;
        }
    headers.emplace_back(std::move(name), std::move(value));
}

HttpResponse HttpResponse::json(int status, std::string body) {
    HttpResponse r;
    r.status = status;
    r.body = std::move(body);
    r.headers.emplace_back("Content-Type", "application/json; charset=utf-8");
    return r;
}

std::optional<std::string> percentDecode(std::string_view in, bool plusIsSpace) {
    std::string out;
    out.reserve(in.size());
    // the plain runs between escapes are copied whole
    std::size_t from = 0;
    for (std::size_t i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c != '%' && !(c == '+' && plusIsSpace))
            continue;
        out.append(in.substr(from, i - from));
        if (c == '%') {
            if (i + 2 >= in.size())
                return std::nullopt;
            const int hi = hexValue(in[i + 1]);
            const int lo = hexValue(in[i + 2]);
            if (hi < 0 || lo < 0)
                return std::nullopt;
            out.push_back(static_cast<char>(hi * 16 + lo));
            i += 2;
        } else {
            out.push_back(' ');
        }
        from = i + 1;
    }
    out.append(in.substr(from));
    return out;
}

std::string percentEncode(std::string_view in) {
    static const char *hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : in) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == '/') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

std::optional<QueryParams> parseQueryString(std::string_view query) {
    QueryParams params;
    std::size_t start = 0;
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string_view::npos)
            end = query.size();
        const std::string_view part = query.substr(start, end - start);
        if (!part.empty()) {
            const std::size_t eq = part.find('=');
            auto key = percentDecode(part.substr(0, eq), true);
            auto value = eq == std::string_view::npos ? std::optional<std::string>("")
                                                      : percentDecode(part.substr(eq + 1), true);
            if (!key || !value)
                return std::nullopt;
            params.emplace_back(std::move(*key), std::move(*value));
        }
        start = end + 1;
    }
    return params;
}

std::string toLower(std::string_view s) {
    std::string out(s);
    for (char &c : out)
        c = asciiLower(c);
    return out;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

namespace {

void appendField(std::string &out, std::string_view name, std::string_view value) {
    out += name;
    out += ": ";
    // a line break in a value would start a field of its own
    for (char c : value)
        out.push_back(c == '\r' || c == '\n' || c == '\0' ? ' ' : c);
    out += "\r\n";
}

} // namespace

Answer toAnswer(HttpResponse &&r, unsigned version, bool keepAlive, bool head) {
    // 1xx, 204 and 304 carry no body and, by the HTTP rules, no Content-Length either.
    const bool noPayload = r.status / 100 == 1 || r.status == 204 || r.status == 304;
    const bool bodyless = head || noPayload;
    Answer a;
    if (!bodyless)
        a.body = std::move(r.body);
    std::string &out = a.head;
    out.reserve(96 + r.headers.size() * 64);
    out += "HTTP/";
    out += static_cast<char>('0' + version / 10);
    out += '.';
    out += static_cast<char>('0' + version % 10);
    out += ' ';
    out += std::to_string(r.status);
    out += ' ';
    out += boost::beast::http::obsolete_reason(static_cast<boost::beast::http::status>(r.status));
    out += "\r\n";
    for (const auto &[name, value] : r.headers) {
        // framing is the server's own
        if (equalsIgnoreCase(name, "connection") || equalsIgnoreCase(name, "content-length") ||
            equalsIgnoreCase(name, "transfer-encoding"))
            continue;
        appendField(out, name, value);
    }
    if (version >= 11 && !keepAlive)
        out += "Connection: close\r\n";
    else if (version < 11 && keepAlive)
        out += "Connection: keep-alive\r\n";
    if (!noPayload) {
        out += "Content-Length: ";
        out += std::to_string(a.body.size());
        out += "\r\n";
    }
    out += "\r\n";
    return a;
}

std::string accessLine(std::string_view method, std::string_view path, int status, std::int64_t micros) {
    std::string line;
    line.reserve(method.size() + path.size() + 24);
    line += method;
    line += ' ';
    line += path;
    line += ' ';
    line += std::to_string(status);
    line += ' ';
    line += std::to_string(micros / 1000);
    if (const auto fraction = micros % 1000; fraction != 0) {
        char digits[4] = {static_cast<char>('0' + fraction / 100), static_cast<char>('0' + fraction / 10 % 10),
                          static_cast<char>('0' + fraction % 10), 0};
        std::string_view shown(digits, 3);
        while (shown.back() == '0')
            shown.remove_suffix(1);
        line += '.';
        line += shown;
    }
    line += "ms";
    return line;
}

} // namespace gateway
