// What the query builder puts on the wire: method, query string, Prefer and Accept headers, body.
// The expected strings are the service's documented query syntax, written out by hand.

#include "supabase/query_builder.h"

#include <QDateTime>
#include <QJsonArray>
#include <QTimeZone>

#include <gtest/gtest.h>

#include "printers.h"

#include <functional>

using supabase::CountOption;
using supabase::Nulls;
using supabase::Order;
using supabase::QueryBuilder;

namespace {

const QUrl kRest(QStringLiteral("http://127.0.0.1:54321/rest/v1"));

struct WireCase {
    const char *name;
    const char *relation;
    std::function<void(QueryBuilder &)> build;
    QByteArray method;
    QString query; // percent-encoded, as sent
    QByteArray prefer;
    QByteArray accept = "application/json";
    QByteArray body;
};

QDateTime warsawNoon() {
    return QDateTime(QDate(2024, 3, 31), QTime(12, 0, 0, 250), QTimeZone("Europe/Warsaw"));
}

const WireCase kCases[] = {
    {"chats of one language", "chats",
     [](QueryBuilder &q) {
         q.select("*")
             .eq("is_archived", false)
             .eq("language", QStringLiteral("pl"))
             .order("type", Order::Desc)
             .limit(100);
     },
     "GET", "select=*&is_archived=eq.false&language=eq.pl&order=type.desc&limit=100", ""},
    {"comparisons keep numbers exact", "trades",
     [](QueryBuilder &q) {
         q.select("id")
             .neq("status", "closed")
             .gt("qty", 0)
             .gte("price", 0.1)
             .lt("id", qint64(9007199254740993))
             .lte("fee", -2.5);
     },
     "GET", "select=id&status=neq.closed&qty=gt.0&price=gte.0.1&id=lt.9007199254740993&fee=lte.-2.5", ""},
    {"instants travel in UTC with milliseconds", "signals",
     [](QueryBuilder &q) { q.select().gte("created_at", warsawNoon()); }, "GET",
     "select=*&created_at=gte.2024-03-31T10:00:00.250Z", ""},
    {"patterns, with both wildcards", "users_auth",
     [](QueryBuilder &q) { q.select("email").like("email", "%@orvanta.pl").ilike("first_name", "*ann*"); }, "GET",
     "select=email&email=like.%25@orvanta.pl&first_name=ilike.*ann*", ""},
    {"list items with reserved characters are quoted", "rooms",
     [](QueryBuilder &q) {
         q.select().inList("name", QStringList{"plain", "a,b", "say \"hi\"", "v1.2", ""}).inList("id", {1, 2, 3});
     },
     "GET", "select=*&name=in.(plain,%22a,b%22,%22say%20%5C%22hi%5C%22%22,%22v1.2%22,%22%22)&id=in.(1,2,3)", ""},
    {"is and its negations", "referrals",
     [](QueryBuilder &q) {
         q.select()
             .isNull("deleted_at")
             .is("is_admin", true)
             .notFilter("referred_by_code", "is", QVariant())
             .notFilter("status", "in", QVariantList{"banned", "deleted"});
     },
     "GET", "select=*&deleted_at=is.null&is_admin=is.true&referred_by_code=not.is.null&status=not.in.(banned,deleted)",
     ""},
    {"or groups, also inside an embedded table", "chats",
     [](QueryBuilder &q) {
         q.select("*,messages(*)").orFilter("type.eq.public,owner_id.eq.7").orFilter("pinned.is.true", "messages");
     },
     "GET", "select=*,messages(*)&or=(type.eq.public,owner_id.eq.7)&messages.or=(pinned.is.true)", ""},
    {"several orders, nulls placed, paging by range", "signals",
     [](QueryBuilder &q) {
         q.select()
             .order("pinned", Order::Desc, Nulls::Last)
             .order("created_at")
             .order("rank", Order::Asc, Nulls::First)
             .range(20, 29);
     },
     "GET", "select=*&order=pinned.desc.nullslast,created_at.asc,rank.asc.nullsfirst&offset=20&limit=10", ""},
    {"columns lose blanks but quoted names keep theirs", "referral_codes",
     [](QueryBuilder &q) {
         q.select(" user_id, code ,owner:users_auth!referral_codes_user_id_fkey( email ), \"odd name\" ");
     },
     "GET", "select=user_id,code,owner:users_auth!referral_codes_user_id_fkey(email),%22odd%20name%22", ""},
    {"values that would break the query string are escaped", "notes",
     [](QueryBuilder &q) { q.select().eq("title", "a&b=c+d #1?"); }, "GET", "select=*&title=eq.a%26b%3Dc%2Bd%20%231%3F",
     ""},
    {"insert without rows back", "app_errors",
     [](QueryBuilder &q) {
         q.insert(QJsonObject{{"message", "boom"}});
     },
     "POST", "", "return=minimal", "application/json", R"({"message":"boom"})"},
    {"insert of several rows, returning them", "referrals",
     [](QueryBuilder &q) {
         q.insert(QJsonArray{QJsonObject{{"a", 1}}, QJsonObject{{"a", 2}}}).select("id,a");
     },
     "POST", "select=id,a", "return=representation", "application/json", R"([{"a":1},{"a":2}])"},
    {"upsert on a conflict target, returning one row", "users_auth",
     [](QueryBuilder &q) {
         q.upsert(QJsonObject{{"id", "u1"}}, "id").select().single();
     },
     "POST", "on_conflict=id&select=*", "return=representation,resolution=merge-duplicates",
     "application/vnd.pgrst.object+json", R"({"id":"u1"})"},
    {"upsert that keeps existing rows", "read_status",
     [](QueryBuilder &q) {
         q.upsert(QJsonObject{{"k", 1}}, "user_id, room_id", true);
     },
     "POST", "on_conflict=user_id,room_id", "return=minimal,resolution=ignore-duplicates", "application/json",
     R"({"k":1})"},
    {"update with filters", "user_profiles",
     [](QueryBuilder &q) {
         q.update(QJsonObject{{"bio", "hi"}}).eq("id", "u1");
     },
     "PATCH", "id=eq.u1", "return=minimal", "application/json", R"({"bio":"hi"})"},
    {"delete with filters and a count", "app_client_logs",
     [](QueryBuilder &q) { q.remove().lt("created_at", "2024-01-01").count(); }, "DELETE", "created_at=lt.2024-01-01",
     "return=minimal,count=exact", "application/json", ""},
    {"count alone is a HEAD request", "chats",
     [](QueryBuilder &q) { q.select("id").count(CountOption::Exact).head().eq("is_archived", false); }, "HEAD",
     "select=id&is_archived=eq.false", "count=exact", "application/json", ""},
    {"procedure with named arguments", "rpc/set_user_referral_info",
     [](QueryBuilder &q) {
         q.insert(QJsonObject{{"p_code", "ABC"}});
     },
     "POST", "", "", "application/json", R"({"p_code":"ABC"})"},
    {"procedure returning rows, filtered", "rpc/leaderboard",
     [](QueryBuilder &q) { q.insert(QJsonObject()).gt("score", 10).limit(5); }, "POST", "score=gt.10&limit=5", "",
     "application/json", "{}"},
};

// Key and value of each parameter as the service decodes them, so that equivalent escapes
// (%40 and @) compare equal while a stray & or + in a value does not.
QList<QPair<QString, QString>> decodedPairs(const QString &query) {
    QList<QPair<QString, QString>> pairs;
    if (query.isEmpty())
        return pairs;
    for (const QString &part : query.split(u'&')) {
        const qsizetype eq = part.indexOf(u'=');
        pairs.append(
            {QUrl::fromPercentEncoding(part.left(eq).toUtf8()), QUrl::fromPercentEncoding(part.mid(eq + 1).toUtf8())});
    }
    return pairs;
}

class QueryWire : public ::testing::TestWithParam<WireCase> {};

TEST_P(QueryWire, SendsTheServicesSyntax) {
    const WireCase &c = GetParam();
    QueryBuilder builder(kRest, QString::fromUtf8(c.relation));
    c.build(builder);
    const supabase::HttpRequest request = builder.prepare();

    EXPECT_EQ(request.method, c.method);
    EXPECT_EQ(request.url.path(), QStringLiteral("/rest/v1/") + QString::fromUtf8(c.relation));
    EXPECT_EQ(decodedPairs(request.url.query(QUrl::FullyEncoded)), decodedPairs(c.query));
    EXPECT_EQ(request.header("Prefer"), c.prefer);
    EXPECT_EQ(request.header("Accept"), c.accept);
    EXPECT_EQ(request.body, c.body);
    EXPECT_EQ(request.header("Content-Type").isEmpty(), c.body.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, QueryWire, ::testing::ValuesIn(kCases), [](const auto &info) {
    std::string name = info.param.name;
    for (char &ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
});

TEST(QueryBuilder, IsAValueThatBranchesWithoutSharing) {
    QueryBuilder base(kRest, "chats");
    base.select("id").eq("language", "pl");
    QueryBuilder archived = base;
    archived.eq("is_archived", true);
    EXPECT_EQ(base.prepare().url.query(), "select=id&language=eq.pl");
    EXPECT_EQ(archived.prepare().url.query(), "select=id&language=eq.pl&is_archived=eq.true");
}

TEST(QueryBuilder, LaterLimitsAndSelectsReplaceEarlierOnes) {
    QueryBuilder q(kRest, "chats");
    q.select("id").limit(10).select("id,name").limit(3);
    EXPECT_EQ(q.prepare().url.query(), "select=id,name&limit=3");
}

} // namespace
