#include "test_client.h"

#include "jwt.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace orvanta::backend_test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

std::string Reply::header(const std::string &name) const {
    for (const auto &[k, v] : headers)
        if (beast::iequals(k, name))
            return v;
    return {};
}

nlohmann::json Reply::json() const {
    auto j = nlohmann::json::parse(body, nullptr, false);
    return j.is_discarded() ? nlohmann::json() : j;
}

Reply httpRequest(const std::string &host, unsigned short port, const std::string &method, const std::string &target,
                  const Headers &headers, const std::string &body, const std::string &sourceAddress) {
    asio::io_context io;
    beast::tcp_stream stream(io);
    stream.expires_after(std::chrono::seconds(30));
    if (!sourceAddress.empty()) {
        stream.socket().open(asio::ip::tcp::v4());
        stream.socket().bind(asio::ip::tcp::endpoint(asio::ip::make_address(sourceAddress), 0));
    }
    stream.connect(asio::ip::tcp::endpoint(asio::ip::make_address(host == "localhost" ? "127.0.0.1" : host), port));
    http::request<http::string_body> req{http::string_to_verb(method), target, 11};
    req.set(http::field::host, host + ":" + std::to_string(port));
    for (const auto &[k, v] : headers)
        req.set(k, v);
    req.body() = body;
    req.prepare_payload();
    if (method == "HEAD" || (method == "GET" && body.empty()))
        req.erase(http::field::content_length);
    // a server may answer (413, 431) before it has read the whole request; the answer is still there to read
    beast::error_code writeError;
    http::write(stream, req, writeError);
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    parser.body_limit(64 * 1024 * 1024);
    if (method == "HEAD")
        parser.skip(true);
    beast::error_code readError;
    http::read(stream, buffer, parser, readError);
    if (readError)
        throw beast::system_error(writeError ? writeError : readError);
    auto res = parser.release();
    Reply r;
    r.status = static_cast<int>(res.result_int());
    for (const auto &f : res)
        r.headers.emplace_back(std::string(f.name_string()), std::string(f.value()));
    r.body = std::move(res.body());
    beast::error_code ec;
    stream.socket().shutdown(asio::ip::tcp::socket::shutdown_both, ec);
    return r;
}

std::string urlEncode(const std::string &text) {
    static const char *hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

std::string randomHexString(std::size_t chars) {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    static const char *hex = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < chars; ++i)
        out.push_back(hex[rng() % 16]);
    return out;
}

std::string randomEmail(const std::string &prefix) {
    return prefix + "-" + randomHexString(12) + "@example.test";
}

Backend::Backend(BackendTestEnv env) : _env(std::move(env)) {}

Reply Backend::request(const std::string &method, const std::string &target, const std::string &token,
                       const std::string &body, Headers headers) const {
    bool hasKey = false;
    for (const auto &h : headers)
        hasKey = hasKey || beast::iequals(h.first, "apikey");
    if (!hasKey)
        headers.emplace_back("apikey", _env.anonKey);
    if (!token.empty())
        headers.emplace_back("Authorization", "Bearer " + token);
    if (!body.empty())
        headers.emplace_back("Content-Type", "application/json");
    return httpRequest(_env.host(), _env.port(), method, target, headers, body);
}

Reply Backend::get(const std::string &target, const std::string &token, Headers headers) const {
    return request("GET", target, token, {}, std::move(headers));
}

Reply Backend::post(const std::string &target, const nlohmann::json &body, const std::string &token,
                    Headers headers) const {
    return request("POST", target, token, body.dump(), std::move(headers));
}

Reply Backend::patch(const std::string &target, const nlohmann::json &body, const std::string &token,
                     Headers headers) const {
    return request("PATCH", target, token, body.dump(), std::move(headers));
}

Reply Backend::remove(const std::string &target, const std::string &token, Headers headers) const {
    return request("DELETE", target, token, {}, std::move(headers));
}

Reply Backend::rpc(const std::string &name, const nlohmann::json &args, const std::string &token,
                   Headers headers) const {
    return post("/rest/v1/rpc/" + name, args, token, std::move(headers));
}

std::string Backend::mint(const nlohmann::json &claims) const {
    return gateway::signJwt(claims, _env.jwtSecret);
}

std::string Backend::userToken(const std::string &userId, const std::string &email, long lifetimeSeconds) const {
    const long now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    nlohmann::json claims = {{"sub", userId},
                             {"role", "authenticated"},
                             {"aud", "authenticated"},
                             {"iat", now},
                             {"exp", now + lifetimeSeconds}};
    if (!email.empty())
        claims["email"] = email;
    return mint(claims);
}

Backend::User Backend::createUser(const nlohmann::json &userMetadata) const {
    User u;
    u.email = randomEmail();
    u.password = "Pw-" + randomHexString(16);
    const nlohmann::json body = {
        {"email", u.email}, {"password", u.password}, {"email_confirm", true}, {"user_metadata", userMetadata}};
    const Reply r = post("/auth/v1/admin/users", body, _env.serviceKey, {{"apikey", _env.serviceKey}});
    if (r.status != 200 && r.status != 201)
        throw std::runtime_error("cannot create a user: " + std::to_string(r.status) + " " + r.body);
    u.id = r.json().value("id", "");
    u.token = userToken(u.id, u.email);
    return u;
}

std::string ownerSql(const BackendTestEnv &env, const std::string &sql) {
    // host= and port= of the gateway's own connection string name the cluster's socket
    auto keyword = [&](const std::string &key) {
        std::istringstream words(env.dbConninfo);
        std::string word;
        while (words >> word)
            if (word.rfind(key + "=", 0) == 0)
                return word.substr(key.size() + 1);
        return std::string();
    };
    const std::string output =
        (std::filesystem::temp_directory_path() / ("orvanta-sql-" + randomHexString(8))).string();
    // From "/": the postgres user may not enter the test's working folder (a clone in a private folder).
    const std::string command = "cd / && runuser -u postgres -- psql -X -q -tA -v ON_ERROR_STOP=1 -h '" + keyword("host") +
                                "' -p '" + keyword("port") + "' -d orvanta -f - >'" + output + "' 2>&1";
    FILE *psql = popen(command.c_str(), "w");
    if (!psql)
        throw std::runtime_error("cannot run psql");
    fwrite(sql.data(), 1, sql.size(), psql);
    const int status = pclose(psql);
    std::ifstream in(output);
    std::stringstream text;
    text << in.rdbuf();
    std::filesystem::remove(output);
    if (status != 0)
        throw std::runtime_error("psql failed: " + text.str());
    std::string answer = text.str();
    while (!answer.empty() && answer.back() == '\n')
        answer.pop_back();
    return answer;
}

std::string freshLoopbackAddress() {
    const auto byte = [](int from) {
        return std::to_string(from + std::stoi(randomHexString(2), nullptr, 16) % 250);
    };
    return "127." + byte(1) + "." + byte(0) + "." + byte(2);
}

} // namespace orvanta::backend_test
