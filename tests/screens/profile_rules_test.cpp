// The profile screen's rules apart from its widgets: the hidden e-mail and its pill, initials and
// names, the tile hints, the body, the section page and the header buttons, the figures, the
// editor's values, chips and save messages, the country look-up and row, the avatar notice, and
// the scroll and give-up of the nickname hint.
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

// A read without an answer is no zero unless absence means there is nothing to count and the
// server did answer; a figure already shown is never wiped by a later read that got nothing.
TEST(ProfileRules, AFigureAfterAReadAndItsText) {
    using N = std::optional<int>;
    const struct {
        const char *name;
        N shown, answer;
        bool absentIsZero, serverAnswered;
        N after;
    } reads[] = {
        {"an answer replaces what was shown", N(3), N(7), false, false, N(7)},
        {"an answer of 0 is 0", N(3), N(0), true, true, N(0)},
        {"no streak row on an answering server", std::nullopt, std::nullopt, true, true, N(0)},
        {"no row later keeps the shown figure", N(4), std::nullopt, true, true, N(4)},
        {"no answer from a gone server", std::nullopt, std::nullopt, true, false, std::nullopt},
        {"a gone server keeps the shown figure", N(4), std::nullopt, true, false, N(4)},
        {"an unread count is not 0", std::nullopt, std::nullopt, false, true, std::nullopt},
    };
    for (const auto &c : reads)
        EXPECT_EQ(figureAfterRead(c.shown, c.answer, c.absentIsZero, c.serverAnswered), c.after) << c.name;

    const struct {
        N value;
        bool unreachable;
        const char *text;
    } texts[] = {
        {N(12), false, "12"},
        {N(0), true, "0"},
        {std::nullopt, true, "—"},
        {std::nullopt, false, "0"},
    };
    for (const auto &c : texts)
        EXPECT_EQ(figureText(c.value, c.unreachable), QString::fromUtf8(c.text)) << c.text;

    EXPECT_EQ(streakFrom(QJsonObject{{"current_streak", 5}, {"longest_streak", 9}}), 5);
    EXPECT_EQ(streakFrom(QJsonObject{{"longest_streak", 9}}), 0) << "a row without the current streak";
    EXPECT_EQ(streakFrom(QJsonObject{{"current_streak", "5"}}), 0) << "not a number";
}

TEST(ProfileRules, TheSectionPageAndTheHeaderButtons) {
    const struct {
        bool loading, failed, editing;
        SectionPage page;
    } pages[] = {
        {true, true, true, SectionPage::Skeleton}, // a new load hides an old failure and the form
        {false, true, true, SectionPage::Error},
        {false, false, true, SectionPage::Form},
        {false, false, false, SectionPage::Summary},
    };
    for (const auto &c : pages)
        EXPECT_EQ(sectionPageFor(c.loading, c.failed, c.editing), c.page) << c.loading << c.failed << c.editing;

    const struct {
        const char *name;
        bool ownRoute, canPop, editing;
        Body body;
        bool unsaved;
        bool back, cancel, save, saveEnabled;
    } headers[] = {
        {"the tab", false, true, false, Body::Content, false, false, false, false, false},
        {"a pushed page", true, true, false, Body::Content, false, true, false, false, false},
        {"the first page of its navigator", true, false, false, Body::Content, false, false, false, false, false},
        {"editing, nothing changed", false, false, true, Body::Content, false, false, true, true, false},
        {"editing with a change", true, true, true, Body::Content, true, true, true, true, true},
        {"editing while a log-out runs", false, false, true, Body::Progress, true, false, false, false, true},
        {"editing when signed out", false, false, true, Body::LoginPrompt, true, false, false, false, true},
    };
    for (const auto &c : headers) {
        const HeaderButtons buttons = headerButtonsFor(c.ownRoute, c.canPop, c.editing, c.body, c.unsaved);
        EXPECT_EQ(buttons.back, c.back) << c.name;
        EXPECT_EQ(buttons.cancel, c.cancel) << c.name;
        EXPECT_EQ(buttons.save, c.save) << c.name;
        EXPECT_EQ(buttons.saveEnabled, c.saveEnabled) << c.name;
    }
    EXPECT_EQ(loadFailureText("connection refused", true), "Błąd profilu: connection refused");
    EXPECT_EQ(loadFailureText("connection refused", false), "Profile error: connection refused");
}

TEST(ProfileRules, TheEmailPillTheCountryRowAndTheChips) {
    const EmailPill hidden = emailPillFor("anna@demo.orvanta.test", false, true);
    EXPECT_TRUE(hidden.visible);
    EXPECT_EQ(hidden.text, "  a***@demo.orvanta.test   ·  pokaż");
    EXPECT_EQ(hidden.icon, "visibility");
    const EmailPill shown = emailPillFor("anna@demo.orvanta.test", true, false);
    EXPECT_EQ(shown.text, "  anna@demo.orvanta.test   ·  hide");
    EXPECT_EQ(shown.icon, "visibility_off");
    EXPECT_FALSE(emailPillFor("", false, false).visible) << "no address: no pill";

    const struct {
        std::optional<QString> code;
        bool polish;
        bool chosen;
        const char *flag, *name;
    } rows[] = {
        {QString("PL"), true, true, "🇵🇱", "Polska"},
        {QString("de"), false, true, "🇩🇪", "Germany"}, // a lower-case code as stored
        {QString("XX"), false, true, "🇽🇽", "XX"},      // not in the list: the code itself
        {QString("POL"), true, false, "", "Wybierz kraj"},
        {std::nullopt, false, false, "", "Select country"},
    };
    for (const auto &c : rows) {
        const CountryRow row = countryRowFor(c.code, c.polish);
        EXPECT_EQ(row.chosen, c.chosen) << c.name;
        EXPECT_EQ(row.flag, QString::fromUtf8(c.flag)) << c.name;
        EXPECT_EQ(row.name, QString::fromUtf8(c.name)) << c.name;
    }

    const struct {
        QStringList chosen;
        const char *option;
        bool on;
        QStringList after;
    } choices[] = {
        {{"Forex"}, "Krypto", true, {"Forex", "Krypto"}},           // a new choice goes last
        {{"Krypto", "Forex"}, "Krypto", true, {"Krypto", "Forex"}}, // chosen twice stays once, in place
        {{"Krypto", "Forex"}, "Krypto", false, {"Forex"}},
        {{"Forex"}, "Towary", false, {"Forex"}},
        {{}, "Londyn", true, {"Londyn"}},
    };
    for (const auto &c : choices)
        EXPECT_EQ(withChoice(c.chosen, c.option, c.on), c.after) << c.option << c.on;
}

TEST(ProfileRules, TheAvatarNoticeAndTheNicknameScroll) {
    using Text = std::optional<QString>;
    const struct {
        Text error, address;
        bool polish;
        const char *text;
        bool failure;
    } notices[] = {
        {Text("413 Payload Too Large"), std::nullopt, false, "Error uploading avatar: 413 Payload Too Large", true},
        {Text("timeout"), Text("https://x/a.jpg"), true, "Błąd podczas uploadu avataru: timeout", true},
        {std::nullopt, std::nullopt, true, "Błąd podczas uploadu avataru: sprawdź logi", true},
        {std::nullopt, Text("https://x/a.jpg"), false, "Avatar has been updated.", false},
        {std::nullopt, Text("https://x/a.jpg"), true, "Avatar został zaktualizowany.", false},
    };
    for (const auto &c : notices) {
        const Notice notice = avatarUploadNotice(c.error, c.address, c.polish);
        EXPECT_EQ(notice.text, QString::fromUtf8(c.text));
        EXPECT_EQ(notice.failure, c.failure) << c.text;
    }

    const struct {
        int fieldTop, viewport, minimum, maximum, target;
    } scrolls[] = {
        {500, 400, 0, 1000, 460}, // a tenth of the viewport under the top
        {30, 400, 0, 1000, 0},    // near the top: the bar's minimum
        {900, 400, 0, 600, 600},  // near the end: the bar's maximum
        {500, 0, 0, 1000, 500},
    };
    for (const auto &c : scrolls)
        EXPECT_EQ(nicknameScrollTarget(c.fieldTop, c.viewport, c.minimum, c.maximum), c.target) << c.fieldTop;
}
