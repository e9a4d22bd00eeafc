// What the manager's user search derives from account rows: status groups, names, join dates, the
// e-mail rule, the list filter and its counts; the manager panel's counts; the partner-broker
// record.
#include "features/admin/admin_panel_screen.h"
#include "features/admin/manager_search_rules.h"
#include "services/broker_highlight_service.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <ctime>

namespace ms = manager_search;

namespace {

QJsonObject row(const char *json) {
    return QJsonDocument::fromJson(json).object();
}

} // namespace

TEST(ManagerSearchRules, StatusGroupsTakeActiveInAnyCaseAsPremiumAndNoStatusAsFree) {
    const struct {
        const char *row;
        bool premium;
    } cases[] = {
        {R"({"membership_status": "PREMIUM"})", true}, {R"({"membership_status": "premium"})", true},
        {R"({"membership_status": "Active"})", true},  {R"({"membership_status": "ACTIVE"})", true},
        {R"({"membership_status": "FREE"})", false},   {R"({"membership_status": "CANCELED"})", false},
        {R"({"membership_status": null})", false},     {R"({})", false},
        {R"({"membership_status": 3})", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ms::isPremium(row(c.row)), c.premium) << c.row;
}

TEST(ManagerSearchRules, NamesInitialsAndBrokerNumbersFollowTheRow) {
    const struct {
        const char *row;
        const char *name;
        const char *initials;
        const char *vantage;
    } cases[] = {
        {R"({"first_name": "anna", "last_name": "nowak", "email": "a@x.pl", "vantage_user_id": "881"})", "anna nowak",
         "AN", "881"},
        {R"({"first_name": "ola ", "email": "ola@x.pl"})", "ola", "O", ""},
        {R"({"first_name": "", "last_name": "", "email": "kasia.fx@x.pl@y", "vantage_user_id": ""})", "kasia.fx", "",
         ""},
        {R"({"last_name": "Lis", "email": "t@x.pl", "vantage_user_id": null})", "Lis", "L", ""},
    };
    for (const auto &c : cases) {
        const QJsonObject r = row(c.row);
        EXPECT_EQ(ms::displayName(r), QString::fromUtf8(c.name)) << c.row;
        EXPECT_EQ(ms::initials(r), QString::fromUtf8(c.initials)) << c.row;
        EXPECT_EQ(ms::vantageId(r), QString::fromUtf8(c.vantage)) << c.row;
    }
}

TEST(ManagerSearchRules, TheJoinDateIsTheStampsOwnUtcDate) {
    // Wherever the device is, a stamp with an offset gives its UTC date.
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "Pacific/Kiritimati");
    tzset();
    const struct {
        const char *stamp;
        const char *shown;
    } cases[] = {
        {"2024-03-05T23:30:00+00:00", "05.03.2024"},
        {"2024-03-05T23:30:00.123456Z", "05.03.2024"},
        {"2024-03-06T01:30:00+02:00", "05.03.2024"},
        {"2024-03-05T23:30:00", "05.03.2024"},
        {"yesterday", "yesterday"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ms::formatJoinDate(QString::fromUtf8(c.stamp)), QString::fromUtf8(c.shown)) << c.stamp;
    if (zone.isEmpty())
        qunsetenv("TZ");
    else
        qputenv("TZ", zone);
    tzset();
}

TEST(ManagerSearchRules, TheEmailIsTrimmedLowerCasedAndNeedsAnAtAndADot) {
    const struct {
        const char *typed;
        const char *prepared;
        const char *problem; // nullptr: looked up
    } cases[] = {
        {"", "", "Wpisz adres email"},
        {"   ", "", "Wpisz adres email"},
        {"  Ala.Kot@Example.PL ", "ala.kot@example.pl", nullptr},
        {"ala@example", "ala@example", "Nieprawidłowy format email"},
        {"ala.example.pl", "ala.example.pl", "Nieprawidłowy format email"},
        {".@", ".@", nullptr},
        {"a.b@c", "a.b@c", nullptr},
    };
    for (const auto &c : cases) {
        const QString prepared = ms::prepareEmail(QString::fromUtf8(c.typed));
        EXPECT_EQ(prepared, QString::fromUtf8(c.prepared)) << c.typed;
        const auto problem = ms::emailProblem(prepared);
        if (c.problem)
            EXPECT_EQ(problem.value_or("<none>"), QString::fromUtf8(c.problem)) << c.typed;
        else
            EXPECT_FALSE(problem) << c.typed;
    }
}

TEST(ManagerSearchRules, TheFilterSearchesThenGroupsAndTheCountsIgnoreTheSearch) {
    const QList<QJsonObject> rows = {
        row(R"({"id": "1", "email": "anna@x.pl", "first_name": "Anna", "membership_status": "premium",
                "vantage_user_id": "8812345"})"),
        row(R"({"id": "2", "email": "bart@x.pl", "first_name": "Bartek", "membership_status": "FREE"})"),
        row(R"({"id": "3", "email": "kasia@x.pl", "membership_status": "active"})"),
        row(R"({"id": "4", "email": "ola@y.pl", "last_name": "Annaberg"})"),
    };
    const struct {
        const char *search;
        const char *filter;
        const char *ids;
    } cases[] = {
        {"", "all", "1234"},      {"", "free", "24"},      {"", "premium", "13"},  {"ANNA", "all", "14"},
        {"anna", "premium", "1"}, {"123", "all", "1"},     {"@x.pl", "free", "2"}, {"zzz", "all", ""},
        {" anna", "all", ""},     {"y.pl", "premium", ""},
    };
    for (const auto &c : cases) {
        QString ids;
        for (const QJsonObject &r : ms::filterAccounts(rows, QString::fromUtf8(c.search), QString::fromUtf8(c.filter)))
            ids += r.value("id").toString();
        EXPECT_EQ(ids, QString::fromUtf8(c.ids)) << c.search << " / " << c.filter;
    }
    const ms::GroupCounts counts = ms::countGroups(rows);
    EXPECT_EQ(counts.all, 4);
    EXPECT_EQ(counts.free, 2);
    EXPECT_EQ(counts.premium, 2);
    EXPECT_TRUE(ms::containsId(rows, "3"));
    EXPECT_FALSE(ms::containsId(rows, "5"));
}

TEST(ManagerPanelCounts, TheFirstRowsNumbersCountAndAnythingElseLeavesTheCounts) {
    using Counts = AdminPanelScreen::Counts;
    const struct {
        const char *answer;
        std::optional<Counts> counts;
    } cases[] = {
        {R"([{"anon_count": 3, "free_count": 10, "premium_count": 2, "total_count": 12}])", Counts{3, 10, 2}},
        {R"([{"anon_count": 3, "free_count": 10, "premium_count": null}])", Counts{3, 10, 0}},
        {R"([{"anon_count": 12.0, "free_count": 7.9}])", Counts{12, 7, 0}},
        {R"({"anon_count": 3, "free_count": 10, "premium_count": 2})", std::nullopt},
        {R"([])", std::nullopt},
        {R"(null)", std::nullopt},
    };
    for (const auto &c : cases) {
        const QJsonValue answer = QJsonDocument::fromJson(QByteArray("{\"a\":") + c.answer + "}").object().value("a");
        EXPECT_EQ(AdminPanelScreen::countsFromAnswer(answer), c.counts) << c.answer;
    }
}

TEST(BrokerHighlightRecord, ARowNeedsItsIdTextAndBothStamps) {
    const struct {
        const char *row;
        const char *bonus; // nullptr: malformed
    } cases[] = {
        {R"({"id": "h1", "bonus_text": " 30% ", "created_at": "2025-01-01T10:00:00Z",
             "updated_at": "2025-02-01T10:00:00.123456+00:00"})",
         " 30% "},
        {R"({"id": "h1", "bonus_text": null, "created_at": "2025-01-01T10:00:00Z", "updated_at": "2025-02-01T10:00:00Z"})",
         nullptr},
        {R"({"id": "h1", "created_at": "2025-01-01T10:00:00Z", "updated_at": "2025-02-01T10:00:00Z"})", nullptr},
        {R"({"id": 7, "bonus_text": "x", "created_at": "2025-01-01T10:00:00Z", "updated_at": "2025-02-01T10:00:00Z"})",
         nullptr},
        {R"({"id": "h1", "bonus_text": "x", "created_at": "soon", "updated_at": "2025-02-01T10:00:00Z"})", nullptr},
        {R"({"id": "h1", "bonus_text": "x", "created_at": "2025-01-01T10:00:00Z"})", nullptr},
    };
    for (const auto &c : cases) {
        if (c.bonus)
            EXPECT_EQ(BrokerHighlight::fromMap(row(c.row)).bonusText, QString::fromUtf8(c.bonus)) << c.row;
        else
            EXPECT_THROW(BrokerHighlight::fromMap(row(c.row)), std::invalid_argument) << c.row;
    }
}
