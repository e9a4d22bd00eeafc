// Trade signals: everybody reads the open ones, members the closed ones too, and only an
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

TEST_F(SignalPolicies, SignedOutReadersSeeOpenSignalsMembersAllOfBothTraders) {
    const auto member = be().createUser();
    for (const std::string table : {"signals", "brastow_signals"}) {
        const std::string open = addSignal(table, true);
        const std::string closed = addSignal(table, false);
        const std::string both = "?id=in.(" + open + "," + closed + ")";
        EXPECT_EQ(be().get("/rest/v1/" + table + both).json().size(), 1u) << table;
        EXPECT_EQ(be().get("/rest/v1/" + table + both, member.token).json().size(), 2u) << table;
        const std::string updates = "/rest/v1/" + table + "_updates?signal_id=in.(" + open + "," + closed + ")";
        EXPECT_EQ(be().get(updates).json().size(), 1u) << "an update is readable where its signal is";
        EXPECT_EQ(be().get(updates, member.token).json().size(), 2u) << table;
    }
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
