// The profile screen's rules apart from its widgets: the hidden e-mail, initials and names, the
// tile hints, the body, the editor's values and save messages, the country look-up and the
// give-up of the nickname hint.
#include "screens/profile_rules.h"
#include "supabase/backend_error.h"

#include "test_support.h"

#include <QJsonArray>
#include <QObject>

#include <gtest/gtest.h>

using namespace profile_rules;
using testing_support::pump;

TEST(ProfileRules, MaskEmailKeepsAFewLettersOfTheLocalPart) {
    const struct {
        const char *email, *masked;
    } cases[] = {
        {"abc@example.com", "a***@example.com"},        // three characters
        {"abcd@example.com", "a***@example.com"},       // four
        {"abcde@example.com", "ab***e@example.com"},    // five
        {"abcdefgh@example.com", "ab***h@example.com"}, // eight
        {"a@b@example.com", "a@b@example.com"},         // two at signs
        {"no-at-sign", "no-at-sign"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(maskEmail(QString::fromUtf8(c.email)), QString::fromUtf8(c.masked)) << c.email;
}

TEST(ProfileRules, InitialsAndDisplayName) {
    using N = std::optional<QString>;
    EXPECT_EQ(initials(N("anna"), std::nullopt), "A");
    EXPECT_EQ(initials(N("łukasz"), N("żak")), "ŁŻ");
    EXPECT_EQ(initials(N("  "), N("nowak")), "N") << "a blank name gives no letter";
    EXPECT_EQ(initials(std::nullopt, std::nullopt), "OV");
    EXPECT_EQ(initials(N(""), N(" ")), "OV");
    EXPECT_EQ(displayName(N(" Anna"), N("Nowak "), true), "Anna Nowak");
    EXPECT_EQ(displayName(N("Anna"), std::nullopt, false), "Anna");
    EXPECT_EQ(displayName(N("  "), N(" "), true), "Użytkownik");
    EXPECT_EQ(displayName(std::nullopt, std::nullopt, false), "User");
}

TEST(ProfileRules, TileHintsFollowTheServersStaffListsOfTheAccount) {
    using Lists = AuthProvider::StaffLists;
    const struct {
        const char *name;
        bool admin;
        std::optional<Lists> lists;
        bool manager, sandbox, adminCard;
    } cases[] = {
        {"on both lists, administrator", true, Lists{true, true, true}, true, true, true},
        {"heat-map list, not an administrator", false, Lists{true, false, false}, false, true, false},
        {"manager list only", true, Lists{false, true, true}, true, false, false},
        {"on no list", true, Lists{}, false, false, false},
        {"the server has not answered", true, std::nullopt, false, false, false},
    };
    for (const auto &c : cases) {
        const Roles roles = rolesFor(c.admin, c.lists);
        EXPECT_EQ(roles.manager, c.manager) << c.name;
        EXPECT_EQ(roles.sandbox, c.sandbox) << c.name;
        EXPECT_EQ(roles.adminCard, c.adminCard) << c.name;
    }
}

TEST(ProfileRules, BodySelection) {
    const struct {
        bool loggingOut, session, standalone;
        Body body;
    } cases[] = {
        {true, true, false, Body::Progress},
        {true, false, true, Body::Progress}, // no redirect while a log-out runs
        {false, true, true, Body::Content},
        {false, false, false, Body::LoginPrompt}, // the tab or a pushed page
        {false, false, true, Body::GateRedirect}, // the route "/profile"
    };
    for (const auto &c : cases)
        EXPECT_EQ(bodyFor(c.loggingOut, c.session, c.standalone), c.body) << c.loggingOut << c.session << c.standalone;
}

TEST(ProfileRules, UnsavedChangesCompareTextsAsTypedAndChipsAsSets) {
    social::UserProfile stored;
    stored.userId = "u1";
    stored.nickname = "anna";
    stored.instruments = {"Forex", "Krypto"};
    stored.sessions = {"Londyn"};
    const ProfileForm initial = ProfileForm::from(stored);
    ProfileForm form = initial;
    form.nickname = "annax";
    form.nickname.chop(1);
    EXPECT_FALSE(form.differsFrom(initial)) << "typed and deleted again";
    form.nickname = "anna ";
    EXPECT_TRUE(form.differsFrom(initial)) << "a trailing blank counts although the save trims it";
    form = initial;
    form.instruments = {"Krypto", "Forex"};
    EXPECT_FALSE(form.differsFrom(initial)) << "chip order is no change";
    form.countryCode = std::nullopt;
    EXPECT_FALSE(form.differsFrom(initial)) << "no country equals no country";
    form.countryCode = "PL";
    EXPECT_TRUE(form.differsFrom(initial));
    EXPECT_FALSE(ProfileForm::from(std::nullopt).differsFrom(ProfileForm{})) << "no profile: empty and visible";
}

TEST(ProfileRules, TheSaveWritesTrimmedTextsChipsInChoosingOrderAndLeavesANoneCountryOut) {
    ProfileForm form;
    form.nickname = "  trader ";
    form.bio = " bio\n";
    form.strategy = "   ";
    form.instruments = {"Towary", "Forex"};
    form.sessions = {"Nowy Jork", "Azjatycka"};
    form.visible = false;
    const QJsonObject row = form.toProfile("u1", "mem_1").toUpsert();
    EXPECT_EQ(row["user_id"], "u1");
    EXPECT_EQ(row["member_id"], "mem_1");
    EXPECT_EQ(row["nickname"], "trader");
    EXPECT_EQ(row["bio"], "bio");
    EXPECT_EQ(row["strategy"], "") << "an empty text is written as empty";
    EXPECT_EQ(row["instruments"].toArray(), QJsonArray({"Towary", "Forex"}));
    EXPECT_EQ(row["sessions"].toArray(), QJsonArray({"Nowy Jork", "Azjatycka"}));
    EXPECT_EQ(row["visibility"], false);
    EXPECT_FALSE(row.contains("country_code")) << "the stored country stays";
    form.countryCode = "DE";
    EXPECT_EQ(form.toProfile("u1", "mem_1").toUpsert()["country_code"], "DE");
}

TEST(ProfileRules, SaveFailureMessages) {
    using supabase::BackendError;
    const BackendError taken(BackendError::Source::Database, 409, "23505",
                             "duplicate key value violates unique constraint \"USER_PROFILES_NICKNAME_KEY\"");
    EXPECT_EQ(saveFailureMessage(taken, true), "Ta nazwa użytkownika jest już zajęta. Wybierz inną.");
    EXPECT_EQ(saveFailureMessage(taken, false), "This username is already taken. Choose another.");
    const BackendError otherKey(BackendError::Source::Database, 409, "23505",
                                "duplicate key value violates unique constraint \"user_profiles_pkey\"");
    EXPECT_EQ(saveFailureMessage(otherKey, false),
              "Error saving profile: duplicate key value violates unique constraint \"user_profiles_pkey\"");
    const BackendError tooLong(BackendError::Source::Database, 400, "23514", "value too long");
    EXPECT_EQ(saveFailureMessage(tooLong, true), "Błąd podczas zapisywania profilu: value too long");
    EXPECT_EQ(saveFailureMessage(std::runtime_error("boom"), false), "Error saving profile: boom");
}

TEST(ProfileRules, ANicknameStopsAtTheServersFortyCharacters) {
    const struct {
        QString nickname;
        bool fits;
    } cases[] = {
        {QString(40, u'a'), true},
        {QString(41, u'a'), false},
        {QStringLiteral("  ") + QString(40, u'ż') + QStringLiteral("  "), true}, // trimmed, as saved
        {QStringLiteral("📈").repeated(40), true},                                // 40 characters in 80 UTF-16 units
        {QString(), true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(!nicknameProblem(c.nickname, true).has_value(), c.fits) << c.nickname.toStdString();
    EXPECT_EQ(nicknameProblem(QString(41, u'a'), true), "Nazwa użytkownika może mieć najwyżej 40 znaków.");
    EXPECT_EQ(nicknameProblem(QString(41, u'a'), false), "The username can have at most 40 characters.");
    // The server's own refusal reads the same, in the app's language.
    const supabase::BackendError refused(
        supabase::BackendError::Source::Database, 400, "23514",
        "new row for relation \"user_profiles\" violates check constraint \"user_profiles_nickname_check\"");
    EXPECT_EQ(saveFailureMessage(refused, false), "The username can have at most 40 characters.");
    EXPECT_EQ(saveFailureMessage(refused, true), "Nazwa użytkownika może mieć najwyżej 40 znaków.");
}

TEST(ProfileRules, CountryLookupAndSearch) {
    ASSERT_TRUE(countryForCode(QString("pl")));
    EXPECT_STREQ(countryForCode(QString("pl"))->code, "PL") << "a lower-case code is looked up upper-cased";
    EXPECT_FALSE(countryForCode(QString("XX"))) << "unknown";
    EXPECT_FALSE(countryForCode(QString("POL"))) << "wrong length";
    EXPECT_FALSE(countryForCode(std::nullopt));
    EXPECT_EQ(countriesMatching("").size(), 196);
    EXPECT_EQ(countriesMatching("   ").size(), 196);
    QStringList byCode;
    for (const auto &entry : countriesMatching(" de "))
        byCode.append(entry.codeText());
    EXPECT_TRUE(byCode.contains("DE"));
    QStringList byPolishName;
    for (const auto &entry : countriesMatching("niemc"))
        byPolishName.append(entry.codeText());
    EXPECT_EQ(byPolishName, QStringList{"DE"});
}

TEST(ProfileRules, RetryOnFramesGivesUpAfterItsTriesAndStopsWithItsOwner) {
    QObject owner;
    int calls = 0;
    retryOnFrames(&owner, 11, [&] {
        ++calls;
        return false;
    });
    pump(100);
    EXPECT_EQ(calls, 11);
    calls = 0;
    retryOnFrames(&owner, 11, [&] { return ++calls == 3; });
    pump(100);
    EXPECT_EQ(calls, 3);
    calls = 0;
    auto *gone = new QObject;
    retryOnFrames(gone, 11, [&] {
        ++calls;
        return false;
    });
    delete gone;
    pump(100);
    EXPECT_EQ(calls, 0);
}
