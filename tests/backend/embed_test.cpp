// Embedded relations: many-to-one and one-to-one as objects, one-to-many as arrays, hints by
// constraint or column, inner embeds that filter their parents, and per-embed filters, order
// and limits. Read with the service key, so that the policies do not hide rows here.
#include "backend_fixture.h"

using namespace orvanta::backend_test;

class Embeds : public BackendFixture {
protected:
    void SetUp() override {
        owner = be().createUser();
        referred = be().createUser();
        const std::string stem = "E" + upperHex(6);
        for (const char *suffix : {"A", "B", "C"}) {
            const std::string code = stem + suffix;
            codes.push_back(code);
            ASSERT_EQ(service("POST", "/rest/v1/referral_codes", {{"code", code}, {"user_id", owner.id}}).status, 201);
        }
        ASSERT_EQ(service("POST", "/rest/v1/user_profiles", {{"user_id", owner.id}, {"nickname", "nick-" + upperHex(6)}})
                      .status,
                  201);
        ASSERT_EQ(service("POST", "/rest/v1/referrals",
                          {{"referrer_id", owner.id}, {"referred_id", referred.id}, {"referral_code", codes[0]}})
                      .status,
                  201);
    }

    static std::string upperHex(std::size_t n) {
        std::string s = randomHexString(n);
        for (auto &c : s)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return s;
    }
    Reply service(const std::string &method, const std::string &target, const nlohmann::json &body = nullptr) const {
        return be().request(method, target, serviceKey(), body.is_null() ? std::string() : body.dump(),
                            {{"apikey", serviceKey()}});
    }
    nlohmann::json read(const std::string &target) const {
        const Reply r = service("GET", target);
        EXPECT_EQ(r.status, 200) << target << ": " << r.body;
        return r.json();
    }

    Backend::User owner, referred;
    std::vector<std::string> codes;
};

TEST_F(Embeds, CardinalityDecidesObjectOrArray) {
    const auto row = read("/rest/v1/users_auth?select=id,user_profiles(nickname),referral_codes(code)&id=eq." + owner.id);
    ASSERT_EQ(row.size(), 1u);
    EXPECT_TRUE(row[0]["user_profiles"].is_object()) << "one-to-one: " << row.dump();
    EXPECT_TRUE(row[0]["referral_codes"].is_array());
    EXPECT_EQ(row[0]["referral_codes"].size(), 3u);

    const auto code = read("/rest/v1/referral_codes?select=code,users_auth(email)&code=eq." + codes[1]);
    EXPECT_EQ(code[0]["users_auth"]["email"], owner.email) << "many-to-one";
    const auto none = read("/rest/v1/users_auth?select=id,user_profiles(nickname)&id=eq." + referred.id);
    EXPECT_TRUE(none[0]["user_profiles"].is_null());
}

TEST_F(Embeds, HintsNameTheRelationship) {
    const Reply ambiguous = service("GET", "/rest/v1/referrals?select=*,users_auth(email)&referred_id=eq." + referred.id);
    EXPECT_EQ(ambiguous.status, 300) << ambiguous.body;
    EXPECT_EQ(ambiguous.json().value("code", ""), "PGRST201");
    const auto byConstraint = read("/rest/v1/referrals?select=referrer:users_auth!referrals_referrer_id_fkey(email),"
                                   "referred:users_auth!referred_id(email)&referred_id=eq." + referred.id);
    ASSERT_EQ(byConstraint.size(), 1u);
    EXPECT_EQ(byConstraint[0]["referrer"]["email"], owner.email);
    EXPECT_EQ(byConstraint[0]["referred"]["email"], referred.email);
    const auto byColumn = read("/rest/v1/referrals?select=referral_code,referrer_id(member_id)&referred_id=eq." + referred.id);
    EXPECT_EQ(byColumn[0]["referrer_id"]["member_id"], "mem_" + owner.id.substr(0, 8));
    const auto nested = read("/rest/v1/referrals?select=referral_codes(code,owner:users_auth(email))&referred_id=eq." +
                             referred.id);
    EXPECT_EQ(nested[0]["referral_codes"]["owner"]["email"], owner.email);
}

TEST_F(Embeds, EmbeddedFiltersOrderAndLimits) {
    const std::string base = "/rest/v1/users_auth?select=id,referral_codes(code)&id=eq." + owner.id;
    const auto ordered = read(base + "&referral_codes.order=code.desc&referral_codes.limit=2");
    ASSERT_EQ(ordered[0]["referral_codes"].size(), 2u);
    EXPECT_EQ(ordered[0]["referral_codes"][0]["code"], codes[2]);
    const auto filtered = read(base + "&referral_codes.code=eq." + codes[1]);
    ASSERT_EQ(filtered.size(), 1u) << "a plain embed filters the embedded rows, not the parent";
    EXPECT_EQ(filtered[0]["referral_codes"].size(), 1u);
    const auto inner = read("/rest/v1/users_auth?select=id,referral_codes!inner(code)&id=in.(" + owner.id + "," +
                            referred.id + ")");
    ASSERT_EQ(inner.size(), 1u) << "an inner embed drops parents without children";
    EXPECT_EQ(inner[0]["id"], owner.id);
    const auto innerFiltered = read("/rest/v1/users_auth?select=id,referral_codes!inner(code)&id=eq." + owner.id +
                                    "&referral_codes.code=eq.NONE");
    EXPECT_TRUE(innerFiltered.empty());
    const auto onlyFilter = read("/rest/v1/users_auth?select=id,referral_codes!inner()&id=eq." + owner.id);
    ASSERT_EQ(onlyFilter.size(), 1u);
    EXPECT_FALSE(onlyFilter[0].contains("referral_codes")) << "an empty embed only filters";
}
