// The query-string grammar: what parses, into what, and what is refused with a 400.
#include "api_error.h"
#include "http_types.h"
#include "rest_query.h"

#include <gtest/gtest.h>

#include <random>

using namespace gateway;
using namespace gateway::rest;

namespace {

std::string describe(const FieldRef &f) {
    std::string s = f.column;
    for (const auto &step : f.path)
        s += (step.asText ? "->>" : "->") + std::string(step.isIndex ? "#" : "") + step.key;
    return s;
}

std::string describe(const std::vector<SelectItem> &items) {
    std::string out;
    for (const auto &i : items) {
        if (!out.empty())
            out += ",";
        if (!i.alias.empty())
            out += i.alias + ":";
        switch (i.kind) {
        case SelectItem::Kind::Star: out += "*"; break;
        case SelectItem::Kind::Field: out += describe(i.field) + (i.cast.empty() ? "" : "::" + i.cast); break;
        case SelectItem::Kind::Embed:
            out += i.relation + (i.hint.empty() ? "" : "!" + i.hint) + (i.inner ? "!inner" : "") + "(" +
                   describe(i.children) + ")";
            break;
        }
    }
    return out;
}

std::string describe(const Condition &c) {
    std::string s = (c.negate ? "not " : "") + describe(c.field) + " " + opName(c.op);
    if (!c.language.empty())
        s += "(" + c.language + ")";
    if (c.op == Op::In) {
        s += " [";
        for (std::size_t i = 0; i < c.list.size(); ++i)
            s += (i ? "|" : "") + c.list[i];
        return s + "]";
    }
    return s + " '" + c.value + "'";
}

std::string describe(const Node &n) {
    if (!n.isLogic)
        return describe(n.condition);
    std::string s = n.negate ? "not(" : "(";
    for (std::size_t i = 0; i < n.children.size(); ++i)
        s += (i ? (n.isAnd ? " & " : " | ") : "") + describe(n.children[i]);
    return s + ")";
}

std::string describe(const std::vector<OrderTerm> &terms) {
    std::string out;
    for (const auto &t : terms) {
        if (!out.empty())
            out += ",";
        out += describe(t.field) + (t.descending ? " desc" : " asc");
        if (t.nulls == OrderTerm::Nulls::First)
            out += " nullsfirst";
        if (t.nulls == OrderTerm::Nulls::Last)
            out += " nullslast";
    }
    return out;
}

struct Case {
    const char *input;
    const char *expected;
};

void expectRefused(const std::function<void()> &parse, const std::string &input) {
    try {
        parse();
        ADD_FAILURE() << "accepted: " << input;
    } catch (const ApiError &e) {
        EXPECT_EQ(e.status(), 400) << input;
        EXPECT_EQ(e.code(), "PGRST100") << input;
    }
}

} // namespace

TEST(SelectGrammar, ParsesColumnsRenamesCastsJsonPathsAndEmbeds) {
    const Case cases[] = {
        {"id,name", "id,name"},
        {"*", "*"},
        {" id , name ", "id,name"},
        {"label:name", "label:name"},
        {"id::text", "id::text"},
        {"total:amount::double precision", "total:amount::double precision"},
        {"data->address->>city", "data->address->>city"},
        {"data->0->>name", "data->#0->>name"},
        {"data->-1", "data->#-1"},
        {"users_auth(email)", "users_auth(email)"},
        {"*,users_auth!referral_codes_user_id_fkey(email)", "*,users_auth!referral_codes_user_id_fkey(email)"},
        {"owner:users_auth!inner(id,email)", "owner:users_auth!inner(id,email)"},
        {"users_auth!user_id!inner(id)", "users_auth!user_id!inner(id)"},
        {"id,children(id,grandchildren(*)),name", "id,children(id,grandchildren(*)),name"},
        {"referrals!inner()", "referrals!inner()"},
        {"\"odd name\",\"with \"\"quote\"\"\"", "odd name,with \"quote\""},
        {"first-name", "first-name"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(describe(parseSelect(c.input)), c.expected) << c.input;
}

TEST(SelectGrammar, RefusesWhatDoesNotParse) {
    const char *bad[] = {"id,",        ",id",     "(",         "a(",      "a(b",       "a(b))",   "a!(b)",
                         "a!x!y(b)",   "a:",      ":a",        "::text",  "a::",       "a->",     "a->>",
                         "a)",         "a b",     "...spread(x)", "a(b),,c", "\"\"",     "\"unterminated",
                         "a;drop table x"};
    for (const char *input : bad)
        expectRefused([&] { parseSelect(input); }, input);
}

TEST(SelectGrammar, RefusesEmbeddingNestedTooDeeply) {
    std::string deep = "a";
    for (int i = 0; i < 20; ++i)
        deep = "r" + std::to_string(i) + "(" + deep + ")";
    expectRefused([&] { parseSelect(deep); }, deep);
}

TEST(FilterGrammar, ParsesOperatorsNegationListsAndLanguages) {
    const Case cases[] = {
        {"eq.5", "id eq '5'"},
        {"neq.5", "id neq '5'"},
        {"gt.1", "id gt '1'"},
        {"gte.2024-01-01T00:00:00Z", "id gte '2024-01-01T00:00:00Z'"},
        {"lt.x", "id lt 'x'"},
        {"lte.x", "id lte 'x'"},
        {"eq.", "id eq ''"},
        {"eq.a.b.c", "id eq 'a.b.c'"},
        {"not.eq.5", "not id eq '5'"},
        {"like.*foo*", "id like '*foo*'"},
        {"ilike.Ab%", "id ilike 'Ab%'"},
        {"match.^a", "id match '^a'"},
        {"in.(1,2,3)", "id in [1|2|3]"},
        {"in.()", "id in []"},
        {"in.(\"a,b\",c,\"say \\\"hi\\\"\")", "id in [a,b|c|say \"hi\"]"},
        {"not.in.(1)", "not id in [1]"},
        {"is.null", "id is 'null'"},
        {"is.NULL", "id is 'null'"},
        {"is.true", "id is 'true'"},
        {"not.is.null", "not id is 'null'"},
        {"isdistinct.3", "id isdistinct '3'"},
        {"cs.{a,b}", "id cs '{a,b}'"},
        {"ov.[1,5)", "id ov '[1,5)'"},
        {"fts.cat", "id fts 'cat'"},
        {"fts(english).fat & cat", "id fts(english) 'fat & cat'"},
        {"wfts(simple).\"exact phrase\"", "id wfts(simple) '\"exact phrase\"'"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(describe(parseCondition(FieldRef{"id", {}}, c.input)), c.expected) << c.input;
}

TEST(FilterGrammar, RefusesUnknownOperatorsAndBadValues) {
    const char *bad[] = {"zz.1",    "eq",          "eq5",         "is.maybe", "is.",       "in.(1,2",
                         "in.1,2",  "in.(1)x",     "fts(english.x", "eq(any).{1,2}", "not.zz.1", "not.",
                         "",        "in.(\"a,b)", "like(all).x"};
    for (const char *input : bad)
        expectRefused([&] { parseCondition(FieldRef{"id", {}}, input); }, input);
}

TEST(LogicGrammar, ParsesNestedTreesWithQuotedValues) {
    const struct {
        const char *input;
        bool isAnd;
        bool negate;
        const char *expected;
    } cases[] = {
        {"(a.eq.1,b.gt.2)", false, false, "(a eq '1' | b gt '2')"},
        {"(a.eq.1,and(b.is.null,c.lt.3))", false, false, "(a eq '1' | (b is 'null' & c lt '3'))"},
        {"(a.eq.1,not.or(b.eq.2,c.eq.3))", true, false, "(a eq '1' & not(b eq '2' | c eq '3'))"},
        {"(name.eq.\"a,b)\",name.in.(x,y))", false, true, "not(name eq 'a,b)' | name in [x|y])"},
        {"(a.not.eq.1,data->>k.eq.v)", false, false, "(not a eq '1' | data->>k eq 'v')"},
        {"(a.fts(english).x y)", false, false, "(a fts(english) 'x y')"},
        {"(created_at.gte.2024-01-01T10:00:00+01:00)", false, false,
         "(created_at gte '2024-01-01T10:00:00+01:00')"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(describe(parseLogic(c.input, c.isAnd, c.negate)), c.expected) << c.input;
}

TEST(LogicGrammar, RefusesMalformedTrees) {
    const char *bad[] = {"(a.eq.1",  "a.eq.1",  "()",         "(a.eq.1,)", "(a.zz.1)", "(a.eq.1))",
                         "(and())", "(or(a.eq.1)", "(a.eq.\"x)", "(a)",      "(.eq.1)"};
    for (const char *input : bad)
        expectRefused([&] { parseLogic(input, false, false); }, input);
}

TEST(LogicGrammar, RefusesTreesNestedTooDeeply) {
    std::string deep = "a.eq.1";
    for (int i = 0; i < 20; ++i)
        deep = "and(" + deep + ")";
    expectRefused([&] { parseLogic("(" + deep + ")", false, false); }, deep);
}

TEST(OrderGrammar, ParsesDirectionsAndNullPlacement) {
    const Case cases[] = {
        {"a", "a asc"},
        {"a.desc", "a desc"},
        {"a.asc.nullsfirst", "a asc nullsfirst"},
        {"a.nullslast", "a asc nullslast"},
        {"published_at.desc.nullslast,id", "published_at desc nullslast,id asc"},
        {"data->>rank.desc", "data->>rank desc"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(describe(parseOrder(c.input)), c.expected) << c.input;
}

TEST(OrderGrammar, RefusesUnknownModifiers) {
    for (const char *input : {"a.sideways", "a.desc.asc", "a.nullsfirst.desc", ",", "a,", "a.", ""})
        expectRefused([&] { parseOrder(input); }, input);
}

TEST(QueryString, SortsParametersIntoScopes) {
    const QueryParams params = {
        {"select", "id,owner:users_auth(email,user_profiles(nickname))"},
        {"status", "eq.ACTIVE"},
        {"or", "(a.eq.1,b.eq.2)"},
        {"not.and", "(c.eq.1,d.eq.2)"},
        {"order", "id.desc"},
        {"limit", "10"},
        {"offset", "20"},
        {"owner.email", "like.*@x.test"},
        {"owner.order", "email"},
        {"owner.limit", "1"},
        {"owner.user_profiles.nickname", "not.is.null"},
        {"owner.or", "(email.eq.a,email.eq.b)"},
        {"on_conflict", "id,\"member id\""},
        {"columns", "a,b"},
    };
    ParsedQuery q = parseQuery(params);
    EXPECT_TRUE(q.hasSelect);
    const Scope &root = q.root();
    ASSERT_EQ(root.filters.size(), 3u);
    EXPECT_EQ(describe(root.filters[0]), "status eq 'ACTIVE'");
    EXPECT_EQ(describe(root.filters[1]), "(a eq '1' | b eq '2')");
    EXPECT_EQ(describe(root.filters[2]), "not(c eq '1' & d eq '2')");
    EXPECT_EQ(describe(root.order), "id desc");
    EXPECT_EQ(root.limit, 10);
    EXPECT_EQ(root.offset, 20);
    const Scope *owner = q.scope({"owner"});
    ASSERT_NE(owner, nullptr);
    ASSERT_EQ(owner->filters.size(), 2u);
    EXPECT_EQ(describe(owner->filters[0]), "email like '*@x.test'");
    EXPECT_EQ(owner->limit, 1);
    EXPECT_EQ(describe(owner->order), "email asc");
    const Scope *profiles = q.scope({"owner", "user_profiles"});
    ASSERT_NE(profiles, nullptr);
    EXPECT_EQ(describe(profiles->filters.at(0)), "not nickname is 'null'");
    EXPECT_EQ(*q.onConflict, (std::vector<std::string>{"id", "member id"}));
    EXPECT_EQ(*q.columns, (std::vector<std::string>{"a", "b"}));
}

TEST(QueryString, HandsProcedureArgumentsBack) {
    const QueryParams params = {{"p_user_id", "abc"}, {"current_streak", "gt.1"}, {"limit", "5"}};
    ParsedQuery q = parseQuery(params, [](std::string_view k) { return k == "p_user_id"; });
    ASSERT_EQ(q.unused.size(), 1u);
    EXPECT_EQ(q.unused[0].second, "abc");
    EXPECT_EQ(describe(q.root().filters.at(0)), "current_streak gt '1'");
}

TEST(QueryString, RefusesBadPagingAndKeys) {
    const QueryParams bad[] = {{{"limit", "-1"}},       {{"limit", "ten"}}, {{"offset", "1e3"}},
                               {{"limit", ""}},         {{"a..b", "eq.1"}}, {{".a", "eq.1"}},
                               {{"a.", "eq.1"}},        {{"x", "1"}},       {{"rel.x", "eq"}},
                               {{"limit", "99999999999999999999"}}};
    for (const auto &p : bad)
        expectRefused([&] { parseQuery(p); }, p[0].first + "=" + p[0].second);
}

TEST(QueryString, PercentDecodingOfTheRawQuery) {
    auto q = parseQueryString("select=id%2Cname&email=eq.a%2Bb%40x.test&name=eq.two+words&flag");
    ASSERT_TRUE(q);
    ASSERT_EQ(q->size(), 4u);
    EXPECT_EQ((*q)[0].second, "id,name");
    EXPECT_EQ((*q)[1].second, "eq.a+b@x.test");
    EXPECT_EQ((*q)[2].second, "eq.two words");
    EXPECT_EQ((*q)[3].first, "flag");
    for (const char *bad : {"a=%", "a=%4", "a=%zz", "%g1=1"})
        EXPECT_FALSE(parseQueryString(bad)) << bad;
    // a path keeps its plus signs; escapes at either end and side by side
    EXPECT_EQ(percentDecode("%41b%43%44", false), "AbCD");
    EXPECT_EQ(percentDecode("a+b/c%2F", false), "a+b/c/");
    EXPECT_EQ(percentDecode("+x+", true), " x ");
    EXPECT_EQ(percentDecode("", true), "");
}

// Random text over the grammar's own alphabet: every input either parses or is a 400; nothing
// else escapes the parser (no crash, no other exception, no runaway recursion).
TEST(GrammarProperty, RandomInputIsParsedOrRefusedCleanly) {
    const std::string alphabet = "abc_:!().,*\"\\->0123456789 neqingotrdlsckf{}[]";
    std::mt19937 rng(20240611);
    std::uniform_int_distribution<std::size_t> length(0, 40);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    int parsed = 0;
    for (int i = 0; i < 20000; ++i) {
        std::string s;
        const std::size_t n = length(rng);
        for (std::size_t j = 0; j < n; ++j)
            s.push_back(alphabet[pick(rng)]);
        for (int which = 0; which < 4; ++which) {
            try {
                switch (which) {
                case 0: parseSelect(s); break;
                case 1: parseCondition(FieldRef{"x", {}}, s); break;
                case 2: parseLogic("(" + s + ")", false, false); break;
                case 3: parseOrder(s); break;
                }
                ++parsed;
            } catch (const ApiError &e) {
                ASSERT_EQ(e.status(), 400) << s;
            } catch (const std::exception &e) {
                FAIL() << "unexpected " << e.what() << " for " << s;
            }
        }
    }
    EXPECT_GT(parsed, 100); // the generator reaches the accepting paths too
}
