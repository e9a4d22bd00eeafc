// The SQL builder: user text reaches Postgres only as parameters, names only from the catalogue.
#include "api_error.h"
#include "rest_query.h"
#include "sql_builder.h"

#include <gtest/gtest.h>

using namespace gateway;

namespace {

Column col(const char *name, const char *type = "text") {
    Column c;
    c.name = name;
    c.typeName = type;
    return c;
}

Catalog catalog() {
    Catalog cat;
    Table items;
    items.name = "items";
    items.columns = {col("id", "integer"), col("name"), col("owner_id", "uuid"), col("data", "jsonb")};
    items.primaryKey = {"id"};
    cat.addTable(items);
    Table owners;
    owners.name = "owners";
    owners.columns = {col("id", "uuid"), col("email")};
    owners.primaryKey = {"id"};
    cat.addTable(owners);
    Table messages;
    messages.name = "messages";
    messages.columns = {col("id", "integer"), col("sender_id", "uuid"), col("recipient_id", "uuid")};
    cat.addTable(messages);
    Table codes;
    codes.name = "codes";
    codes.columns = {col("code"), col("user_id", "uuid")};
    codes.lookupColumn = "code";
    codes.ownerColumn = "user_id";
    cat.addTable(codes);
    Table guarded = codes;
    guarded.name = "guarded_codes";
    guarded.listGuard = "guarded_codes_listing";
    cat.addTable(guarded);
    cat.addForeignKey({"items_owner_id_fkey", "items", {"owner_id"}, "owners", {"id"}});
    cat.addForeignKey({"messages_sender_id_fkey", "messages", {"sender_id"}, "owners", {"id"}});
    cat.addForeignKey({"messages_recipient_id_fkey", "messages", {"recipient_id"}, "owners", {"id"}});
    cat.addForeignKey({"codes_user_id_fkey", "codes", {"user_id"}, "owners", {"id"}});
    return cat;
}

SqlQuery readQuery(const Catalog &cat, const char *table, const QueryParams &params, bool privileged = false,
                   const std::string &callerId = {}) {
    SqlBuilder b(cat, privileged, callerId);
    return b.read(SqlBuilder::tableSource(*cat.table(table)), rest::parseQuery(params), true);
}

ApiError readError(const Catalog &cat, const char *table, const QueryParams &params, bool privileged = false,
                   const std::string &callerId = {}) {
    try {
        readQuery(cat, table, params, privileged, callerId);
    } catch (const ApiError &e) {
        return e;
    }
    ADD_FAILURE() << "no error";
    return ApiError(0, "", "");
}

bool holds(const SqlQuery &q, const std::string &value) {
    for (const auto &p : q.params)
        if (p && *p == value)
            return true;
    return false;
}

} // namespace

TEST(SqlBuilder, HostileTextStaysInParameters) {
    const Catalog cat = catalog();
    const std::string payload = "x'); drop table items; --";
    const SqlQuery q = readQuery(cat, "items",
                                 {{"select", "\"al\"\"ias'; drop table items; --\":name,owner:owners(email)"},
                                  {"name", "eq." + payload},
                                  {"or", "(name.like.\"*" + payload + "*\",id.in.(1,\"2'3\"))"},
                                  {"data->>\"k'ey\"", "eq.v"},
                                  {"owner.email", "ilike.*'--*"},
                                  {"order", "data->>\"r'\".desc"}});
    EXPECT_EQ(q.sql.find("drop table"), std::string::npos) << q.sql;
    EXPECT_EQ(q.sql.find('\''), q.sql.find("'[]'")) << "the only literal is the empty array: " << q.sql;
    EXPECT_TRUE(holds(q, payload));
    EXPECT_TRUE(holds(q, "al\"ias'; drop table items; --"));
    EXPECT_TRUE(holds(q, "%x'); drop table items; --%"));
    EXPECT_TRUE(holds(q, "{\"1\",\"2'3\"}"));
    EXPECT_TRUE(holds(q, "k'ey"));
    EXPECT_EQ(q.params.size(), q.types.size());
}

// Bounds are numbers in the text (so that Postgres keeps one plan for every request), and only
// what the parser read from digits gets there.
TEST(SqlBuilder, PagingBoundsAreCheckedNumbersInTheText) {
    const Catalog cat = catalog();
    const SqlQuery q = readQuery(cat, "items",
                                 {{"select", "id,owner:owners(email)"},
                                  {"limit", "50"},
                                  {"offset", "100"},
                                  {"owner.limit", "3"},
                                  {"owner.offset", "0"}});
    EXPECT_NE(q.sql.find(" limit 50 offset 100) _s"), std::string::npos) << q.sql;
    EXPECT_FALSE(holds(q, "50"));
    EXPECT_FALSE(holds(q, "100"));
    const SqlQuery none = readQuery(cat, "items", {{"select", "id"}, {"offset", "0"}});
    EXPECT_EQ(none.sql.find(" limit "), std::string::npos) << none.sql;
    EXPECT_EQ(none.sql.find(" offset "), std::string::npos) << none.sql;
    for (const char *bad : {"5 union select 1", "-1", "1e3", "", "0x10", "99999999999999999999", "١"}) {
        EXPECT_EQ(readError(cat, "items", {{"limit", bad}}).status(), 400) << bad;
        EXPECT_EQ(readError(cat, "items", {{"offset", bad}}).status(), 400) << bad;
    }
}

TEST(SqlBuilder, NamesMustBeInTheCatalogue) {
    const Catalog cat = catalog();
    const struct {
        const char *name;
        QueryParams params;
        int status;
        const char *code;
    } cases[] = {
        {"unknown column in select", {{"select", "nope"}}, 400, "42703"},
        {"unknown column in a filter", {{"nope", "eq.1"}}, 400, "42703"},
        {"unknown column in a tree", {{"or", "(id.eq.1,nope.eq.2)"}}, 400, "42703"},
        {"unknown column in order", {{"order", "nope.desc"}}, 400, "42703"},
        {"unknown column of an embed", {{"select", "owners(nope)"}}, 400, "42703"},
        {"unknown relation", {{"select", "*,strangers(*)"}}, 400, "PGRST200"},
        {"hint that matches nothing", {{"select", "owners!messages_sender_id_fkey(*)"}}, 400, "PGRST200"},
        {"filter on a resource not embedded", {{"owners.email", "eq.x"}}, 400, "PGRST108"},
        {"cast outside the allowed list", {{"select", "name::regclass"}}, 400, "PGRST100"},
    };
    for (const auto &c : cases) {
        const ApiError e = readError(cat, "items", c.params);
        EXPECT_EQ(e.status(), c.status) << c.name;
        EXPECT_EQ(e.code(), c.code) << c.name;
    }
}

TEST(SqlBuilder, ResolvesRelationshipsByTableColumnOrConstraint) {
    const Catalog cat = catalog();
    for (const char *select : {"*,owners(email)", "*,owner_id(email)", "*,items_owner_id_fkey(email)",
                               "*,o:owners!items_owner_id_fkey(email)", "*,owners!owner_id(email)"})
        EXPECT_NO_THROW(readQuery(cat, "items", {{"select", select}})) << select;
    EXPECT_NO_THROW(readQuery(cat, "owners", {{"select", "id,items(id,name)"}}));
}

TEST(SqlBuilder, AmbiguousEmbedAsksForAHint) {
    const Catalog cat = catalog();
    const ApiError e = readError(cat, "messages", {{"select", "*,owners(email)"}});
    EXPECT_EQ(e.status(), 300);
    EXPECT_EQ(e.code(), "PGRST201");
    ASSERT_TRUE(e.hint());
    EXPECT_NE(e.hint()->find("owners!messages_sender_id_fkey"), std::string::npos);
    EXPECT_NE(e.hint()->find("owners!messages_recipient_id_fkey"), std::string::npos);
    EXPECT_NO_THROW(readQuery(
        cat, "messages", {{"select", "from:owners!messages_sender_id_fkey(email),to:owners!recipient_id(email)"}}));
}

TEST(SqlBuilder, LookupOnlyTablesNeedOneValue) {
    const Catalog cat = catalog();
    EXPECT_EQ(readError(cat, "codes", {{"select", "*"}}).status(), 403);
    EXPECT_EQ(readError(cat, "codes", {{"code", "neq.X"}}).status(), 403);
    EXPECT_EQ(readError(cat, "codes", {{"code", "not.eq.X"}}).status(), 403);
    EXPECT_EQ(readError(cat, "codes", {{"or", "(code.eq.A,code.eq.B)"}}).status(), 403);
    EXPECT_EQ(readError(cat, "owners", {{"select", "*,codes(code)"}}).status(), 403);
    EXPECT_NO_THROW(readQuery(cat, "codes", {{"code", "eq.ABC"}}));
    EXPECT_NO_THROW(readQuery(cat, "codes", {{"select", "*"}}, true));
}

TEST(SqlBuilder, LookupOnlyTablesOpenTheCallersOwnRows) {
    const Catalog cat = catalog();
    const std::string me = "a11ce000-0000-4000-8000-00000000d001";
    const SqlQuery own = readQuery(cat, "codes", {{"select", "code"}, {"user_id", "eq." + me}}, false, me);
    EXPECT_TRUE(holds(own, me));
    // Someone else's id, a negated or widened filter, or no caller at all is still a listing.
    EXPECT_EQ(readError(cat, "codes", {{"user_id", "eq.b0b00000-0000-4000-8000-00000000d002"}}, false, me).status(),
              403);
    EXPECT_EQ(readError(cat, "codes", {{"user_id", "neq." + me}}, false, me).status(), 403);
    EXPECT_EQ(readError(cat, "codes", {{"user_id", "in.(" + me + ")"}}, false, me).status(), 403);
    EXPECT_EQ(readError(cat, "codes", {{"or", "(user_id.eq." + me + ",code.neq.X)"}}, false, me).status(), 403);
    EXPECT_EQ(readError(cat, "codes", {{"user_id", "eq." + me}}).status(), 403);
    EXPECT_EQ(readError(cat, "codes", {{"user_id", "eq."}}, false, "").status(), 403);
}

TEST(SqlBuilder, APlainIlikeOnTheLookupColumnIsALookup) {
    const Catalog cat = catalog();
    const SqlQuery one = readQuery(cat, "codes", {{"select", "user_id"}, {"code", "ilike.brastow"}});
    EXPECT_TRUE(holds(one, "brastow")) << "the pattern stays a parameter";
    EXPECT_TRUE(one.guard.empty());
    for (const char *pattern : {"ilike.bra*", "ilike.%", "ilike.bra_tow", "ilike.a\\%", "ilike.", "like.brastow"})
        EXPECT_EQ(readError(cat, "codes", {{"code", pattern}}).status(), 403) << pattern;
    EXPECT_EQ(readError(cat, "codes", {{"user_id", "ilike.x"}}).status(), 403);
}

TEST(SqlBuilder, AListGuardDecidesListingsOfItsTable) {
    const Catalog cat = catalog();
    const SqlQuery listing = readQuery(cat, "guarded_codes", {{"select", "code"}, {"order", "code.desc"}});
    EXPECT_EQ(listing.guard, "select app_private.\"guarded_codes_listing\"()");
    EXPECT_TRUE(readQuery(cat, "guarded_codes", {{"code", "eq.ABC"}}).guard.empty()) << "a look-up needs no guard";
    EXPECT_TRUE(readQuery(cat, "guarded_codes", {{"select", "*"}}, true).guard.empty());
    // Writes by another column ask the guard too.
    SqlBuilder b(cat, false);
    const Table &table = *cat.table("guarded_codes");
    EXPECT_FALSE(b.remove(table, rest::parseQuery({{"user_id", "eq.X"}}), false).guard.empty());
    EXPECT_TRUE(b.remove(table, rest::parseQuery({{"code", "eq.X"}}), false).guard.empty());
    EXPECT_EQ(readError(cat, "codes", {{"select", "*"}}).status(), 403) << "no guard, no listing";
}

TEST(SqlBuilder, TheCatalogueKeepsOnlyListGuardsItHolds) {
    const auto table = [](const std::string &name, const std::string &comment) {
        return nlohmann::json{
            {"name", name},
            {"kind", "r"},
            {"comment", comment},
            {"columns", nlohmann::json::array({{{"name", "code"}, {"type", 25}, {"typename", "text"}}})}};
    };
    const nlohmann::json doc = {
        {"tables", nlohmann::json::array({table("a", "gateway:lookup-by=code gateway:list-guard=a_listing"),
                                          table("b", "gateway:lookup-by=code gateway:list-guard=missing"),
                                          table("c", "gateway:list-guard=a_listing"),
                                          table("d", "gateway:lookup-by=code gateway:list-guard=a_listing();drop")})},
        {"fks", nlohmann::json::array()},
        {"functions", nlohmann::json::array()},
        {"guards", nlohmann::json::array({"a_listing"})}};
    const Catalog cat = Catalog::fromJson(doc);
    EXPECT_EQ(cat.table("a")->listGuard, "a_listing");
    EXPECT_EQ(cat.table("b")->listGuard, "") << "no such guard function";
    EXPECT_EQ(cat.table("c")->listGuard, "") << "a guard belongs beside a lookup column";
    EXPECT_EQ(cat.table("d")->listGuard, "a_listing") << "the name ends where a name's characters end";
}

TEST(SqlBuilder, WritesCheckTheirColumnsAndConflictTarget) {
    const Catalog cat = catalog();
    SqlBuilder b(cat, false);
    const Table &items = *cat.table("items");
    auto code = [&](auto &&f) {
        try {
            f();
        } catch (const ApiError &e) {
            return e.code();
        }
        return std::string("none");
    };
    EXPECT_EQ(code([&] { b.insert(items, {}, "[]", {"nope"}, Resolution::None, false); }), "PGRST204");
    EXPECT_EQ(code([&] { b.update(items, {}, "{}", {"nope"}, false); }), "PGRST204");
    rest::ParsedQuery onConflict = rest::parseQuery({{"on_conflict", "nope"}});
    EXPECT_EQ(code([&] { b.insert(items, onConflict, "[]", {"id"}, Resolution::MergeDuplicates, false); }), "PGRST204");
    const Table &messages = *cat.table("messages");
    EXPECT_EQ(code([&] { b.insert(messages, {}, "[]", {"id"}, Resolution::MergeDuplicates, false); }), "PGRST100");
    const SqlQuery upsert = b.insert(items, {}, "[{\"id\":1}]", {"id", "name"}, Resolution::MergeDuplicates, true);
    EXPECT_NE(upsert.sql.find("on conflict (\"id\") do update set"), std::string::npos);
    EXPECT_TRUE(holds(upsert, "[{\"id\":1}]"));
}

TEST(SqlBuilder, QuotesIdentifiersAndArrayElements) {
    EXPECT_EQ(quoteIdent("plain"), "\"plain\"");
    EXPECT_EQ(quoteIdent("a\"b"), "\"a\"\"b\"");
    EXPECT_EQ(quoteIdent("\"\"x\""), "\"\"\"\"\"x\"\"\"");
    EXPECT_EQ(quoteIdent(""), "\"\"");
    EXPECT_THROW(quoteIdent(std::string("a\0b", 3)), ApiError);
    EXPECT_EQ(arrayLiteral({}), "{}");
    EXPECT_EQ(arrayLiteral({"a", "b,c", "d\"e", "f\\g", "NULL"}), R"({"a","b,c","d\"e","f\\g","NULL"})");
}

// json_build_object takes at most 100 arguments: a wider row is built in parts merged as jsonb.
TEST(SqlBuilder, WideRowsAreBuiltInParts) {
    Catalog cat;
    Table wide;
    wide.name = "wide";
    for (int i = 0; i < 120; ++i)
        wide.columns.push_back(col(("c" + std::to_string(i)).c_str()));
    cat.addTable(wide);
    const SqlQuery q = readQuery(cat, "wide", {{"select", "*"}});
    EXPECT_NE(q.sql.find("(json_build_object($1, _t0.\"c0\", "), std::string::npos) << q.sql;
    EXPECT_NE(q.sql.find("_t0.\"c49\")::jsonb || json_build_object($51, _t0.\"c50\""), std::string::npos) << q.sql;
    EXPECT_NE(q.sql.find("_t0.\"c119\")::jsonb)::json as _j"), std::string::npos) << q.sql;
    EXPECT_TRUE(holds(q, "c119"));
    const SqlQuery narrow = readQuery(cat, "wide", {{"select", "c1,c2"}});
    EXPECT_NE(narrow.sql.find("select json_build_object($1, _t0.\"c1\", $2, _t0.\"c2\") as _j"), std::string::npos)
        << narrow.sql;
}
