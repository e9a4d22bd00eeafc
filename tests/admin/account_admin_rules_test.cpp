// The rules of the account and system screens of the back office: how the user list reads the
// server function's answers and the account statuses, what the deleted-account model derives, the
// restore form's checks and body, the error log's request and counters, and the version editor's
// build numbers and rows.
#include "features/admin/admin_app_versions_screen.h"
#include "features/admin/admin_deleted_accounts_screen.h"
#include "features/admin/admin_errors_screen.h"
#include "features/admin/admin_user_management_screen.h"
#include "features/admin/back_office.h"

#include "supabase/query_builder.h"

#include "test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>
#include <QUrlQuery>

#include <gtest/gtest.h>

using Users = AdminUserManagementScreen;
using Errors = AdminErrorsScreen;
using Versions = AdminAppVersionsScreen;
using Deleted = AdminDeletedAccountsScreen;

namespace {

// Runs the callable and hands back the message of the ScreenError it throws. The sentinel "(no
// error)" makes a missing throw differ from each expected message, so the comparison fails
// visibly. Exceptions of another type are not caught here and reach the test framework, which
// reports them as a failure.
QString screenErrorOf(const std::function<void()> &run) {
    try {
        run();
    } catch (const back_office::ScreenError &e) {
        return e.message();
    }
    return QStringLiteral("(no error)");
}

} // namespace

// --- User list -----------------------------------------------------------------------------------

TEST(UserListRules, AnyAnswerButOkWithAListOfObjectsIsAFailureWithItsMessage) {
    // Used both with a boolean true and with the text "true" under "ok": the same list is accepted
    // in the first case and refused in the second, which shows that the type of "ok" decides and
    // not the list.
    const QJsonArray two{QJsonObject{{"email", "a@x.pl"}}, QJsonObject{{"email", "b@x.pl"}}};
    const struct {
        const char *what;
        QJsonValue answer;
        // Some messages are the same in both languages. A null body gives the Polish text even in
        // English mode, and text sent by the server is passed on untranslated, with "error"
        // winning over "message" when both are there.
        const char *pl; // the failure, or "" for the rows
        const char *en;
    } cases[] = {
        {"null body", QJsonValue(QJsonValue::Null), "Brak odpowiedzi z serwera", "Brak odpowiedzi z serwera"},
        {"empty body", QString(), "Nie udało się załadować użytkowników", "Failed to load users"},
        {"ok false with error and message", QJsonObject{{"ok", false}, {"error", "forbidden"}, {"message", "m"}},
         "forbidden", "forbidden"},
        {"ok false with message", QJsonObject{{"ok", false}, {"message", "Invalid JWT"}}, "Invalid JWT", "Invalid JWT"},
        {"ok false with neither", QJsonObject{{"ok", false}}, "Nie udało się załadować użytkowników",
         "Failed to load users"},
        {"ok as text", QJsonObject{{"ok", "true"}, {"users", two}}, "Nie udało się załadować użytkowników",
         "Failed to load users"},
        {"no users", QJsonObject{{"ok", true}}, "Nieprawidłowa struktura odpowiedzi", "Invalid response structure"},
        {"users not a list", QJsonObject{{"ok", true}, {"users", QJsonObject()}}, "Nieprawidłowa struktura odpowiedzi",
         "Invalid response structure"},
        {"an element not an object", QJsonObject{{"ok", true}, {"users", QJsonArray{QJsonObject(), 3}}},
         "Nieprawidłowa struktura odpowiedzi", "Invalid response structure"},
        {"a list", QJsonObject{{"ok", true}, {"users", two}}, "", ""},
        {"an empty list", QJsonObject{{"ok", true}, {"users", QJsonArray()}}, "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool polish : {true, false}) {
            const QString expected = QString::fromUtf8(polish ? c.pl : c.en);
            // An empty expectation marks an answer that must be accepted. The row count is then
            // compared with the list inside the answer itself, so an empty list passes as 0 == 0
            // and is not taken for a failure.
            if (expected.isEmpty()) {
                EXPECT_EQ(Users::usersFromAnswer(c.answer, polish).size(),
                          c.answer.toObject().value("users").toArray().size());
            } else {
                // The returned rows are dropped because only the thrown message matters. In the
                // case {object, 3} a single element that is not an object makes the whole answer
                // fail; the readable one is not kept.
                EXPECT_EQ(screenErrorOf([&] { Users::usersFromAnswer(c.answer, polish); }), expected);
            }
        }
    }
}

// The status is derived first, and the badge, the colour and the chip all follow from that result.
// ACTIVE and PREMIUM share a badge and a colour but stay two statuses with a chip each.
TEST(UserListRules, StatusBadgesColoursAndChips) {
    const QColor green(0x00, 0xD4, 0x6E), grey(0xAA, 0xAA, 0xAA), red(0xFF, 0x3B, 0x30);
    const struct {
        // Undefined means that the row has no such key, Null that the key is there with a null
        // value. Both must read as FREE.
        QJsonValue stored;
        const char *status;
        const char *badge;
        QColor colour;
        // Empty for CANCELED and TRIAL: no chip of their own exists, so such rows show up under
        // "all" and nowhere else.
        const char *chip; // the one chip besides "all" that lists the row
    } cases[] = {
        {"premium", "PREMIUM", "⭐ PREMIUM", green, "PREMIUM"},
        {"PREMIUM", "PREMIUM", "⭐ PREMIUM", green, "PREMIUM"},
        {"active", "ACTIVE", "⭐ PREMIUM", green, "ACTIVE"},
        {"free", "FREE", "🔓 FREE", grey, "FREE"},
        {QJsonValue(QJsonValue::Undefined), "FREE", "🔓 FREE", grey, "FREE"},
        {QJsonValue(QJsonValue::Null), "FREE", "🔓 FREE", grey, "FREE"},
        {"canceled", "CANCELED", "❌ CANCELED", red, ""},
        {"trial", "TRIAL", "❓ TRIAL", grey, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        QJsonObject row{{"email", "a@x.pl"}};
        // Keeps the undefined case a row that truly lacks the key.
        if (!c.stored.isUndefined())
            row.insert("membership_status", c.stored);
        EXPECT_EQ(Users::statusOf(row), QString::fromUtf8(c.status));
        EXPECT_EQ(Users::_getStatusBadge(Users::statusOf(row)), QString::fromUtf8(c.badge));
        EXPECT_EQ(Users::_getStatusColor(Users::statusOf(row)), c.colour);
        // Tries each chip with an empty search text, so the status alone decides. A premium row,
        // for example, must match "all" and "PREMIUM" and be refused by "ACTIVE" and "FREE".
        for (const QString &chip : Users::statusFilters)
            EXPECT_EQ(Users::matches(row, {}, chip), chip == "all" || chip == QString::fromUtf8(c.chip))
                << chip.toStdString();
    }
}

TEST(UserListRules, SearchLooksInEmailAndNamesAndKeepsTheOrder) {
    // The second and third rows have no status and so count as FREE; the third has no e-mail
    // either. The rows differ in which field holds the searched text.
    const QList<QJsonObject> all{
        {{"email", "Anna.Nowak@demo.pl"}, {"membership_status", "premium"}},
        {{"email", "piotr@demo.pl"}, {"first_name", "Piotr"}, {"last_name", "Nowakowski"}},
        {{"first_name", "Ewa"}},
        {{"email", "zofia@demo.pl"}, {"membership_status", "active"}},
    };
    // Reduces the rows to their addresses in list order, so one comparison checks both the
    // selection and the order. A row without an address appears as "-" instead of vanishing from
    // the result.
    const auto emails = [](const QList<QJsonObject> &rows) {
        QStringList out;
        for (const QJsonObject &r : rows)
            out << r.value("email").toString(QStringLiteral("-"));
        return out;
    };
    // Case is ignored, and one search text finds the first row through its address and the second
    // through the surname Nowakowski.
    EXPECT_EQ(emails(Users::filtered(all, "NOWAK", "all")), QStringList({"Anna.Nowak@demo.pl", "piotr@demo.pl"}));
    // Search and status must both hold: Piotr still matches "nowak", but his missing status reads
    // as FREE, so the PREMIUM filter drops him.
    EXPECT_EQ(emails(Users::filtered(all, "nowak", "PREMIUM")), QStringList({"Anna.Nowak@demo.pl"}));
    // The filter is given in lower case and still selects the status FREE.
    EXPECT_EQ(emails(Users::filtered(all, "ewa", "free")), QStringList({"-"})) << "a row without e-mail or status";
    // The premium row is left out although it carries the same badge as an active one.
    EXPECT_EQ(emails(Users::filtered(all, "", "ACTIVE")), QStringList({"zofia@demo.pl"}));
    EXPECT_EQ(Users::filtered(all, "", "all").size(), 4);
    EXPECT_TRUE(Users::filtered(all, "nobody", "all").isEmpty());

    // Blanks at the ends are trimmed and an empty last name adds no trailing space.
    EXPECT_EQ(Users::nameLine({{"first_name", " Jan"}, {"last_name", ""}}), "Jan");
    EXPECT_EQ(Users::nameLine({{"first_name", "Jan"}, {"last_name", "Kowal"}}), "Jan Kowal");
    EXPECT_EQ(Users::nameLine({{"email", "x@y.pl"}}), "") << "no name line";
}

// --- Deleted accounts ----------------------------------------------------------------------------

TEST(DeletedAccountRules, DisplayEmailAnonymisationAndRestoreBadge) {
    // Must be set before the rows are read, because the expectations depend on it: an address that
    // begins with "deleted_" counts as anonymised at this domain and as an ordinary one at
    // example.com.
    DeletedAccountModel::setAnonymisationDomain("deleted.orvanta.invalid");
    const struct {
        const char *what;
        QJsonObject row;
        // A non-empty real_email wins. Otherwise an anonymised address is shortened to the first
        // eight characters after "deleted_": "1234abcd-99" becomes "1234abcd...". Eight characters
        // exactly still get the dots, while the four of "ab12" are shown without them.
        const char *display;
        // Judged by the "email" field alone, so a row stays anonymised even when its real address
        // was kept.
        bool anonymised;
        // Follows from a non-empty real_email and not from the anonymisation: the second row is
        // anonymised and restorable, the last one neither.
        bool restorable;
    } cases[] = {
        {"kept address", {{"id", "1"}, {"email", "ola@x.pl"}, {"real_email", "ola@x.pl"}}, "ola@x.pl", false, true},
        {"kept address beside an anonymised one",
         {{"id", "2"}, {"email", "deleted_1234abcd-9@deleted.orvanta.invalid"}, {"real_email", "ola@x.pl"}},
         "ola@x.pl",
         true,
         true},
        {"anonymised, nothing kept",
         {{"id", "3"}, {"email", "deleted_1234abcd-99@deleted.orvanta.invalid"}},
         "Usunięte konto (UUID: 1234abcd...)",
         true,
         false},
        {"anonymised, kept address empty",
         {{"id", "4"}, {"email", "deleted_1234abcd-99@deleted.orvanta.invalid"}, {"real_email", ""}},
         "Usunięte konto (UUID: 1234abcd...)",
         true,
         false},
        {"short identifier shown whole",
         {{"id", "5"}, {"email", "deleted_ab12@deleted.orvanta.invalid"}},
         "Usunięte konto (UUID: ab12)",
         true,
         false},
        {"exactly eight characters",
         {{"id", "6"}, {"email", "deleted_ab12cd34@deleted.orvanta.invalid"}},
         "Usunięte konto (UUID: ab12cd34...)",
         true,
         false},
        {"another domain is no anonymisation",
         {{"id", "7"}, {"email", "deleted_x@example.com"}},
         "deleted_x@example.com",
         false,
         false},
        {"no address", {{"id", "8"}, {"email", QJsonValue::Null}}, "Brak emaila", false, false},
        {"our back end: the address stays",
         {{"id", "9"}, {"email", "marta@demo.orvanta.test"}},
         "marta@demo.orvanta.test",
         false,
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const DeletedAccountModel m = DeletedAccountModel::fromJson(c.row);
        EXPECT_EQ(m.displayEmail(), QString::fromUtf8(c.display));
        EXPECT_EQ(m.isAnonymized(), c.anonymised);
        EXPECT_EQ(m.canRestore(), c.restorable);
    }
}

// A row is refused with std::invalid_argument when its id is missing or not text, when its time
// cannot be parsed, or when a name has the wrong type. A null name is accepted, as the second half
// shows.
TEST(DeletedAccountRules, RowsThatCannotBeReadAndTheShownTime) {
    for (const QJsonObject &row :
         {QJsonObject{{"id", 42}}, QJsonObject{}, QJsonObject{{"id", "a"}, {"deleted_at", "yesterday"}},
          QJsonObject{{"id", "a"}, {"first_name", 7}}, QJsonObject{{"id", "a"}, {"last_name", QJsonArray()}}}) {
        // These rows have no label, so the JSON itself names the one that failed.
        SCOPED_TRACE(QJsonDocument(row).toJson(QJsonDocument::Compact).toStdString());
        EXPECT_THROW(DeletedAccountModel::fromJson(row), std::invalid_argument);
    }
    const DeletedAccountModel m = DeletedAccountModel::fromJson({{"id", "a"},
                                                                 {"first_name", QJsonValue::Null},
                                                                 {"deleted_at", "2026-03-02T23:30:00+02:00"},
                                                                 {"member_id", "mem_1"},
                                                                 {"membership_status", "premium"}});
    // ASSERT and not EXPECT, because the next line dereferences the value and must not run without
    // one.
    ASSERT_TRUE(m.deletedAt);
    // 23:30 at an offset of +02:00 is 21:30 UTC on the same day.
    EXPECT_EQ(Deleted::deletionText(*m.deletedAt), "02.03.2026 21:30") << "the UTC time, not the device's";
    EXPECT_EQ(m.memberId, "mem_1");
    EXPECT_EQ(m.membershipStatus, "premium");
    EXPECT_FALSE(m.realEmail);
}

// The address is judged after trimming, so three blanks count as empty. The password is measured
// as typed: " 123456 " has 1 + 6 + 1 = 8 characters and passes, though six would remain after
// trimming.
TEST(DeletedAccountRules, RestoreChecksTrimTheAddressButSendThePasswordAsTyped) {
    const struct {
        const char *email;
        const char *password;
        const char *pl; // "" when the request may go
        const char *en;
    } cases[] = {
        {"", "password1", "Wprowadź prawidłowy adres email", "Enter a valid email address"},
        {"   ", "password1", "Wprowadź prawidłowy adres email", "Enter a valid email address"},
        {"ola.x.pl", "password1", "Wprowadź prawidłowy adres email", "Enter a valid email address"},
        {"ola@x.pl", "1234567", "Hasło musi mieć min. 8 znaków", "Hasło musi mieć min. 8 znaków"},
        {"ola@x.pl", "", "Hasło musi mieć min. 8 znaków", "Hasło musi mieć min. 8 znaków"},
        {"ola@x.pl", "12345678", "", ""},
        {" ola@x.pl ", " 123456 ", "", ""}, // eight characters with its blanks
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.email) + " / " + c.password);
        for (const bool polish : {true, false}) {
            // No problem comes back as an empty optional, which value_or turns into the empty
            // string that the table uses for "may go".
            const auto problem = Deleted::restoreInputError(c.email, c.password, polish);
            EXPECT_EQ(problem.value_or(QString()), QString::fromUtf8(polish ? c.pl : c.en));
        }
    }
    // The blanks around the password have to survive: trimming them would set a password other
    // than the one the user typed.
    EXPECT_EQ(Deleted::restoreBody("id-1", "  ola@x.pl ", " secret pass "),
              QJsonObject({{"user_auth_id", "id-1"}, {"new_email", "ola@x.pl"}, {"new_password", " secret pass "}}));

    EXPECT_NO_THROW(Deleted::requireRestored(QJsonObject{{"ok", true}}));
    // The server's own "error" text is shown when there is one. The general message covers the
    // rest: no text, a null body, and an "ok" that is the text "true" instead of a boolean.
    EXPECT_EQ(screenErrorOf([] {
                  Deleted::requireRestored(QJsonObject{{"ok", false}, {"error", "in use"}});
              }),
              "in use");
    EXPECT_EQ(screenErrorOf([] { Deleted::requireRestored(QJsonObject{{"ok", false}}); }), "Nieznany błąd");
    EXPECT_EQ(screenErrorOf([] { Deleted::requireRestored(QJsonValue(QJsonValue::Null)); }), "Nieznany błąd");
    EXPECT_EQ(screenErrorOf([] { Deleted::requireRestored(QJsonObject{{"ok", "true"}}); }), "Nieznany błąd");
}

// --- Error log -----------------------------------------------------------------------------------

namespace {

// Builds the query and reads its parameters back from the prepared URL. Full decoding turns
// escaped characters back into plain ones, so the expectations can be written as readable filter
// values.
QList<QPair<QString, QString>> errorsParams(const QString &period, const std::optional<QString> &type,
                                            const std::optional<QString> &screen, const QDateTime &now) {
    const supabase::QueryBuilder query = Errors::errorsQuery(
        supabase::QueryBuilder(QUrl("http://127.0.0.1:9/rest/v1"), "app_errors"), period, type, screen, now);
    return QUrlQuery(query.prepare().url).queryItems(QUrl::FullyDecoded);
}

// Gives the first value under the key. The sentinel keeps a parameter that was not sent apart from
// one sent with an empty value.
QString param(const QList<QPair<QString, QString>> &params, const QString &key) {
    for (const auto &[k, v] : params)
        if (k == key)
            return v;
    return QStringLiteral("(absent)");
}

} // namespace

TEST(ErrorLogRules, TheRequestSendsUtcInstantsTheFiltersAndTheLimit) {
    // 10:30 in Warsaw on 15 March (UTC+1): midnight there is 23:00 UTC the day before.
    const QByteArray previousZone = qgetenv("TZ");
    // Needed for the restore at the end: an empty result from qgetenv does not tell an unset
    // variable from one set to nothing.
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    // The zone belongs to the whole process, and tzset makes the C library read the changed
    // variable. Both calls must come before the local time below is built, or 10:30 would be taken
    // in the machine's own zone.
    qputenv("TZ", "Europe/Warsaw");
    tzset();
    const QDateTime now(QDate(2026, 3, 15), QTime(10, 30), Qt::LocalTime);
    const struct {
        const char *period;
        // "today" begins at local midnight. "week" goes back seven days to the same clock time, so
        // 10:30 on 8 March becomes 09:30 UTC. "month" begins at local midnight on the 1st, which
        // is 23:00 UTC on 28 February. "all" sends no lower bound.
        const char *start;
    } periods[] = {{"all", "(absent)"},
                   {"today", "gte.2026-03-14T23:00:00.000Z"},
                   {"week", "gte.2026-03-08T09:30:00.000Z"},
                   {"month", "gte.2026-02-28T23:00:00.000Z"}};
    for (const auto &c : periods) {
        SCOPED_TRACE(c.period);
        const auto params = errorsParams(c.period, std::nullopt, std::nullopt, now);
        EXPECT_EQ(param(params, "created_at"), QString::fromLatin1(c.start));
        EXPECT_EQ(param(params, "order"), "created_at.desc.nullslast");
        EXPECT_EQ(param(params, "limit"), "500");
        // An absent filter leaves its parameter out altogether.
        EXPECT_EQ(param(params, "error_type"), "(absent)");
    }
    // "unknown" for types and "Unknown" for screens stand for rows without a value, so they must
    // ask for null instead of comparing text. The spelling has to match exactly: "UNKNOWN" is sent
    // as an ordinary value. An empty string filters nothing, like an absent one.
    const struct {
        std::optional<QString> type;
        std::optional<QString> screen;
        const char *typeParam;
        const char *screenParam;
    } filters[] = {
        {"crash", "SignalsScreen", "eq.crash", "eq.SignalsScreen"},
        {"unknown", "Unknown", "is.null", "is.null"},
        {QString(), QString(), "(absent)", "(absent)"},
        {"UNKNOWN", "unknown", "eq.UNKNOWN", "eq.unknown"}, // only the entries the drop-downs make
    };
    for (const auto &f : filters) {
        SCOPED_TRACE(f.typeParam);
        const auto params = errorsParams("all", f.type, f.screen, now);
        EXPECT_EQ(param(params, "error_type"), QString::fromLatin1(f.typeParam));
        EXPECT_EQ(param(params, "screen_name"), QString::fromLatin1(f.screenParam));
    }
    // Puts the variable back as it was, unset or with its former value, and calls tzset again so
    // that later tests in this process see the original zone. The checks above are EXPECTs, so a
    // failed one does not skip this step.
    if (hadZone)
        qputenv("TZ", previousZone);
    else
        qunsetenv("TZ");
    tzset();
}

// The same six rows feed the drop-downs and the counters. Between them they cover a missing type,
// a missing screen, a missing time, an unreadable time and a stamp without a zone.
TEST(ErrorLogRules, DropDownsCountersAndLooks) {
    const QList<QJsonObject> rows{
        {{"error_type", "crash"}, {"screen_name", "B"}, {"created_at", "2026-03-15T00:30:00+00:00"}},
        {{"error_type", "native_crash"}, {"screen_name", "A"}, {"created_at", "2026-03-15T23:59:00Z"}},
        {{"error_type", "Crash_report"}, {"created_at", "2026-03-14T23:59:00Z"}},
        {{"screen_name", "A"}, {"created_at", "2026-03-15T08:00:00"}},
        {{"error_type", "auth_error"}, {"created_at", "not a time"}},
        {{"error_type", "crash"}},
    };
    // Duplicates are merged and the order is by character code, which puts the capital C before
    // the small letters. The row without a type supplies "unknown", the entry that the request
    // turns into a null filter.
    EXPECT_EQ(Errors::_getUniqueErrorTypes(rows),
              QStringList({"Crash_report", "auth_error", "crash", "native_crash", "unknown"}));
    EXPECT_EQ(Errors::_getUniqueScreens(rows), QStringList({"A", "B", "Unknown"}));
    const Errors::Counters c = Errors::counters(rows, QDate(2026, 3, 15));
    EXPECT_EQ(c.all, 6);
    // The date counts in UTC: 23:59Z on the 15th is already the 16th in Warsaw and is still
    // included. The row of the 14th, the unreadable stamp and the missing one are left out.
    EXPECT_EQ(c.today, 3) << "two UTC dates of the 15th and one stamp without a zone";
    // The two "crash" rows and "native_crash" make three; "Crash_report" is missed because of its
    // capital letter.
    EXPECT_EQ(c.crashes, 3) << "\"crash\" as a substring, case-sensitive";

    EXPECT_EQ(Errors::typeLook(QStringLiteral("crash")).colour, QColor(0xFF, 0x3B, 0x30));
    EXPECT_EQ(Errors::typeLook(QStringLiteral("native_crash")).colour, QColor(0xFF, 0xD6, 0x0A))
        << "only the exact type looks red";
    EXPECT_EQ(Errors::typeLook(std::nullopt).icon, "error_outline");
    EXPECT_EQ(Errors::typeLook(QStringLiteral("auth_error")).icon, "lock");
    EXPECT_EQ(Errors::typeLook(QStringLiteral("network_error")).icon, "wifi_off");

    // A missing time and an unreadable one both fall back to the "unknown date" text, in the
    // chosen language.
    EXPECT_EQ(Errors::timeText(QJsonValue(), true), "Nieznana data");
    EXPECT_EQ(Errors::timeText("garbage", false), "Unknown date");
    EXPECT_EQ(Errors::timeText("2026-03-15T08:00:05", false), "15.03.2026 08:00:05") << "no zone: as written";
    // The member id is cut to its first twelve characters, "mem_12345678". The dots are added even
    // when nothing was cut, as "mem_1..." below shows, and without a member id the brackets
    // disappear too.
    EXPECT_EQ(Errors::userText({{"email", "a@x.pl"}, {"member_id", "mem_1234567890abc"}}, true),
              "a@x.pl (mem_12345678...)");
    EXPECT_EQ(Errors::userText({{"member_id", "mem_1"}}, true), "Brak email (mem_1...)");
    EXPECT_EQ(Errors::userText({}, false), "No email");
}

// --- App versions --------------------------------------------------------------------------------

TEST(AppVersionRules, BuildNumbersAndTheSavedRow) {
    // Surrounding blanks are tolerated and zero is the lowest number taken. "12a" is refused as a
    // whole instead of being read as 12, and 99999999999 is refused because it lies above
    // 2147483647, the largest 32-bit int.
    const struct {
        const char *text;
        std::optional<int> number;
    } cases[] = {{"0", 0},
                 {" 342 ", 342},
                 {"-1", std::nullopt},
                 {"1.5", std::nullopt},
                 {"abc", std::nullopt},
                 {"", std::nullopt},
                 {"   ", std::nullopt},
                 {"99999999999", std::nullopt},
                 {"12a", std::nullopt}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Versions::parseBuildNumber(c.text), c.number);
    }
    // Given in UTC, so the clock time reappears unchanged in updated_at, with milliseconds and a
    // Z.
    const QDateTime now(QDate(2026, 3, 15), QTime(9, 0), Qt::UTC);
    // Version and link are trimmed, the build text becomes a JSON number, and a link of nothing
    // but blanks is stored as null, not as an empty string.
    EXPECT_EQ(Versions::versionRow("linux", " 1.5.0 ", "350", true, "  ", now),
              QJsonObject({{"platform", "linux"},
                           {"latest_version", "1.5.0"},
                           {"build_number", 350},
                           {"force_update", true},
                           {"download_url", QJsonValue::Null},
                           {"updated_at", "2026-03-15T09:00:00.000Z"}}));
    EXPECT_EQ(
        Versions::versionRow("windows", "2", "0", false, " https://orvanta.pl/app.zip ", now).value("download_url"),
        "https://orvanta.pl/app.zip");
    // Emptiness is judged after trimming and has its own message, apart from the one for a
    // malformed version.
    EXPECT_EQ(screenErrorOf([&] { Versions::versionRow("ios", "  ", "1", false, {}, now); }),
              "Wersja nie może być pusta");
    // The back end takes one to four whole numbers joined by dots, and so does the form.
    for (const char *version : {"abc", "v1.0", "1..2", "1.2.3.4.5", "1.2-beta", "1,2"})
        EXPECT_EQ(screenErrorOf([&] { Versions::versionRow("ios", version, "1", false, {}, now); }),
                  "Wersja to liczby rozdzielone kropkami, np. 1.3.5")
            << version;
    // One number and four numbers are the two ends of the allowed range, and blanks around a
    // version do no harm.
    for (const char *version : {"1", "1.3.5", " 10.0.0.1 "})
        EXPECT_FALSE(Versions::versionProblem(QString::fromLatin1(version))) << version;
    // The version is valid here, so the message can come from the build number alone. Texts that
    // parseBuildNumber answers with no value stop the row from being built.
    for (const char *build : {"-1", "1.5", "x", ""})
        EXPECT_EQ(screenErrorOf([&] { Versions::versionRow("ios", "1.0", build, false, {}, now); }),
                  "Numer build musi być liczbą dodatnią")
            << build;
    // Folds value, order and link flag into one list, so a moved platform or a changed flag fails
    // the same comparison. The two mobile platforms have no link; the three desktop ones do.
    QStringList values;
    for (const auto &p : Versions::platforms())
        values << p.value + (p.hasLink ? "+link" : "");
    EXPECT_EQ(values, QStringList({"ios", "android", "windows+link", "macos+link", "linux+link"}));
}
