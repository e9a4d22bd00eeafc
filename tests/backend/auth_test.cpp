// The authentication service through the gateway: sign-up in both confirmation modes, sign-in,
// refresh rotation, user updates, sign-out and recovery by the link in the outbox.
#include "backend_fixture.h"
#include "private_gateway.h"

#include "jwt.h"

#include <chrono>
#include <random>
#include <thread>

using namespace orvanta::backend_test;

namespace {

std::string lower(std::string s) {
    for (auto &c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string queryValue(const std::string &link, const std::string &key) {
    std::size_t at = std::string::npos;
    for (const char sep : {'?', '&', '#'})
        if (const auto found = link.find(sep + key + "="); found != std::string::npos)
            at = std::min(at, found);
    if (at == std::string::npos)
        return {};
    const auto start = at + key.size() + 2;
    const auto end = link.find_first_of("&#", start);
    return link.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

} // namespace

class Auth : public BackendFixture {
protected:
    Reply signUp(const std::string &email, const std::string &password, const nlohmann::json &data = {}) const {
        nlohmann::json body = {{"email", email}, {"password", password}};
        if (!data.is_null())
            body["data"] = data;
        return be().post("/auth/v1/signup", body);
    }
    Reply signIn(const std::string &email, const std::string &password) const {
        return be().post("/auth/v1/token?grant_type=password", {{"email", email}, {"password", password}});
    }
    Reply refresh(const std::string &token) const {
        return be().post("/auth/v1/token?grant_type=refresh_token", {{"refresh_token", token}});
    }
    nlohmann::json outbox(const std::string &email) const {
        return be().get("/auth/v1/admin/outbox?email=" + urlEncode(email), serviceKey(), asService()).json();
    }
    std::string sessionOf(const std::string &accessToken) const {
        gateway::JwtPolicy policy;
        policy.roles = {"authenticated"};
        policy.now =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
        return gateway::verifyJwt(accessToken, be().env().jwtSecret, policy).claims.value("session_id", "");
    }
    Reply putUser(const std::string &token, const nlohmann::json &body) const {
        return be().request("PUT", "/auth/v1/user", token, body.dump());
    }
};

TEST_F(Auth, SignUpGivesASessionAndTheAccountRow) {
    const std::string email = randomEmail("Signup");
    const Reply r =
        signUp("  " + email + " ", "Correct-horse-9", {{"first_name", "Ola"}, {"pending_referral_code", "AB12"}});
    ASSERT_EQ(r.status, 200) << r.body;
    const auto s = r.json();
    EXPECT_EQ(s["token_type"], "bearer");
    EXPECT_FALSE(s.value("refresh_token", "").empty());
    EXPECT_EQ(s["user"]["email"], lower(email)) << "stored trimmed and lower-case";
    EXPECT_EQ(s["user"]["user_metadata"]["pending_referral_code"], "AB12");
    const std::string token = s["access_token"];
    const Reply row = be().get("/rest/v1/users_auth?select=first_name,member_id", token);
    ASSERT_EQ(row.status, 200) << row.body;
    EXPECT_EQ(row.json()[0]["first_name"], "Ola");
    EXPECT_EQ(row.json()[0]["member_id"], "mem_" + s["user"]["id"].get<std::string>().substr(0, 8));
}

TEST_F(Auth, SignUpRefusalsCarryTheTextsTheClientLooksFor) {
    const auto existing = be().createUser();
    const struct {
        const char *name;
        std::string email;
        std::string password;
        int status;
        const char *code;
        const char *text;
    } cases[] = {
        {"registered", existing.email, "Another-pass-1", 422, "user_already_exists", "already registered"},
        {"weak", randomEmail(), "short", 422, "weak_password", "weak"},
        {"invalid e-mail", "not-an-address", "Correct-horse-9", 400, "email_address_invalid", "invalid email"},
        {"anonymous", "", "", 422, "anonymous_provider_disabled", "anonymous sign-ins are disabled"},
    };
    for (const auto &c : cases) {
        const Reply r = signUp(c.email, c.password);
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.body;
        EXPECT_EQ(r.json().value("error_code", ""), c.code) << c.name;
        const std::string msg = lower(r.json().value("msg", ""));
        EXPECT_NE(msg.find(c.text), std::string::npos) << c.name << ": " << msg;
    }
}

TEST_F(Auth, SignInAndWrongPassword) {
    const auto user = be().createUser();
    const Reply ok = signIn(user.email, user.password);
    ASSERT_EQ(ok.status, 200) << ok.body;
    EXPECT_EQ(ok.json()["user"]["id"], user.id);
    for (const auto &[email, password] : std::vector<std::pair<std::string, std::string>>{
             {user.email, "wrong-password"}, {randomEmail(), user.password}}) {
        const Reply bad = signIn(email, password);
        EXPECT_EQ(bad.status, 400);
        EXPECT_EQ(bad.json().value("msg", ""), "Invalid login credentials");
        EXPECT_EQ(bad.json().value("error", ""), "invalid_grant");
    }
}

TEST_F(Auth, RefreshTokensRotateAndCrossingRefreshesKeepTheSession) {
    const auto user = be().createUser();
    const auto first = signIn(user.email, user.password).json();
    const Reply second = refresh(first["refresh_token"]);
    ASSERT_EQ(second.status, 200) << second.body;
    EXPECT_NE(second.json()["refresh_token"], first["refresh_token"]);

    // a second window (or a retry after a lost answer) with the same token, within the interval
    const Reply crossing = refresh(first["refresh_token"]);
    ASSERT_EQ(crossing.status, 200) << crossing.body;
    EXPECT_NE(crossing.json()["refresh_token"], second.json()["refresh_token"]);
    EXPECT_EQ(sessionOf(crossing.json()["access_token"]), sessionOf(second.json()["access_token"]))
        << "the same session answers both";
    for (const Reply *r : {&second, &crossing}) {
        EXPECT_EQ(be().get("/auth/v1/user", r->json()["access_token"]).status, 200) << "the session lives";
        EXPECT_EQ(refresh(r->json()["refresh_token"]).status, 200);
    }
    EXPECT_EQ(refresh("no-such-token").status, 400);
}

TEST_F(Auth, ATokenReusedAfterTheIntervalEndsTheSession) {
    const PrivateGateway gateway(be().env(), gatewayProgram(), {{"REFRESH_TOKEN_REUSE_INTERVAL", "1"}});
    ASSERT_NE(gateway.port(), 0);
    const auto user = be().createUser();
    const auto first =
        gateway.post("/auth/v1/token?grant_type=password", {{"email", user.email}, {"password", user.password}}).json();
    const auto rotated = std::chrono::steady_clock::now();
    const Reply second =
        gateway.post("/auth/v1/token?grant_type=refresh_token", {{"refresh_token", first["refresh_token"]}});
    ASSERT_EQ(second.status, 200) << second.body;
    // the interval is a time: wait it out
    std::this_thread::sleep_until(rotated + std::chrono::milliseconds(2100));
    const Reply replay =
        gateway.post("/auth/v1/token?grant_type=refresh_token", {{"refresh_token", first["refresh_token"]}});
    EXPECT_EQ(replay.status, 400);
    EXPECT_NE(replay.json().value("msg", "").find("refresh_token"), std::string::npos) << replay.body;
    // the replay was a stolen copy: the session ends, its newest token too
    EXPECT_EQ(
        gateway.post("/auth/v1/token?grant_type=refresh_token", {{"refresh_token", second.json()["refresh_token"]}})
            .status,
        400);
    EXPECT_EQ(be().get("/auth/v1/user", second.json()["access_token"]).status, 403);
}

TEST_F(Auth, UserReadAndUpdateKeepAppMetadataServerSide) {
    const auto user = be().createUser();
    const std::string token = signIn(user.email, user.password).json()["access_token"];
    const Reply me = be().get("/auth/v1/user", token);
    ASSERT_EQ(me.status, 200) << me.body;
    EXPECT_EQ(me.json()["email"], user.email);

    const Reply updated = be().request(
        "PUT", "/auth/v1/user", token,
        nlohmann::json{{"data", {{"member_id", "mem_abc"}, {"bio", "x"}}}, {"app_metadata", {{"role", "admin"}}}}
            .dump());
    ASSERT_EQ(updated.status, 200) << updated.body;
    EXPECT_EQ(updated.json()["user_metadata"]["member_id"], "mem_abc");
    EXPECT_FALSE(updated.json()["app_metadata"].contains("role"));
    const Reply removed =
        be().request("PUT", "/auth/v1/user", token, nlohmann::json{{"data", {{"member_id", nullptr}}}}.dump());
    EXPECT_FALSE(removed.json()["user_metadata"].contains("member_id"));
    EXPECT_EQ(removed.json()["user_metadata"]["bio"], "x");

    const Reply password =
        be().request("PUT", "/auth/v1/user", token, nlohmann::json{{"password", "New-password-77"}}.dump());
    ASSERT_EQ(password.status, 200) << password.body;
    EXPECT_EQ(signIn(user.email, user.password).status, 400);
    EXPECT_EQ(signIn(user.email, "New-password-77").status, 200);

    EXPECT_EQ(be().get("/auth/v1/user").status, 401) << "no session";
    EXPECT_EQ(be().request("PUT", "/auth/v1/user", {}, R"({"password":"x-y-z-1234"})").status, 401);
}

// Every access token carries the user metadata: metadata too large for a request header is
// refused with the service's error shape, at sign-up and when it grows by updates.
TEST_F(Auth, UserMetadataThatWouldOutgrowTheTokenIsRefused) {
    const std::string email = randomEmail("big");
    const Reply huge = signUp(email, "Correct-horse-9", {{"first_name", std::string(10000, 'A')}});
    ASSERT_EQ(huge.status, 400) << huge.body;
    EXPECT_EQ(huge.json()["error_code"], "validation_failed");
    EXPECT_EQ(huge.json()["code"], 400);
    EXPECT_NE(huge.json()["msg"].get<std::string>().find("too large"), std::string::npos);
    EXPECT_EQ(signIn(email, "Correct-horse-9").status, 400) << "no account was made";

    const auto user = be().createUser();
    const std::string token = signIn(user.email, user.password).json()["access_token"];
    const std::string part(1500, 'x');
    for (const char *key : {"a", "b"})
        ASSERT_EQ(be().request("PUT", "/auth/v1/user", token, nlohmann::json{{"data", {{key, part}}}}.dump()).status,
                  200);
    // The same old token: the stored metadata, not the token's, is what counts.
    const Reply third = be().request("PUT", "/auth/v1/user", token, nlohmann::json{{"data", {{"c", part}}}}.dump());
    EXPECT_EQ(third.status, 400) << third.body;
    EXPECT_EQ(third.json()["error_code"], "validation_failed");
    // Replacing a value keeps the size, and removing one makes room.
    EXPECT_EQ(be().request("PUT", "/auth/v1/user", token, nlohmann::json{{"data", {{"a", part}}}}.dump()).status, 200);
    EXPECT_EQ(
        be().request("PUT", "/auth/v1/user", token, nlohmann::json{{"data", {{"a", nullptr}, {"c", part}}}}.dump())
            .status,
        200);
    const Reply fresh = signIn(user.email, user.password);
    ASSERT_EQ(fresh.status, 200);
    EXPECT_LT(fresh.json()["access_token"].get<std::string>().size(), 8000u);
}

TEST_F(Auth, SignOutRevokesTheRefreshToken) {
    const auto user = be().createUser();
    const auto session = signIn(user.email, user.password).json();
    EXPECT_EQ(be().post("/auth/v1/logout", nlohmann::json::object(), session["access_token"]).status, 204);
    EXPECT_EQ(refresh(session["refresh_token"]).status, 400);
    EXPECT_EQ(be().get("/auth/v1/user", session["access_token"]).status, 403) << "the session has ended";
}

TEST_F(Auth, RecoveryLinkFromTheOutboxGivesARecoverySession) {
    const auto user = be().createUser();
    EXPECT_EQ(be().post("/auth/v1/recover", {{"email", user.email}}).status, 200);
    EXPECT_EQ(be().post("/auth/v1/recover", {{"email", randomEmail("nobody")}}).status, 200)
        << "the same answer for an unknown address";
    const auto mails = outbox(user.email);
    ASSERT_EQ(mails.size(), 1u) << mails.dump();
    EXPECT_EQ(mails[0]["kind"], "recovery");
    const std::string link = mails[0]["link"];
    const std::string token = queryValue(link, "token");
    ASSERT_FALSE(token.empty()) << link;

    const Reply bad = be().post("/auth/v1/verify",
                                {{"type", "recovery"}, {"token", (token[0] == '0' ? "1" : "0") + token.substr(1)}});
    EXPECT_EQ(bad.status, 403);
    EXPECT_NE(bad.json().value("msg", "").find("expired"), std::string::npos);

    const Reply followed = be().get(link.substr(link.find("/auth/v1/")));
    ASSERT_EQ(followed.status, 303) << followed.body;
    const std::string location = followed.header("Location");
    const std::string access = queryValue(location, "access_token");
    ASSERT_FALSE(access.empty()) << location;
    EXPECT_EQ(queryValue(location, "type"), "recovery");
    ASSERT_EQ(be().request("PUT", "/auth/v1/user", access, R"({"password":"Recovered-pass-1"})").status, 200);
    EXPECT_EQ(signIn(user.email, "Recovered-pass-1").status, 200);

    const Reply reused = be().get(link.substr(link.find("/auth/v1/")));
    EXPECT_NE(reused.header("Location").find("error_code=otp_expired"), std::string::npos) << "a link works once";
}

TEST_F(Auth, AdminCallsNeedTheServiceKey) {
    const auto user = be().createUser();
    EXPECT_EQ(be().get("/auth/v1/admin/users/" + user.id, user.token).status, 403);
    EXPECT_EQ(be().get("/auth/v1/admin/outbox").status, 403);
    const Reply got = be().get("/auth/v1/admin/users/" + user.id, serviceKey(), asService());
    ASSERT_EQ(got.status, 200) << got.body;
    const Reply banned = be().request("PUT", "/auth/v1/admin/users/" + user.id, serviceKey(),
                                      R"({"ban_duration":"24h","app_metadata":{"member_id":"mem_x"}})", asService());
    ASSERT_EQ(banned.status, 200) << banned.body;
    EXPECT_EQ(banned.json()["app_metadata"]["member_id"], "mem_x");
    EXPECT_EQ(signIn(user.email, user.password).status, 400);
    EXPECT_EQ(be().request("DELETE", "/auth/v1/admin/users/" + user.id, serviceKey(), {}, asService()).status, 200);
    EXPECT_EQ(be().get("/auth/v1/admin/users/" + user.id, serviceKey(), asService()).status, 404);
}

TEST_F(Auth, RecoveryIsRateLimitedPerAddress) {
    // From an address of its own (any 127.x is loopback), so no other test shares the counter.
    const std::string address = freshLoopbackAddress();
    int limited = 0;
    for (int i = 0; i < 120 && !limited; ++i) {
        const Reply r = httpRequest(be().env().host(), be().env().port(), "POST", "/auth/v1/recover",
                                    {{"apikey", be().env().anonKey}, {"Content-Type", "application/json"}},
                                    nlohmann::json{{"email", randomEmail("rl")}}.dump(), address);
        if (r.status == 429)
            limited = i + 1;
        else
            ASSERT_EQ(r.status, 200) << r.body;
    }
    EXPECT_GT(limited, 1);
}

// A server calling for its users (the hosted functions) names each user's address in
// Sb-Forwarded-For; the auth service counts that address, but only on a request made with the secret
// key: a client naming an address neither spends nor escapes anyone's allowance.
TEST_F(Auth, AServerNamesTheAddressItCallsForWithTheSecretKey) {
    const std::string server = freshLoopbackAddress();
    const auto recover = [&](const std::string &key, const std::string &forwarded, const std::string &from) {
        Headers headers{{"apikey", key}, {"Content-Type", "application/json"}};
        if (!forwarded.empty())
            headers.emplace_back("Sb-Forwarded-For", forwarded);
        return httpRequest(be().env().host(), be().env().port(), "POST", "/auth/v1/recover", headers,
                           nlohmann::json{{"email", randomEmail("fwd")}}.dump(), from)
            .status;
    };
    // A member's address of the benchmarking range, new on each run.
    std::random_device random;
    const auto octet = [&] {
        return std::to_string(1 + random() % 254);
    };
    const std::string member = "198.18." + octet() + "." + octet();
    int spentAfter = 0;
    for (int i = 0; i < 120 && !spentAfter; ++i) {
        const int status = recover(serviceKey(), member + ", 10.0.0.1", server);
        if (status == 429)
            spentAfter = i;
        else
            ASSERT_EQ(status, 200);
    }
    EXPECT_EQ(spentAfter, 60) << "sixty recovery mails per address in ten minutes";
    const struct {
        const char *what;
        std::string key;
        std::string forwarded;
        std::string from;
        int status;
    } cases[] = {
        {"the member again, from another server", serviceKey(), member, freshLoopbackAddress(), 429},
        {"the member in the IPv4-mapped form of the address", serviceKey(), "::ffff:" + member, server, 429},
        {"another member through the same server", serviceKey(), "198.19." + octet() + "." + octet(), server, 200},
        {"a client naming the spent address with the public key", be().env().anonKey, member, freshLoopbackAddress(),
         200},
        {"no address in the header", serviceKey(), "unknown", freshLoopbackAddress(), 200},
    };
    for (const auto &c : cases)
        EXPECT_EQ(recover(c.key, c.forwarded, c.from), c.status) << c.what;
}

TEST_F(Auth, SignInIsRateLimitedPerEmail) {
    const auto user = be().createUser();
    // One caller: from an address of its own, as the tests' gateway counts each connection from
    // 127.0.0.1 apart.
    const std::string address = freshLoopbackAddress();
    const auto signInFrom = [&](const std::string &password) {
        return httpRequest(be().env().host(), be().env().port(), "POST", "/auth/v1/token?grant_type=password",
                           {{"apikey", be().env().anonKey}, {"Content-Type", "application/json"}},
                           nlohmann::json{{"email", user.email}, {"password", password}}.dump(), address);
    };
    int status = 0;
    for (int i = 0; i < 25 && status != 429; ++i)
        status = signInFrom("wrong-password").status;
    EXPECT_EQ(status, 429);
    const Reply r = signInFrom(user.password);
    EXPECT_EQ(r.status, 429) << "even with the right password";
    EXPECT_NE(r.json().value("error_code", "").find("rate_limit"), std::string::npos);
}

TEST_F(Auth, SignUpWithEmailConfirmationWaitsForTheLink) {
    const PrivateGateway gateway(be().env(), gatewayProgram(), {{"AUTH_AUTOCONFIRM", "false"}});
    ASSERT_NE(gateway.port(), 0);
    auto send = [&](const std::string &target, const nlohmann::json &body) {
        return gateway.post(target, body);
    };
    const std::string email = randomEmail("confirm");
    const Reply r = send("/auth/v1/signup", {{"email", email}, {"password", "Correct-horse-9"}});
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_FALSE(r.json().contains("access_token")) << "no session before the confirmation";
    EXPECT_EQ(r.json()["email"], email);
    EXPECT_FALSE(r.json()["confirmation_sent_at"].is_null());

    const Reply early = send("/auth/v1/token?grant_type=password", {{"email", email}, {"password", "Correct-horse-9"}});
    EXPECT_EQ(early.status, 400);
    EXPECT_EQ(early.json().value("msg", ""), "Email not confirmed");

    const auto mails = outbox(email);
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0]["kind"], "signup");
    const Reply confirmed =
        send("/auth/v1/verify", {{"type", "signup"}, {"token", queryValue(mails[0]["link"], "token")}});
    ASSERT_EQ(confirmed.status, 200) << confirmed.body;
    EXPECT_FALSE(confirmed.json().value("access_token", "").empty());
    EXPECT_EQ(signIn(email, "Correct-horse-9").status, 200);
}

TEST_F(Auth, MailLinksSendTheBrowserOnlyToTheSite) {
    // The fixture's site is the default, http://127.0.0.1; a bad link still redirects, with the error.
    const struct {
        const char *wanted;
        const char *lands;
    } cases[] = {
        {"http://127.0.0.1.evil.test/", "http://127.0.0.1#"},
        {"http://127.0.0.1@evil.test/", "http://127.0.0.1#"},
        {"http://127.0.0.1:80@evil.test/steal", "http://127.0.0.1#"},
        {"https://evil.test/?next=http://127.0.0.1", "http://127.0.0.1#"},
        {"http://127.0.0.1/welcome", "http://127.0.0.1/welcome#"},
        {"http://127.0.0.1:80/welcome?x=1", "http://127.0.0.1:80/welcome?x=1#"},
    };
    for (const auto &c : cases) {
        const Reply r = be().get("/auth/v1/verify?type=recovery&token=nothing&redirect_to=" + urlEncode(c.wanted));
        ASSERT_EQ(r.status, 303) << c.wanted << ": " << r.body;
        EXPECT_EQ(r.header("Location").rfind(c.lands, 0), 0u) << c.wanted << " -> " << r.header("Location");
    }
    // The session itself never leaves for another host either.
    const auto user = be().createUser();
    ASSERT_EQ(
        be().post("/auth/v1/recover?redirect_to=" + urlEncode("http://127.0.0.1.evil.test/"), {{"email", user.email}})
            .status,
        200);
    const std::string link = outbox(user.email)[0]["link"];
    const Reply followed = be().get(link.substr(link.find("/auth/v1/")));
    ASSERT_EQ(followed.status, 303) << followed.body;
    EXPECT_EQ(followed.header("Location").rfind("http://127.0.0.1#access_token=", 0), 0u)
        << followed.header("Location");
}

TEST_F(Auth, ANewEmailTakesEffectOnlyThroughTheLinkMailedToIt) {
    const auto user = be().createUser();
    const auto session = signIn(user.email, user.password).json();
    const std::string token = session["access_token"];
    const std::string wanted = randomEmail("moved");
    const Reply asked = putUser(token, {{"email", wanted}});
    ASSERT_EQ(asked.status, 200) << asked.body;
    EXPECT_EQ(asked.json()["email"], user.email) << "nothing changes before the confirmation";
    EXPECT_EQ(asked.json()["new_email"], wanted);
    EXPECT_FALSE(asked.json()["email_change_sent_at"].is_null());
    EXPECT_EQ(be().get("/auth/v1/user", token).json()["email"], user.email);
    EXPECT_EQ(signIn(wanted, user.password).status, 400);
    EXPECT_EQ(signIn(user.email, user.password).status, 200);

    const auto notice = outbox(user.email);
    ASSERT_FALSE(notice.empty());
    EXPECT_EQ(notice[0]["kind"], "email_change_notice") << "the old address hears of it";
    const auto mails = outbox(wanted);
    ASSERT_EQ(mails.size(), 1u) << mails.dump();
    EXPECT_EQ(mails[0]["kind"], "email_change");
    const std::string link = mails[0]["link"];
    EXPECT_EQ(queryValue(link, "type"), "email_change");

    const Reply followed = be().get(link.substr(link.find("/auth/v1/")));
    ASSERT_EQ(followed.status, 303) << followed.body;
    EXPECT_FALSE(queryValue(followed.header("Location"), "access_token").empty()) << followed.header("Location");
    const Reply now = be().get("/auth/v1/user", token);
    EXPECT_EQ(now.json()["email"], wanted);
    EXPECT_FALSE(now.json().contains("new_email"));
    EXPECT_EQ(signIn(wanted, user.password).status, 200);
    EXPECT_EQ(signIn(user.email, user.password).status, 400);
    const Reply row = be().get("/rest/v1/users_auth?select=email", token);
    EXPECT_EQ(row.json()[0]["email"], wanted) << "the account row follows the confirmed address";
    EXPECT_NE(be().get(link.substr(link.find("/auth/v1/"))).header("Location").find("otp_expired"), std::string::npos)
        << "a link works once";
}

TEST_F(Auth, AnUnconfirmedEmailCannotTakeOverADirectoryMember) {
    const auto victim = randomEmail("member");
    const std::string memberId = "mem_" + randomHexString(12);
    ASSERT_EQ(
        be().post("/rest/v1/member_directory", {{"member_id", memberId}, {"email", victim}}, serviceKey(), asService())
            .status,
        201);
    const auto attacker = be().createUser();
    const std::string token = signIn(attacker.email, attacker.password).json()["access_token"];
    ASSERT_EQ(putUser(token, {{"email", victim}}).status, 200);
    const Reply synced = be().post("/functions/v1/sync_member", {{"member_id", memberId}}, token);
    EXPECT_EQ(synced.status, 403) << synced.body;
    const Reply row = be().get("/rest/v1/users_auth?select=member_id", token);
    EXPECT_NE(row.json()[0]["member_id"], memberId);
}

TEST_F(Auth, AddressesWithInvisibleOrControlCharactersAreRefused) {
    const auto user = be().createUser();
    const std::string token = signIn(user.email, user.password).json()["access_token"];
    const std::string local = "inv-" + randomHexString(8);
    for (const std::string &bad :
         {local + "\u200b@example.test", local + "@exa\u202emple.test", local + "\u00ad@example.test",
          local + "\x01@example.test", local + "@example.test\u2060", local + "\u0085@example.test",
          local + "\U000E0041@example.test"}) {
        const Reply changed = putUser(token, {{"email", bad}});
        EXPECT_EQ(changed.status, 400) << changed.body;
        EXPECT_EQ(changed.json().value("error_code", ""), "email_address_invalid");
        EXPECT_EQ(signUp(bad, "Correct-horse-9").status, 400);
    }
    EXPECT_EQ(be().get("/auth/v1/user", token).json()["email"], user.email);
    EXPECT_TRUE(outbox(local + "\u200b@example.test").empty());
}

TEST_F(Auth, WrongPasswordsFromOneAddressDoNotLockTheAccountForOthers) {
    const auto user = be().createUser();
    const std::string attacker = freshLoopbackAddress();
    auto from = [&](const std::string &address, const std::string &password) {
        return httpRequest(be().env().host(), be().env().port(), "POST", "/auth/v1/token?grant_type=password",
                           {{"apikey", be().env().anonKey}, {"Content-Type", "application/json"}},
                           nlohmann::json{{"email", user.email}, {"password", password}}.dump(), address);
    };
    int status = 0;
    for (int i = 0; i < 25 && status != 429; ++i)
        status = from(attacker, "wrong-password").status;
    EXPECT_EQ(status, 429);
    EXPECT_EQ(from(attacker, user.password).status, 429) << "the guessing address stays refused";
    const Reply owner = from(freshLoopbackAddress(), user.password);
    EXPECT_EQ(owner.status, 200) << owner.body;
}
