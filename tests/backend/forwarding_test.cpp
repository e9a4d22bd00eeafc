// The server functions that forward to outside services with the keys only the server holds: the
// course-content items, the quotes service's REST quote, the exchange's klines and the provider's
// aggregates, and the relayed trade stream. Against the demo stand-ins (which check the keys as the
// services do) and a scripted upstream for the failures: down, too large, too late, not JSON,
// refusing the server's key, asking to wait. Guests get what a guest may see; calls are
// rate-limited per caller.
#include "backend_fixture.h"
#include "private_gateway.h"
#include "scripted_service.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace orvanta::backend_test;
namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

namespace {

const std::string kCourseToken = "course-token-" + randomHexString(24);
const std::string kQuotesToken = randomHexString(40);
const std::string kProviderKey = "Pk" + randomHexString(30);
const std::string kBasic = "674fa6b6ccef521be5d4358c"; // a collection of the demo data

std::string portOf(const std::filesystem::path &file, const std::string &key) {
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key + "=", 0) == 0)
            return line.substr(key.size() + 1);
    return {};
}

// A stand-in program of the demo, run for one test with a settings file of the test's keys.
class Standin final {
public:
    Standin(const char *variable, const std::vector<std::string> &extraArgs) {
        const char *program = std::getenv(variable);
        if (!program)
            throw std::runtime_error(std::string(variable) + " is not set");
        _folder = std::filesystem::temp_directory_path() / ("orvanta-standin-" + randomHexString(8));
        std::filesystem::create_directories(_folder);
        std::ofstream(_folder / "settings") << "COURSE_CONTENT_TOKEN=" << kCourseToken
                                            << "\nSANDBOX_QUOTES_TOKEN=" << kQuotesToken
                                            << "\nSANDBOX_PROVIDER_API_KEY=" << kProviderKey << "\n";
        const std::string settings = (_folder / "settings").string();
        const std::string ports = (_folder / "ports").string();
        std::vector<std::string> args{program, "--settings", settings, "--port-file", ports};
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        _pid = fork();
        if (_pid == 0) {
            std::vector<char *> argv;
            for (auto &a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(program, argv.data());
            _exit(127);
        }
        for (int i = 0; i < 400 && !std::filesystem::exists(_folder / "ports"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the file is written whole
    }
    ~Standin() {
        if (_pid > 0) {
            kill(_pid, SIGTERM);
            waitpid(_pid, nullptr, 0);
        }
        std::error_code ec;
        std::filesystem::remove_all(_folder, ec);
    }
    std::string port(const std::string &key) const { return portOf(_folder / "ports", key); }

private:
    std::filesystem::path _folder;
    pid_t _pid = -1;
};

// An outside service that answers every request with what the test scripts, and records what
// came: one request per connection, as the gateway asks.
class ScriptedUpstream final {
public:
    struct Script {
        int status = 200;
        std::string body = R"({"items":[]})";
        std::string extraHeaders;
        int delayMs = 0;
    };
    std::string base() const { return _service.base(); }
    void script(const Script &s) {
        _service.answer(ScriptedService::http(s.status, "Content-Type: application/json\r\n" + s.extraHeaders, s.body),
                        s.delayMs);
    }
    std::vector<std::string> requests() const { return _service.requests(); }

private:
    ScriptedService _service;
};

// A port on which nothing listens.
std::string closedPortBase() {
    asio::io_context io;
    tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    const auto port = acceptor.local_endpoint().port();
    acceptor.close();
    return "http://127.0.0.1:" + std::to_string(port);
}

class Forwarding : public BackendFixture {
protected:
    Reply get(const PrivateGateway &gateway, const std::string &target, const std::string &bearer,
              const std::string &address = {}) const {
        return httpRequest("127.0.0.1", gateway.port(), "GET", "/functions/v1/" + target,
                           {{"apikey", be().env().anonKey}, {"Authorization", "Bearer " + bearer}}, {}, address);
    }
    std::string member() const { return be().userToken("7e1c0000-0000-4000-8000-" + randomHexString(12)); }
    const std::string &guest() const { return be().env().anonKey; }

    static std::string itemsOf(const std::string &collection) {
        return "course-content/v2/collections/" + collection +
               "/items?fields=name,naglowek-podgladu,kod-video-2,numer-odcinka,opis-odcinka";
    }
};

} // namespace

TEST_F(Forwarding, CourseContentGoesOutWithTheServersTokenAndAGuestGetsTheItemsIdsOnly) {
    Standin courses("ORVANTA_COURSE_STANDIN", {"--data", ORVANTA_SOURCE_DIR "/backend/seed/course_content/collections.json"});
    PrivateGateway gateway(be().env(), gatewayProgram(),
                           {{"COURSE_CONTENT_BASE_URL", "http://127.0.0.1:" + courses.port("PORT")},
                            {"WEBFLOW_API_TOKEN", kCourseToken}});
    ASSERT_NE(gateway.port(), 0) << gateway.log();

    const Reply asMember = get(gateway, itemsOf(kBasic), member());
    ASSERT_EQ(asMember.status, 200) << asMember.body;
    const auto items = asMember.json()["items"];
    ASSERT_TRUE(items.is_array());
    ASSERT_GT(items.size(), 0u);
    EXPECT_TRUE(items[0]["fieldData"].contains("kod-video-2")) << items[0].dump();

    const Reply asGuest = get(gateway, itemsOf(kBasic), guest());
    ASSERT_EQ(asGuest.status, 200) << asGuest.body;
    const auto ids = asGuest.json()["items"];
    ASSERT_EQ(ids.size(), items.size());
    for (std::size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(ids[i], (nlohmann::json{{"id", items[i]["id"]}}));

    // Only the collection's items go out: no other path, no other parameter, no other method.
    EXPECT_EQ(get(gateway, "course-content/v2/collections/" + kBasic + "/items/x", member()).status, 404);
    EXPECT_EQ(get(gateway, "course-content/v2/collections/not-an-id/items", member()).status, 404);
    EXPECT_EQ(get(gateway, itemsOf(kBasic) + "&offset=100", member()).status, 400);
    const Reply posted = httpRequest("127.0.0.1", gateway.port(), "POST", "/functions/v1/" + itemsOf(kBasic),
                                     {{"apikey", be().env().anonKey}}, "{}");
    EXPECT_EQ(posted.status, 405);
    // The token never comes back to the caller.
    EXPECT_EQ(asMember.body.find(kCourseToken), std::string::npos);
    EXPECT_EQ(gateway.log().find(kCourseToken), std::string::npos);
}

// Only the course collections the app reads go out with the server's token; any other collection
// id is refused here and never reaches the service.
TEST_F(Forwarding, OnlyTheAppsCourseCollectionsAreForwarded) {
    ScriptedUpstream upstream;
    PrivateGateway gateway(be().env(), gatewayProgram(),
                           {{"COURSE_CONTENT_BASE_URL", upstream.base()}, {"WEBFLOW_API_TOKEN", kCourseToken}});
    ASSERT_NE(gateway.port(), 0) << gateway.log();
    for (const std::string foreign : {"0123456789abcdef01234567", "674fa6b6ccef521be5d4358d"}) {
        for (const std::string &token : {member(), guest()}) {
            const Reply refused = get(gateway, itemsOf(foreign), token);
            EXPECT_EQ(refused.status, 404) << foreign << ": " << refused.body;
            EXPECT_EQ(refused.json()["code"], "NOT_FOUND") << refused.body;
        }
    }
    EXPECT_TRUE(upstream.requests().empty()) << "nothing went out";
    const std::string appCollections[] = {"674fa6b6ccef521be5d4358c", "674fa742d37305da4f6fc4e8",
                                          "674fa6a7b7c9afedbcf62e63", "674fa6cdcaf79fd32f07bf81",
                                          "674f8c588d7586e9b648321c", "674fa760b7c9afedbcf6cf74",
                                          "669954ee0fd4c343469b7344", "674fa76f2488a3dc5e189753"};
    for (const std::string &collection : appCollections)
        EXPECT_EQ(get(gateway, itemsOf(collection), member()).status, 200) << collection;
    EXPECT_EQ(upstream.requests().size(), std::size(appCollections));
}

TEST_F(Forwarding, MarketDataIsForSignedInMembersAndGoesOutWithTheServersKeysButNeverTheQuotesKey) {
    Standin market("ORVANTA_MARKET_STANDIN", {});
    const std::string rest = "http://127.0.0.1:" + market.port("REST_PORT");
    PrivateGateway gateway(be().env(), gatewayProgram(),
                           {{"SANDBOX_QUOTES_REST_URL", rest},
                            {"SANDBOX_QUOTES_TOKEN", kQuotesToken},
                            {"SANDBOX_EXCHANGE_REST_URL", rest},
                            {"SANDBOX_PROVIDER_REST_URL", rest},
                            {"SANDBOX_PROVIDER_API_KEY", kProviderKey}});
    ASSERT_NE(gateway.port(), 0) << gateway.log();
    const std::string token = member();

    const Reply klines = get(gateway, "market-data/api/v3/klines?symbol=BTCUSDT&interval=1h&limit=5", token);
    ASSERT_EQ(klines.status, 200) << klines.body;
    EXPECT_EQ(klines.json().size(), 5u);
    const Reply aggregates = get(
        gateway, "market-data/v2/aggs/ticker/C:EURUSD/range/1/hour/2026-12-01/2026-12-17?adjusted=true&sort=asc&limit=5",
        token);
    ASSERT_EQ(aggregates.status, 200) << aggregates.body;
    EXPECT_EQ(aggregates.json()["status"], "OK");

    const struct {
        const char *name;
        std::string target;
        std::string bearer;
        int status;
    } refusals[] = {
        {"a guest's quote", "market-data/api/v1/quote?symbol=OANDA:EUR_USD", guest(), 401},
        // Live quotes come from the relay's table; the REST quote would spend the quotes key per caller.
        {"a member's REST quote, retired", "market-data/api/v1/quote?symbol=OANDA:EUR_USD", token, 404},
        {"a guest's history", "market-data/api/v3/klines?symbol=BTCUSDT&interval=1h", guest(), 401},
        {"an unknown interval", "market-data/api/v3/klines?symbol=BTCUSDT&interval=7m", token, 400},
        {"a limit beyond the exchange's", "market-data/api/v3/klines?symbol=BTCUSDT&interval=1h&limit=5000", token,
         400},
        {"a key of the caller's own", "market-data/v2/aggs/ticker/C:EURUSD/range/1/hour/2026-12-01/2026-12-17?apiKey=x",
         token, 400},
        {"a path of the service's not forwarded", "market-data/api/v1/stock/profile2?symbol=AAPL", token, 404},
    };
    for (const auto &r : refusals) {
        SCOPED_TRACE(r.name);
        const Reply reply = get(gateway, r.target, r.bearer);
        EXPECT_EQ(reply.status, r.status) << reply.body;
        EXPECT_TRUE(reply.json().contains("code")) << reply.body;
    }
    const std::string log = gateway.log();
    EXPECT_EQ(log.find(kQuotesToken), std::string::npos);
    EXPECT_EQ(log.find(kProviderKey), std::string::npos);
}

TEST_F(Forwarding, AnUpstreamThatFailsIsAClearAnswerNeverItsBody) {
    ScriptedUpstream upstream;
    PrivateGateway gateway(be().env(), gatewayProgram(),
                           {{"COURSE_CONTENT_BASE_URL", upstream.base()},
                            {"WEBFLOW_API_TOKEN", kCourseToken},
                            {"SANDBOX_EXCHANGE_REST_URL", closedPortBase()},
                            {"FORWARD_MAX_ANSWER_BYTES", "2048"},
                            {"FORWARD_TIMEOUT_MS", "700"}});
    ASSERT_NE(gateway.port(), 0) << gateway.log();
    const std::string token = member();

    const struct {
        const char *name;
        ScriptedUpstream::Script script;
        int status;
        const char *code;
        const char *retryAfter;
    } cases[] = {
        {"too large", {200, R"({"items":[")" + std::string(4000, 'x') + R"("]})"}, 502, "UPSTREAM_TOO_LARGE", ""},
        {"not JSON", {200, "<html>maintenance</html>"}, 502, "UPSTREAM_INVALID", ""},
        {"no items", {200, R"({"data":[]})"}, 502, "UPSTREAM_INVALID", ""},
        {"the server's token refused", {401, R"({"message":"Request not authorized"})"}, 502, "UPSTREAM_REFUSED", ""},
        {"asked to wait", {429, R"({"message":"Too many requests"})", "Retry-After: 7\r\n"}, 429,
         "UPSTREAM_RATE_LIMITED", "7"},
        // last: the scripted service answers one request at a time
        {"too late", {200, R"({"items":[]})", "", 2000}, 504, "UPSTREAM_TIMEOUT", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        upstream.script(c.script);
        const Reply reply = get(gateway, itemsOf(kBasic), token);
        EXPECT_EQ(reply.status, c.status) << reply.body;
        EXPECT_EQ(reply.json()["code"], c.code) << reply.body;
        EXPECT_EQ(reply.header("Retry-After"), c.retryAfter);
        EXPECT_EQ(reply.body.find("maintenance"), std::string::npos);
    }
    // What went out: the server's token and the fixed field list, never the caller's session.
    const auto requests = upstream.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_NE(requests[0].find("GET /v2/collections/" + kBasic +
                               "/items?fields=name,naglowek-podgladu,kod-video-2,numer-odcinka,opis-odcinka HTTP/1.1"),
              std::string::npos)
        << requests[0];
    EXPECT_NE(requests[0].find("Authorization: Bearer " + kCourseToken), std::string::npos) << requests[0];
    EXPECT_EQ(requests[0].find(token), std::string::npos);

    // A service that cannot be reached at all.
    const Reply down = get(gateway, "market-data/api/v3/klines?symbol=BTCUSDT&interval=1h", token);
    EXPECT_EQ(down.status, 502) << down.body;
    EXPECT_EQ(down.json()["code"], "UPSTREAM_UNAVAILABLE");
    // One not configured on this server.
    const Reply unset = get(gateway, "market-data/v2/aggs/ticker/C:EURUSD/range/1/hour/2026-12-01/2026-12-17", token);
    EXPECT_EQ(unset.status, 503) << unset.body;
    EXPECT_EQ(unset.json()["code"], "NOT_CONFIGURED");
}

TEST_F(Forwarding, EachCallerHasItsOwnRateOfCalls) {
    ScriptedUpstream upstream;
    PrivateGateway gateway(be().env(), gatewayProgram(),
                           {{"COURSE_CONTENT_BASE_URL", upstream.base()},
                            {"WEBFLOW_API_TOKEN", kCourseToken},
                            {"FORWARD_RATE_BURST", "3"},
                            {"FORWARD_RATE_PER_MINUTE", "6"}});
    ASSERT_NE(gateway.port(), 0) << gateway.log();
    const std::string first = member();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(get(gateway, itemsOf(kBasic), first).status, 200) << i;
    const Reply refused = get(gateway, itemsOf(kBasic), first);
    EXPECT_EQ(refused.status, 429) << refused.body;
    EXPECT_EQ(refused.json()["code"], "RATE_LIMITED");
    // One call more every 10 s: the wait is told in whole seconds.
    const int wait = std::atoi(refused.header("Retry-After").c_str());
    EXPECT_GE(wait, 1);
    EXPECT_LE(wait, 10);
    // Another member, and a guest (counted by address), still have their own.
    EXPECT_EQ(get(gateway, itemsOf(kBasic), member()).status, 200);
    EXPECT_EQ(get(gateway, itemsOf(kBasic), guest(), freshLoopbackAddress()).status, 200);
    EXPECT_EQ(upstream.requests().size(), 5u);
}

// The trade stream is the quote relay's (backend/quote_relay), never a socket a function holds:
// no upgrade to it is taken, whoever asks.
TEST_F(Forwarding, NoFunctionHoldsTheTradeStream) {
    Standin market("ORVANTA_MARKET_STANDIN", {});
    PrivateGateway gateway(be().env(), gatewayProgram(),
                           {{"SANDBOX_QUOTES_WS_URL", "ws://127.0.0.1:" + market.port("WS_PORT")},
                            {"SANDBOX_QUOTES_TOKEN", kQuotesToken}});
    ASSERT_NE(gateway.port(), 0) << gateway.log();
    for (const std::string &bearer : {guest(), member()}) {
        const Reply upgrade = httpRequest("127.0.0.1", gateway.port(), "GET", "/functions/v1/market-stream",
                                          {{"apikey", be().env().anonKey},
                                           {"Authorization", "Bearer " + bearer},
                                           {"Connection", "Upgrade"},
                                           {"Upgrade", "websocket"},
                                           {"Sec-WebSocket-Version", "13"},
                                           {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="}});
        EXPECT_EQ(upgrade.status, 404) << upgrade.body;
        const Reply plain = get(gateway, "market-stream", bearer);
        EXPECT_EQ(plain.status, 404) << plain.body;
    }
}
