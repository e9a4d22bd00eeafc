// Reads through /rest/v1: filters, logic trees, order, paging, counts and select lists, each
// test on rows of its own in the public version table.
#include "backend_fixture.h"

using namespace orvanta::backend_test;

namespace {

struct Row {
    const char *suffix;
    const char *version;
    int build;
    bool force;
    const char *url; // nullptr for null
};

const Row kRows[] = {
    {"a", "1.0.0", 1, false, nullptr},
    {"b", "1.1.0", 2, true, "https://dl.example.test/b"},
    {"c", "1.2.0", 3, false, "https://dl.example.test/c"},
    {"d", "2.0", 4, true, nullptr},
    {"e", "2.1", 5, false, "https://dl.example.test/e"},
};

std::vector<std::string> platformsOf(const nlohmann::json &rows, const std::string &prefix) {
    std::vector<std::string> out;
    for (const auto &r : rows)
        out.push_back(r.at("platform").get<std::string>().substr(prefix.size()));
    return out;
}

} // namespace

class RestReads : public BackendFixture {
protected:
    void SetUp() override {
        prefix = "q" + randomHexString(8) + "-";
        nlohmann::json rows = nlohmann::json::array();
        for (const auto &r : kRows)
            rows.push_back({{"platform", prefix + r.suffix},
                            {"latest_version", r.version},
                            {"build_number", r.build},
                            {"force_update", r.force},
                            {"download_url", r.url ? nlohmann::json(r.url) : nlohmann::json(nullptr)}});
        const Reply r = be().post("/rest/v1/app_versions", rows, serviceKey(), asService());
        ASSERT_EQ(r.status, 201) << r.body;
    }

    // Rows of this test only, in platform order unless the query orders them.
    Reply query(const std::string &filters, Headers headers = {}) const {
        std::string target = "/rest/v1/app_versions?select=platform&platform=like." + prefix + "*";
        if (!filters.empty())
            target += "&" + filters;
        if (filters.find("order=") == std::string::npos)
            target += "&order=platform";
        return be().get(target, {}, std::move(headers));
    }

    std::string prefix;
};

TEST_F(RestReads, FiltersAndLogicTrees) {
    const struct {
        const char *filters;
        std::vector<std::string> expected;
    } cases[] = {
        {"", {"a", "b", "c", "d", "e"}},
        {"build_number=eq.3", {"c"}},
        {"build_number=neq.3", {"a", "b", "d", "e"}},
        {"build_number=gt.3", {"d", "e"}},
        {"build_number=gte.3", {"c", "d", "e"}},
        {"build_number=lt.3", {"a", "b"}},
        {"build_number=lte.3", {"a", "b", "c"}},
        {"build_number=in.(1,3,5)", {"a", "c", "e"}},
        {"build_number=not.in.(1,3,5)", {"b", "d"}},
        {"build_number=in.()", {}},
        {"download_url=is.null", {"a", "d"}},
        {"download_url=not.is.null", {"b", "c", "e"}},
        {"force_update=is.true", {"b", "d"}},
        {"force_update=is.false", {"a", "c", "e"}},
        {"latest_version=like.2.*", {"d", "e"}},
        {"latest_version=ilike.*.1*", {"b", "e"}},
        {"download_url=like.*%2Fc", {"c"}},
        {"latest_version=not.like.1.*", {"d", "e"}},
        {"latest_version=match.%5E1%5C.%5B12%5D", {"b", "c"}},
        {"or=(build_number.eq.1,build_number.eq.5)", {"a", "e"}},
        {"or=(build_number.lt.2,and(force_update.is.true,build_number.gt.3))", {"a", "d"}},
        {"and=(build_number.gt.1,build_number.lt.4)", {"b", "c"}},
        {"not.or=(build_number.eq.1,build_number.eq.5)", {"b", "c", "d"}},
        {"or=(latest_version.eq.%221.1.0%22,download_url.is.null)", {"a", "b", "d"}},
        {"build_number=gt.1&build_number=lt.5&force_update=is.false", {"c"}},
        {"platform=ilike.*-A", {"a"}},
    };
    for (const auto &c : cases) {
        const Reply r = query(c.filters);
        ASSERT_EQ(r.status, 200) << c.filters << ": " << r.body;
        EXPECT_EQ(platformsOf(r.json(), prefix), c.expected) << c.filters;
    }
}

TEST_F(RestReads, OrderWithNullPlacementAndSeveralColumns) {
    const struct {
        const char *order;
        std::vector<std::string> expected;
    } cases[] = {
        {"order=build_number.desc", {"e", "d", "c", "b", "a"}},
        {"order=download_url.asc.nullsfirst,build_number.desc", {"d", "a", "b", "c", "e"}},
        {"order=download_url.desc.nullslast,build_number", {"e", "c", "b", "a", "d"}},
        {"order=force_update.desc,build_number.asc", {"b", "d", "a", "c", "e"}},
    };
    for (const auto &c : cases) {
        const Reply r = query(c.order);
        ASSERT_EQ(r.status, 200) << r.body;
        EXPECT_EQ(platformsOf(r.json(), prefix), c.expected) << c.order;
    }
}

TEST_F(RestReads, PagingByParametersAndRangeHeaderWithExactCounts) {
    const struct {
        const char *filters;
        Headers headers;
        int status;
        std::vector<std::string> expected;
        const char *contentRange;
    } cases[] = {
        {"limit=2", {}, 200, {"a", "b"}, "0-1/*"},
        {"limit=2&offset=3", {}, 200, {"d", "e"}, "3-4/*"},
        {"limit=2", {{"Prefer", "count=exact"}}, 206, {"a", "b"}, "0-1/5"},
        {"", {{"Prefer", "count=exact"}}, 200, {"a", "b", "c", "d", "e"}, "0-4/5"},
        {"", {{"Range", "1-3"}, {"Range-Unit", "items"}}, 200, {"b", "c", "d"}, "1-3/*"},
        {"", {{"Range", "3-"}, {"Prefer", "count=exact"}}, 206, {"d", "e"}, "3-4/5"},
        {"build_number=gt.9", {{"Prefer", "count=exact"}}, 200, {}, "*/0"},
    };
    for (const auto &c : cases) {
        const Reply r = query(c.filters, c.headers);
        EXPECT_EQ(r.status, c.status) << c.filters << ": " << r.body;
        EXPECT_EQ(platformsOf(r.json(), prefix), c.expected) << c.filters;
        EXPECT_EQ(r.header("Content-Range"), c.contentRange) << c.filters;
    }
    const Reply beyond = query("offset=10", {{"Prefer", "count=exact"}});
    EXPECT_EQ(beyond.status, 416) << beyond.body;
    EXPECT_EQ(beyond.json().value("code", ""), "PGRST103");
}

TEST_F(RestReads, HeadAnswersTheCountWithoutABody) {
    const Reply r = be().request("HEAD", "/rest/v1/app_versions?platform=like." + prefix + "*", {}, {},
                                 {{"Prefer", "count=exact"}});
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(r.body.empty());
    EXPECT_EQ(r.header("Content-Range"), "0-4/5");
}

TEST_F(RestReads, SelectListsRenameAndCast) {
    const Reply r = be().get("/rest/v1/app_versions?select=name:platform,build:build_number::text,force_update"
                             "&platform=eq." + prefix + "b");
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.json(), (nlohmann::json::array({{{"name", prefix + "b"}, {"build", "2"}, {"force_update", true}}})));
    const Reply all = be().get("/rest/v1/app_versions?platform=eq." + prefix + "a");
    ASSERT_EQ(all.status, 200);
    for (const char *column : {"platform", "latest_version", "build_number", "force_update", "download_url", "updated_at"})
        EXPECT_TRUE(all.json().at(0).contains(column)) << column;
}

TEST_F(RestReads, ValuesTravelAsDataNeverAsSql) {
    // Each would change the statement if it were pasted into it; as values they match nothing.
    for (const char *value : {"eq.x'%20or%20'1'%3D'1", "eq.x%22%3B%20drop%20table%20app_versions%3B--",
                              "in.(%22x')%20or%20true%20--%22)", "like.%25'%20or%20''%3D'"}) {
        const Reply r = query(std::string("platform=") + value);
        ASSERT_EQ(r.status, 200) << value << ": " << r.body;
        EXPECT_TRUE(r.json().empty()) << value;
    }
    EXPECT_EQ(query("").json().size(), 5u);
}
