// Token checks: only HS256 tokens signed with our secret, within their lifetime, for a known role.
#include "jwt.h"

#include <gtest/gtest.h>

#include <random>

using namespace gateway;

namespace {

const std::string kSecret = "0123456789abcdef0123456789abcdef-test-secret";
constexpr std::int64_t kNow = 1'800'000'000;

JwtPolicy policy() {
    JwtPolicy p;
    p.roles = {"anon", "authenticated", "service_role"};
    p.audience = "authenticated";
    p.now = kNow;
    return p;
}

std::string withHeader(const std::string &headerJson, const nlohmann::json &claims, const std::string &secret) {
    const std::string input = base64UrlEncode(headerJson) + "." + base64UrlEncode(claims.dump());
    return input + "." + base64UrlEncode(hmacSha256(secret, input));
}

nlohmann::json userClaims() {
    return {{"sub", "4f1c2d3e-0000-4000-8000-000000000001"}, {"role", "authenticated"}, {"aud", "authenticated"},
            {"exp", kNow + 600}};
}

} // namespace

TEST(Jwt, AcceptsOurTokensAndReadsTheRole) {
    const struct {
        const char *name;
        nlohmann::json claims;
        const char *role;
    } cases[] = {
        {"user", userClaims(), "authenticated"},
        {"service key", {{"role", "service_role"}, {"exp", kNow + 1}}, "service_role"},
        {"no role means anon", {{"exp", kNow + 60}}, "anon"},
        {"audience list",
         {{"role", "authenticated"}, {"aud", {"other", "authenticated"}}, {"exp", kNow + 5}},
         "authenticated"},
        {"expired within the leeway", {{"role", "anon"}, {"exp", kNow - 10}}, "anon"},
        {"fractional expiry", {{"role", "anon"}, {"exp", kNow + 0.5}}, "anon"},
    };
    for (const auto &c : cases) {
        const JwtCheck check = verifyJwt(signJwt(c.claims, kSecret), kSecret, policy());
        ASSERT_TRUE(check.ok) << c.name << ": " << check.error;
        EXPECT_EQ(check.claims["role"], c.role) << c.name;
    }
}

TEST(Jwt, RefusesForgedExpiredAndForeignTokens) {
    const std::string good = signJwt(userClaims(), kSecret);
    const std::string payload = good.substr(good.find('.') + 1, good.rfind('.') - good.find('.') - 1);
    nlohmann::json elevated = userClaims();
    elevated["role"] = "service_role";
    const std::string swappedPayload = good.substr(0, good.find('.') + 1) + base64UrlEncode(elevated.dump()) +
                                       good.substr(good.rfind('.'));
    const struct {
        const char *name;
        std::string token;
    } cases[] = {
        {"alg none without signature", base64UrlEncode(R"({"alg":"none","typ":"JWT"})") + "." + payload + "."},
        {"alg none with our signature", withHeader(R"({"alg":"none"})", userClaims(), kSecret)},
        {"alg None", withHeader(R"({"alg":"None"})", userClaims(), kSecret)},
        {"HS512", withHeader(R"({"alg":"HS512"})", userClaims(), kSecret)},
        {"RS256", withHeader(R"({"alg":"RS256"})", userClaims(), kSecret)},
        {"no alg", withHeader(R"({"typ":"JWT"})", userClaims(), kSecret)},
        {"other secret", signJwt(userClaims(), kSecret + "x")},
        {"payload swapped", swappedPayload},
        {"signature cut", good.substr(0, good.size() - 2)},
        {"expired", signJwt({{"role", "authenticated"}, {"exp", kNow - 31}}, kSecret)},
        {"expiry as text", signJwt({{"role", "authenticated"}, {"exp", "9999999999"}}, kSecret)},
        {"not yet valid", signJwt({{"role", "authenticated"}, {"nbf", kNow + 120}, {"exp", kNow + 600}}, kSecret)},
        {"no expiry", signJwt({{"role", "anon"}}, kSecret)},
        {"unknown role", signJwt({{"role", "postgres"}, {"exp", kNow + 60}}, kSecret)},
        {"role of the login user", signJwt({{"role", "authenticator"}, {"exp", kNow + 60}}, kSecret)},
        {"role not text", signJwt({{"role", 1}, {"exp", kNow + 60}}, kSecret)},
        {"other audience", signJwt({{"role", "authenticated"}, {"aud", "elsewhere"}, {"exp", kNow + 60}}, kSecret)},
        {"two parts", good.substr(0, good.rfind('.'))},
        {"four parts", good + ".x"},
        {"padding", good + "="},
        {"bad base64", "!!!." + payload + ".abc"},
        {"payload not an object", withHeader(R"({"alg":"HS256"})", nlohmann::json::array(), kSecret)},
        {"empty", ""},
    };
    for (const auto &c : cases) {
        const JwtCheck check = verifyJwt(c.token, kSecret, policy());
        EXPECT_FALSE(check.ok) << c.name;
        EXPECT_FALSE(check.error.empty()) << c.name;
    }
}

TEST(Base64, UrlAlphabetRoundTripsAndIsStrict) {
    std::mt19937 rng(7);
    for (int n = 0; n < 200; ++n) {
        std::string bytes(static_cast<std::size_t>(n), '\0');
        for (auto &b : bytes)
            b = static_cast<char>(rng() & 0xFF);
        const std::string url = base64UrlEncode(bytes);
        EXPECT_EQ(url.find_first_of("+/="), std::string::npos);
        EXPECT_EQ(base64UrlDecode(url), bytes);
        EXPECT_EQ(base64Decode(base64Encode(bytes)), bytes);
    }
    for (const char *bad : {"a", "ab=", "a+b", "ab/c", "ab c", "QQ=="})
        EXPECT_FALSE(base64UrlDecode(bad)) << bad;
    // leftover bits must be zero: "QR" and "QQ" would otherwise both decode to "A"
    EXPECT_EQ(base64UrlDecode("QQ"), "A");
    EXPECT_FALSE(base64UrlDecode("QR"));
}
