// Every request's token is checked before anything reaches the database.
#include "backend_fixture.h"
#include "jwt.h"

#include <chrono>

using namespace orvanta::backend_test;

namespace {

long now() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string unsignedToken(const nlohmann::json &claims) {
    return gateway::base64UrlEncode(R"({"alg":"none","typ":"JWT"})") + "." + gateway::base64UrlEncode(claims.dump()) +
           ".";
}

} // namespace

class Tokens : public BackendFixture {};

TEST_F(Tokens, RefusedTokensGet401AndABearerChallenge) {
    const std::string id = "8d3b1c66-1111-4aaa-8bbb-" + randomHexString(12);
    const std::string otherSecret =
        gateway::signJwt({{"role", "service_role"}, {"exp", now() + 60}}, "not-our-secret-" + randomHexString(32));
    const struct {
        const char *name;
        Headers headers;
    } cases[] = {
        {"expired", {{"Authorization", "Bearer " + be().userToken(id, "", -120)}}},
        {"alg none", {{"Authorization", "Bearer " + unsignedToken({{"role", "service_role"}})}}},
        {"signed with another secret", {{"Authorization", "Bearer " + otherSecret}}},
        {"unknown role", {{"Authorization", "Bearer " + be().mint({{"role", "postgres"}, {"exp", now() + 60}})}}},
        {"the login role",
         {{"Authorization", "Bearer " + be().mint({{"role", "authenticator"}, {"exp", now() + 60}})}}},
        {"other audience",
         {{"Authorization",
           "Bearer " + be().mint({{"role", "authenticated"}, {"aud", "x"}, {"sub", id}, {"exp", now() + 60}})}}},
        {"not a bearer token", {{"Authorization", "Basic " + gateway::base64Encode("a:b")}}},
        {"empty bearer", {{"Authorization", "Bearer "}}},
        {"garbage", {{"Authorization", "Bearer abc.def.ghi"}}},
        {"apikey forged", {{"apikey", otherSecret}}},
    };
    for (const auto &c : cases) {
        const Reply r = be().request("GET", "/rest/v1/app_versions?select=platform", {}, {}, c.headers);
        EXPECT_EQ(r.status, 401) << c.name << ": " << r.body;
        EXPECT_EQ(r.json().value("code", ""), "PGRST301") << c.name;
        if (c.headers.front().first == "Authorization") {
            EXPECT_NE(r.header("WWW-Authenticate").find("invalid_token"), std::string::npos) << c.name;
        }
    }
}

TEST_F(Tokens, TheKeyAloneIsAnonymousAndValidTokensPass) {
    EXPECT_EQ(be().get("/rest/v1/app_versions?select=platform").status, 200);
    EXPECT_EQ(be().get("/rest/v1/app_versions?select=platform", serviceKey()).status, 200);
    const std::string id = be().createUser().id;
    EXPECT_EQ(be().get("/rest/v1/app_versions?select=platform", be().userToken(id)).status, 200);
    // a token that expired moments ago is still inside the allowed clock skew
    EXPECT_EQ(be().get("/rest/v1/app_versions?select=platform", be().userToken(id, "", -5)).status, 200);
}

TEST_F(Tokens, HealthNeedsTheKeyAsEveryRouteDoes) {
    EXPECT_EQ(httpRequest(be().env().host(), be().env().port(), "GET", "/auth/v1/health", {}).status, 401);
    const Reply r = be().get("/auth/v1/health");
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(r.json().is_object());
}

// The gateway remembers the tokens it has checked; whether their user still exists is asked anew
// on every request.
TEST_F(Tokens, AKnownTokenOfADeletedUserIsRefused) {
    const auto user = be().createUser();
    const std::string target = "/rest/v1/app_versions?select=platform";
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(be().get(target, user.token).status, 200);
    ASSERT_EQ(
        be().request("DELETE", "/auth/v1/admin/users/" + user.id, serviceKey(), {}, {{"apikey", serviceKey()}}).status,
        200);
    const Reply refused = be().get(target, user.token);
    EXPECT_EQ(refused.status, 401) << refused.body;
    EXPECT_NE(refused.body.find("does not exist"), std::string::npos) << refused.body;
}
