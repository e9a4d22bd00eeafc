// Affiliates and referral codes on the server: who may call the three referral procedures, what a
// code and a broker number must look like, what an owner may change on their code's row, and that
// only administrators list, edit and delete codes while a look-up by code keeps working.
#include "backend_fixture.h"

#include <cctype>

using namespace orvanta::backend_test;
using nlohmann::json;

namespace {

std::string freshCode() {
    std::string code = "AF" + randomHexString(8);
    for (auto &c : code)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return code;
}

} // namespace

class AffiliateReferrals : public BackendFixture {
protected:
    Reply asService(const std::string &method, const std::string &target, const json &body = nullptr) const {
        return be().request(method, target, serviceKey(), body.is_null() ? std::string() : body.dump(),
                            {{"apikey", serviceKey()}, {"Prefer", "return=representation"}});
    }
    Backend::User admin() const {
        const auto user = be().createUser();
        EXPECT_EQ(asService("PATCH", "/rest/v1/users_auth?id=eq." + user.id, {{"is_admin", true}}).status, 200);
        return user;
    }
    Backend::User manager() const {
        const auto user = be().createUser();
        EXPECT_EQ(asService("POST", "/rest/v1/staff_emails", {{"list", "manager"}, {"email", user.email}}).status, 201);
        return user;
    }
    std::string addCode(const Backend::User &owner) const {
        const std::string code = freshCode();
        EXPECT_EQ(asService("POST", "/rest/v1/referral_codes", {{"code", code}, {"user_id", owner.id}}).status, 201);
        return code;
    }
    // A member who signed up with `code`.
    Backend::User referredBy(const std::string &code) const {
        const auto user = be().createUser({{"first_name", "Ola"}});
        const Reply applied = be().rpc("apply_referral_code", {{"p_code", code}}, user.token);
        EXPECT_EQ(applied.json().value("success", false), true) << applied.body;
        return user;
    }
    json storedAccount(const std::string &id) const {
        return asService("GET", "/rest/v1/users_auth?select=vantage_user_id,first_name&id=eq." + id).json().at(0);
    }
    json storedCode(const std::string &code) const {
        const Reply r =
            asService("GET", "/rest/v1/referral_codes?select=id,code,user_id,broker_link,whatsapp,telegram,instagram"
                             "&code=eq." +
                                 code);
        return r.json().empty() ? json() : r.json().at(0);
    }
};

TEST_F(AffiliateReferrals, EachProcedureFollowsTheCallersRightsAndRefusalsChangeNothing) {
    const auto boss = admin();
    const auto lead = manager();
    const auto affiliate = be().createUser();
    const auto member = be().createUser();
    const std::string code = addCode(affiliate);
    const auto referred = referredBy(code);

    const struct {
        const char *who;
        std::string token;
        bool readsReferrals; // of the affiliate's id
        bool setsVantage;
        bool createsCodes;
    } callers[] = {{"administrator", boss.token, true, true, true},
                   {"affiliate", affiliate.token, true, true, false},
                   {"manager", lead.token, false, true, false},
                   {"member", member.token, false, false, false}};
    int number = 100;
    for (const auto &c : callers) {
        SCOPED_TRACE(c.who);
        const Reply list = be().rpc("get_affiliate_referrals", {{"p_affiliate_id", affiliate.id}}, c.token);
        if (c.readsReferrals) {
            ASSERT_EQ(list.status, 200) << list.body;
            ASSERT_EQ(list.json().size(), 1u) << list.body;
            EXPECT_EQ(list.json()[0]["user_id"], referred.id);
            EXPECT_EQ(list.json()[0]["email"], referred.email);
            EXPECT_EQ(list.json()[0]["membership_status"], "free");
        } else {
            EXPECT_EQ(list.status, 403) << list.body;
            EXPECT_EQ(list.json().value("code", ""), "42501");
        }

        const json before = storedAccount(referred.id);
        const std::string wanted = std::to_string(++number);
        const Reply set = be().rpc("affiliate_set_vantage_id",
                                   {{"p_target_user_id", referred.id}, {"p_vantage_user_id", wanted}}, c.token);
        ASSERT_EQ(set.status, 200) << set.body;
        EXPECT_EQ(set.json().value("success", false), c.setsVantage) << set.body;
        EXPECT_EQ(storedAccount(referred.id)["vantage_user_id"],
                  c.setsVantage ? json(wanted) : before["vantage_user_id"]);
        if (!c.setsVantage) {
            EXPECT_EQ(set.json().value("error", ""), "Brak uprawnień");
        }

        const auto target = be().createUser();
        const std::string newCode = freshCode();
        // The id named in the call is the administrator's, whoever calls.
        const Reply created =
            be().rpc("admin_create_referral_code",
                     {{"p_admin_id", boss.id}, {"p_target_email", target.email}, {"p_code", newCode}}, c.token);
        ASSERT_EQ(created.status, 200) << created.body;
        EXPECT_EQ(created.json().value("success", false), c.createsCodes) << created.body;
        EXPECT_EQ(storedCode(newCode).is_null(), !c.createsCodes);
    }
    // An affiliate reads no other affiliate's referred members.
    const auto rival = be().createUser();
    referredBy(addCode(rival));
    EXPECT_EQ(be().rpc("get_affiliate_referrals", {{"p_affiliate_id", rival.id}}, affiliate.token).status, 403);
    EXPECT_EQ(be().rpc("get_affiliate_referrals", {{"p_affiliate_id", affiliate.id}}).status, 401);
    // Nor sets the number of a member someone else referred.
    const Reply foreign = be().rpc("affiliate_set_vantage_id",
                                   {{"p_target_user_id", member.id}, {"p_vantage_user_id", "5"}}, affiliate.token);
    EXPECT_EQ(foreign.json().value("success", true), false);
    EXPECT_TRUE(storedAccount(member.id)["vantage_user_id"].is_null());
}

TEST_F(AffiliateReferrals, CodesAreCheckedNormalisedAndOnePerMember) {
    const auto boss = admin();
    const auto taken = be().createUser();
    const std::string existing = addCode(taken);
    const auto call = [&](const std::string &email, const std::string &code) {
        return be().rpc("admin_create_referral_code",
                        {{"p_admin_id", nullptr}, {"p_target_email", email}, {"p_code", code}}, boss.token);
    };
    const auto fresh = be().createUser();
    std::string upperEmail = fresh.email;
    for (auto &c : upperEmail)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string typed = "  af" + randomHexString(6) + " ";
    std::string normalised = typed.substr(2, typed.size() - 3);
    for (auto &c : normalised)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    const Reply made = call(" " + upperEmail + " ", typed);
    ASSERT_EQ(made.status, 200) << made.body;
    EXPECT_EQ(made.json(), (json{{"success", true}, {"code", normalised}, {"error", nullptr}}));
    EXPECT_EQ(storedCode(normalised)["user_id"], fresh.id);

    const auto other = be().createUser();
    const struct {
        std::string email, code, error;
    } refusals[] = {
        {other.email, "AB", "Kod musi mieć od 3 do 30 znaków: litery A-Z lub cyfry"},
        {other.email, std::string(31, 'K'), "Kod musi mieć od 3 do 30 znaków: litery A-Z lub cyfry"},
        {other.email, "KOD-2025", "Kod musi mieć od 3 do 30 znaków: litery A-Z lub cyfry"},
        {other.email, "ZŁOTO1", "Kod musi mieć od 3 do 30 znaków: litery A-Z lub cyfry"},
        {other.email, existing, "Ten kod już istnieje"},
        {other.email, "  ", "Email i kod są wymagane"},
        {fresh.email, freshCode(), "Ten użytkownik ma już kod polecający"},
        {"nobody-" + randomHexString(6) + "@example.test", freshCode(),
         "Nie znaleziono użytkownika o podanym adresie email"},
    };
    for (const auto &r : refusals) {
        const Reply answer = call(r.email, r.code);
        ASSERT_EQ(answer.status, 200) << r.code << ": " << answer.body;
        EXPECT_EQ(answer.json().value("success", true), false) << r.code;
        EXPECT_EQ(answer.json().value("error", ""), r.error) << r.code;
    }
    EXPECT_EQ(asService("GET", "/rest/v1/referral_codes?select=code&user_id=eq." + other.id).json().size(), 0u);
    EXPECT_EQ(asService("GET", "/rest/v1/referral_codes?select=code&code=eq." + std::string(31, 'K')).json().size(),
              0u);
}

TEST_F(AffiliateReferrals, BrokerNumbersAreDigitsAndAnEmptyOneClears) {
    const auto affiliate = be().createUser();
    const auto referred = referredBy(addCode(affiliate));
    const struct {
        const char *typed;
        bool accepted;
        json stored; // after the call
    } cases[] = {{"1234567", true, "1234567"},
                 {" 42 ", true, "42"},
                 {"12a4", false, "42"},
                 {"123456789012345678901", false, "42"},
                 {"-5", false, "42"},
                 {"", true, nullptr},
                 {"99", true, "99"}};
    for (const auto &c : cases) {
        const Reply answer =
            be().rpc("affiliate_set_vantage_id", {{"p_target_user_id", referred.id}, {"p_vantage_user_id", c.typed}},
                     affiliate.token);
        ASSERT_EQ(answer.status, 200) << c.typed << ": " << answer.body;
        EXPECT_EQ(answer.json().value("success", !c.accepted), c.accepted) << c.typed;
        EXPECT_EQ(storedAccount(referred.id)["vantage_user_id"], c.stored) << c.typed;
    }
    const Reply unknown =
        be().rpc("affiliate_set_vantage_id", {{"p_target_user_id", ""}, {"p_vantage_user_id", "1"}}, affiliate.token);
    EXPECT_EQ(unknown.json().value("error", ""), "Nie znaleziono użytkownika");
    // The member's own writes leave the number alone.
    const Reply own =
        be().patch("/rest/v1/users_auth?id=eq." + referred.id, {{"vantage_user_id", "777"}, {"first_name", "Ola2"}},
                   referred.token, {{"Prefer", "return=representation"}});
    ASSERT_EQ(own.status, 200) << own.body;
    EXPECT_EQ(storedAccount(referred.id), (json{{"vantage_user_id", "99"}, {"first_name", "Ola2"}}));
}

TEST_F(AffiliateReferrals, AnOwnerChangesOnlyTheContactsOfTheirCode) {
    const auto owner = be().createUser();
    const auto stranger = be().createUser();
    const std::string code = addCode(owner);
    ASSERT_EQ(asService("PATCH", "/rest/v1/referral_codes?code=eq." + code, {{"broker_link", "https://broker.test/a"}})
                  .status,
              200);
    const Headers back = {{"Prefer", "return=representation"}};

    const Reply saved =
        be().patch("/rest/v1/referral_codes?code=eq." + code, {{"whatsapp", "+48 600 100 200"}}, owner.token, back);
    ASSERT_EQ(saved.status, 200) << saved.body;
    ASSERT_EQ(saved.json().size(), 1u);
    const Reply link = be().patch("/rest/v1/referral_codes?code=eq." + code,
                                  {{"broker_link", "https://evil.test"}, {"telegram", "@own"}}, owner.token, back);
    ASSERT_EQ(link.status, 200) << link.body;
    for (const json &forbidden : {json{{"code", "STOLEN1"}}, json{{"user_id", stranger.id}}}) {
        const Reply r = be().patch("/rest/v1/referral_codes?code=eq." + code, forbidden, owner.token, back);
        EXPECT_EQ(r.status, 403) << forbidden << ": " << r.body;
    }
    const Reply theirs =
        be().patch("/rest/v1/referral_codes?code=eq." + code, {{"instagram", "@taken"}}, stranger.token, back);
    ASSERT_EQ(theirs.status, 200) << theirs.body;
    EXPECT_TRUE(theirs.json().empty()) << "another member's code is not theirs to change";
    const Reply tooLong = be().patch("/rest/v1/referral_codes?code=eq." + code, {{"instagram", std::string(201, 'x')}},
                                     owner.token, back);
    EXPECT_EQ(tooLong.status, 400) << tooLong.body;
    EXPECT_EQ(tooLong.json().value("message", ""), "Kontakt może mieć najwyżej 200 znaków");

    const json stored = storedCode(code);
    EXPECT_EQ(stored["user_id"], owner.id);
    EXPECT_EQ(stored["broker_link"], "https://broker.test/a");
    EXPECT_EQ(stored["whatsapp"], "+48 600 100 200");
    EXPECT_EQ(stored["telegram"], "@own");
    EXPECT_EQ(stored["instagram"], nullptr);
    EXPECT_EQ(be().remove("/rest/v1/referral_codes?code=eq." + code, owner.token, back).json().size(), 0u);
    EXPECT_FALSE(storedCode(code).is_null()) << "owners do not delete codes";
}

TEST_F(AffiliateReferrals, OnlyAdministratorsListEditAndDeleteCodes) {
    const auto boss = admin();
    const auto member = be().createUser();
    const auto owner = be().createUser({{"first_name", "Iza"}});
    const std::string code = addCode(owner);
    const std::string used = addCode(be().createUser());
    referredBy(used);
    const std::string id = storedCode(code)["id"];
    const std::string listing = "/rest/v1/referral_codes?select=id,code,user_id,created_at,broker_link,whatsapp,"
                                "telegram,instagram,users_auth!referral_codes_user_id_fkey(email,first_name,last_name)"
                                "&order=created_at.desc";

    EXPECT_EQ(be().get(listing, member.token).status, 403);
    EXPECT_EQ(be().get(listing, owner.token).status, 403);
    EXPECT_EQ(be().get(listing).status, 401);
    const Reply all = be().get(listing, boss.token);
    ASSERT_EQ(all.status, 200) << all.body;
    bool found = false;
    for (const json &row : all.json())
        if (row["code"] == code) {
            found = true;
            EXPECT_EQ(row["users_auth"]["email"], owner.email);
            EXPECT_EQ(row["users_auth"]["first_name"], "Iza");
        }
    EXPECT_TRUE(found);

    // A look-up by code still answers, an exact ilike too (the owner's own row).
    std::string lower = code;
    for (auto &c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(be().get("/rest/v1/referral_codes?select=code&code=eq." + code, owner.token).json().size(), 1u);
    EXPECT_EQ(be().get("/rest/v1/referral_codes?select=code&code=ilike." + lower, owner.token).json().size(), 1u);
    EXPECT_EQ(be().get("/rest/v1/referral_codes?select=code&code=ilike.AF*", owner.token).status, 403);

    const Headers back = {{"Prefer", "return=representation"}};
    const json contacts = {
        {"broker_link", "https://broker.test/b"}, {"whatsapp", nullptr}, {"telegram", "@t"}, {"instagram", "@i"}};
    EXPECT_EQ(be().patch("/rest/v1/referral_codes?id=eq." + id, contacts, member.token, back).status, 403);
    EXPECT_EQ(be().remove("/rest/v1/referral_codes?id=eq." + id, member.token, back).status, 403);
    const Reply edited = be().patch("/rest/v1/referral_codes?id=eq." + id, contacts, boss.token, back);
    ASSERT_EQ(edited.status, 200) << edited.body;
    ASSERT_EQ(edited.json().size(), 1u);
    EXPECT_EQ(storedCode(code)["broker_link"], "https://broker.test/b");

    // A code members signed up with stays: the referrals' foreign key refuses, with its reason.
    const std::string usedId = storedCode(used)["id"];
    const Reply refused = be().remove("/rest/v1/referral_codes?id=eq." + usedId, boss.token, back);
    EXPECT_EQ(refused.status, 409) << refused.body;
    EXPECT_EQ(refused.json().value("code", ""), "23503");
    EXPECT_FALSE(storedCode(used).is_null());
    const Reply removed = be().remove("/rest/v1/referral_codes?id=eq." + id, boss.token, back);
    ASSERT_EQ(removed.status, 200) << removed.body;
    EXPECT_EQ(removed.json().size(), 1u);
    EXPECT_TRUE(storedCode(code).is_null());
}

TEST_F(AffiliateReferrals, AffiliatesReadTheMembersTheyReferredThroughTheProcedureOnly) {
    const auto affiliate = be().createUser();
    const auto referred = referredBy(addCode(affiliate));
    const auto stranger = be().createUser();
    const std::string embed = "/rest/v1/referrals?select=referred_id,users_auth!referrals_referred_id_fkey(id,email,"
                              "first_name,last_name,membership_status,created_at)&referrer_id=eq." +
                              affiliate.id;
    const Reply rows = be().get(embed, affiliate.token);
    ASSERT_EQ(rows.status, 200) << rows.body;
    ASSERT_EQ(rows.json().size(), 1u);
    EXPECT_EQ(rows.json()[0]["referred_id"], referred.id);
    EXPECT_TRUE(rows.json()[0]["users_auth"].is_null()) << "the account row itself stays its owner's";
    const Reply listed = be().rpc("get_affiliate_referrals", {{"p_affiliate_id", affiliate.id}}, affiliate.token);
    ASSERT_EQ(listed.status, 200) << listed.body;
    ASSERT_EQ(listed.json().size(), 1u);
    EXPECT_EQ(listed.json()[0]["user_id"], referred.id);
    EXPECT_EQ(listed.json()[0]["first_name"], "Ola");
    EXPECT_EQ(be().get("/rest/v1/users_auth?select=id&id=eq." + stranger.id, affiliate.token).json().size(), 0u);
    EXPECT_EQ(be().get("/rest/v1/users_auth?select=id&id=eq." + affiliate.id, referred.token).json().size(), 0u)
        << "the referred member does not read their referrer's row";
}
