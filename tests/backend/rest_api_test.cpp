// The REST interface on the public version table: reads, single objects, errors.
#include "backend_fixture.h"

using namespace orvanta::backend_test;

class RestBasics : public BackendFixture {
protected:
    // A platform row of its own for each test.
    std::string addVersion(const std::string &version, int build) {
        const std::string platform = "test-" + randomHexString(10);
        const Reply r = be().post("/rest/v1/app_versions",
                                  {{"platform", platform}, {"latest_version", version}, {"build_number", build}},
                                  serviceKey(), asService());
        EXPECT_EQ(r.status, 201) << r.body;
        return platform;
    }
};

TEST_F(RestBasics, AnonymousReadOfAPublicRowAsOneObject) {
    const std::string platform = addVersion("1.4.2", 42);
    const Reply r = be().get("/rest/v1/app_versions?select=latest_version,build_number,force_update,download_url"
                             "&platform=eq." + platform,
                             {}, {{"Accept", "application/vnd.pgrst.object+json"}});
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.json(), (nlohmann::json{{"latest_version", "1.4.2"},
                                        {"build_number", 42},
                                        {"force_update", false},
                                        {"download_url", nullptr}}));
    EXPECT_NE(r.header("Content-Type").find("application/vnd.pgrst.object+json"), std::string::npos);
    // keys keep the order of the select list
    EXPECT_EQ(r.body.find("latest_version") < r.body.find("download_url"), true);
}

TEST_F(RestBasics, SingleObjectOfNoRowsIs406) {
    const Reply r = be().get("/rest/v1/app_versions?platform=eq.none-" + randomHexString(8), {},
                             {{"Accept", "application/vnd.pgrst.object+json"}});
    EXPECT_EQ(r.status, 406);
    EXPECT_EQ(r.json().value("code", ""), "PGRST116");
    EXPECT_NE(r.json().value("details", "").find("0 rows"), std::string::npos);
}

TEST_F(RestBasics, AnonymousWritesToTheVersionTableAreRefused) {
    const Reply r = be().post("/rest/v1/app_versions", {{"platform", "x-" + randomHexString(6)}, {"latest_version", "9.9"}});
    EXPECT_EQ(r.status, 401) << r.body;
    EXPECT_EQ(r.json().value("code", ""), "42501");
}

TEST_F(RestBasics, ErrorsCarryTheServiceCodesAndStatuses) {
    const struct {
        const char *target;
        int status;
        const char *code;
    } cases[] = {
        {"/rest/v1/no_such_table", 404, "PGRST205"},
        {"/rest/v1/app_versions?platform=zz.1", 400, "PGRST100"},
        {"/rest/v1/app_versions?select=nope", 400, "42703"},
        {"/rest/v1/app_versions?select=*,strangers(*)", 400, "PGRST200"},
        {"/rest/v1/app_versions?build_number=eq.many", 400, "22P02"},
        {"/rest/v1/app_versions?limit=ten", 400, "PGRST100"},
        {"/rest/v1/rpc/no_such_function", 404, "PGRST202"},
        {"/rest/v1/users_auth?select=id", 401, "42501"},
    };
    for (const auto &c : cases) {
        const Reply r = be().get(c.target);
        EXPECT_EQ(r.status, c.status) << c.target << ": " << r.body;
        const auto body = r.json();
        EXPECT_EQ(body.value("code", ""), c.code) << c.target;
        for (const char *key : {"code", "message", "details", "hint"})
            EXPECT_TRUE(body.contains(key)) << c.target << " lacks " << key;
    }
}

TEST_F(RestBasics, RequestSizeLimitsAndMalformedUrls) {
    const auto send = [&](const std::string &method, const std::string &target, const Headers &headers,
                          const std::string &body = {}) {
        return httpRequest(be().env().host(), be().env().port(), method, target, headers, body);
    };
    const Headers key = {{"apikey", be().env().anonKey}, {"Content-Type", "application/json"}};
    const std::string big = "{\"event\":\"" + std::string(1100 * 1024, 'x') + "\"}";
    EXPECT_EQ(send("POST", "/rest/v1/app_client_logs", key, big).status, 413) << "bodies over the limit";
    Headers huge = key;
    huge.emplace_back("X-Filler", std::string(20 * 1024, 'y'));
    EXPECT_EQ(send("GET", "/rest/v1/app_versions", huge).status, 431) << "headers over the limit";
    for (const char *target : {"/rest/v1/app_versions?platform=eq.%zz", "/rest/v1/app_versions?platform=eq.%",
                               "/rest/v1/app%00versions"}) {
        const Reply r = send("GET", target, key);
        EXPECT_EQ(r.status, 400) << target << ": " << r.body;
    }
}

// As the hosted service's REST interface (its database loads pg_safeupdate for the API): an update or a
// delete without a filter is refused and changes nothing, even for the service role; with one it runs.
TEST_F(RestBasics, WritesOfAWholeTableAreRefused) {
    const std::string platform = addVersion("2.0.0", 7);
    const struct {
        const char *method;
        const char *target;
        const char *message;
    } cases[] = {
        {"PATCH", "/rest/v1/app_versions", "UPDATE requires a WHERE clause"},
        {"PATCH", "/rest/v1/app_versions?limit=1", "UPDATE requires a WHERE clause"},
        {"DELETE", "/rest/v1/app_versions", "DELETE requires a WHERE clause"},
        {"DELETE", "/rest/v1/app_versions?order=platform", "DELETE requires a WHERE clause"},
    };
    for (const auto &c : cases) {
        const Reply r = std::string(c.method) == "PATCH"
                            ? be().patch(c.target, {{"force_update", true}}, serviceKey(), asService())
                            : be().remove(c.target, serviceKey(), asService());
        EXPECT_EQ(r.status, 400) << c.method << " " << c.target << ": " << r.body;
        EXPECT_EQ(r.json().value("code", ""), "21000") << c.method << " " << c.target;
        EXPECT_EQ(r.json().value("message", ""), c.message) << c.method << " " << c.target;
    }
    const Reply kept = be().get("/rest/v1/app_versions?select=force_update&platform=eq." + platform, serviceKey(), asService());
    ASSERT_EQ(kept.status, 200) << kept.body;
    EXPECT_EQ(kept.json(), (nlohmann::json::array({{{"force_update", false}}})));

    const Reply changed = be().patch("/rest/v1/app_versions?platform=eq." + platform, {{"force_update", true}}, serviceKey(),
                                     asService());
    EXPECT_EQ(changed.status, 204) << changed.body;
    const Reply removed = be().remove("/rest/v1/app_versions?platform=eq." + platform, serviceKey(), asService());
    EXPECT_EQ(removed.status, 204) << removed.body;
}
