// Procedures under /rest/v1/rpc: scalar, row, set and empty answers, GET for read-only ones.
#include "backend_fixture.h"

using namespace orvanta::backend_test;

class Procedures : public BackendFixture {};

TEST_F(Procedures, AnswersInTheShapeOfTheirResult) {
    const auto user = be().createUser();
    const Reply scalar = be().rpc("get_online_count", nlohmann::json::object());
    ASSERT_EQ(scalar.status, 200) << scalar.body;
    EXPECT_TRUE(scalar.json().is_number_integer());
    EXPECT_GE(scalar.json().get<int>(), 0);

    const Reply object = be().rpc("get_user_streak", {{"p_user_id", user.id}}, user.token);
    ASSERT_EQ(object.status, 200) << object.body;
    EXPECT_TRUE(object.json().is_object());

    EXPECT_EQ(be().rpc("ensure_profile", nlohmann::json::object(), user.token).status, 204);

    const Reply none = be().rpc("cleanup_registration_blockers", {{"target_email", user.email}}, user.token);
    ASSERT_EQ(none.status, 200) << none.body;
    EXPECT_EQ(none.json(), nlohmann::json::array());
}

TEST_F(Procedures, RowResultsTakeSelectFiltersAndPaging) {
    for (int i = 0; i < 3; ++i) {
        const auto u = be().createUser();
        ASSERT_EQ(be().rpc("update_user_streak", {{"p_user_id", u.id}}, u.token).status, 200);
    }
    const Reply rows = be().post("/rest/v1/rpc/get_top_streak_users?select=user_id,current_streak&current_streak=gte.1"
                                 "&limit=2",
                                 {{"limit_count", 100}}, {}, {{"Prefer", "count=exact"}});
    ASSERT_EQ(rows.status, 200) << rows.body;
    ASSERT_EQ(rows.json().size(), 2u);
    EXPECT_EQ(rows.json()[0].size(), 2u) << "only the selected columns";
    EXPECT_NE(rows.header("Content-Range").find("0-1/"), std::string::npos);
}

TEST_F(Procedures, GetCallsRunReadOnly) {
    const Reply stable = be().get("/rest/v1/rpc/get_total_users_count");
    EXPECT_EQ(stable.status, 200) << stable.body;
    const auto user = be().createUser();
    const Reply writes = be().get("/rest/v1/rpc/update_user_streak?p_user_id=" + user.id, user.token);
    EXPECT_EQ(writes.status, 405) << writes.body;
    EXPECT_EQ(writes.json().value("code", ""), "25006");
    const Reply args = be().get("/rest/v1/rpc/get_top_streak_users?limit_count=1");
    EXPECT_EQ(args.status, 200) << args.body;
    EXPECT_LE(args.json().size(), 1u);
}

TEST_F(Procedures, UnknownNamesAndArgumentsAre404) {
    for (const auto &[name, args] : std::vector<std::pair<std::string, nlohmann::json>>{
             {"no_such_procedure", nlohmann::json::object()},
             {"get_user_streak", {{"p_other", 1}}},
             {"get_user_streak", nlohmann::json::object()},
             {"app_private.is_admin", nlohmann::json::object()},
         }) {
        const Reply r = be().rpc(name, args);
        EXPECT_EQ(r.status, 404) << name << ": " << r.body;
        EXPECT_EQ(r.json().value("code", ""), "PGRST202") << name;
    }
    EXPECT_EQ(
        be().rpc("get_user_streak", {{"p_user_id", "not-a-uuid"}}, be().createUser().token).json().value("code", ""),
        "22P02");
}

TEST_F(Procedures, FunctionsAreCallableOnlyByTheRolesTheyName) {
    // none of the exposed functions is left to PUBLIC
    const std::string open = ownerSql(be().env(), R"(
        select string_agg(p.oid::regprocedure::text, ', ')
          from pg_proc p join pg_namespace n on n.oid = p.pronamespace
         where n.nspname in ('public', 'functions')
           and (p.proacl is null or exists (select 1 from aclexplode(p.proacl) a where a.grantee = 0));)");
    EXPECT_EQ(open, "");
    // nor one created later, by any owner, until it is granted
    const std::string answer = ownerSql(be().env(), R"(
        begin;
        create function public.probe_later() returns int language sql as 'select 1';
        create function functions.probe_later(body jsonb, claims jsonb) returns jsonb language sql as 'select body';
        select has_function_privilege('anon', 'public.probe_later()', 'execute'),
               has_function_privilege('authenticated', 'functions.probe_later(jsonb, jsonb)', 'execute');
        grant execute on function public.probe_later() to anon;
        select has_function_privilege('anon', 'public.probe_later()', 'execute');
        rollback;)");
    EXPECT_EQ(answer, "f|f\nt");
}
