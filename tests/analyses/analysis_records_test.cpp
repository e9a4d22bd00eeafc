// The analysis records: what the lenient article reader makes of each kind of value, the strict
// section and note readers, the language getters without a Polish fall-back, and the round trip
// the list's cache relies on.

#include "features/analyses/trader_analysis.h"
#include "features/analyses/trader_analysis_section.h"
#include "features/analyses/trader_analysis_update.h"

#include "services/timezone_service.h"

#include "test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <gtest/gtest.h>

#include <functional>

using testing_support::runTask;

namespace {

// Malformed JSON gives an empty object here, not an error. A typing slip in a test row would
// therefore act like "{}" and could let a case about defaults pass.
QJsonObject parse(const char *json) {
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// The UTC check does more than test the zone: secsTo returns 0 for an invalid time, so a
// default-constructed QDateTime would count as near now without it. The five seconds allow for a
// slow run.
bool nearNow(const QDateTime &t) {
    return t.timeSpec() == Qt::UTC && std::abs(t.secsTo(QDateTime::currentDateTimeUtc())) < 5;
}

} // namespace

TEST(TraderAnalysisReading, TakesDefaultsAndTextFormsOfWhatARowHolds) {
    // Each row carries its own predicate, so one table can check different fields. The two flags
    // lean opposite ways: is_active is true unless the JSON holds the boolean false, whereas the
    // text "true" is not enough to set is_published.
    const struct {
        const char *row;
        std::function<bool(const TraderAnalysis &)> holds;
        const char *what;
    } cases[] = {
        {"{}", [](auto &a) { return a.isActive && !a.isPublished && !a.isClosed; }, "flags of an empty row"},
        {R"({"is_active": null})", [](auto &a) { return a.isActive; }, "null is active"},
        {R"({"is_active": "false"})", [](auto &a) { return a.isActive; }, "the text false is active"},
        {R"({"is_active": false})", [](auto &a) { return !a.isActive; }, "only the boolean false is inactive"},
        {R"({"is_published": "true"})", [](auto &a) { return !a.isPublished; }, "the text true is not published"},
        {"{}", [](auto &a) { return a.visibility == "premium" && a.analysisType == "daily" && a.status == "open"; },
         "text defaults"},
        {R"({"id": 42, "title": null})", [](auto &a) { return a.id == "42" && a.title.isEmpty(); }, "text forms"},
        {R"({"tags": ["a", null, "", 3]})",
         [](auto &a) {
             // Null and empty entries are dropped and the number 3 becomes text, so four entries
             // leave two.
             return a.tags == QStringList{"a", "3"};
         },
         "tags list"},
        {R"({"tags": "a,b"})", [](auto &a) { return a.tags.isEmpty(); }, "tags of text"},
        {R"({"read_time_min": 7.9, "pin_order": -2.5})", [](auto &a) { return a.readTimeMin == 7 && a.pinOrder == -2; },
         "numbers truncate towards zero"},
        {R"({"read_time_min": "7"})", [](auto &a) { return !a.readTimeMin; }, "a number in text is none"},
        {R"({"published_at": "2025-03-05T13:07:00+00:00"})",
         [](auto &a) {
             // QDateTime equality compares instants, so the UTC form needs a check of its own.
             return a.publishedAt == QDateTime(QDate(2025, 3, 5), QTime(13, 7), Qt::UTC) &&
                    a.publishedAt.timeSpec() == Qt::UTC;
         },
         "a stamp with a zone"},
        {R"({"published_at": "not a date", "created_at": 5})",
         [](auto &a) { return nearNow(a.publishedAt) && nearNow(a.createdAt) && nearNow(a.updatedAt); },
         "damaged and missing stamps read as now"},
        {R"({"closed_at": null})", [](auto &a) { return !a.closedAt; }, "a null close time stays none"},
        {R"({"closed_at": "later"})", [](auto &a) { return a.closedAt && nearNow(*a.closedAt); },
         "a damaged close time reads as now"},
    };
    // A failing row does not stop the others, and the message shows the row that caused it.
    for (const auto &c : cases)
        EXPECT_TRUE(c.holds(TraderAnalysis::fromJson(parse(c.row)))) << c.what << ": " << c.row;
}

// These keys are stricter than id, where the number 42 is simply turned into text. Here a number,
// a list or a boolean makes the reader throw, while null is accepted.
TEST(TraderAnalysisReading, ANonTextUnderATextOrNullKeyFailsTheWholeRow) {
    for (const char *key : {"subtitle", "closed_reason", "close_status", "close_note", "cover_url", "author_id",
                            "title_en", "subtitle_en", "content_md_en"}) {
        for (const QJsonValue value : {QJsonValue(3), QJsonValue(QJsonArray{"x"}), QJsonValue(true)}) {
            // The row holds nothing but the key under test. Missing keys are filled by defaults,
            // so a throw can come only from this value.
            const QJsonObject row{{QString::fromLatin1(key), value}};
            EXPECT_THROW(TraderAnalysis::fromJson(row), std::invalid_argument) << key;
        }
        EXPECT_NO_THROW(TraderAnalysis::fromJson(QJsonObject{{QString::fromLatin1(key), QJsonValue::Null}})) << key;
    }
}

TEST(TraderAnalysisReading, RoundTripsThroughItsJsonWithAllTwentyFiveKeys) {
    // Every key is present, with awkward values among them: a stamp with milliseconds, one with a
    // space and a +02:00 offset, and an empty subtitle_en beside a null content_md_en.
    const TraderAnalysis full = TraderAnalysis::fromJson(parse(R"({
        "id": "a1", "title": "Złoto", "subtitle": "Sub", "content_md": "**x**", "visibility": "public",
        "analysis_type": "weekly", "is_published": true, "is_active": false, "is_closed": true, "status": "closed",
        "closed_reason": "r", "close_status": "failed", "close_note": "n",
        "published_at": "2025-03-05T13:07:00.123Z", "created_at": "2025-03-01T10:00:00Z",
        "updated_at": "2025-03-06 08:00:00+02:00", "closed_at": "2025-03-07T09:00:00Z", "cover_url": "https://x/c.png",
        "tags": ["EURUSD", "Forex"], "author_id": "u1", "read_time_min": 6, "pin_order": 1,
        "title_en": "Gold", "subtitle_en": "", "content_md_en": null})"));
    const QJsonObject json = full.toJson();
    // The null content_md_en is counted too: a value of none is written as null and its key is not
    // left out. A new field in the record changes this number.
    EXPECT_EQ(json.size(), 25);
    EXPECT_EQ(json.value("published_at").toString(), "2025-03-05T13:07:00.123Z");
    // Stamps are written in UTC with three decimals, so 08:00 at +02:00 comes back as
    // 06:00:00.000Z.
    EXPECT_EQ(json.value("updated_at").toString(), "2025-03-06T06:00:00.000Z");
    EXPECT_EQ(TraderAnalysis::fromJson(json), full);

    // The three stamps are given because a missing one would be filled with the current time, and
    // the record would then differ from run to run.
    const TraderAnalysis bare = TraderAnalysis::fromJson(parse(R"({"id": "a2", "published_at": "2025-01-01T00:00:00Z",
        "created_at": "2025-01-01T00:00:00Z", "updated_at": "2025-01-01T00:00:00Z"})"));
    // None has to stay none in the cache: a zero or an empty text written here would read back as
    // a real value.
    EXPECT_TRUE(bare.toJson().value("closed_at").isNull());
    EXPECT_TRUE(bare.toJson().value("read_time_min").isNull());
    EXPECT_EQ(TraderAnalysis::fromJson(bare.toJson()), bare);
}

TEST(TraderAnalysisReading, EnglishGettersNeverFallBackToPolish) {
    TraderAnalysis a = TraderAnalysis::fromJson(parse(R"({"title": "Tytuł", "subtitle": "Pod", "content_md": "Treść",
        "title_en": "", "subtitle_en": null})"));
    // The three English fields are empty, null and missing in turn. The empty title comes back as
    // empty text, the other two as none, and the Polish text is not put in their place. The
    // section getters below differ: they turn an empty text into none.
    EXPECT_EQ(a.getTitle("en"), "");
    EXPECT_EQ(a.getSubtitle("en"), std::nullopt);
    EXPECT_EQ(a.getContentMd("en"), std::nullopt);
    EXPECT_EQ(a.getTitle("pl"), "Tytuł");
    EXPECT_EQ(a.getTitle("de"), "Tytuł") << "any code but en is Polish";
    a.titleEn = "Title";
    EXPECT_EQ(a.getTitle("en"), "Title");
    EXPECT_EQ(a.getTitle("pl"), "Tytuł");
}

TEST(TraderAnalysisReading, KindAndVisibilityTests) {
    // The kind is matched in any mix of case, unlike the visibility below, where "Premium" with a
    // capital does not count as premium.
    for (const char *type : {"weekly", "Weekly", "WEEKLY"})
        EXPECT_TRUE(TraderAnalysis::fromJson({{"analysis_type", type}}).isWeekly()) << type;
    EXPECT_FALSE(TraderAnalysis::fromJson({{"analysis_type", "daily"}}).isWeekly());
    EXPECT_TRUE(TraderAnalysis::fromJson({{"visibility", "premium"}}).isPremium());
    EXPECT_FALSE(TraderAnalysis::fromJson({{"visibility", "Premium"}}).isPremium()) << "case-sensitive";
}

// The time zone service keeps its state in static calls shared by the whole process, so it is
// reset on both sides of a test; otherwise the chosen zone would leak into the next one. As a
// member, prefs exists before SetUp runs and outlives TearDown.
class PublishedDate : public ::testing::Test {
protected:
    void SetUp() override {
        TimezoneService::resetForTesting();
        runTask(TimezoneService::initialize());
        // A fixed zone keeps the expected texts independent of the zone of the machine that runs
        // the tests.
        runTask(TimezoneService::setSelectedTimezone(QStringLiteral("Europe/Warsaw")));
    }
    void TearDown() override { TimezoneService::resetForTesting(); }
    testing_support::TemporaryPreferences prefs;
};

TEST_F(PublishedDate, IsWrittenInTheUsersZoneWithAnEnDash) {
    // Warsaw is one hour ahead of UTC on 5 March, before summer time starts, so 13:07 is written
    // as 14:07.
    EXPECT_EQ(TraderAnalysis::fromJson({{"published_at", "2025-03-05T13:07:00Z"}}).formattedPublishedDate(),
              "05.03.2025 – 14:07");
    // Ten characters reach just past the year and its space. The time is cut off because the
    // offset for so early a year depends on the time zone data.
    EXPECT_EQ(TraderAnalysis::fromJson({{"published_at", "0987-07-01T10:05:00Z"}}).formattedPublishedDate().left(10),
              "01.07.987 ")
        << "the year is not padded";
}

namespace {

// A valid row that the tests below copy and then alter in one place. It sets image_url, updated_at
// and content_md_en to null to show that these may be absent, and gives the order as 2.0, which
// must read as the integer 2.
QJsonObject sectionRow() {
    return parse(R"({"id": "s1", "analysis_id": "a1", "title": "Analiza techniczna", "content_md": "x",
        "image_url": null, "display_order": 2.0, "created_at": "2025-03-05T13:07:00Z", "updated_at": null,
        "title_en": "Technical analysis", "content_md_en": null})");
}

} // namespace

TEST(TraderAnalysisSectionReading, IsStrictAboutRequiredKeysKindsAndDates) {
    const TraderAnalysisSection s = TraderAnalysisSection::fromJson(sectionRow());
    EXPECT_EQ(s.displayOrder, 2);
    EXPECT_EQ(s.createdAt.timeSpec(), Qt::UTC);
    // Undefined stands for a missing key, as opposed to Null. A required key fails either way: id
    // when it is removed, analysis_id when it is null. updated_at may be null, but a number or
    // unreadable text under it throws and is not read as now, as the analysis reader would do.
    const struct {
        const char *key;
        QJsonValue value;
    } broken[] = {{"id", QJsonValue(QJsonValue::Undefined)},
                  {"id", 7},
                  {"analysis_id", QJsonValue::Null},
                  {"display_order", QJsonValue(QJsonValue::Undefined)},
                  {"display_order", "2"},
                  {"created_at", QJsonValue::Null},
                  {"created_at", "yesterday"},
                  {"updated_at", "later"},
                  {"updated_at", 5},
                  {"title", 5},
                  {"image_url", QJsonArray()}};
    for (const auto &b : broken) {
        // A fresh row each time, so that one broken key cannot hide the effect of the next.
        QJsonObject row = sectionRow();
        if (b.value.isUndefined())
            row.remove(QString::fromLatin1(b.key));
        else
            row.insert(QString::fromLatin1(b.key), b.value);
        EXPECT_THROW(TraderAnalysisSection::fromJson(row), std::invalid_argument) << b.key;
    }
}

TEST(TraderAnalysisSectionReading, EqualityHashAndTextFormCoverEveryFieldAndTheZoneKind) {
    const TraderAnalysisSection a = TraderAnalysisSection::fromJson(sectionRow());
    const TraderAnalysisSection b = TraderAnalysisSection::fromJson(sectionRow());
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    // The set collapses the two only if the hash and the equality agree; equal sections with
    // different hashes could both stay in it.
    EXPECT_EQ(QSet<TraderAnalysisSection>({a, b}).size(), 1);
    EXPECT_EQ(TraderAnalysisSection::fromJson(a.toJson()), a);

    // The same instant once as UTC, once as local time: QDateTime alone would call them equal.
    TraderAnalysisSection local = a;
    // The time spec becomes local even on a machine whose zone is UTC, so the check does not
    // depend on where it runs.
    local.createdAt = a.createdAt.toLocalTime();
    // Shows that the instants are still equal, which leaves the zone kind as the only reason for
    // the inequality below.
    ASSERT_EQ(local.createdAt, a.createdAt);
    EXPECT_FALSE(local == a);
    // A stamp without a zone is accepted and kept as local time, not taken for UTC.
    QJsonObject zoneless = sectionRow();
    zoneless.insert("created_at", "2025-03-05T13:07:00");
    EXPECT_EQ(TraderAnalysisSection::fromJson(zoneless).createdAt.timeSpec(), Qt::LocalTime);

    TraderAnalysisSection untitled = a;
    untitled.title.reset();
    EXPECT_NE(untitled, a);
    // A missing value is written as the word null. Only the two ends of the text are pinned; the
    // fields between them are not compared.
    EXPECT_TRUE(untitled.toString().startsWith("TraderAnalysisSection(id: s1, analysisId: a1, title: null, "));
    EXPECT_TRUE(untitled.toString().endsWith(", titleEn: Technical analysis, contentMdEn: null)"));
}

TEST(TraderAnalysisSectionReading, EnglishGettersGiveNoneForMissingOrEmpty) {
    TraderAnalysisSection s = TraderAnalysisSection::fromJson(sectionRow());
    EXPECT_EQ(s.getTitle("en"), "Technical analysis");
    EXPECT_EQ(s.getContentMd("en"), std::nullopt);
    // An empty English title counts as missing, so the caller gets none and not an empty heading.
    // The Polish title is unaffected.
    s.titleEn = "";
    EXPECT_EQ(s.getTitle("en"), std::nullopt);
    EXPECT_EQ(s.getTitle("pl"), "Analiza techniczna");
}

TEST(TraderAnalysisUpdateReading, StrictValueWithItsOwnTextForm) {
    const QJsonObject row = parse(R"({"id": "u1", "analysis_id": "a1", "message_md": "TP1", "created_at":
        "2025-03-05T13:07:00Z", "message_md_en": null})");
    const TraderAnalysisUpdate u = TraderAnalysisUpdate::fromJson(row);
    EXPECT_EQ(TraderAnalysisUpdate::fromJson(u.toJson()), u);
    EXPECT_EQ(qHash(u), qHash(TraderAnalysisUpdate::fromJson(row)));
    // The stamp was read without decimals but is written with three, and the missing English
    // message appears as null.
    EXPECT_EQ(u.toString(), "TraderAnalysisUpdate(id: u1, analysisId: a1, messageMd: TP1, createdAt: "
                            "2025-03-05T13:07:00.000Z, messageMdEn: null)");
    // These four keys are required. message_md_en is not among them, since the valid row already
    // holds null there.
    for (const char *key : {"id", "analysis_id", "message_md", "created_at"}) {
        QJsonObject broken = row;
        broken.remove(QString::fromLatin1(key));
        EXPECT_THROW(TraderAnalysisUpdate::fromJson(broken), std::invalid_argument) << key;
    }
}
