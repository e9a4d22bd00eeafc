// The analysis manager's rules without a screen: the eight-column update, the section drafts of
// the new-analysis dialog, a section edit, the content line, the age of an update and the width
// at which the page shows its three panes; what each live block shows in each state, the list
// item's chips, the panes' layout, and the checks and messages of the forms.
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

TEST(AnalysisManagerRules, EachLiveBlockShowsWhatItsStateAsks) {
    using V = BlockView;
    // loaded, failed, empty (only a loaded list can be empty): the list and the section blocks.
    const struct {
        bool loaded, failed, empty;
        V list;
        V block;
    } cases[] = {
        {false, false, false, {.loading = true}, {.loading = true}},
        {true, false, true, {.emptyNote = true}, {.emptyNote = true}},
        {true, false, false, {.rows = true}, {.rows = true}},
        // Before any delivery a failure stands alone in the list; a block shows its line alone.
        {false, true, false, {.errorAlone = true}, {.errorLine = true}},
        // After a delivery the rows stay under the line; the list keeps its empty note, a block does not.
        {true, true, false, {.errorLine = true, .rows = true}, {.errorLine = true, .rows = true}},
        {true, true, true, {.errorLine = true, .emptyNote = true}, {.errorLine = true}},
    };
    for (const auto &c : cases) {
        const std::string name = "loaded " + std::to_string(c.loaded) + ", failed " + std::to_string(c.failed) +
                                 ", empty " + std::to_string(c.empty);
        EXPECT_EQ(listView(c.loaded, c.failed, c.empty), c.list) << name;
        EXPECT_EQ(blockView(c.loaded, c.failed, c.empty), c.block) << name;
    }
}

TEST(AnalysisManagerRules, AListItemShowsItsTypeItsVisibilityAndWhetherItIsPublished) {
    const struct {
        const char *type;
        const char *visibility;
        bool published;
        QList<Chip> chips;
    } cases[] = {
        {"daily", "premium", true, {Chip::Daily, Chip::Premium, Chip::Published}},
        {"weekly", "public", false, {Chip::Weekly, Chip::Public}},
        // Values the list does not know take the other chip: the match is exact.
        {"Daily", "Premium", false, {Chip::Weekly, Chip::Public}},
        {"", "", true, {Chip::Weekly, Chip::Public, Chip::Published}},
    };
    for (const auto &c : cases) {
        TraderAnalysis analysis;
        analysis.analysisType = QString::fromLatin1(c.type);
        analysis.visibility = QString::fromLatin1(c.visibility);
        analysis.isPublished = c.published;
        EXPECT_EQ(chipsOf(analysis), c.chips) << c.type << " " << c.visibility << " " << c.published;
    }
}

TEST(AnalysisManagerRules, ThePanesFollowThePageAndTheCardLookTheWindow) {
    const std::array<int, 5> alone{1, 100, 0, 0, 1};
    const std::array<int, 5> beside{0, 0, 1, 1, 0};
    const struct {
        int page, window;
        bool threePanes, cardLook;
        std::array<int, 5> stretches;
    } cases[] = {
        {800, 800, false, false, alone},
        {1199, 1199, false, false, alone},
        {1200, 1200, true, true, beside},
        // A page narrower than its window (beside the side bar) shows the list alone as a card.
        {1100, 1400, false, true, alone},
        {2560, 2560, true, true, beside},
    };
    for (const auto &c : cases) {
        const PaneLayout layout = paneLayout(c.page, c.window);
        EXPECT_EQ(layout.threePanes, c.threePanes) << c.page << " in " << c.window;
        EXPECT_EQ(layout.cardLook, c.cardLook) << c.page << " in " << c.window;
        EXPECT_EQ(layout.stretches, c.stretches) << c.page << " in " << c.window;
    }
}

TEST(AnalysisManagerRules, BlankRequiredTextsAreRefusedWithTheirMessages) {
    const QString title = QStringLiteral("Wpisz tytuł");
    const QString introduction = QStringLiteral("Wpisz wprowadzenie");
    const QString save = QStringLiteral("Tytuł jest wymagany");
    const QString update = QStringLiteral("Wprowadź treść aktualizacji");
    const struct {
        std::optional<QString> typed;
        bool refused;
    } cases[] = {
        {std::nullopt, true},
        {QString(), true},
        {QStringLiteral(" \n\t "), true},
        {QStringLiteral(" x "), false},
    };
    for (const auto &c : cases) {
        const QString name = c.typed ? u'"' + *c.typed + u'"' : QStringLiteral("none");
        const auto expected = [&](const QString &message) {
            return c.refused ? std::optional<QString>(message) : std::nullopt;
        };
        EXPECT_EQ(titleProblem(c.typed), expected(title)) << name.toStdString();
        EXPECT_EQ(introductionProblem(c.typed), expected(introduction)) << name.toStdString();
        AnalysisForm form;
        form.title = c.typed.value_or(QString());
        EXPECT_EQ(saveProblem(form), expected(save)) << name.toStdString();
        EXPECT_EQ(updateProblem(c.typed.value_or(QString())), expected(update)) << name.toStdString();
    }
    EXPECT_EQ(updateMessage(QStringLiteral("  Cel 1 osiągnięty \n")), "Cel 1 osiągnięty");
}

TEST(AnalysisManagerRules, ANewAnalysisAndANewSectionAreTrimmedAndBlankOptionalTextsAreNone) {
    const NewAnalysis created = newAnalysisOf(
        QStringLiteral("  Złoto "), QStringLiteral("   "), QStringLiteral(" wstęp "), QStringLiteral("premium"),
        QStringLiteral("weekly"), {{QStringLiteral(" Tło "), QStringLiteral(" treść "), QStringLiteral(" ")}});
    EXPECT_EQ(created.title, "Złoto");
    EXPECT_EQ(created.subtitle, std::nullopt);
    EXPECT_EQ(created.introduction, " wstęp ") << "the introduction goes as typed";
    EXPECT_EQ(created.visibility, "premium");
    EXPECT_EQ(created.analysisType, "weekly");
    ASSERT_EQ(created.sections.size(), 1);
    EXPECT_EQ(created.sections.at(0).value("title"), "Tło");
    EXPECT_TRUE(created.sections.at(0).value("imageUrl").isNull());
    EXPECT_EQ(newAnalysisOf("T", " Pod ", "W", "public", "daily", {}).subtitle, "Pod");

    const struct {
        const char *image;
        std::optional<QString> stored;
    } images[] = {{"", std::nullopt}, {"   ", std::nullopt}, {" https://x.test/a.png ", "https://x.test/a.png"}};
    for (const auto &c : images) {
        const SectionFields section = newSectionOf(" Tło ", " treść ", QString::fromLatin1(c.image));
        EXPECT_EQ(section.title, "Tło") << c.image;
        EXPECT_EQ(section.content, "treść") << c.image;
        EXPECT_EQ(section.imageUrl, c.stored) << c.image;
    }
    // A draft keeps what was typed, spaces too, until the creation trims it.
    EXPECT_EQ(draftImage(QString()), std::nullopt);
    EXPECT_EQ(draftImage(QStringLiteral(" ")), " ");
}

TEST(AnalysisManagerRules, AFailedCreationIsToldByWhoRefusedIt) {
    const struct {
        CreationFailure failure;
        bool alert;
        const char *line;
    } cases[] = {
        {{QStringLiteral("42501"), QStringLiteral("new row violates row-level security policy")}, true, nullptr},
        {{QStringLiteral("23505"), QStringLiteral("duplicate key")}, false, "Błąd bazy danych: duplicate key"},
        {{QString(), QStringLiteral("bez kodu")}, false, "Błąd bazy danych: bez kodu"},
        {{std::nullopt, QStringLiteral("Brak połączenia")}, false, "Błąd przy dodawaniu: Brak połączenia"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(needsPermissionAlert(c.failure), c.alert) << c.failure.message.toStdString();
        if (c.line)
            EXPECT_EQ(creationFailureLine(c.failure), QString::fromUtf8(c.line));
    }
}

TEST(AnalysisManagerRules, TheFormsTextsAndTheSectionAndDeleteLines) {
    AnalysisForm form;
    const struct {
        FormText field;
        QString AnalysisForm::*member;
    } fields[] = {{FormText::Title, &AnalysisForm::title},
                  {FormText::Subtitle, &AnalysisForm::subtitle},
                  {FormText::Introduction, &AnalysisForm::introduction},
                  {FormText::CoverUrl, &AnalysisForm::coverUrl},
                  {FormText::Tags, &AnalysisForm::tags}};
    for (const auto &f : fields) {
        textOf(form, f.field) = QStringLiteral("typed %1").arg(int(f.field));
        EXPECT_EQ(form.*f.member, QStringLiteral("typed %1").arg(int(f.field)));
    }

    TraderAnalysisSection section;
    EXPECT_EQ(sectionTitleText(section), "Bez tytułu");
    section.title = QString();
    EXPECT_EQ(sectionTitleText(section), QString()) << "an empty title is a title";
    section.title = QStringLiteral("Tło");
    EXPECT_EQ(sectionTitleText(section), "Tło");

    EXPECT_EQ(deleteQuestion(QStringLiteral("Złoto \"NFP\"")),
              "Czy na pewno chcesz usunąć wpis \"Złoto \"NFP\"\"?\n\nTa akcja jest nieodwracalna.");
}
