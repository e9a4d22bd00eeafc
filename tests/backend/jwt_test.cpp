// Token checks: only HS256 tokens signed with our secret, within their lifetime, for a known role;
// and the gateway's verifier, which checks each distinct token once, to the same verdicts.
#include "jwt.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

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
    return {{"sub", "4f1c2d3e-0000-4000-8000-000000000001"},
            {"role", "authenticated"},
            {"aud", "authenticated"},
            {"exp", kNow + 600}};
}

struct Accepted {
    const char *name;
    nlohmann::json claims;
    const char *role;
};

std::vector<Accepted> acceptedCases() {
    return {
        {"user", userClaims(), "authenticated"},
        {"service key", {{"role", "service_role"}, {"exp", kNow + 1}}, "service_role"},
        {"no role means anon", {{"exp", kNow + 60}}, "anon"},
        {"audience list",
         {{"role", "authenticated"}, {"aud", {"other", "authenticated"}}, {"exp", kNow + 5}},
         "authenticated"},
        {"expired within the leeway", {{"role", "anon"}, {"exp", kNow - 10}}, "anon"},
        {"fractional expiry", {{"role", "anon"}, {"exp", kNow + 0.5}}, "anon"},
    };
}

struct Refused {
    const char *name;
    std::string token;
};

std::vector<Refused> refusedCases() {
    const std::string good = signJwt(userClaims(), kSecret);
    const std::string payload = good.substr(good.find('.') + 1, good.rfind('.') - good.find('.') - 1);
    nlohmann::json elevated = userClaims();
    elevated["role"] = "service_role";
    const std::string swappedPayload =
        good.substr(0, good.find('.') + 1) + base64UrlEncode(elevated.dump()) + good.substr(good.rfind('.'));
    return {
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
}

} // namespace

TEST(Jwt, AcceptsOurTokensAndReadsTheRole) {
    for (const auto &c : acceptedCases()) {
        const JwtCheck check = verifyJwt(signJwt(c.claims, kSecret), kSecret, policy());
        ASSERT_TRUE(check.ok) << c.name << ": " << check.error;
        EXPECT_EQ(check.claims["role"], c.role) << c.name;
    }
}

TEST(Jwt, RefusesForgedExpiredAndForeignTokens) {
    for (const auto &c : refusedCases()) {
        const JwtCheck check = verifyJwt(c.token, kSecret, policy());
        EXPECT_FALSE(check.ok) << c.name;
        EXPECT_FALSE(check.error.empty()) << c.name;
    }
}

// The verifier remembers tokens, never its verdicts: the first look and every later one agree with verifyJwt.
TEST(TokenVerifier, AgreesWithAFreshCheckEveryTime) {
    const TokenVerifier verifier(kSecret);
    for (int look = 0; look < 3; ++look) {
        for (const auto &c : acceptedCases()) {
            const auto result = verifier.verify(signJwt(c.claims, kSecret), policy());
            ASSERT_TRUE(result.ok()) << c.name << ": " << result.error;
            EXPECT_EQ(result.token->role, c.role) << c.name;
            EXPECT_EQ(result.token->claims["role"], c.role) << c.name;
            EXPECT_EQ(nlohmann::json::parse(result.token->claimsText), result.token->claims) << c.name;
        }
        for (const auto &c : refusedCases()) {
            const auto result = verifier.verify(c.token, policy());
            EXPECT_FALSE(result.ok()) << c.name << ", look " << look;
            EXPECT_EQ(result.error, verifyJwt(c.token, kSecret, policy()).error) << c.name;
        }
    }
}

TEST(TokenVerifier, ARememberedTokenStillExpiresAndStartsOnTime) {
    const TokenVerifier verifier(kSecret);
    const std::string token =
        signJwt({{"role", "authenticated"}, {"sub", "u"}, {"nbf", kNow + 100}, {"exp", kNow + 600}}, kSecret);
    JwtPolicy at = policy();
    at.now = kNow;
    EXPECT_EQ(verifier.verify(token, at).error, "JWT not yet valid");
    at.now = kNow + 100;
    EXPECT_TRUE(verifier.verify(token, at).ok());
    at.now = kNow + 600 + at.leewaySeconds - 1;
    EXPECT_TRUE(verifier.verify(token, at).ok());
    at.now = kNow + 600 + at.leewaySeconds;
    EXPECT_EQ(verifier.verify(token, at).error, "JWT expired");
    // the policy applies on every look too
    JwtPolicy servicesOnly = policy();
    servicesOnly.now = kNow + 200;
    servicesOnly.roles = {"service_role"};
    EXPECT_EQ(verifier.verify(token, servicesOnly).error, "JWT role is not allowed");
}

TEST(TokenVerifier, KnowsATokenOnlyByAllOfItsText) {
    const TokenVerifier verifier(kSecret, 4);
    const std::string good = signJwt(userClaims(), kSecret);
    ASSERT_TRUE(verifier.verify(good, policy()).ok());
    // the remembered header and claims with any other signature are a forgery
    std::string forged = good;
    forged.back() = forged.back() == 'A' ? 'B' : 'A';
    EXPECT_EQ(verifier.verify(forged, policy()).error, verifyJwt(forged, kSecret, policy()).error);
    EXPECT_FALSE(verifier.verify(good.substr(0, good.size() - 1), policy()).ok());
    // more tokens than it keeps: the ones it let go of are checked afresh
    std::vector<std::string> many;
    for (int i = 0; i < 20; ++i)
        many.push_back(signJwt({{"role", "anon"}, {"n", i}, {"exp", kNow + 60}}, kSecret));
    for (int round = 0; round < 2; ++round)
        for (const auto &t : many) {
            const auto result = verifier.verify(t, policy());
            ASSERT_TRUE(result.ok()) << result.error;
            EXPECT_EQ(result.token->claims["n"], &t - many.data());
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
