// Writes through /rest/v1: inserts, upserts, updates and deletes with their Prefer options, and
// the errors of bad bodies. Rows of each test only, written with the service key.
#include "backend_fixture.h"

#include <fstream>

using namespace orvanta::backend_test;

class RestWrites : public BackendFixture {
protected:
    void SetUp() override { prefix = "w" + randomHexString(8) + "-"; }

    Reply write(const std::string &method, const std::string &target, const nlohmann::json &body, Headers headers = {}) {
        headers.emplace_back("apikey", serviceKey());
        return be().request(method, target, serviceKey(), body.is_null() ? std::string() : body.dump(), headers);
    }
    nlohmann::json version(const std::string &suffix, const std::string &v, int build) const {
        return {{"platform", prefix + suffix}, {"latest_version", v}, {"build_number", build}};
    }
    nlohmann::json rows(const std::string &extra = {}) const {
        return be().get("/rest/v1/app_versions?select=platform,latest_version,build_number&order=platform"
                        "&platform=like." + prefix + "*" + extra)
            .json();
    }

    std::string prefix;
};

TEST_F(RestWrites, InsertManyReturnsTheRowsInTheSelectedShape) {
    const Reply r = write("POST", "/rest/v1/app_versions?select=platform,build_number",
                          nlohmann::json::array({version("a", "1.0", 1), version("b", "1.1", 2)}),
                          {{"Prefer", "return=representation"}});
    ASSERT_EQ(r.status, 201) << r.body;
    EXPECT_EQ(r.json(), (nlohmann::json::array({{{"platform", prefix + "a"}, {"build_number", 1}},
                                                {{"platform", prefix + "b"}, {"build_number", 2}}})));
    EXPECT_EQ(rows().size(), 2u);
}

TEST_F(RestWrites, MinimalInsertAnswersNoBody) {
    const Reply r = write("POST", "/rest/v1/app_versions", version("a", "1.0", 1), {{"Prefer", "return=minimal"}});
    EXPECT_EQ(r.status, 201) << r.body;
    EXPECT_TRUE(r.body.empty());
    EXPECT_EQ(rows().size(), 1u);
}

TEST_F(RestWrites, UpsertMergesOrIgnoresDuplicates) {
    ASSERT_EQ(write("POST", "/rest/v1/app_versions", version("a", "1.0", 1)).status, 201);
    const Reply merged = write("POST", "/rest/v1/app_versions?on_conflict=platform",
                               nlohmann::json::array({version("a", "1.5", 9), version("b", "1.0", 1)}),
                               {{"Prefer", "resolution=merge-duplicates,return=representation"}});
    ASSERT_EQ(merged.status, 201) << merged.body;
    EXPECT_EQ(merged.json().size(), 2u);
    EXPECT_EQ(rows()[0].value("latest_version", ""), "1.5");
    const Reply ignored = write("POST", "/rest/v1/app_versions", version("a", "3.0", 30),
                                {{"Prefer", "resolution=ignore-duplicates,return=representation"}});
    EXPECT_EQ(ignored.status, 201) << ignored.body;
    EXPECT_TRUE(ignored.json().empty());
    EXPECT_EQ(rows()[0].value("latest_version", ""), "1.5");
    const Reply plain = write("POST", "/rest/v1/app_versions", version("a", "3.0", 30));
    EXPECT_EQ(plain.status, 409);
    EXPECT_EQ(plain.json().value("code", ""), "23505");
    EXPECT_NE(plain.json().value("message", "").find("duplicate"), std::string::npos);
}

TEST_F(RestWrites, PatchAndDeleteTouchOnlyFilteredRows) {
    ASSERT_EQ(write("POST", "/rest/v1/app_versions",
                    nlohmann::json::array({version("a", "1.0", 1), version("b", "1.0", 2), version("c", "1.0", 3)}))
                  .status,
              201);
    const Reply patched = write("PATCH", "/rest/v1/app_versions?build_number=gte.2&platform=like." + prefix + "*",
                                {{"latest_version", "2.0"}}, {{"Prefer", "return=representation,count=exact"}});
    ASSERT_EQ(patched.status, 200) << patched.body;
    EXPECT_EQ(patched.json().size(), 2u);
    EXPECT_EQ(patched.header("Content-Range"), "*/2");
    EXPECT_EQ(rows()[0].value("latest_version", ""), "1.0");
    EXPECT_EQ(rows()[2].value("latest_version", ""), "2.0");

    const Reply quiet = write("PATCH", "/rest/v1/app_versions?platform=eq." + prefix + "a", {{"build_number", 7}});
    EXPECT_EQ(quiet.status, 204);
    EXPECT_EQ(rows()[0].value("build_number", 0), 7);

    const Reply removed = write("DELETE", "/rest/v1/app_versions?platform=eq." + prefix + "b", nullptr,
                                {{"Prefer", "return=representation"}});
    ASSERT_EQ(removed.status, 200) << removed.body;
    EXPECT_EQ(removed.json().at(0).value("platform", ""), prefix + "b");
    EXPECT_EQ(rows().size(), 2u);
}

TEST_F(RestWrites, SingleObjectWritesRollBackWhenNotExactlyOneRow) {
    ASSERT_EQ(write("POST", "/rest/v1/app_versions",
                    nlohmann::json::array({version("a", "1.0", 1), version("b", "1.0", 2)}))
                  .status,
              201);
    const Reply two = write("PATCH", "/rest/v1/app_versions?platform=like." + prefix + "*", {{"latest_version", "9.9"}},
                            {{"Prefer", "return=representation"}, {"Accept", "application/vnd.pgrst.object+json"}});
    EXPECT_EQ(two.status, 406) << two.body;
    EXPECT_EQ(two.json().value("code", ""), "PGRST116");
    for (const auto &row : rows())
        EXPECT_EQ(row.value("latest_version", ""), "1.0") << "rolled back";
    const Reply one = write("PATCH", "/rest/v1/app_versions?platform=eq." + prefix + "a", {{"latest_version", "9.9"}},
                            {{"Prefer", "return=representation"}, {"Accept", "application/vnd.pgrst.object+json"}});
    ASSERT_EQ(one.status, 200) << one.body;
    EXPECT_EQ(one.json().value("latest_version", ""), "9.9");
}

TEST_F(RestWrites, ColumnsParameterFillsMissingKeysWithNull) {
    nlohmann::json body = nlohmann::json::array({version("a", "1.0", 1), version("b", "1.0", 2)});
    body[0]["download_url"] = "https://dl.example.test/a";
    const Reply r = write("POST", "/rest/v1/app_versions?columns=platform,latest_version,build_number,download_url"
                                  "&select=platform,download_url",
                          body, {{"Prefer", "return=representation"}});
    ASSERT_EQ(r.status, 201) << r.body;
    EXPECT_EQ(r.json().at(1).at("download_url"), nullptr);
}

TEST_F(RestWrites, BadBodiesAreRefusedBeforeTheDatabase) {
    const struct {
        const char *name;
        std::string method;
        std::string body;
        Headers headers;
        int status;
        const char *code;
    } cases[] = {
        {"not JSON", "POST", "{nope", {}, 400, "PGRST102"},
        {"keys differ", "POST",
         nlohmann::json::array({version("a", "1", 1), {{"platform", prefix + "b"}}}).dump(), {}, 400, "PGRST102"},
        {"not an object", "POST", "[1,2]", {}, 400, "PGRST102"},
        {"unknown column", "POST", nlohmann::json{{"platform", prefix + "a"}, {"colour", "red"}}.dump(), {}, 400,
         "PGRST204"},
        {"array patch", "PATCH", "[]", {}, 400, "PGRST102"},
        {"plain text", "POST", "platform=x", {{"Content-Type", "text/plain"}}, 415, "PGRST107"},
        {"check constraint", "POST",
         nlohmann::json{{"platform", prefix + "a"}, {"latest_version", "1"}, {"download_url", "http://x.test/"}}.dump(),
         {}, 400, "23514"},
        {"not null", "POST", nlohmann::json{{"platform", prefix + "a"}}.dump(), {}, 400, "23502"},
        {"wrong type", "POST", nlohmann::json{{"platform", prefix + "a"}, {"latest_version", "1"}, {"build_number", "x"}}.dump(),
         {}, 400, "22P02"},
    };
    for (const auto &c : cases) {
        Headers headers = c.headers;
        headers.emplace_back("apikey", serviceKey());
        headers.emplace_back("Authorization", "Bearer " + serviceKey());
        if (c.headers.empty())
            headers.emplace_back("Content-Type", "application/json");
        const std::string target =
            c.method == "PATCH" ? "/rest/v1/app_versions?platform=eq." + prefix + "a" : "/rest/v1/app_versions";
        const Reply r = httpRequest(be().env().host(), be().env().port(), c.method, target, headers, c.body);
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.body;
        EXPECT_EQ(r.json().value("code", ""), c.code) << c.name;
    }
    EXPECT_TRUE(rows().empty());
}

TEST_F(RestWrites, AcknowledgedCommitsWaitForTheDisk) {
    // The cluster's own configuration keeps commits durable; only the test suite's start of its
    // throwaway cluster may switch that off, on the command line.
    std::ifstream settings(be().env().value("BACKEND_DIR") + "/backend.env");
    std::string line, pgHome;
    while (std::getline(settings, line))
        if (line.rfind("PG_HOME=", 0) == 0)
            pgHome = line.substr(8);
    ASSERT_FALSE(pgHome.empty());
    std::ifstream conf(pgHome + "/data/postgresql.conf");
    ASSERT_TRUE(conf.good());
    while (std::getline(conf, line))
        EXPECT_EQ(line.rfind("synchronous_commit", 0), std::string::npos) << line;
    const std::string setting = ownerSql(be().env(), "select setting || ' ' || source from pg_settings "
                                                     "where name = 'synchronous_commit';");
    EXPECT_TRUE(setting == "on default" || setting == "off command line") << setting;
}
