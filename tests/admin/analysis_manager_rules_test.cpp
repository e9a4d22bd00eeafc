// The analysis manager's rules without a screen: the eight-column update, the section drafts of
// the new-analysis dialog, a section edit, the content line, the age of an update and the width
// at which the page shows its three panes.
#include "features/admin/admin_trader_analysis_manager_screen.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace analysis_manager;

TEST(AnalysisManagerRules, TheUpdateAlwaysCarriesEightColumnsWithBlankTextsAsNullAndTheTagsSplit) {
    const struct {
        const char *name;
        AnalysisForm form;
        QJsonObject update;
    } cases[] = {
        {"only the title",
         {QStringLiteral("  Złoto  "), {}, {}, {}, {}},
         {{"title", "Złoto"},
          {"subtitle", QJsonValue::Null},
          {"content_md", QJsonValue::Null},
          {"cover_url", QJsonValue::Null},
          {"tags", QJsonArray()},
          {"visibility", "public"},
          {"is_published", false},
          {"analysis_type", "daily"}}},
        {"blank pieces and spaces",
         {QStringLiteral("T"), QStringLiteral("   "), QStringLiteral(" wstęp \n"), QStringLiteral("  "),
          QStringLiteral(" EURUSD, ,Forex ,, , Makro "), QStringLiteral("premium"), QStringLiteral("weekly"), true},
         {{"title", "T"},
          {"subtitle", QJsonValue::Null},
          {"content_md", "wstęp"},
          {"cover_url", QJsonValue::Null},
          {"tags", QJsonArray{"EURUSD", "Forex", "Makro"}},
          {"visibility", "premium"},
          {"is_published", true},
          {"analysis_type", "weekly"}}},
        {"every text given",
         {QStringLiteral("T"), QStringLiteral(" Pod "), QStringLiteral("W"), QStringLiteral(" https://x.test/c.png "),
          QStringLiteral("a"), QStringLiteral("public"), QStringLiteral("daily"), true},
         {{"title", "T"},
          {"subtitle", "Pod"},
          {"content_md", "W"},
          {"cover_url", "https://x.test/c.png"},
          {"tags", QJsonArray{"a"}},
          {"visibility", "public"},
          {"is_published", true},
          {"analysis_type", "daily"}}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(analysisUpdate(c.form), c.update) << c.name;
}

TEST(AnalysisManagerRules, AnAnalysisFillsTheFormWithItsTagsJoinedAndAbsentTextsEmpty) {
    TraderAnalysis analysis;
    analysis.title = QStringLiteral("T");
    analysis.contentMd = QStringLiteral("W");
    analysis.tags = {QStringLiteral("a"), QStringLiteral("b")};
    analysis.visibility = QStringLiteral("premium");
    analysis.analysisType = QStringLiteral("weekly");
    analysis.isPublished = true;
    const AnalysisForm form = formOf(analysis);
    EXPECT_EQ(form.tags, "a, b");
    EXPECT_TRUE(form.subtitle.isEmpty());
    EXPECT_TRUE(form.coverUrl.isEmpty());
    // Saved back unchanged, the form gives the analysis's own values.
    const QJsonObject update = analysisUpdate(form);
    EXPECT_EQ(update.value("tags"), (QJsonArray{"a", "b"}));
    EXPECT_EQ(update.value("visibility"), "premium");
    EXPECT_EQ(update.value("analysis_type"), "weekly");
    EXPECT_EQ(update.value("is_published"), true);
}

TEST(AnalysisManagerRules, TheFirstIncompleteDraftIsNamedByItsPlace) {
    const SectionDraft complete{QStringLiteral("Tło"), QStringLiteral("treść"), std::nullopt};
    const struct {
        const char *name;
        QList<SectionDraft> drafts;
        std::optional<QString> message;
    } cases[] = {
        {"no drafts", {}, std::nullopt},
        {"all complete", {complete, complete}, std::nullopt},
        {"a title of spaces before a complete one",
         {complete, {QStringLiteral("   "), QStringLiteral("x"), std::nullopt}, complete},
         QStringLiteral("Sekcja 2: Tytuł i treść są wymagane")},
        {"a blank content first",
         {{QStringLiteral("x"), QStringLiteral("\n "), std::nullopt}, complete},
         QStringLiteral("Sekcja 1: Tytuł i treść są wymagane")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(incompleteDraft(c.drafts), c.message) << c.name;
}

TEST(AnalysisManagerRules, SectionMapsAreTrimmedAndABlankImageIsNull) {
    const QList<TraderAnalysesService::SectionDraft> maps =
        sectionMaps({{QStringLiteral(" A "), QStringLiteral(" a "), QStringLiteral("   ")},
                     {QStringLiteral("B"), QStringLiteral("b"), QStringLiteral(" https://x.test/b.png ")},
                     {QStringLiteral("C"), QStringLiteral("c"), std::nullopt}});
    ASSERT_EQ(maps.size(), 3);
    for (const auto &map : maps)
        EXPECT_EQ(map.keys(), (QStringList{"contentMd", "imageUrl", "title"}));
    EXPECT_EQ(maps.at(0).value("title"), "A");
    EXPECT_EQ(maps.at(0).value("contentMd"), "a");
    EXPECT_TRUE(maps.at(0).value("imageUrl").isNull());
    EXPECT_EQ(maps.at(1).value("imageUrl"), "https://x.test/b.png");
    EXPECT_TRUE(maps.at(2).value("imageUrl").isNull());
}

TEST(AnalysisManagerRules, ASectionEditTrimsEachFieldOrWritesNull) {
    EXPECT_EQ(sectionChanges(" T ", "", "  "),
              (QJsonObject{{"title", "T"}, {"content_md", QJsonValue::Null}, {"image_url", QJsonValue::Null}}));
    EXPECT_EQ(sectionChanges("", " c ", " u "),
              (QJsonObject{{"title", QJsonValue::Null}, {"content_md", "c"}, {"image_url", "u"}}));
}

TEST(AnalysisManagerRules, TheContentLineIsCutAfterAHundredCharacters) {
    const QString hundred(100, u'a');
    EXPECT_EQ(contentPreview(hundred), hundred);
    EXPECT_EQ(contentPreview(hundred + u'b'), hundred + "...");
    EXPECT_EQ(contentPreview(QString()), QString());
}

TEST(AnalysisManagerRules, TheAgeCountsWholeUnitsAndTheFutureIsJustNow) {
    const QDateTime now = QDateTime::fromString("2026-03-10T12:00:00Z", Qt::ISODate);
    const struct {
        qint64 secondsAgo;
        const char *text;
    } cases[] = {
        {0, "Przed chwilą"},          {59, "Przed chwilą"},       {60, "1 minut temu"},
        {3599, "59 minut temu"},      {90 * 60, "1 godzin temu"}, {23 * 3600 + 3599, "23 godzin temu"},
        {25 * 3600, "1 dni temu"},    {3 * 86400, "3 dni temu"},  {-30, "Przed chwilą"},
        {-2 * 86400, "Przed chwilą"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ageText(now.addSecs(-c.secondsAgo), now), QString::fromUtf8(c.text)) << c.secondsAgo;
}

TEST(AnalysisManagerRules, ThreePanesFromTwelveHundred) {
    for (const auto &[width, wide] : {std::pair{0, false}, {1199, false}, {1200, true}, {2560, true}})
        EXPECT_EQ(isWide(width), wide) << width;
}
