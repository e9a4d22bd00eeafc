// Deleting one's own account: the user comes from the token alone, the account ends up marked
// deleted with every session and device gone, and nothing else is touched.
#include "backend_fixture.h"

using namespace orvanta::backend_test;

namespace {

struct SignedIn {
    Backend::User user;
    std::string accessToken;
    std::string refreshToken;
};

} // namespace

class AccountDelete : public BackendFixture {
protected:
    Reply deleteAccount(const std::string &bearer, const std::string &body = "{}") const {
        return httpRequest(be().env().host(), be().env().port(), "POST", "/functions/v1/account-delete",
                           {{"apikey", be().env().anonKey},
                            {"Authorization", "Bearer " + bearer},
                            {"Content-Type", "application/json"}},
                           body, freshLoopbackAddress());
    }

    Reply passwordGrant(const Backend::User &user) const {
        return httpRequest(be().env().host(), be().env().port(), "POST", "/auth/v1/token?grant_type=password",
                           {{"apikey", be().env().anonKey}, {"Content-Type", "application/json"}},
                           nlohmann::json{{"email", user.email}, {"password", user.password}}.dump(),
                           freshLoopbackAddress());
    }

    SignedIn signIn(const Backend::User &user) const {
        const Reply session = passwordGrant(user);
        EXPECT_EQ(session.status, 200) << session.body;
        return {user, session.json().value("access_token", ""), session.json().value("refresh_token", "")};
    }

    void addPushDevice(const std::string &userId, const std::string &deviceToken) const {
        ownerSql(be().env(), "insert into public.push_tokens (user_id, device_id, device_token) values ('" + userId +
                                 "', 'device-" + deviceToken + "', '" + deviceToken + "')");
    }

    std::string scalar(const std::string &sql) const {
        std::string out = ownerSql(be().env(), sql);
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
            out.pop_back();
        return out;
    }
};

TEST_F(AccountDelete, DeletesTheCallersAccountAndEndsEverySession) {
    const auto user = be().createUser();
    const SignedIn first = signIn(user);
    const SignedIn second = signIn(user);
    const auto bystander = be().createUser();
    const SignedIn bystanderSession = signIn(bystander);
    addPushDevice(user.id, randomHexString(24));
    addPushDevice(bystander.id, randomHexString(24));

    // The body names someone else: it is never read.
    const Reply r = deleteAccount(first.accessToken, nlohmann::json{{"user_id", bystander.id}}.dump());
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.json(), (nlohmann::json{{"ok", true}}));

    EXPECT_EQ(
        scalar("select status || ',' || (deleted_at is not null) from public.users_auth where id = '" + user.id + "'"),
        "DELETED,true");
    EXPECT_EQ(scalar("select count(*) from auth.sessions where user_id = '" + user.id + "' and ended_at is null"), "0");
    EXPECT_EQ(
        scalar("select count(*) from auth.refresh_tokens where user_id = '" + user.id + "' and revoked_at is null"),
        "0");
    EXPECT_EQ(scalar("select count(*) from public.push_tokens where user_id = '" + user.id + "'"), "0");

    // Neither session can be renewed, and the password no longer signs in.
    for (const SignedIn *session : {&first, &second}) {
        const Reply refresh =
            be().post("/auth/v1/token?grant_type=refresh_token", {{"refresh_token", session->refreshToken}});
        EXPECT_NE(refresh.status, 200) << refresh.body;
    }
    EXPECT_NE(passwordGrant(user).status, 200);

    // The other member keeps everything.
    EXPECT_EQ(
        scalar("select status || ',' || (deleted_at is null) from public.users_auth where id = '" + bystander.id + "'"),
        "ACTIVE,true");
    EXPECT_EQ(scalar("select count(*) from public.push_tokens where user_id = '" + bystander.id + "'"), "1");
    const Reply renewed =
        be().post("/auth/v1/token?grant_type=refresh_token", {{"refresh_token", bystanderSession.refreshToken}});
    EXPECT_EQ(renewed.status, 200) << renewed.body;
}

TEST_F(AccountDelete, ASecondCallIsRefused) {
    const auto user = be().createUser();
    const SignedIn session = signIn(user);
    ASSERT_EQ(deleteAccount(session.accessToken).status, 200);

    // The access token outlives the deletion until it expires; the function still says no.
    const Reply again = deleteAccount(session.accessToken);
    EXPECT_EQ(again.status, 409) << again.body;
    EXPECT_EQ(again.json(), (nlohmann::json{{"ok", false}, {"error", "Account already deleted."}}));
}

TEST_F(AccountDelete, OnlyASignedInMemberMayCallIt) {
    const auto user = be().createUser();
    // A signed token of the authenticated role that names no user.
    const Reply nobody = deleteAccount(be().mint({{"role", "authenticated"}, {"exp", 4102444800}}));
    EXPECT_EQ(nobody.status, 401) << nobody.body;
    EXPECT_EQ(nobody.json()["ok"], false);
    EXPECT_TRUE(nobody.json()["error"].is_string());

    const Reply anonymous = deleteAccount(be().env().anonKey);
    EXPECT_EQ(anonymous.status, 401) << anonymous.body;

    EXPECT_EQ(scalar("select status from public.users_auth where id = '" + user.id + "'"), "ACTIVE");
}
