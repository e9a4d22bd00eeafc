// Row-level security keeps users apart: each user reads and changes only their own rows, the
// anonymous role only public ones, and the server's columns stay the server's.
#include "backend_fixture.h"

using namespace orvanta::backend_test;

namespace {

std::string code6() {
    std::string code = "R" + randomHexString(7);
    for (auto &c : code)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return code;
}

} // namespace

class Policies : public BackendFixture {
protected:
    Reply asService(const std::string &method, const std::string &target, const nlohmann::json &body = nullptr) const {
        return be().request(method, target, serviceKey(), body.is_null() ? std::string() : body.dump(),
                            {{"apikey", serviceKey()}, {"Prefer", "return=representation"}});
    }
    std::string addCode(const Backend::User &owner) const {
        const std::string code = code6();
        EXPECT_EQ(asService("POST", "/rest/v1/referral_codes", {{"code", code}, {"user_id", owner.id}}).status, 201);
        return code;
    }
};

TEST_F(Policies, AccountRowsAreVisibleOnlyToTheirOwner) {
    const auto a = be().createUser({{"first_name", "Ada"}});
    const auto b = be().createUser();
    const Reply own = be().get("/rest/v1/users_auth?select=id,email,member_id,first_name", a.token);
    ASSERT_EQ(own.status, 200) << own.body;
    ASSERT_EQ(own.json().size(), 1u);
    EXPECT_EQ(own.json()[0].value("id", ""), a.id);
    EXPECT_EQ(own.json()[0].value("member_id", ""), "mem_" + a.id.substr(0, 8));
    EXPECT_EQ(own.json()[0].value("first_name", ""), "Ada");
    EXPECT_TRUE(be().get("/rest/v1/users_auth?id=eq." + b.id, a.token).json().empty());
    EXPECT_EQ(be().get("/rest/v1/users_auth?id=eq." + b.id).status, 401) << "anonymous callers read nothing";
    EXPECT_EQ(be().get("/rest/v1/users_auth?email=eq." + b.email).status, 401);
}

TEST_F(Policies, UsersCannotChangeOthersRowsNorTheServersColumns) {
    const auto a = be().createUser();
    const auto b = be().createUser({{"first_name", "Bo"}});
    const Reply other = be().patch("/rest/v1/users_auth?id=eq." + b.id, {{"first_name", "Mallory"}}, a.token,
                                   {{"Prefer", "return=representation"}});
    EXPECT_EQ(other.status, 200);
    EXPECT_TRUE(other.json().empty());
    EXPECT_EQ(asService("GET", "/rest/v1/users_auth?select=first_name&id=eq." + b.id).json()[0]["first_name"], "Bo");

    const Reply own = be().patch("/rest/v1/users_auth?id=eq." + a.id,
                                 {{"first_name", "  Ann "}, {"bio", "trader"}, {"is_admin", true},
                                  {"status", "DELETED"}, {"member_id", "mem_stolen"}, {"referred_by_user_id", b.id}},
                                 a.token, {{"Prefer", "return=representation"}});
    ASSERT_EQ(own.status, 200) << own.body;
    const auto row = own.json().at(0);
    EXPECT_EQ(row["first_name"], "Ann");
    EXPECT_EQ(row["bio"], "trader");
    EXPECT_EQ(row["is_admin"], false);
    EXPECT_EQ(row["status"], "ACTIVE");
    EXPECT_EQ(row["member_id"], "mem_" + a.id.substr(0, 8));
    EXPECT_EQ(row["referred_by_user_id"], nullptr);
}

TEST_F(Policies, SelfHealingUpsertOfTheAccountRowCannotElevate) {
    const auto a = be().createUser();
    const auto b = be().createUser();
    const Reply healed = be().post("/rest/v1/users_auth?on_conflict=id",
                                   {{"id", a.id}, {"email", "x@evil.test"}, {"member_id", "mem_x"}, {"is_admin", true},
                                    {"first_name", "Ann"}, {"created_at", "2000-01-01T00:00:00Z"}},
                                   a.token, {{"Prefer", "resolution=merge-duplicates,return=representation"}});
    ASSERT_EQ(healed.status, 201) << healed.body;
    EXPECT_EQ(healed.json()[0]["email"], a.email);
    EXPECT_EQ(healed.json()[0]["is_admin"], false);
    EXPECT_EQ(healed.json()[0]["first_name"], "Ann");
    const Reply forged = be().post("/rest/v1/users_auth", {{"id", b.id}, {"email", b.email}}, a.token);
    EXPECT_EQ(forged.status, 403) << forged.body;
    EXPECT_EQ(forged.json().value("code", ""), "42501");
    const Reply anonymous = be().post("/rest/v1/users_auth", {{"id", a.id}, {"email", a.email}});
    EXPECT_EQ(anonymous.status, 401);
}

TEST_F(Policies, ProfilesBelongToTheirUser) {
    const auto a = be().createUser();
    const auto b = be().createUser();
    EXPECT_EQ(be().rpc("ensure_profile", nlohmann::json::object(), a.token).status, 204);
    EXPECT_EQ(be().rpc("ensure_profile", nlohmann::json::object()).status, 401);
    const Reply upsert = be().post("/rest/v1/user_profiles?on_conflict=user_id",
                                   {{"user_id", a.id}, {"visibility", true}, {"nickname", "ada"}}, a.token,
                                   {{"Prefer", "resolution=merge-duplicates"}});
    EXPECT_EQ(upsert.status, 201) << upsert.body;
    const Reply read = be().get("/rest/v1/user_profiles?select=nickname&user_id=eq." + a.id, a.token,
                                {{"Accept", "application/vnd.pgrst.object+json"}});
    EXPECT_EQ(read.json(), (nlohmann::json{{"nickname", "ada"}}));
    // Other members read a visible profile's name (the chat names its senders) through the
    // community view, never the row itself nor a hidden one.
    EXPECT_EQ(be().get("/rest/v1/community_profiles?select=nickname&user_id=eq." + a.id, b.token).json(),
              (nlohmann::json::array({{{"nickname", "ada"}}})));
    EXPECT_TRUE(be().get("/rest/v1/user_profiles?user_id=eq." + a.id, b.token).json().empty());
    const Reply hide =
        be().request("PATCH", "/rest/v1/user_profiles?user_id=eq." + a.id, a.token,
                     nlohmann::json{{"visibility", false}}.dump(), {{"Content-Type", "application/json"}});
    EXPECT_EQ(hide.status, 204) << hide.body;
    EXPECT_TRUE(be().get("/rest/v1/user_profiles?user_id=eq." + a.id, b.token).json().empty());
    EXPECT_TRUE(be().get("/rest/v1/community_profiles?user_id=eq." + a.id, b.token).json().empty());
    EXPECT_EQ(be().post("/rest/v1/user_profiles", {{"user_id", a.id}, {"nickname", "b"}}, b.token).status, 403);
}

TEST_F(Policies, ReferralCodesAreLookedUpNeverListed) {
    const auto owner = be().createUser();
    const auto newcomer = be().createUser();
    const std::string code = addCode(owner);
    // The code's owner is found through the sign-up's lookup; the row itself is the owner's.
    const Reply found = be().rpc("lookup_referral_code", {{"p_code", code}}, newcomer.token,
                                 {{"Accept", "application/vnd.pgrst.object+json"}});
    ASSERT_EQ(found.status, 200) << found.body;
    EXPECT_EQ(found.json()["user_id"], owner.id);
    const Reply row = be().get("/rest/v1/referral_codes?select=user_id,code&code=eq." + code, newcomer.token);
    ASSERT_EQ(row.status, 200) << row.body;
    EXPECT_TRUE(row.json().empty());
    for (const std::string &target :
         {std::string("/rest/v1/referral_codes?select=code,user_id&limit=5"),
          "/rest/v1/referral_codes?code=neq." + code, "/rest/v1/referral_codes?or=(code.eq." + code + ",code.eq.X)"}) {
        const Reply listed = be().get(target, newcomer.token);
        EXPECT_EQ(listed.status, 403) << target << ": " << listed.body;
    }
    EXPECT_EQ(be().get("/rest/v1/referral_codes?code=eq." + code).status, 401) << "not for anonymous callers";
    EXPECT_EQ(
        be().post("/rest/v1/referral_codes", {{"code", code6()}, {"user_id", newcomer.id}}, newcomer.token).status,
        403);
}

TEST_F(Policies, MembersReadTheirOwnReferralCodeOnly) {
    const auto owner = be().createUser();
    const auto other = be().createUser();
    const std::string code = addCode(owner);
    const Reply own = be().get("/rest/v1/referral_codes?select=code&user_id=eq." + owner.id + "&limit=1", owner.token);
    ASSERT_EQ(own.status, 200) << own.body;
    ASSERT_EQ(own.json().size(), 1u);
    EXPECT_EQ(own.json()[0]["code"], code);
    const Reply none = be().get("/rest/v1/referral_codes?select=code&user_id=eq." + other.id, other.token);
    ASSERT_EQ(none.status, 200) << none.body;
    EXPECT_TRUE(none.json().empty());
    const Reply theirs = be().get("/rest/v1/referral_codes?select=code&user_id=eq." + owner.id, other.token);
    EXPECT_EQ(theirs.status, 403) << "another member's id is a listing: " << theirs.body;
}

TEST_F(Policies, EmbeddedRowsFollowTheirOwnPolicies) {
    const auto owner = be().createUser();
    const auto other = be().createUser();
    const std::string code = addCode(owner);
    const std::string target =
        "/rest/v1/referral_codes?select=code,owner:users_auth!referral_codes_user_id_fkey(email)&code=eq." + code;
    const Reply mine = be().get(target, owner.token);
    ASSERT_EQ(mine.status, 200) << mine.body;
    EXPECT_EQ(mine.json()[0]["owner"]["email"], owner.email);
    const Reply theirs = be().get(target, other.token);
    ASSERT_EQ(theirs.status, 200) << theirs.body;
    EXPECT_TRUE(theirs.json().empty()) << "the code is the owner's";

    // A message every member reads embeds its sender's account row, which is the sender's alone.
    ASSERT_EQ(be().post("/rest/v1/user_profiles", {{"user_id", owner.id}, {"nickname", "e_" + randomHexString(10)}},
                        owner.token)
                  .status,
              201);
    const Reply sent =
        be().post("/rest/v1/chat_messages",
                  {{"chat_id", "c3d4e5f6-7890-1abc-def2-345678901abc"}, {"user_id", owner.id}, {"content", "embed"}},
                  owner.token, {{"Prefer", "return=representation"}});
    ASSERT_EQ(sent.status, 201) << sent.body;
    const std::string message = "/rest/v1/chat_messages?select=id,sender:users_auth!chat_messages_user_id_fkey(email)"
                                "&id=eq." +
                                sent.json()[0]["id"].get<std::string>();
    EXPECT_EQ(be().get(message, owner.token).json()[0]["sender"]["email"], owner.email);
    const Reply read = be().get(message, other.token);
    ASSERT_EQ(read.status, 200) << read.body;
    EXPECT_EQ(read.json()[0]["sender"], nullptr) << "the sender's account row is not the caller's";
}

TEST_F(Policies, ReferralsCannotBeForged) {
    const auto referrer = be().createUser();
    const auto referred = be().createUser();
    const auto bystander = be().createUser();
    const std::string code = addCode(referrer);
    const nlohmann::json row = {{"referrer_id", referrer.id}, {"referred_id", referred.id}, {"referral_code", code}};

    EXPECT_EQ(be().post("/rest/v1/referrals", row, bystander.token).status, 403) << "for someone else";
    EXPECT_EQ(be().post("/rest/v1/referrals", row, referred.token).status, 403)
        << "nor for oneself: the server records";
    const Reply applied = be().rpc("apply_referral_code", {{"p_code", code}}, referred.token);
    ASSERT_EQ(applied.status, 200) << applied.body;
    EXPECT_EQ(applied.json()["success"], true);

    EXPECT_EQ(be().get("/rest/v1/referrals?referred_id=eq." + referred.id, referrer.token).json().size(), 1u);
    EXPECT_EQ(be().get("/rest/v1/referrals?referred_id=eq." + referred.id, referred.token).json().size(), 1u);
    EXPECT_TRUE(be().get("/rest/v1/referrals?referred_id=eq." + referred.id, bystander.token).json().empty());
}

TEST_F(Policies, ReferralInfoIsSetOnceAndOnlyForTheCaller) {
    const auto referrer = be().createUser();
    const auto referred = be().createUser();
    const std::string code = addCode(referrer);
    EXPECT_EQ(be().rpc("apply_referral_code", {{"p_code", code}}).status, 401) << "not anonymously";
    EXPECT_EQ(be().rpc("apply_referral_code", {{"p_code", code}}, referrer.token).json()["reason"], "self_referral");
    const Reply first = be().rpc("apply_referral_code", {{"p_code", " " + code + " "}}, referred.token);
    ASSERT_EQ(first.status, 200) << first.body;
    EXPECT_EQ(first.json()["referrer_id"], referrer.id);
    const auto other = be().createUser();
    const Reply second = be().rpc("apply_referral_code", {{"p_code", addCode(other)}}, referred.token);
    EXPECT_EQ(second.json()["reason"], "already_referred") << "the first attribution stays";
    const Reply rowRead = be().get("/rest/v1/users_auth?select=referred_by_code,referred_by_user_id", referred.token);
    EXPECT_EQ(rowRead.json()[0]["referred_by_code"], code);
    EXPECT_EQ(rowRead.json()[0]["referred_by_user_id"], referrer.id);
}

TEST_F(Policies, LogsAreWrittenByAnyoneAndReadByAdministrators) {
    const auto user = be().createUser();
    const auto admin = be().createUser();
    ASSERT_EQ(asService("PATCH", "/rest/v1/users_auth?id=eq." + admin.id, {{"is_admin", true}}).status, 200);
    const std::string marker = "marker-" + randomHexString(10);
    const nlohmann::json anonymousRow = {{"screen_name", "LoginScreen"}, {"error_message", marker},
                                         {"error_type", "auth_error"},
                                         {"device_info", {{"platform", "windows"}, {"is_release", true}}}};
    EXPECT_EQ(be().post("/rest/v1/app_errors", anonymousRow).status, 201);
    nlohmann::json ownRow = anonymousRow;
    ownRow["user_id"] = user.id;
    EXPECT_EQ(be().post("/rest/v1/app_errors", ownRow, user.token).status, 201);
    nlohmann::json foreignRow = anonymousRow;
    foreignRow["user_id"] = admin.id;
    EXPECT_EQ(be().post("/rest/v1/app_errors", foreignRow, user.token).status, 403) << "in someone else's name";
    EXPECT_EQ(be().post("/rest/v1/app_client_logs", {{"platform", "linux"}, {"event", marker}, {"payload", {{"k", 1}}}})
                  .status,
              201);

    EXPECT_EQ(be().get("/rest/v1/app_errors?error_message=eq." + marker).status, 401);
    EXPECT_TRUE(be().get("/rest/v1/app_errors?error_message=eq." + marker, user.token).json().empty());
    EXPECT_EQ(be().get("/rest/v1/app_errors?error_message=eq." + marker, admin.token).json().size(), 2u);
    EXPECT_EQ(be().get("/rest/v1/app_client_logs?event=eq." + marker, admin.token).json().size(), 1u);
}

TEST_F(Policies, ALogFloodIsToldToSlowDownAndWritesNothing) {
    const auto user = be().createUser();
    const std::string marker = "flood-" + randomHexString(10);
    nlohmann::json rows = nlohmann::json::array();
    for (int i = 0; i < 60; ++i)
        rows.push_back({{"user_id", user.id}, {"error_message", marker}, {"error_type", "bulk"}});
    ASSERT_EQ(be().post("/rest/v1/app_errors", rows, user.token).status, 201) << "up to the limit";
    const Reply over = be().post("/rest/v1/app_errors", rows, user.token);
    EXPECT_EQ(over.status, 429) << over.body;
    EXPECT_EQ(be().post("/rest/v1/app_errors", rows[0], user.token).status, 429);
    const Reply stored =
        be().get("/rest/v1/app_errors?select=id&error_message=eq." + marker, serviceKey(), {{"apikey", serviceKey()}});
    EXPECT_EQ(stored.json().size(), 60u) << "the refused bulk wrote no row";
}

TEST_F(Policies, VersionsArePublicAndWrittenByAdministratorsOnly) {
    const auto user = be().createUser();
    const auto admin = be().createUser();
    ASSERT_EQ(asService("PATCH", "/rest/v1/users_auth?id=eq." + admin.id, {{"is_admin", true}}).status, 200);
    const std::string platform = "p-" + randomHexString(8);
    const nlohmann::json row = {{"platform", platform}, {"latest_version", "1.2.3"}, {"build_number", 4}};
    EXPECT_EQ(be().post("/rest/v1/app_versions", row, user.token).status, 403);
    EXPECT_EQ(be().post("/rest/v1/app_versions", row, admin.token).status, 201);
    EXPECT_EQ(be().get("/rest/v1/app_versions?platform=eq." + platform).json().size(), 1u);
    const Reply unsafe = be().patch("/rest/v1/app_versions?platform=eq." + platform,
                                    {{"download_url", "http://plain.example.test/setup.exe"}}, admin.token);
    EXPECT_EQ(unsafe.status, 400) << "only https download addresses";
}

TEST_F(Policies, StreaksAreRecordedOnlyForTheCaller) {
    const auto a = be().createUser();
    const auto b = be().createUser();
    const Reply first = be().rpc("update_user_streak", {{"p_user_id", a.id}}, a.token);
    ASSERT_EQ(first.status, 200) << first.body;
    EXPECT_EQ(first.json()["current_streak"], 1);
    EXPECT_EQ(be().rpc("update_user_streak", {{"p_user_id", a.id}}, a.token).json()["current_streak"], 1)
        << "the same day counts once";
    EXPECT_EQ(be().rpc("update_user_streak", {{"p_user_id", a.id}}, b.token).status, 403);
    EXPECT_EQ(be().rpc("get_user_streak", {{"p_user_id", a.id}}, b.token).status, 403);
    EXPECT_EQ(be().rpc("get_user_streak", {{"p_user_id", b.id}}, b.token).json()["current_streak"], 0);
    const Reply top = be().rpc("get_top_streak_users", {{"limit_count", 100}});
    ASSERT_EQ(top.status, 200) << top.body;
    bool listed = false;
    for (const auto &r : top.json())
        listed = listed || r.value("user_id", "") == a.id;
    EXPECT_TRUE(listed);
}

TEST_F(Policies, MemberIdsStayUniqueWhenUserIdsShareTheirStart) {
    const std::string start = randomHexString(8);
    std::vector<std::string> memberIds;
    for (int i = 0; i < 2; ++i) {
        const std::string id = start + "-" + randomHexString(4) + "-4000-8000-" + randomHexString(12);
        const Reply made = be().post("/auth/v1/admin/users",
                                     {{"id", id}, {"email", randomEmail("twin")}, {"password", "Twin-password-1"},
                                      {"email_confirm", true}},
                                     serviceKey(), {{"apikey", serviceKey()}});
        ASSERT_EQ(made.status, 200) << made.body;
        EXPECT_EQ(made.json()["id"], id);
        const Reply row = be().get("/rest/v1/users_auth?select=member_id", be().userToken(id));
        ASSERT_EQ(row.json().size(), 1u) << row.body;
        memberIds.push_back(row.json()[0]["member_id"]);
    }
    EXPECT_EQ(memberIds[0], "mem_" + start) << "the usual short form first";
    EXPECT_NE(memberIds[1], memberIds[0]);
    EXPECT_EQ(memberIds[1].rfind("mem_" + start, 0), 0u);
}
