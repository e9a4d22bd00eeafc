// Attacks an outsider on loopback could make on the local back end, each bounded in count and
// time. The fixture's gateway must come through all of them without a restart.
#include "backend_fixture.h"
#include "jwt.h"
#include "private_gateway.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace orvanta::backend_test;

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using Clock = std::chrono::steady_clock;

long now() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// An address of its own for an attack (any 127.x is loopback), so that its caps touch no other test.
std::string randomLoopback() {
    auto byte = [](int from, int span) {
        return std::to_string(from + std::stoi(randomHexString(2), nullptr, 16) % span);
    };
    return "127." + byte(1, 250) + "." + byte(0, 256) + "." + byte(2, 250);
}

std::string nested(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

// A few thousand sockets are more than a default descriptor limit allows.
void allowManyDescriptors() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// A TCP connection the test drives byte by byte.
class RawConnection final {
public:
    RawConnection(const BackendTestEnv &env, const std::string &source) : _stream(_io) {
        _stream.socket().open(asio::ip::tcp::v4());
        _stream.socket().bind(asio::ip::tcp::endpoint(asio::ip::make_address(source), 0));
        _stream.connect(asio::ip::tcp::endpoint(asio::ip::make_address(env.host()), env.port()));
    }
    void send(const std::string &bytes) { asio::write(_stream.socket(), asio::buffer(bytes)); }
    // What arrives within `bound`, until the peer closes; `closed` tells whether it did.
    std::string read(std::chrono::seconds bound, bool *closed = nullptr, std::size_t enough = 0) {
        std::string out;
        const auto until = Clock::now() + bound;
        for (;;) {
            std::array<char, 4096> chunk{};
            boost::system::error_code ec;
            std::size_t n = 0;
            _stream.expires_at(until);
            _stream.async_read_some(asio::buffer(chunk), [&](boost::system::error_code e, std::size_t got) {
                ec = e;
                n = got;
            });
            _io.restart();
            _io.run();
            out.append(chunk.data(), n);
            if (closed)
                *closed = ec && ec != beast::error::timeout;
            if (ec || (enough && out.size() >= enough))
                return out;
        }
    }

private:
    asio::io_context _io;
    beast::tcp_stream _stream;
};

// An anonymous realtime socket; `status` is 101 when the handshake went through.
struct Socket {
    asio::io_context io;
    websocket::stream<beast::tcp_stream> ws{io};
    int status = 0;

    Socket(const BackendTestEnv &env, const std::string &source, const std::string &apikey) {
        auto &tcp = beast::get_lowest_layer(ws);
        tcp.socket().open(asio::ip::tcp::v4());
        tcp.socket().bind(asio::ip::tcp::endpoint(asio::ip::make_address(source), 0));
        tcp.connect(asio::ip::tcp::endpoint(asio::ip::make_address(env.host()), env.port()));
        tcp.expires_after(std::chrono::seconds(30));
        websocket::response_type res;
        boost::system::error_code ec;
        ws.handshake(res, "127.0.0.1", "/realtime/v1/websocket?vsn=1.0.0&apikey=" + apikey, ec);
        status = static_cast<int>(res.result_int());
    }
    nlohmann::json exchange(const std::string &text) {
        ws.write(asio::buffer(text));
        beast::flat_buffer buffer;
        ws.read(buffer);
        return nlohmann::json::parse(beast::buffers_to_string(buffer.data()), nullptr, false);
    }
};

// A relay in front of Postgres that can stop passing anything on, as a hung server would: bytes
// in flight stay where they are and new connections are taken but never answered.
class FreezableRelay final {
public:
    explicit FreezableRelay(unsigned short upstream) : _upstream(upstream) {
        _listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(_listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(_listener, 64);
        socklen_t length = sizeof address;
        ::getsockname(_listener, reinterpret_cast<sockaddr *>(&address), &length);
        _port = ntohs(address.sin_port);
        _thread = std::thread([this] { run(); });
    }
    ~FreezableRelay() {
        _stop = true;
        _thread.join();
        for (int fd : _open)
            ::close(fd);
        ::close(_listener);
    }
    unsigned short port() const { return _port; }
    void freeze() { _frozen = true; }
    int heldConnections() const { return _held; }

private:
    void run() {
        std::vector<std::pair<int, int>> pairs;
        while (!_stop) {
            std::vector<pollfd> fds{{_listener, POLLIN, 0}};
            if (!_frozen)
                for (auto [a, b] : pairs) {
                    fds.push_back({a, POLLIN, 0});
                    fds.push_back({b, POLLIN, 0});
                }
            if (::poll(fds.data(), fds.size(), 50) <= 0)
                continue;
            if (fds[0].revents & POLLIN) {
                const int client = ::accept(_listener, nullptr, nullptr);
                _open.push_back(client);
                if (_frozen) {
                    ++_held;
                } else {
                    const int server = ::socket(AF_INET, SOCK_STREAM, 0);
                    sockaddr_in address{};
                    address.sin_family = AF_INET;
                    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                    address.sin_port = htons(_upstream);
                    ::connect(server, reinterpret_cast<sockaddr *>(&address), sizeof address);
                    _open.push_back(server);
                    pairs.emplace_back(client, server);
                }
            }
            for (std::size_t i = 1; i < fds.size(); ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP)))
                    continue;
                const auto &pair = pairs[(i - 1) / 2];
                const int from = fds[i].fd;
                const int to = from == pair.first ? pair.second : pair.first;
                char buffer[16384];
                const ssize_t n = ::read(from, buffer, sizeof buffer);
                if (n > 0) [[maybe_unused]]
                    auto written = ::write(to, buffer, static_cast<std::size_t>(n));
                else
                    ::shutdown(to, SHUT_WR);
            }
        }
    }

    unsigned short _upstream;
    unsigned short _port = 0;
    int _listener = -1;
    std::vector<int> _open;
    std::atomic<bool> _frozen{false};
    std::atomic<bool> _stop{false};
    std::atomic<int> _held{0};
    std::thread _thread;
};

pid_t fixtureGatewayPid(const BackendTestEnv &env) {
    std::ifstream in(env.value("BACKEND_DIR") + "/gateway.port");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("GATEWAY_PID=", 0) == 0)
            return static_cast<pid_t>(std::stol(line.substr(12)));
    return 0;
}

} // namespace

class Attacks : public BackendFixture {
protected:
    static void SetUpTestSuite() {
        BackendFixture::SetUpTestSuite();
        allowManyDescriptors();
        gatewayPid = fixtureGatewayPid(backend->env());
    }
    Reply health(const std::string &source = {}) const {
        return httpRequest(be().env().host(), be().env().port(), "GET", "/auth/v1/health",
                           {{"apikey", be().env().anonKey}}, {}, source);
    }
    static std::string gatewayBinary() {
        const char *binary = std::getenv("ORVANTA_GATEWAY");
        return binary ? binary : "";
    }

    static inline pid_t gatewayPid = 0;
};

TEST_F(Attacks, DeeplyNestedJsonIsRefusedOnEveryRoute) {
    const auto user = be().createUser();
    const std::string deep = nested(65000); // about 130 KB, under every body limit
    const struct {
        const char *name;
        const char *method;
        std::string target;
        std::string token;
        std::string body;
    } cases[] = {
        {"rpc arguments", "POST", "/rest/v1/rpc/no_such_function", user.token, R"({"a":)" + deep + "}"},
        {"inserted rows", "POST", "/rest/v1/app_client_logs", user.token, deep},
        {"updated columns", "PATCH", "/rest/v1/app_versions?platform=eq.none", user.token, R"({"a":)" + deep + "}"},
        {"sign-up data",
         "POST",
         "/auth/v1/signup",
         {},
         R"({"email":")" + randomEmail("deep") + R"(","password":"Deep-enough-1","data":)" + deep + "}"},
        {"user data", "PUT", "/auth/v1/user", user.token, R"({"data":)" + deep + "}"},
        {"function body", "POST", "/functions/v1/echo", user.token, deep},
        {"storage listing", "POST", "/storage/v1/object/list/avatars", user.token, R"({"prefix":)" + deep + "}"},
    };
    for (const auto &c : cases) {
        const Reply r = be().request(c.method, c.target, c.token, c.body, {{"Content-Type", "application/json"}});
        EXPECT_EQ(r.status, 400) << c.name << ": " << r.body.substr(0, 300);
        EXPECT_NE(r.body.find("nested deeper than 512"), std::string::npos) << c.name << ": " << r.body.substr(0, 300);
    }
    // within the bound a document still goes through whole
    const std::string allowed = nested(500);
    const Reply echoed =
        be().request("POST", "/functions/v1/echo", user.token, allowed, {{"Content-Type", "application/json"}});
    ASSERT_EQ(echoed.status, 200) << echoed.body.substr(0, 300);
    EXPECT_EQ(echoed.json()["body"], nlohmann::json::parse(allowed));

    // the realtime socket answers with an error and goes on serving
    Socket socket(be().env(), "127.0.0.1", be().env().anonKey);
    ASSERT_EQ(socket.status, 101);
    const auto refused =
        socket.exchange(R"({"topic":"realtime:deep","event":"broadcast","ref":"1","payload":)" + deep + "}");
    EXPECT_EQ(refused["payload"]["status"], "error") << refused.dump().substr(0, 300);
    EXPECT_NE(refused.dump().find("nested deeper than 512"), std::string::npos);
    const auto beat = socket.exchange(R"({"topic":"phoenix","event":"heartbeat","payload":{},"ref":"2"})");
    EXPECT_EQ(beat["payload"]["status"], "ok");
    EXPECT_EQ(health().status, 200);
}

TEST_F(Attacks, IdleConnectionsAreCappedPerAddressAndClosedSoon) {
    const std::string attacker = randomLoopback();
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (int i = 0; i < 256; ++i)
        idle.push_back(std::make_unique<RawConnection>(be().env(), attacker));
    // one more from the same address is turned away at once
    RawConnection extra(be().env(), attacker);
    const std::string answer = extra.read(std::chrono::seconds(10));
    EXPECT_EQ(answer.rfind("HTTP/1.1 429", 0), 0u) << answer;
    // everybody else is served meanwhile
    EXPECT_EQ(health(randomLoopback()).status, 200);
    EXPECT_EQ(health().status, 200);
    // the idle ones are closed by the gateway after a short while, and their address is served again
    bool closed = false;
    idle.front()->read(std::chrono::seconds(20), &closed);
    EXPECT_TRUE(closed) << "an idle connection stayed open";
    idle.clear();
    EXPECT_EQ(health(attacker).status, 200);
}

TEST_F(Attacks, WebSocketsCountApartFromRequests) {
    // more sockets than the old shared limit of connections, more from each address than its cap on requests
    std::vector<std::unique_ptr<Socket>> sockets;
    std::vector<std::string> attackers;
    for (int a = 0; a < 4; ++a) {
        attackers.push_back(randomLoopback());
        for (int i = 0; i < 300; ++i) {
            sockets.push_back(std::make_unique<Socket>(be().env(), attackers.back(), be().env().anonKey));
            ASSERT_EQ(sockets.back()->status, 101) << "socket " << sockets.size();
        }
    }
    EXPECT_EQ(health(attackers.front()).status, 200) << "requests from the same address";
    EXPECT_EQ(health(randomLoopback()).status, 200);
    Socket another(be().env(), randomLoopback(), be().env().anonKey);
    EXPECT_EQ(another.status, 101);
}

TEST_F(Attacks, UploadBodiesWaitForTheKeyAndGoToDisk) {
    const std::string fifty = std::to_string(50 * 1024 * 1024);
    auto head = [&](const std::string &extra, const std::string &length) {
        return "POST /storage/v1/object/avatars/attack-" + randomHexString(8) +
               ".png HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: image/png\r\nContent-Length: " + length + "\r\n" +
               extra + "\r\n";
    };
    const std::string forged =
        gateway::signJwt({{"role", "service_role"}, {"exp", now() + 60}}, "not-our-secret-" + randomHexString(32));
    const std::string anon = "apikey: " + be().env().anonKey + "\r\n";
    const struct {
        const char *name;
        std::string headers;
        const char *status;
        const char *expected;
    } refusals[] = {
        {"no key", "", "HTTP/1.1 401", "No API key found in request"},
        {"a forged token", anon + "Authorization: Bearer " + forged + "\r\n", "HTTP/1.1 401", "invalid_jwt"},
        // the public key alone is no member, and no member may store an object
        {"the public key alone", anon, "HTTP/1.1 403", "row-level security"},
        {"the public key as the token", anon + "Authorization: Bearer " + be().env().anonKey + "\r\n", "HTTP/1.1 403",
         "row-level security"},
    };
    for (const auto &c : refusals)
        for (const bool waits : {false, true}) {
            // the answer comes before a byte of the body is sent; a client that waits for
            // "100 Continue" gets the refusal instead
            RawConnection connection(be().env(), randomLoopback());
            connection.send(head(c.headers + (waits ? "Expect: 100-continue\r\n" : ""), fifty));
            const std::string answer = connection.read(std::chrono::seconds(10));
            EXPECT_EQ(answer.rfind(c.status, 0), 0u) << c.name << (waits ? " (waiting)" : "") << ": " << answer;
            EXPECT_NE(answer.find(c.expected), std::string::npos) << c.name << ": " << answer;
        }

    // an accepted body is written to a file as it arrives, not gathered in memory
    const std::string bucket = "attack-" + randomHexString(8);
    ASSERT_EQ(be().post("/storage/v1/bucket", {{"id", bucket}, {"public", false}}, serviceKey(), asService()).status,
              200);
    const std::size_t size = 8 * 1024 * 1024;
    const std::string incoming = be().env().value("BACKEND_DIR") + "/storage/.incoming";
    RawConnection connection(be().env(), randomLoopback());
    connection.send(
        "PUT /storage/v1/object/" + bucket +
        "/big.bin HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/octet-stream\r\napikey: " + serviceKey() +
        "\r\nAuthorization: Bearer " + serviceKey() + "\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n");
    const std::string half(size / 2, 'x');
    connection.send(half);
    // another gateway starting on the same storage (the tests' own, a restart beside the old one)
    // clears what stopped gateways left, never an upload still arriving here
    const PrivateGateway beside(be().env(), gatewayBinary(), {});
    std::uintmax_t spooled = 0;
    for (const auto until = Clock::now() + std::chrono::seconds(20); spooled < half.size() && Clock::now() < until;) {
        std::error_code ec;
        for (const auto &entry : std::filesystem::recursive_directory_iterator(incoming, ec))
            if (entry.is_regular_file(ec))
                spooled = std::max(spooled, entry.file_size(ec));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(spooled, half.size()) << "the first half of the body is not on disk in " << incoming;
    connection.send(half);
    const std::string answer = connection.read(std::chrono::seconds(30), nullptr, 12);
    EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
    const Reply stored = be().get("/storage/v1/object/" + bucket + "/big.bin", serviceKey(), asService());
    EXPECT_EQ(stored.status, 200);
    EXPECT_EQ(stored.body.size(), size);
}

TEST_F(Attacks, AHungDatabaseStallsNoUnrelatedRequest) {
    const std::string conninfo = be().env().dbConninfo;
    const auto at = conninfo.find("port=");
    ASSERT_NE(at, std::string::npos);
    FreezableRelay relay(static_cast<unsigned short>(std::stoi(conninfo.substr(at + 5))));
    PrivateGateway gateway(be().env(), gatewayBinary(),
                           {{"DB_HOST", "127.0.0.1"},
                            {"DB_PORT", std::to_string(relay.port())},
                            {"STATEMENT_TIMEOUT_MS", "1000"},
                            {"POOL_SIZE", "4"},
                            {"POOL_WAIT_SECONDS", "3"},
                            {"GATEWAY_THREADS", "2"}});
    ASSERT_NE(gateway.port(), 0) << gateway.log();
    auto send = [&](const std::string &target) {
        return httpRequest("127.0.0.1", gateway.port(), "GET", target, {{"apikey", be().env().anonKey}});
    };
    ASSERT_EQ(send("/rest/v1/app_versions?select=platform&limit=1").status, 200);

    relay.freeze();
    std::vector<std::future<int>> reads;
    for (int i = 0; i < 12; ++i)
        reads.push_back(std::async(std::launch::async, [&] {
            try {
                return send("/rest/v1/app_versions?select=platform&limit=1").status;
            } catch (const std::exception &) {
                return 0; // no answer within the client's time-out
            }
        }));
    // once the gateway is reaching for new database connections, health must still answer at once
    for (const auto until = Clock::now() + std::chrono::seconds(20);
         relay.heldConnections() < 2 && Clock::now() < until;)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GE(relay.heldConnections(), 2);
    const auto asked = Clock::now();
    EXPECT_EQ(send("/auth/v1/health").status, 200);
    EXPECT_LT(Clock::now() - asked, std::chrono::seconds(5)) << "health waited for the database";
    // every request that needs the database gets an answer, an error, in bounded time
    for (auto &r : reads) {
        const int status = r.get();
        EXPECT_TRUE(status == 503 || status == 504) << status;
    }
    EXPECT_EQ(send("/auth/v1/health").status, 200);
}

TEST_F(Attacks, WebPagesGetNoKeyNoOriginAndNoEverlastingToken) {
    const struct {
        const char *method;
        const char *target;
    } routes[] = {
        {"GET", "/rest/v1/app_versions?select=platform"},
        {"POST", "/rest/v1/rpc/no_such_function"},
        {"GET", "/auth/v1/health"},
        {"GET", "/auth/v1/settings"},
        {"POST", "/auth/v1/signup"},
        {"POST", "/auth/v1/token?grant_type=password"},
        {"GET", "/storage/v1/bucket"},
        {"POST", "/functions/v1/echo"},
        {"GET", "/health"},
    };
    for (const auto &route : routes) {
        const Reply r = httpRequest(be().env().host(), be().env().port(), route.method, route.target,
                                    {{"Content-Type", "application/json"}}, "{}");
        EXPECT_EQ(r.status, 401) << route.target << ": " << r.body;
        EXPECT_EQ(r.json().value("message", ""), "No API key found in request") << route.target;
    }
    const Reply keyless = httpRequest(be().env().host(), be().env().port(), "GET", "/realtime/v1/websocket?vsn=1.0.0",
                                      {{"Connection", "Upgrade"},
                                       {"Upgrade", "websocket"},
                                       {"Sec-WebSocket-Version", "13"},
                                       {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="}});
    EXPECT_EQ(keyless.status, 401) << "the realtime socket";
    // mail links and public objects stay open, as on the hosted service; functions take a bearer alone
    EXPECT_NE(
        httpRequest(be().env().host(), be().env().port(), "GET", "/auth/v1/verify?type=signup&token=x", {}).status,
        401);
    EXPECT_EQ(httpRequest(be().env().host(), be().env().port(), "GET", "/storage/v1/object/public/avatars/none.png", {})
                  .status,
              404);
    EXPECT_EQ(httpRequest(be().env().host(), be().env().port(), "POST", "/functions/v1/echo",
                          {{"Authorization", "Bearer " + be().env().anonKey}, {"Content-Type", "application/json"}},
                          "{}")
                  .status,
              200);

    // no origin is named by default, so no page may read an answer or pass a preflight
    const Reply read = be().get("/rest/v1/app_versions?select=platform", {}, {{"Origin", "https://evil.test"}});
    EXPECT_EQ(read.status, 200);
    EXPECT_EQ(read.header("Access-Control-Allow-Origin"), "");
    const Reply preflight = be().request("OPTIONS", "/rest/v1/app_versions", {}, {},
                                         {{"Origin", "https://evil.test"}, {"Access-Control-Request-Method", "POST"}});
    EXPECT_EQ(preflight.status, 403);
    EXPECT_EQ(preflight.header("Access-Control-Allow-Origin"), "");

    // a token that never expires is refused, as a key and as a bearer
    const std::string id = "8d3b1c66-3333-4aaa-8bbb-" + randomHexString(12);
    const std::string everlasting = be().mint({{"role", "authenticated"}, {"aud", "authenticated"}, {"sub", id}});
    EXPECT_EQ(be().get("/rest/v1/app_versions?select=platform", everlasting).status, 401);
    EXPECT_EQ(be().get("/rest/v1/app_versions?select=platform", {}, {{"apikey", be().mint({{"role", "anon"}})}}).status,
              401);
}

TEST_F(Attacks, NamedOriginsMayReadAnswers) {
    PrivateGateway gateway(be().env(), gatewayBinary(),
                           {{"CORS_ALLOWED_ORIGINS", "http://app.test, http://other.test"}});
    ASSERT_NE(gateway.port(), 0) << gateway.log();
    const Reply read = httpRequest("127.0.0.1", gateway.port(), "GET", "/rest/v1/app_versions?select=platform",
                                   {{"apikey", be().env().anonKey}, {"Origin", "http://other.test"}});
    EXPECT_EQ(read.status, 200);
    EXPECT_EQ(read.header("Access-Control-Allow-Origin"), "http://other.test");
    const Reply preflight = httpRequest("127.0.0.1", gateway.port(), "OPTIONS", "/rest/v1/app_versions",
                                        {{"Origin", "http://app.test"}, {"Access-Control-Request-Method", "POST"}});
    EXPECT_EQ(preflight.status, 204);
    EXPECT_EQ(preflight.header("Access-Control-Allow-Origin"), "http://app.test");
    const Reply stranger = httpRequest("127.0.0.1", gateway.port(), "GET", "/rest/v1/app_versions?select=platform",
                                       {{"apikey", be().env().anonKey}, {"Origin", "http://app.test.evil.test"}});
    EXPECT_EQ(stranger.header("Access-Control-Allow-Origin"), "");
}

TEST_F(Attacks, ACrashedGatewayIsStartedAgainOnItsPortAndSaysWhy) {
    PrivateGateway gateway(be().env(), gatewayBinary(), {}, true);
    ASSERT_NE(gateway.port(), 0) << gateway.log();
    const pid_t first = gateway.servingPid();
    ASSERT_GT(first, 0);
    kill(first, SIGSEGV);
    int status = 0;
    for (const auto until = Clock::now() + std::chrono::seconds(30); Clock::now() < until;) {
        if (gateway.servingPid() != first && gateway.servingPid() != 0) {
            try {
                status =
                    httpRequest("127.0.0.1", gateway.port(), "GET", "/auth/v1/health", {{"apikey", be().env().anonKey}})
                        .status;
            } catch (const std::exception &) {
            }
            if (status == 200)
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(status, 200) << gateway.log();
    EXPECT_NE(gateway.log().find("crashed: Segmentation fault"), std::string::npos) << gateway.log();
    EXPECT_NE(gateway.log().find("killed by Segmentation fault"), std::string::npos) << gateway.log();
}

// Last: everything above ran against one gateway process.
TEST_F(Attacks, TheGatewaySurvivedEveryAttackWithoutARestart) {
    ASSERT_GT(gatewayPid, 0);
    EXPECT_EQ(fixtureGatewayPid(be().env()), gatewayPid);
    EXPECT_EQ(kill(gatewayPid, 0), 0);
    EXPECT_EQ(health().status, 200);
}
