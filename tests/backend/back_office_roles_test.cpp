// The back office's roles on the server: managers by the server's list, staff reads of the account
// table, the user counts and who sees their breakdown, and the signal manager's free flag.
#include "backend_fixture.h"

#include <set>

using namespace orvanta::backend_test;
using nlohmann::json;

class BackOfficeRoles : public BackendFixture {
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
    // A member whose address is on the server's manager list; not an administrator.
    Backend::User manager() const {
        const auto user = be().createUser();
        EXPECT_EQ(asService("POST", "/rest/v1/staff_emails", {{"list", "manager"}, {"email", user.email}}).status, 201);
        return user;
    }
    json counts(const std::string &token) const {
        const Reply answer = be().rpc("get_total_users_count", json::object(), token);
        EXPECT_EQ(answer.status, 200) << answer.body;
        EXPECT_TRUE(answer.json().is_array() && answer.json().size() == 1u) << answer.body;
        return answer.json().is_array() && !answer.json().empty() ? answer.json()[0] : json::object();
    }
    void addPushToken(const std::string &userId, const std::string &device, bool active = true) const {
        ownerSql(be().env(), "insert into public.push_tokens (user_id, device_id, device_token, is_active) values (" +
                                 (userId.empty() ? std::string("null") : "'" + userId + "'") + ", '" + device + "', '" +
                                 randomHexString(24) + "', " + (active ? "true" : "false") + ");");
    }
};

TEST_F(BackOfficeRoles, StaffGetTheBreakdownOfTheCountsMembersOnlyTheTotal) {
    const auto member = be().createUser();
    const auto boss = admin();
    const auto lead = manager();
    ASSERT_EQ(asService("PATCH", "/rest/v1/users_auth?id=eq." + member.id, {{"membership_status", "premium"}}).status,
              200);

    const struct {
        const char *who;
        std::string token;
        bool breakdown;
    } callers[] = {{"administrator", boss.token, true},
                   {"manager", lead.token, true},
                   {"member", member.token, false},
                   {"signed out", "", false}};
    for (const auto &c : callers) {
        const json row = counts(c.token);
        ASSERT_TRUE(row.contains("total_count") && row["total_count"].is_number_integer()) << c.who;
        EXPECT_GE(row["total_count"].get<int>(), 3) << c.who;
        for (const char *field : {"anon_count", "free_count", "premium_count"}) {
            ASSERT_TRUE(row.contains(field)) << c.who << " " << field;
            EXPECT_EQ(row[field].is_number_integer(), c.breakdown) << c.who << " " << field << ": " << row;
            EXPECT_EQ(row[field].is_null(), !c.breakdown) << c.who << " " << field;
        }
        if (c.breakdown) {
            EXPECT_GE(row["premium_count"].get<int>(), 1) << c.who;
            EXPECT_EQ(row["free_count"].get<int>() + row["premium_count"].get<int>(), row["total_count"].get<int>())
                << "every live account is free or premium";
        }
    }
}

TEST_F(BackOfficeRoles, AnonymousDevicesAreDistinctActiveDevicesWithoutARealUser) {
    const auto boss = admin();
    const auto member = be().createUser();
    const std::string tag = randomHexString(8);
    // Tests running beside this one register devices too: this test's share of the count is the count
    // less the other anonymous devices, read between two equal readings of those.
    const auto othersAnonymous = [&] {
        const Reply rows = asService("GET", "/rest/v1/push_tokens?select=device_id&is_active=eq.true"
                                            "&or=(user_id.is.null,user_id.eq.00000000-0000-0000-0000-000000000000)");
        std::set<std::string> ids;
        for (const json &row : rows.json())
            if (!row["device_id"].get<std::string>().ends_with(tag))
                ids.insert(row["device_id"].get<std::string>());
        return int(ids.size());
    };
    const auto ownShare = [&] {
        for (int attempt = 0; attempt < 50; ++attempt) {
            const int others = othersAnonymous();
            const int count = counts(boss.token)["anon_count"].get<int>();
            if (othersAnonymous() == others)
                return count - others;
        }
        ADD_FAILURE() << "the other tests' devices never held still";
        return -1;
    };
    const int before = ownShare();
    addPushToken("", "dev-a-" + tag);
    addPushToken("00000000-0000-0000-0000-000000000000", "dev-a-" + tag); // the same device again
    addPushToken("00000000-0000-0000-0000-000000000000", "dev-b-" + tag);
    addPushToken("", "dev-c-" + tag, false); // inactive
    addPushToken(member.id, "dev-d-" + tag); // a member's device
    EXPECT_EQ(ownShare() - before, 2);
}

TEST_F(BackOfficeRoles, ManagersNeedTheServersListAndALiveAccount) {
    const auto lead = manager();
    const auto member = be().createUser();
    const auto row = [&](const Backend::User &reader, const std::string &id) {
        return be().get("/rest/v1/users_auth?select=id,email&id=eq." + id, reader.token).json().size();
    };
    EXPECT_EQ(row(member, lead.id), 0u) << "a member reads only their own row";
    EXPECT_EQ(row(member, member.id), 1u);
    const auto directory = [&](const Backend::User &reader, const std::string &id) {
        return be().get("/rest/v1/manager_user_directory?select=id,email&id=eq." + id, reader.token).json().size();
    };
    EXPECT_EQ(directory(lead, member.id), 1u) << "a manager finds every live account in the directory";
    EXPECT_EQ(row(lead, member.id), 0u) << "but reads no other row of the account table";
    EXPECT_EQ(directory(member, lead.id), 0u);
    EXPECT_EQ(row(admin(), member.id), 1u) << "so does an administrator";

    // A member cannot put themselves on the list, and a deleted manager is no manager.
    EXPECT_EQ(be().post("/rest/v1/staff_emails", {{"list", "manager"}, {"email", member.email}}, member.token).status,
              403);
    EXPECT_EQ(row(member, lead.id), 0u);
    ASSERT_EQ(
        asService("PATCH", "/rest/v1/users_auth?id=eq." + lead.id, {{"deleted_at", "2026-01-01T00:00:00Z"}}).status,
        200);
    EXPECT_EQ(directory(lead, member.id), 0u);
    EXPECT_TRUE(counts(lead.token)["free_count"].is_null());
}

TEST_F(BackOfficeRoles, TheServerRefusesAManagersWritesToAMember) {
    const auto lead = manager();
    const auto member = be().createUser();
    const Headers back = {{"Prefer", "return=representation"}};
    const Reply renamed =
        be().patch("/rest/v1/users_auth?id=eq." + member.id, {{"first_name", "Zmieniony"}}, lead.token, back);
    EXPECT_EQ(renamed.status, 200);
    EXPECT_TRUE(renamed.json().empty()) << renamed.body;
    EXPECT_EQ(be().post("/rest/v1/signals", {{"symbol", "EURUSD"}}, lead.token).status, 403);
    const Reply stored = asService("GET", "/rest/v1/users_auth?select=first_name&id=eq." + member.id);
    EXPECT_NE(stored.json().at(0).value("first_name", json()).dump(), "\"Zmieniony\"");
}

TEST_F(BackOfficeRoles, SignalWritesAreTheAdministratorsAndTheFreeFlagReachesIsFree) {
    const auto boss = admin();
    const auto member = be().createUser();
    const std::string symbol = "BO" + randomHexString(6);
    const json row = {{"symbol", symbol},
                      {"type", "SELL"},
                      {"entry_type", "market"},
                      {"is_active", true},
                      {"entry", "Market (Current)"},
                      {"sl", 1.1},
                      {"tp", 1.09},
                      {"is_free_signal", true}};
    const Headers back = {{"Prefer", "return=representation"}};

    EXPECT_EQ(be().post("/rest/v1/signals", row, member.token, back).status, 403);
    EXPECT_TRUE(asService("GET", "/rest/v1/signals?symbol=eq." + symbol).json().empty()) << "nothing written";

    const Reply made = be().post("/rest/v1/signals", row, boss.token, back);
    ASSERT_EQ(made.status, 201) << made.body;
    const std::string id = made.json().at(0).value("id", "");
    EXPECT_EQ(made.json()[0]["is_free"], true);
    const json announced =
        asService("GET", "/rest/v1/notifications_outbox?source_table=eq.signals&source_id=eq." + id).json();
    ASSERT_EQ(announced.size(), 1u) << announced;
    EXPECT_EQ(announced[0]["payload"]["is_free_signal"], true) << "the outbox reads the flag";

    const struct {
        json write;
        bool isFree;
        bool isFreeSignal;
    } changes[] = {{{{"is_free_signal", false}}, false, false},
                   {{{"is_free", true}}, true, true},
                   {{{"is_free_signal", false}, {"is_free", true}}, false, false}};
    for (const auto &c : changes) {
        const Reply changed = be().patch("/rest/v1/signals?id=eq." + id, c.write, boss.token, back);
        ASSERT_EQ(changed.json().size(), 1u) << changed.body;
        EXPECT_EQ(changed.json()[0]["is_free"], c.isFree) << c.write;
        EXPECT_EQ(changed.json()[0]["is_free_signal"], c.isFreeSignal) << c.write;
    }
    const Reply plain = asService("POST", "/rest/v1/signals", {{"symbol", symbol}, {"is_free", true}});
    ASSERT_EQ(plain.status, 201) << plain.body;
    EXPECT_EQ(plain.json()[0]["is_free_signal"], true) << "a writer of is_free alone";
    for (const json &r : asService("GET", "/rest/v1/signals?select=id&symbol=eq." + symbol).json())
        asService("DELETE", "/rest/v1/signals?id=eq." + r.value("id", ""));
}
