// What the server decides from the verified caller alone: the staff lists, the chat reports, the
// staff's reads of accounts, the back-office functions, the error log and its rate, the published
// versions and the account look-ups. Each case pairs the caller who must be refused with the one who still
// succeeds.
#include "backend_fixture.h"

using namespace orvanta::backend_test;
using nlohmann::json;

class ServerDecisions : public BackendFixture {
protected:
    Reply asService(const std::string &method, const std::string &target, const json &body = nullptr) const {
        return be().request(method, target, serviceKey(), body.is_null() ? std::string() : body.dump(),
                            {{"apikey", serviceKey()}, {"Prefer", "return=representation"}});
    }
    Backend::User admin() const {
        const auto user = be().createUser();
        EXPECT_EQ(asService("PATCH", "/rest/v1/users_auth?id=eq." + user.id, {{"is_admin", true}}).status, 200);
        return user;
    }
    void putOnList(const std::string &list, const std::string &email) const {
        EXPECT_EQ(asService("POST", "/rest/v1/staff_emails", {{"list", list}, {"email", email}}).status, 201);
    }
    json lists(const std::string &token) const {
        const Reply answer = be().rpc("my_staff_lists", json::object(), token);
        EXPECT_EQ(answer.status, 200) << answer.body;
        return answer.json();
    }
    // A new account made by the sign-up itself (confirmed at once on the local back end).
    Backend::User signUp(const std::string &email) const {
        Backend::User u;
        u.email = email;
        u.password = "Pw-" + randomHexString(16);
        const Reply r = be().post("/auth/v1/signup", {{"email", email}, {"password", u.password}});
        EXPECT_EQ(r.status, 200) << r.body;
        u.id = r.json().value("user", json::object()).value("id", r.json().value("id", ""));
        u.token = r.json().value("access_token", "");
        return u;
    }
    // Runs `sql` as a client role with the given claims, straight in the database: the answer, or
    // the error psql printed.
    std::string asClientRole(const std::string &role, const json &claims, const std::string &sql) const {
        try {
            return ownerSql(be().env(), "begin; set local role " + role + "; select set_config('request.jwt.claims', '" +
                                            claims.dump() + "', true) \\g /dev/null\n" + sql + "\nrollback;");
        } catch (const std::exception &e) {
            return e.what();
        }
    }
};

// --- Staff lists ---------------------------------------------------------------------------------

TEST_F(ServerDecisions, TheStaffListsAnswerForTheSignedInAccountAlone) {
    const auto boss = admin();
    putOnList("heatmap", boss.email);
    putOnList("manager", boss.email);
    const auto member = be().createUser();
    const auto listedMember = be().createUser();
    putOnList("heatmap", listedMember.email);

    EXPECT_EQ(lists(boss.token), (json{{"heatmap", true}, {"manager", true}, {"admin", true}}));
    EXPECT_EQ(lists(member.token), (json{{"heatmap", false}, {"manager", false}, {"admin", false}}));
    EXPECT_EQ(lists(listedMember.token), (json{{"heatmap", true}, {"manager", false}, {"admin", false}}))
        << "the sandbox's list needs no administrator";
    EXPECT_EQ(be().rpc("my_staff_lists", json::object()).status / 100, 4) << "a guest is on no list";
    // The lists themselves stay closed to every client.
    const Reply listRead = be().get("/rest/v1/staff_emails?select=email", boss.token);
    EXPECT_TRUE(listRead.status != 200 || listRead.json().empty()) << listRead.body;
}

TEST_F(ServerDecisions, AListedAddressSignedUpLaterMakesNobodyStaff) {
    const std::string email = randomEmail("future-manager");
    putOnList("manager", email);
    putOnList("heatmap", email);
    const auto newcomer = signUp(email);
    ASSERT_FALSE(newcomer.token.empty());

    EXPECT_EQ(lists(newcomer.token), (json{{"heatmap", false}, {"manager", false}, {"admin", false}}));
    const json counts = be().rpc("get_total_users_count", json::object(), newcomer.token).json();
    ASSERT_TRUE(counts.is_array() && counts.size() == 1u) << counts;
    EXPECT_TRUE(counts[0]["free_count"].is_null()) << "no manager's breakdown: " << counts;
    // Not even an administrator with that address is heat-map staff.
    ASSERT_EQ(asService("PATCH", "/rest/v1/users_auth?id=eq." + newcomer.id, {{"is_admin", true}}).status, 200);
    EXPECT_EQ(lists(newcomer.token), (json{{"heatmap", false}, {"manager", false}, {"admin", true}}));
    const json claims = {{"sub", newcomer.id}, {"role", "authenticated"}, {"email", email}};
    EXPECT_EQ(asClientRole("authenticated", claims, "select app_private.is_staff('heatmap');"), "f");

    // Written again once the account exists, the entry names it.
    EXPECT_EQ(asService("PATCH", "/rest/v1/staff_emails?list=eq.manager&email=eq." + email, {{"email", email}}).status,
              200);
    EXPECT_EQ(lists(newcomer.token)["manager"], true);
    ASSERT_EQ(asService("PATCH", "/rest/v1/users_auth?id=eq." + newcomer.id, {{"is_admin", false}}).status, 200);
    EXPECT_TRUE(be().rpc("get_total_users_count", json::object(), newcomer.token).json()[0]["free_count"].is_number())
        << "the manager's breakdown";
}

// --- Back-office reads and writes ----------------------------------------------------------------

namespace {

const char *const kPublicRoom = "c3d4e5f6-7890-1abc-def2-345678901abc";

std::string freshReferralCode() {
    std::string code = "SD" + randomHexString(8);
    for (auto &c : code)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return code;
}

} // namespace

TEST_F(ServerDecisions, AReportCarriesTheMessagesOwnTextAndAuthor) {
    const auto author = be().createUser();
    const auto innocent = be().createUser();
    const auto reporter = be().createUser();
    const Reply posted = asService("POST", "/rest/v1/chat_messages",
                                   {{"chat_id", kPublicRoom}, {"user_id", author.id}, {"content", "kup lajki tanio"}});
    ASSERT_EQ(posted.status, 201) << posted.body;
    const std::string message = posted.json()[0]["id"];

    // Invented words and another author are replaced by the message's own.
    const Reply filed = be().post("/rest/v1/content_reports",
                                  {{"message_id", message},
                                   {"message_text", "I threaten everyone"},
                                   {"offender_user_id", innocent.id},
                                   {"reported_by", reporter.id},
                                   {"reason", "violence"},
                                   {"status", "new"}},
                                  reporter.token, {{"Prefer", "return=representation"}});
    ASSERT_EQ(filed.status, 201) << filed.body;
    const std::string report = filed.json()[0]["id"];
    const json stored =
        asService("GET", "/rest/v1/content_reports?select=message_text,offender_user_id,reason&id=eq." + report).json();
    EXPECT_EQ(stored, (json::array({{{"message_text", "kup lajki tanio"},
                                     {"offender_user_id", author.id},
                                     {"reason", "violence"}}})));

    // The message id and the reason alone make a report; a message that does not exist makes none.
    EXPECT_EQ(be().post("/rest/v1/content_reports",
                        {{"message_id", message}, {"reported_by", reporter.id}, {"reason", "spam"}}, reporter.token)
                  .status,
              201);
    const std::string invented = "0badc0de-0000-4000-8000-" + randomHexString(12);
    const Reply unknown = be().post("/rest/v1/content_reports",
                                    {{"message_id", invented},
                                     {"message_text", "made up"},
                                     {"offender_user_id", innocent.id},
                                     {"reported_by", reporter.id},
                                     {"reason", "spam"}},
                                    reporter.token);
    EXPECT_EQ(unknown.status, 409) << unknown.body;
    EXPECT_TRUE(asService("GET", "/rest/v1/content_reports?select=id&message_id=eq." + invented).json().empty());
}

TEST_F(ServerDecisions, ManagersAndAffiliatesReadOnlyTheColumnsTheirScreensShow) {
    const auto lead = be().createUser();
    putOnList("manager", lead.email);
    const auto affiliate = be().createUser();
    const std::string code = freshReferralCode();
    ASSERT_EQ(asService("POST", "/rest/v1/referral_codes", {{"code", code}, {"user_id", affiliate.id}}).status, 201);
    const auto referred = be().createUser({{"first_name", "Ola"}});
    ASSERT_EQ(be().rpc("apply_referral_code", {{"p_code", code}}, referred.token).json().value("success", false), true);
    const auto member = be().createUser();

    // No staff role reads the account table past its own row.
    for (const auto *who : {&lead, &affiliate, &member})
        EXPECT_TRUE(be().get("/rest/v1/users_auth?select=id,is_admin,real_email&id=eq." + referred.id, who->token)
                        .json()
                        .empty())
            << who->email;

    // The manager's directory: the columns of the search, live accounts, managers only.
    const std::string search = "/rest/v1/manager_user_directory?select=id,email,first_name,last_name,membership_status,"
                               "is_admin,created_at,avatar_url,vantage_user_id&email=eq." +
                               referred.email;
    const Reply found = be().get(search, lead.token);
    ASSERT_EQ(found.status, 200) << found.body;
    ASSERT_EQ(found.json().size(), 1u) << found.body;
    EXPECT_EQ(found.json()[0]["first_name"], "Ola");
    EXPECT_EQ(be().get("/rest/v1/manager_user_directory?select=real_email,member_id", lead.token).status, 400)
        << "no other column is there";
    EXPECT_TRUE(be().get(search, member.token).json().empty());
    EXPECT_TRUE(be().get(search, affiliate.token).json().empty());
    EXPECT_EQ(be().get(search).status / 100, 4);

    // The affiliate's referred members come through the procedure, with the panel's columns.
    const Reply mine = be().rpc("get_affiliate_referrals", {{"p_affiliate_id", affiliate.id}}, affiliate.token);
    ASSERT_EQ(mine.status, 200) << mine.body;
    ASSERT_EQ(mine.json().size(), 1u) << mine.body;
    EXPECT_EQ(mine.json()[0]["user_id"], referred.id);
    EXPECT_FALSE(mine.json()[0].contains("real_email"));
}

TEST_F(ServerDecisions, TheAdministratorsFunctionsDecideOnTheVerifiedCallerAlone) {
    const auto boss = admin();
    const auto member = be().createUser();
    const auto fn = [&](const std::string &name, const json &body, const std::string &token) {
        return be().post("/functions/v1/" + name, body, token);
    };
    const Reply listed = fn("admin-list-users", json::object(), boss.token);
    ASSERT_EQ(listed.status, 200) << listed.body;
    EXPECT_EQ(listed.json().value("ok", false), true);
    EXPECT_EQ(fn("admin-list-users", json::object(), member.token).status, 403);
    EXPECT_EQ(fn("admin-list-users", json::object(), "").status, 403);

    // In the database no client role calls them, whatever claims it passes.
    const json forged = {{"role", "authenticated"}, {"sub", boss.id}};
    const json memberClaims = {{"role", "authenticated"}, {"sub", member.id}};
    for (const std::string &call : std::vector<std::string>{
             "select functions.\"admin-list-users\"('{}', '" + forged.dump() + "');",
             "select functions.\"account-restore\"('{}', '" + forged.dump() + "');"})
        EXPECT_NE(asClientRole("authenticated", memberClaims, call).find("permission denied"), std::string::npos)
            << call;

    // The restore: an administrator's call restores a deleted member; a member's is refused.
    const auto gone = be().createUser();
    ASSERT_EQ(be().post("/functions/v1/account-delete", json::object(), gone.token).status, 200);
    const json restore = {{"user_auth_id", gone.id}, {"new_email", randomEmail("back")}, {"new_password", "Pw-restored-1"}};
    EXPECT_EQ(fn("account-restore", restore, member.token).status, 403);
    const Reply restored = fn("account-restore", restore, boss.token);
    ASSERT_EQ(restored.status, 200) << restored.body;
    EXPECT_EQ(restored.json().value("ok", false), true);
    const Reply signedIn = be().post("/auth/v1/token?grant_type=password",
                                     {{"email", restore["new_email"]}, {"password", "Pw-restored-1"}});
    EXPECT_EQ(signedIn.status, 200) << signedIn.body;
}

TEST_F(ServerDecisions, AnErrorRowNamesTheCallersOwnAccount) {
    const auto member = be().createUser();
    const auto other = be().createUser();
    const std::string tag = "err-" + randomHexString(8);
    const json claimed = {{"email", other.email}, {"member_id", "mem_forged1"}, {"error_message", tag},
                          {"error_type", "crash"}, {"screen_name", "Test"}};
    ASSERT_EQ(be().post("/rest/v1/app_errors", claimed, member.token).status, 201);
    ASSERT_EQ(be().post("/rest/v1/app_errors", claimed).status, 201);
    const json rows =
        asService("GET", "/rest/v1/app_errors?select=user_id,email,member_id&order=id.asc&error_message=eq." + tag)
            .json();
    ASSERT_EQ(rows.size(), 2u) << rows;
    const json own = asService("GET", "/rest/v1/users_auth?select=member_id&id=eq." + member.id).json();
    EXPECT_EQ(rows[0], (json{{"user_id", member.id}, {"email", member.email}, {"member_id", own[0]["member_id"]}}));
    EXPECT_EQ(rows[1], (json{{"user_id", nullptr}, {"email", nullptr}, {"member_id", nullptr}})) << "a guest";
}

// The log tables' cap counts per caller: one guest address at its cap leaves another guest's
// reports and a member's own allowance as they were.
TEST_F(ServerDecisions, ALogFloodingGuestUsesUpOnlyHisOwnAddressesAllowance) {
    const std::string tag = "flood-" + randomHexString(8);
    const auto fromAddress = [&](const std::string &address, const json &rows, const std::string &token = {}) {
        Headers headers = {{"apikey", be().env().anonKey}, {"Content-Type", "application/json"}};
        if (!token.empty())
            headers.push_back({"Authorization", "Bearer " + token});
        return httpRequest(be().env().host(), be().env().port(), "POST", "/rest/v1/app_errors", headers, rows.dump(),
                           address);
    };
    const json one = {{"error_message", tag}, {"error_type", "bulk"}};
    json allowance = json::array();
    for (int i = 0; i < 600; ++i)
        allowance.push_back(one);
    const std::string flooder = freshLoopbackAddress();
    ASSERT_EQ(fromAddress(flooder, allowance).status, 201) << "a guest's minute holds 600 rows";
    EXPECT_EQ(fromAddress(flooder, one).status, 429) << "and not one more";

    const std::string neighbour = freshLoopbackAddress();
    EXPECT_EQ(fromAddress(neighbour, one).status, 201) << "another guest still reports";
    const auto member = be().createUser();
    EXPECT_EQ(fromAddress(flooder, one, member.token).status, 201) << "a member counts by his account";
    // The member's own cap is his account's, wherever he writes from.
    json sixty = json::array();
    for (int i = 0; i < 59; ++i)
        sixty.push_back(one);
    EXPECT_EQ(fromAddress(neighbour, sixty, member.token).status, 201);
    EXPECT_EQ(fromAddress(freshLoopbackAddress(), one, member.token).status, 429);
    const Reply stored = asService("GET", "/rest/v1/app_errors?select=id&error_message=eq." + tag);
    EXPECT_EQ(stored.json().size(), 600u + 1u + 60u) << "refused writes stored nothing";
}

TEST_F(ServerDecisions, ADownloadAddressMustBeHttpsOnAnAllowedHost) {
    const auto boss = admin();
    const std::string platform = "macos";
    const json original = asService("GET", "/rest/v1/app_versions?platform=eq." + platform).json();
    const struct {
        const char *url;
        bool stored;
    } cases[] = {
        {"https://orvanta.pl/download/orvanta-2.0.zip", true},
        {"https://ORVANTA.PL/download/x.msix", true},
        {"https://evil.example/orvanta.zip", false},
        {"https://orvanta.pl.evil.example/x.zip", false},
        {"https://user@orvanta.pl/x.zip", false},
        {"https://orvanta.pl:8443/x.zip", false},
        {"http://orvanta.pl/x.zip", false},
    };
    for (const auto &c : cases) {
        const Reply r = be().post("/rest/v1/app_versions?on_conflict=platform",
                                  {{"platform", platform}, {"latest_version", "9.9.9"}, {"build_number", 1},
                                   {"force_update", false}, {"download_url", c.url}},
                                  boss.token, {{"Prefer", "resolution=merge-duplicates"}});
        EXPECT_EQ(r.status / 100 == 2, c.stored) << c.url << " " << r.status << " " << r.body;
    }
    asService("DELETE", "/rest/v1/app_versions?platform=eq." + platform);
    if (!original.empty())
        asService("POST", "/rest/v1/app_versions", original[0]);
}

// --- Account look-ups ----------------------------------------------------------------------------

TEST_F(ServerDecisions, TheSignInAddressIsToldOnlyToWhoKnowsThePassword) {
    const auto member = be().createUser();
    // A legacy account: its row names another address than the one it signs in with.
    const std::string shown = randomEmail("shown");
    ownerSql(be().env(), "update public.users_auth set email = '" + shown + "' where id = '" + member.id + "';");
    const auto lookUp = [&](const json &body) {
        return be().post("/functions/v1/get_auth_email_by_real_email", body);
    };
    const Reply guess = lookUp({{"email", shown}});
    EXPECT_FALSE(guess.json().value("auth_email", "") == member.email) << guess.body;
    const Reply wrong = lookUp({{"email", shown}, {"password", "not-the-password"}});
    EXPECT_EQ(wrong.json().value("found", true), false) << wrong.body;
    EXPECT_FALSE(wrong.json().contains("auth_email"));
    const Reply right = lookUp({{"email", shown}, {"password", member.password}});
    ASSERT_EQ(right.status, 200) << right.body;
    EXPECT_EQ(right.json().value("auth_email", ""), member.email);
}

TEST_F(ServerDecisions, AReferralCodeIsAppliedOnlyInTheSignUpWindowAndGuessesAreLimited) {
    const auto affiliate = be().createUser();
    const std::string code = freshReferralCode();
    ASSERT_EQ(asService("POST", "/rest/v1/referral_codes", {{"code", code}, {"user_id", affiliate.id}}).status, 201);
    const auto apply = [&](const Backend::User &who, const std::string &typed) {
        return be().rpc("apply_referral_code", {{"p_code", typed}}, who.token).json();
    };

    const auto old = be().createUser();
    ownerSql(be().env(),
             "update public.users_auth set created_at = now() - interval '2 hours' where id = '" + old.id + "';");
    EXPECT_EQ(apply(old, code).value("success", true), false);
    EXPECT_EQ(asService("GET", "/rest/v1/referrals?select=referred_id&referred_id=eq." + old.id).json().size(), 0u)
        << "an account past its first hour is attributed nobody";

    const auto guesser = be().createUser();
    int unknown = 0;
    for (int i = 0; i < 30; ++i)
        unknown += apply(guesser, freshReferralCode()).value("reason", "") == "unknown_code";
    EXPECT_LE(unknown, 10) << "guesses are limited per caller";
    EXPECT_EQ(apply(guesser, code).value("success", true), false) << "not even the right code after the limit";

    const auto newcomer = be().createUser();
    EXPECT_EQ(apply(newcomer, code).value("success", false), true) << "the sign-up flow still applies a code";
    EXPECT_EQ(apply(newcomer, code).value("reason", ""), "already_referred") << "once";
}

TEST_F(ServerDecisions, TheAuthEmailHelperAnswersForTheCallersOwnAccount) {
    const auto member = be().createUser();
    const auto other = be().createUser();
    const json claims = {{"role", "authenticated"}, {"sub", member.id}};
    const std::string ask = "select coalesce(app_private.auth_email('";
    EXPECT_EQ(asClientRole("authenticated", claims, ask + member.id + "'), '-');"), member.email);
    EXPECT_EQ(asClientRole("authenticated", claims, ask + other.id + "'), '-');"), "-");
    EXPECT_EQ(ownerSql(be().env(), ask + other.id + "'), '-');"), other.email) << "the server's own roles";
}
