// The analyses service against the local back end: the members' list query, who may read and
// write what, the one-transaction creation, publishing times and section positions. Each test
// works in an analysis type of its own, so that parallel tests never see each other's rows.

#include "../chat/chat_live.h"

#include "features/analyses/trader_analyses_service.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using chat_testing::ChatLive;
using chat_testing::Member;
using supabase::BackendError;
using supabase::SupabaseClient;
using testing_support::runTask;

namespace {

class AnalysesLive : public ChatLive {
protected:
    void SetUp() override {
        ChatLive::SetUp();
        if (IsSkipped())
            return;
        type = unique(QStringLiteral("t"));
        boss = member(QString());
        runTask(service->from("users_auth").update({{"is_admin", true}}).eq("id", boss.id).execute());
    }
    void TearDown() override { TraderAnalysesService::useClient(nullptr); }

    void as(SupabaseClient &client) { TraderAnalysesService::useClient(&client); }

    // A row written by the service, published an hour apart from the others by `age`.
    QString add(const QJsonObject &fields, int age = 0) {
        QJsonObject row{{"title", unique("tytuł")},
                        {"analysis_type", type},
                        {"is_published", true},
                        {"visibility", "public"},
                        {"published_at", QDateTime::currentDateTimeUtc().addSecs(-3600 * age).toString(Qt::ISODate)}};
        for (auto it = fields.begin(); it != fields.end(); ++it)
            row.insert(it.key(), it.value());
        return runTask(service->from("trader_analyses").insert(row).select("id").single().execute())
            .row()
            .value_or(QJsonObject())
            .value("id")
            .toString();
    }
    QList<QJsonObject> serviceRead(const QString &table, const QString &column, const QString &value) {
        return runTask(service->from(table).select().eq(column, value).execute()).rows();
    }
    static QString code(const std::function<void()> &write) {
        try {
            write();
        } catch (const BackendError &e) {
            return e.code();
        }
        return QStringLiteral("no error");
    }

    QString type;
    Member boss;
};

QStringList ids(const QList<TraderAnalysis> &list) {
    QStringList out;
    for (const TraderAnalysis &a : list)
        out.append(a.id);
    return out;
}

} // namespace

TEST_F(AnalysesLive, TheListReadsPublishedActivePagesNewestFirstWithTheEnglishAndVisibilityFilters) {
    QStringList newestFirst;
    for (int i = 0; i < 10; ++i)
        newestFirst.append(add({{"title_en", i % 3 == 0 ? QJsonValue::Null : QJsonValue(i % 3 == 1 ? "" : "English")},
                                {"visibility", i % 2 ? "premium" : "public"}},
                               i));
    add({{"is_published", false}}, 0);
    add({{"is_active", false}}, 0);
    Member reader = member(QString());
    as(*reader.client);

    const auto first = runTask(TraderAnalysesService::fetchActive(type, "pl", 8));
    EXPECT_EQ(ids(first), newestFirst.mid(0, 8)) << "rows 0 to 7, unpublished and deleted ones left out";
    const auto second = runTask(TraderAnalysesService::fetchActive(type, "pl", 8, std::nullopt, 8));
    EXPECT_EQ(ids(second), newestFirst.mid(8)) << "rows 8 to 15 of ten";
    const auto english = runTask(TraderAnalysesService::fetchActive(type, "en", 8));
    QStringList withEnglish;
    for (int i = 0; i < 10; ++i)
        if (i % 3 == 2)
            withEnglish.append(newestFirst.at(i));
    EXPECT_EQ(ids(english), withEnglish) << "null and empty English titles are left out";
    const auto open = runTask(TraderAnalysesService::fetchActive(type, "pl", 20, QStringLiteral("public")));
    EXPECT_EQ(open.size(), 5);
    for (const TraderAnalysis &a : open)
        EXPECT_EQ(a.visibility, "public");

    // Signed out the list is the same, without the articles' texts; a failure gives an empty
    // list, the try form none.
    add({{"content_md", "Treść dla członków"}}, 20);
    auto anonymous = makeClient();
    as(*anonymous);
    const auto cards = runTask(TraderAnalysesService::fetchActive(type, "pl", 20));
    EXPECT_EQ(cards.size(), 11);
    for (const TraderAnalysis &a : cards)
        EXPECT_TRUE(a.contentMd.isEmpty()) << a.title.toStdString();
    EXPECT_EQ(runTask(TraderAnalysesService::fetchActive(type, "pl", 8)).size(), 8);
    EXPECT_EQ(runTask(TraderAnalysesService::fetchActive(std::nullopt, "pl", 8)).size(), 8)
        << "without a type every type is listed";
    supabase::ClientOptions options;
    options.persistSession = false;
    auto broken = runTask(SupabaseClient::create("http://127.0.0.1:9", env.anonKey, options));
    as(*broken);
    EXPECT_THROW(runTask(TraderAnalysesService::fetchActive(type, "pl", 8)), BackendError);
}

TEST_F(AnalysesLive, MembersAndGuestsReadOnlyPublishedActiveRowsAndOnlyAdministratorsWrite) {
    const QString hidden = add({{"is_published", false}});
    const QString deleted = add({{"is_active", false}});
    const QString shown = add({});
    runTask(service->from("trader_analysis_sections")
                .insert(QJsonArray{QJsonObject{{"analysis_id", hidden}, {"display_order", 0}, {"title", "x"}},
                                   QJsonObject{{"analysis_id", shown}, {"display_order", 0}, {"title", "y"}}})
                .execute());
    Member reader = member(QString());
    auto anonymous = makeClient();

    as(*reader.client);
    for (const QString &id : {hidden, deleted})
        EXPECT_THROW(runTask(TraderAnalysesService::fetchAnalysisById(id)), BackendError) << "hidden by policy";
    EXPECT_EQ(runTask(TraderAnalysesService::fetchAnalysisById(shown)).id, shown);
    EXPECT_EQ(runTask(TraderAnalysesService::fetchAnalysisDetails(shown)).sections.size(), 1);
    // A guest has the cards of the list; the article, its texts and sections are for members.
    as(*anonymous);
    for (const QString &id : {hidden, deleted, shown})
        EXPECT_THROW(runTask(TraderAnalysesService::fetchAnalysisById(id)), BackendError) << "for members";
    EXPECT_THROW(runTask(TraderAnalysesService::fetchAnalysisDetails(shown)), BackendError);
    as(*boss.client);
    EXPECT_EQ(runTask(TraderAnalysesService::fetchAnalysisDetails(hidden)).sections.size(), 1);
    EXPECT_FALSE(runTask(TraderAnalysesService::fetchAnalysisById(deleted)).isActive);

    // Every member write is refused outright.
    as(*reader.client);
    QJsonObject changes{{"title", "przejęty"}};
    const std::function<void()> writes[] = {
        [&] { runTask(TraderAnalysesService::updateAnalysis(shown, changes)); },
        [&] { runTask(TraderAnalysesService::deleteAnalysis(shown)); },
        [&] { runTask(TraderAnalysesService::addSection(shown, "t", "c", std::nullopt)); },
        [&] { runTask(TraderAnalysesService::addUpdate(shown, "m")); },
        [&] { runTask(TraderAnalysesService::createAnalysis("t", std::nullopt, "c", "public", type, {})); },
        [&] {
            runTask(reader.client->from("trader_analyses").insert(QJsonObject{{"title", "x"}}).execute());
        },
        [&] { runTask(reader.client->from("trader_analyses").remove().eq("id", shown).execute()); },
    };
    for (const auto &write : writes)
        EXPECT_EQ(code(write), "42501");
    EXPECT_EQ(serviceRead("trader_analyses", "id", shown).value(0).value("is_active"), true);

    // An administrator writes as themselves only.
    EXPECT_EQ(code([&] {
                  runTask(boss.client->from("trader_analyses")
                              .insert(QJsonObject{{"title", "x"}, {"author_id", reader.id}})
                              .execute());
              }),
              "42501");
}

TEST_F(AnalysesLive, CreatingWritesTheArticleAndItsSectionsInOneTransaction) {
    as(*boss.client);
    const QList<TraderAnalysesService::SectionDraft> drafts = {
        {{"title", " Wprowadzenie "}, {"contentMd", "a"}, {"imageUrl", "  "}},
        {{"title", "Analiza"}, {"contentMd", "b"}, {"imageUrl", "https://x.test/c.png"}},
        {{"title", "Podsumowanie"}, {"contentMd", "c"}, {"imageUrl", QVariant()}},
    };
    const TraderAnalysis made = runTask(
        TraderAnalysesService::createAnalysis("  Nowa  ", QStringLiteral("   "), "tekst", "premium", type, drafts));
    EXPECT_EQ(made.title, "Nowa");
    EXPECT_EQ(made.subtitle, std::nullopt) << "a blank subtitle is null";
    EXPECT_EQ(made.authorId, boss.id);
    EXPECT_TRUE(made.isPublished);
    const auto details = runTask(TraderAnalysesService::fetchAnalysisDetails(made.id));
    ASSERT_EQ(details.sections.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(details.sections.at(i).displayOrder, i);
    EXPECT_EQ(details.sections.at(0).title, "Wprowadzenie");
    EXPECT_EQ(details.sections.at(0).imageUrl, std::nullopt);
    EXPECT_EQ(details.sections.at(1).imageUrl, "https://x.test/c.png");

    // A broken second draft leaves nothing behind.
    const QString title = unique("atomowa");
    const QList<TraderAnalysesService::SectionDraft> broken = {{{"title", "ok"}, {"contentMd", "a"}},
                                                               {{"contentMd", "no title"}}};
    EXPECT_THROW(runTask(TraderAnalysesService::createAnalysis(title, std::nullopt, "x", "public", type, broken)),
                 BackendError);
    EXPECT_TRUE(serviceRead("trader_analyses", "title", title).isEmpty());
}

TEST_F(AnalysesLive, PublishingStampsPublishedAtOnlyWhenItGivesNoneAndUnknownColumnsAreRefused) {
    as(*boss.client);
    const QString id = add({{"is_published", false}, {"published_at", "2020-01-01T00:00:00Z"}});
    QJsonObject off{{"is_published", false}};
    runTask(TraderAnalysesService::updateAnalysis(id, off));
    EXPECT_TRUE(off.contains("updated_at"));
    EXPECT_FALSE(off.contains("published_at"));
    EXPECT_TRUE(serviceRead("trader_analyses", "id", id).value(0).value("published_at").toString().startsWith("2020"));

    QJsonObject publish{{"is_published", true}};
    runTask(TraderAnalysesService::updateAnalysis(id, publish));
    ASSERT_TRUE(publish.contains("published_at")) << "the caller's map shows what was written";
    EXPECT_EQ(publish.value("published_at"), publish.value("updated_at"));
    const QDateTime stamped = QDateTime::fromString(
        serviceRead("trader_analyses", "id", id).value(0).value("published_at").toString(), Qt::ISODate);
    EXPECT_LT(std::abs(stamped.secsTo(QDateTime::currentDateTimeUtc())), 60);

    // A given time is sent as given; the back end takes it only when the analysis is being published.
    QJsonObject own{{"is_published", true}, {"published_at", "2024-05-01T10:00:00Z"}};
    runTask(TraderAnalysesService::updateAnalysis(id, own));
    EXPECT_EQ(own.value("published_at"), "2024-05-01T10:00:00Z");
    EXPECT_EQ(QDateTime::fromString(serviceRead("trader_analyses", "id", id).value(0).value("published_at").toString(),
                                    Qt::ISODate),
              stamped)
        << "already published: the first time stays";
    QJsonObject unpublish{{"is_published", false}};
    runTask(TraderAnalysesService::updateAnalysis(id, unpublish));
    runTask(TraderAnalysesService::updateAnalysis(id, own));
    EXPECT_TRUE(
        serviceRead("trader_analyses", "id", id).value(0).value("published_at").toString().startsWith("2024-05-01"));

    QJsonObject unknown{{"title; drop table x", "a"}};
    EXPECT_THROW(runTask(TraderAnalysesService::updateAnalysis(id, unknown)), BackendError);
    QJsonObject unknownSection{{"no_such_column", 1}};
    EXPECT_THROW(runTask(TraderAnalysesService::updateSection(id, unknownSection)), BackendError);

    runTask(TraderAnalysesService::deleteAnalysis(id));
    EXPECT_EQ(serviceRead("trader_analyses", "id", id).value(0).value("is_active"), false) << "a soft delete";
    EXPECT_TRUE(runTask(TraderAnalysesService::fetchActive(type, "pl", 8)).isEmpty());
}

TEST_F(AnalysesLive, AddedSectionsGoAfterTheHighestPositionAndAPositionIsTakenOnce) {
    as(*boss.client);
    const QString empty = add({});
    runTask(TraderAnalysesService::addSection(empty, "pierwsza", "a", std::nullopt));
    EXPECT_EQ(serviceRead("trader_analysis_sections", "analysis_id", empty).value(0).value("display_order"), 0);

    const QString gaps = add({});
    for (int position : {0, 1, 5})
        runTask(TraderAnalysesService::createSection(gaps, "s", "c", std::nullopt, position));
    runTask(TraderAnalysesService::addSection(gaps, "nowa", "c", QStringLiteral("https://x.test/a.png")));
    const auto sections = runTask(TraderAnalysesService::fetchAnalysisDetails(gaps)).sections;
    ASSERT_EQ(sections.size(), 4);
    EXPECT_EQ(sections.last().displayOrder, 6);
    EXPECT_EQ(sections.last().title, "nowa");

    // A second writer that read the same highest position fails instead of doubling it.
    EXPECT_EQ(code([&] { runTask(TraderAnalysesService::createSection(gaps, "drugi", "c", std::nullopt, 6)); }),
              "23505");
    runTask(TraderAnalysesService::deleteSection(sections.first().id));
    EXPECT_EQ(runTask(TraderAnalysesService::fetchAnalysisDetails(gaps)).sections.size(), 3);
}

TEST_F(AnalysesLive, TheAdministratorsLiveListDropsASoftDeletedAnalysis) {
    as(*boss.client);
    const QString id = add({});
    QList<QStringList> lists;
    StreamSubscription subscription = TraderAnalysesService::streamActive().listen(
        [&](const QList<TraderAnalysis> &list) { lists.append(ids(list)); });
    ASSERT_TRUE(testing_support::waitUntil([&] { return !lists.isEmpty() && lists.last().contains(id); }, 15000));
    runTask(TraderAnalysesService::deleteAnalysis(id));
    EXPECT_TRUE(testing_support::waitUntil([&] { return !lists.last().contains(id); }, 15000))
        << "the next list leaves the inactive row out";
    subscription.cancel();
}
