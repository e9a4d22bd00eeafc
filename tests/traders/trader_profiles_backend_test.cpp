// The traders' profiles and pictures on the local back end: an in-house trader's community
// profile is readable without a session (the hubs show it to guests), a member's is not, and the
// traders' avatar bucket is public to read and closed to members' writes.

#include "../chat/chat_live.h"

#include "backend_test_env.h"

#include "features/social/profiles_repository.h"
#include "services/cache_service.h"

#include <QJsonArray>

#include <libpq-fe.h>

#include <gtest/gtest.h>

using chat_testing::ChatLive;
using chat_testing::Member;
using supabase::BackendError;
using testing_support::runTask;

namespace {

// The server-side list of in-house traders has no REST face: the test writes it as the service role
// over the gateway's own database login.
class TraderList {
public:
    TraderList() {
        const auto env = orvanta::backend_test::BackendTestEnv::fromEnvironment();
        if (!env)
            return;
        _db = PQconnectdb(env->dbConninfo.c_str());
        if (PQstatus(_db) == CONNECTION_OK)
            run("set role service_role", {});
    }
    ~TraderList() {
        for (const std::string &id : _added)
            run("delete from app_private.in_house_traders where user_id = $1", {id});
        if (_db)
            PQfinish(_db);
    }
    bool ok() const { return _db && PQstatus(_db) == CONNECTION_OK; }
    bool add(const QString &userId) {
        _added.push_back(userId.toStdString());
        return run("insert into app_private.in_house_traders (user_id) values ($1)", {_added.back()});
    }

private:
    bool run(const char *sql, const std::vector<std::string> &params) {
        std::vector<const char *> values;
        for (const std::string &p : params)
            values.push_back(p.c_str());
        PGresult *result = PQexecParams(_db, sql, int(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
        const bool done = PQresultStatus(result) == PGRES_COMMAND_OK;
        EXPECT_TRUE(done) << PQerrorMessage(_db);
        PQclear(result);
        return done;
    }

    PGconn *_db = nullptr;
    std::vector<std::string> _added;
};

class TraderProfilesLive : public ChatLive {
protected:
    int anonymousRows(const QString &userId) {
        auto guest = makeClient();
        return int(
            runTask(guest->from("community_profiles").select("user_id, nickname").eq("user_id", userId).execute())
                .rows()
                .size());
    }
    testing_support::TemporaryPreferences prefs;
};

} // namespace

TEST_F(TraderProfilesLive, AGuestReadsAnInHouseTradersProfileButNoMembers) {
    TraderList list;
    ASSERT_TRUE(list.ok());
    const Member trader = member("trader");
    const Member ann = member("ann");
    setProfile(trader.id, {{"bio", "Złoto i cierpliwość."},
                           {"instruments", QJsonArray{"Towary", "Forex"}},
                           {"sessions", QJsonArray{"Londyn"}},
                           {"strategy", "Tajne przez Poufne"},
                           {"visibility", false}});

    EXPECT_EQ(anonymousRows(trader.id), 0) << "not listed yet";
    ASSERT_TRUE(list.add(trader.id));
    EXPECT_EQ(anonymousRows(trader.id), 1);
    EXPECT_EQ(anonymousRows(ann.id), 0);

    // The hub's read: through the profiles repository of a client without a session.
    auto guest = makeClient();
    const auto read = runTask(ProfilesRepository(*guest).fetchProfile(trader.id));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->nickname, trader.nickname);
    EXPECT_EQ(read->strategy, QStringLiteral("Tajne przez Poufne"));
    EXPECT_EQ(read->instruments, (QStringList{"Towary", "Forex"}));
    EXPECT_FALSE(read->memberId.has_value()) << "the member id is the trader's own";

    // A hidden profile of a listed trader is still the hub's to show to members too.
    const auto byMember =
        runTask(ann.client->from("community_profiles").select("user_id").eq("user_id", trader.id).execute()).rows();
    EXPECT_EQ(byMember.size(), 1);
}

TEST_F(TraderProfilesLive, TheAvatarBucketIsPublicToReadAndWrittenByTheServiceOnly) {
    const Member ann = member("ann");
    const QString path = unique("test") + QStringLiteral("/avatar.png");
    const QByteArray png = QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");
    runTask(service->storage().from("user-avatars").upload(path, png, "image/png"));

    auto guest = makeClient();
    EXPECT_EQ(runTask(guest->storage().from("user-avatars").download(path)), png);

    const QString own = ann.id + QStringLiteral("/avatar.png");
    EXPECT_THROW(runTask(ann.client->storage().from("user-avatars").upload(own, png, "image/png")), BackendError);
    EXPECT_THROW(runTask(ann.client->storage().from("user-avatars").upload(path, png, "image/png", true)),
                 BackendError);
    runTask(service->storage().from("user-avatars").remove(path));
}
