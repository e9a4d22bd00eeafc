// Trade signals: members read them all, guests only the marks of the open ones, and only an
// administrator writes; view marking counts each member once and only for themselves.
#include "backend_fixture.h"

using namespace orvanta::backend_test;

class SignalPolicies : public BackendFixture {
protected:
    Reply asServiceRequest(const std::string &method, const std::string &target,
                           const nlohmann::json &body = nullptr) const {
        return be().request(method, target, serviceKey(), body.is_null() ? std::string() : body.dump(),
                            {{"apikey", serviceKey()}, {"Prefer", "return=representation"}});
    }
    Backend::User admin() const {
        const auto user = be().createUser();
        EXPECT_EQ(asServiceRequest("PATCH", "/rest/v1/users_auth?id=eq." + user.id, {{"is_admin", true}}).status, 200);
        return user;
    }
    // A signal of the given table made by the service, with one update.
    std::string addSignal(const std::string &table, bool active) const {
        const Reply made =
            asServiceRequest("POST", "/rest/v1/" + table,
                             {{"symbol", "EURUSD"}, {"entry", "1.0900"}, {"tp", 1.0925}, {"is_active", active}});
        EXPECT_EQ(made.status, 201) << made.body;
        const std::string id = made.json().at(0).value("id", "");
        EXPECT_EQ(asServiceRequest("POST", "/rest/v1/" + table + "_updates",
                                   {{"signal_id", id}, {"message", "✅ TP1: +25 pips"}})
                      .status,
                  201);
        return id;
    }
    int viewsCount(const std::string &table, const std::string &id) const {
        return asServiceRequest("GET", "/rest/v1/" + table + "?select=views_count&id=eq." + id)
            .json()
            .at(0)
            .value("views_count", -1);
    }
};

TEST_F(SignalPolicies, SignedOutReadersSeeNoSignalMembersAllOfBothTraders) {
    const auto member = be().createUser();
    for (const std::string table : {"signals", "brastow_signals"}) {
        const std::string open = addSignal(table, true);
        const std::string closed = addSignal(table, false);
        const std::string both = "?id=in.(" + open + "," + closed + ")";
        const std::string updates = "/rest/v1/" + table + "_updates?signal_id=in.(" + open + "," + closed + ")";
        for (const std::string &target : {"/rest/v1/" + table + both, updates}) {
            const Reply guest = be().get(target);
            EXPECT_TRUE(guest.status / 100 == 4 || guest.json().empty()) << target << ": " << guest.body;
        }
        EXPECT_EQ(be().get("/rest/v1/" + table + both, member.token).json().size(), 2u) << table;
        EXPECT_EQ(be().get(updates, member.token).json().size(), 2u) << table;
    }
}

// The sidebar's marker is all a guest reads of the signals: the ids and times of the open ones of
// the first trader, kept by the server as signals open, close and go.
TEST_F(SignalPolicies, GuestsReadOnlyTheMarksOfOpenSignals) {
    const std::string open = addSignal("signals", true);
    const std::string closed = addSignal("signals", false);
    const std::string second = addSignal("brastow_signals", true);
    const std::string marks = "/rest/v1/active_signal_marks?id=in.(" + open + "," + closed + "," + second + ")";
    const Reply guest = be().get(marks + "&select=*");
    ASSERT_EQ(guest.status, 200) << guest.body;
    ASSERT_EQ(guest.json().size(), 1u) << guest.body;
    EXPECT_EQ(guest.json()[0]["id"], open);
    const nlohmann::json mark = guest.json()[0];
    std::vector<std::string> keys;
    for (const auto &item : mark.items())
        keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"created_at", "id"})) << "nothing of the signal itself";

    ASSERT_EQ(asServiceRequest("PATCH", "/rest/v1/signals?id=eq." + open, {{"is_active", false}}).status, 200);
    ASSERT_EQ(asServiceRequest("PATCH", "/rest/v1/signals?id=eq." + closed, {{"is_active", true}}).status, 200);
    EXPECT_EQ(be().get(marks).json(), be().get(marks + "&id=eq." + closed).json());
    ASSERT_EQ(be().get(marks).json().size(), 1u) << "a reopened signal is marked, a closed one not";
    ASSERT_EQ(asServiceRequest("DELETE", "/rest/v1/signals?id=eq." + closed).status / 100, 2);
    EXPECT_TRUE(be().get(marks).json().empty()) << "a deleted signal leaves no mark";
    const auto member = be().createUser();
    EXPECT_EQ(be().post("/rest/v1/active_signal_marks", {{"id", open}, {"created_at", "2025-01-01T00:00:00Z"}},
                        member.token)
                  .status / 100,
              4)
        << "only the server writes the marks";
}

TEST_F(SignalPolicies, OnlyAnAdministratorClosesOrDeletes) {
    const auto member = be().createUser();
    const auto boss = admin();
    const std::string id = addSignal("signals", true);
    const Headers back = {{"Prefer", "return=representation"}};

    const Reply refused = be().patch("/rest/v1/signals?id=eq." + id, {{"is_active", false}}, member.token, back);
    EXPECT_EQ(refused.status, 200);
    EXPECT_TRUE(refused.json().empty()) << "a member's close changes no row";
    EXPECT_TRUE(be().remove("/rest/v1/signals?id=eq." + id, member.token, back).json().empty());
    EXPECT_EQ(be().post("/rest/v1/signals", {{"symbol", "X"}}, member.token).status, 403);
    EXPECT_EQ(
        be().post("/rest/v1/signals_updates", {{"signal_id", id}, {"message", "SL: 1.0850"}}, member.token).status,
        403);

    const Reply closed =
        be().patch("/rest/v1/signals?id=eq." + id, {{"is_active", false}, {"result", "+25 pips ✅"}}, boss.token, back);
    ASSERT_EQ(closed.json().size(), 1u) << closed.body;
    EXPECT_EQ(closed.json()[0]["result"], "+25 pips ✅");
    EXPECT_EQ(be().remove("/rest/v1/signals?id=eq." + id, boss.token, back).json().size(), 1u);
    EXPECT_TRUE(asServiceRequest("GET", "/rest/v1/signals_updates?signal_id=eq." + id).json().empty());
}

TEST_F(SignalPolicies, ViewsCountOncePerMemberAndOnlyForThemselves) {
    const auto member = be().createUser();
    const auto other = be().createUser();
    const std::string first = addSignal("signals", true);
    const std::string second = addSignal("brastow_signals", true);
    const nlohmann::json ids = {first, second, "not-a-uuid", "00000000-0000-4000-8000-000000000000"};

    const Reply foreign =
        be().rpc("mark_signals_viewed", {{"p_signal_ids", ids}, {"p_user_id", other.id}}, member.token);
    EXPECT_GE(foreign.status, 400) << foreign.body;
    EXPECT_GE(be().rpc("mark_signals_viewed", {{"p_signal_ids", ids}, {"p_user_id", member.id}}).status, 400)
        << "signed-out callers mark nothing";
    EXPECT_EQ(viewsCount("signals", first), 0);

    const Reply marked =
        be().rpc("mark_signals_viewed", {{"p_signal_ids", ids}, {"p_user_id", member.id}}, member.token);
    ASSERT_EQ(marked.status, 200) << marked.body;
    EXPECT_EQ(marked.json(), 2);
    const Reply again =
        be().rpc("mark_signals_viewed", {{"p_signal_ids", ids}, {"p_user_id", member.id}}, member.token);
    EXPECT_EQ(again.json(), 0);
    EXPECT_EQ(viewsCount("signals", first), 1);
    EXPECT_EQ(viewsCount("brastow_signals", second), 1);
    EXPECT_EQ(be().get("/rest/v1/signal_views", member.token).status / 100, 4) << "no client reads the views";
}
