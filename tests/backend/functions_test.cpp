// Server functions: called with the caller's verified claims, or refused before they run.
#include "backend_fixture.h"
#include "jwt.h"

using namespace orvanta::backend_test;

class Functions : public BackendFixture {
protected:
    Reply call(const std::string &name, const std::string &body, Headers headers) const {
        headers.emplace_back("Content-Type", "application/json");
        return httpRequest(be().env().host(), be().env().port(), "POST", "/functions/v1/" + name, headers, body);
    }
};

TEST_F(Functions, SeeTheClaimsOfTheSession) {
    const auto user = be().createUser();
    const Reply r = call("echo", R"({"member_id":"mem_1","n":[1,2]})",
                         {{"apikey", be().env().anonKey}, {"Authorization", "Bearer " + user.token}});
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.json()["body"], (nlohmann::json{{"member_id", "mem_1"}, {"n", {1, 2}}}));
    EXPECT_EQ(r.json()["claims"]["sub"], user.id);
    EXPECT_EQ(r.json()["claims"]["role"], "authenticated");
    EXPECT_EQ(r.json()["uid"], user.id);
}

TEST_F(Functions, WithoutASessionTheyRunAsAnonymous) {
    const Reply r = call("echo", "{}", {{"Authorization", "Bearer " + be().env().anonKey}});
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.json()["claims"]["role"], "anon");
    EXPECT_TRUE(r.json()["claims"]["sub"].is_null());
    EXPECT_TRUE(r.json()["uid"].is_null());
}

TEST_F(Functions, RefusalsBeforeTheFunctionRuns) {
    const std::string forged = gateway::signJwt({{"role", "service_role"}}, "not-the-secret-" + randomHexString(32));
    const struct {
        const char *name;
        std::string function;
        std::string body;
        Headers headers;
        int status;
    } cases[] = {
        {"no authorization", "echo", "{}", {}, 401},
        {"forged token", "echo", "{}", {{"Authorization", "Bearer " + forged}}, 401},
        {"unknown function", "no-such-function", "{}", {{"Authorization", "Bearer " + be().env().anonKey}}, 404},
        {"not a server function", "jwt", "{}", {{"Authorization", "Bearer " + be().env().anonKey}}, 404},
        {"body not JSON", "echo", "{nope", {{"Authorization", "Bearer " + be().env().anonKey}}, 400},
    };
    for (const auto &c : cases) {
        const Reply r = call(c.function, c.body, c.headers);
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.body;
    }
}

TEST_F(Functions, GuessingADevicesTokenLocksOutOnlyTheGuessingAddress) {
    const auto user = be().createUser();
    const Reply session =
        be().post("/auth/v1/token?grant_type=password", {{"email", user.email}, {"password", user.password}});
    ASSERT_EQ(session.status, 200) << session.body;
    const Reply device = call("register_device_sign_in", "{}",
                              {{"apikey", be().env().anonKey},
                               {"Authorization", "Bearer " + session.json()["access_token"].get<std::string>()}});
    ASSERT_EQ(device.status, 200) << device.body;
    const std::string memberId = device.json()["member_id"];
    auto getToken = [&](const std::string &address, const std::string &deviceToken) {
        return httpRequest(be().env().host(), be().env().port(), "POST", "/functions/v1/get_user_token",
                           {{"apikey", be().env().anonKey}, {"Content-Type", "application/json"}},
                           nlohmann::json{{"member_id", memberId}, {"device_token", deviceToken}}.dump(), address);
    };
    const std::string attacker = freshLoopbackAddress();
    int status = 0;
    for (int i = 0; i < 20 && status != 429; ++i) {
        status = getToken(attacker, randomHexString(64)).status;
        ASSERT_TRUE(status == 401 || status == 429) << status;
    }
    EXPECT_EQ(status, 429) << "wrong proofs from one address are limited";
    const Reply owner = getToken(freshLoopbackAddress(), device.json()["device_token"]);
    EXPECT_EQ(owner.status, 200) << "the member's own device still signs in: " << owner.body;
    EXPECT_FALSE(owner.json().value("refresh_token", "").empty());
}

// Device tokens are hashed by the app itself now: a row stored by the sign-in service's hash before
// still proves its device, and a token issued now is stored under that same hash.
TEST_F(Functions, DeviceTokensKeepTheirHashAcrossTheMove) {
    const auto user = be().createUser();
    const Headers member = {{"apikey", be().env().anonKey}, {"Authorization", "Bearer " + user.token}};
    const Reply device = call("register_device_sign_in", "{}", member);
    ASSERT_EQ(device.status, 200) << device.body;
    const std::string memberId = device.json()["member_id"];
    const std::string issued = device.json()["device_token"];
    EXPECT_EQ(ownerSql(be().env(), "select count(*) from public.device_sign_ins where token_hash = auth.token_hash('" +
                                       issued + "')"),
              "1");

    const std::string stored = randomHexString(64);
    ownerSql(be().env(), "insert into public.device_sign_ins (token_hash, user_id, member_id, expires_at) values "
                         "(auth.token_hash('" + stored + "'), '" + user.id + "', '" + memberId +
                             "', now() + interval '1 day')");
    const Reply session = httpRequest(be().env().host(), be().env().port(), "POST", "/functions/v1/get_user_token",
                                      {{"apikey", be().env().anonKey}, {"Content-Type", "application/json"}},
                                      nlohmann::json{{"member_id", memberId}, {"device_token", stored}}.dump(),
                                      freshLoopbackAddress());
    ASSERT_EQ(session.status, 200) << session.body;
    EXPECT_FALSE(session.json().value("refresh_token", "").empty());
}
