// The built-in lesson catalogue: the completeness check over every listed module and over a broken
// fixture module, the data-file loader's readings and refusals, and how the categories hold what
// it built.

#include "lesson_catalogue_check.h"

#include "features/masterclass/data/masterclass_content_loader.h"
#include "features/masterclass/data/masterclass_podstawy_data.h"
#include "features/masterclass/data/masterclass_praktyka_data.h"
#include "features/masterclass/data/masterclass_premium_analiza_data.h"
#include "features/masterclass/data/masterclass_srodowisko_data.h"
#include "features/masterclass/data/masterclass_uzupelnienia_data.h"

#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>

#include <gtest/gtest.h>

using namespace masterclass_testing;
using testing_support::LogCapture;
using Loader = MasterclassContentLoader;

namespace {

// The folder of the source tree comes from the environment because the broken fixture is read from
// disk. With the variable unset this is an empty string, the fixture path then starts at "/tests",
// and the test that uses it is expected to stop at its first assertion about the module.
QString sourceDir() {
    return qEnvironmentVariable("ORVANTA_SOURCE_DIR");
}

// Returns nothing because a fatal gtest assertion leaves the function with a bare return. That
// return ends only this helper, so the calling test goes on after a failed open. The file is
// flushed and closed when `file` goes out of scope, so the loader can read it as soon as the call
// returns.
void writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A module.json of one lesson, one material and one question; `patch` spoils one part of it.
QByteArray moduleJson(const QByteArray &patchFrom = {}, const QByteArray &patchTo = {}) {
    // The ids matter to the callers: the material "tmp_l1_m1" is what the text files
    // "tmp_l1_m1.pl.md" and "tmp_l1_m1.en.md" are named after. The texts themselves are not in
    // this JSON.
    QByteArray json = R"({"id": "tmp_m1", "order": 1, "title": "T", "titleEn": "T", "description": "D",
        "descriptionEn": "D", "iconEmoji": "📘", "lessons": [{"id": "tmp_l1", "order": 1, "title": "L",
        "titleEn": "L", "subtitle": null, "subtitleEn": null, "description": "D", "descriptionEn": "D",
        "durationMinutes": 5, "videoUrl": null, "videoEmbedCode": null, "materials": [{"id": "tmp_l1_m1",
        "title": "M", "titleEn": "M", "type": "text", "description": null, "descriptionEn": null,
        "thumbnailUrl": null, "durationSeconds": null}], "homework": null, "quiz": {"id": "tmp_l1_quiz",
        "title": "Q", "titleEn": "Q", "questions": [{"id": "tmp_l1_q1", "question": "?", "questionEn": "?",
        "answers": ["a", "b"], "answersEn": ["a", "b"], "correctAnswerIndex": 1, "explanation": "E",
        "explanationEn": "E"}], "passingScore": 70, "required": true}}]})";
    // The replacement hits every occurrence, so a pattern has to be long enough to be found once.
    // A pattern that is not found leaves the JSON sound, and the test that expected a refusal then
    // fails. Without a pattern the sound module is returned.
    if (!patchFrom.isEmpty())
        json.replace(patchFrom, patchTo);
    return json;
}

} // namespace

TEST(MasterclassCatalogue, EveryListedModulePassesTheCompletenessCheck) {
    const QList<const MasterclassModule *> listed = getAllPodstawyModules() + getAllSrodowiskoModules() +
                                                    getAllPraktykaModules() + noweModuly() + getAllAnalizaModules();
    // The id lists say what should be there and the module lists hold what was read, so a smaller
    // sum on the left means a module dropped out. This stops the test before the content check,
    // whose report would be harder to read with a module gone.
    ASSERT_EQ(listed.size(), podstawyModuleIds().size() + srodowiskoModuleIds().size() + praktykaModuleIds().size() +
                                 noweModulyIds().size() + analizaModuleIds().size())
        << "a listed module could not be read";
    const QStringList problems = checkBuiltInCatalogue();
    EXPECT_TRUE(problems.isEmpty()) << problems.size() << " problems:\n" << problems.join(u'\n').toStdString();
}

TEST(MasterclassCatalogue, TheCheckReportsEveryFaultOfABrokenModuleAtOnce) {
    const QString folder = sourceDir() + QStringLiteral("/tests/masterclass/fixtures/broken_module");
    const Loader::Result read = Loader::read(folder);
    // A missing text file does not refuse the module: the loader still hands it over with that
    // text empty and names the problem. The completeness check below needs that half-filled
    // module.
    ASSERT_TRUE(read.module) << read.problems.join(u'\n').toStdString();
    ASSERT_EQ(read.problems.size(), 1);
    EXPECT_TRUE(read.problems.first().startsWith("lessons[0].materials[0].contentEn: missing text file"))
        << read.problems.first().toStdString();

    // The row reads as order 1, one lesson, 5 minutes, prefix "fx1" and first lesson 1, so the
    // only lesson id it allows is "fx1_l1".
    const QList<CatalogueRow> rows{{"fixture_m1", 1, 1, 5, "fx1", 1}};
    // Everything but the module id keeps its default. No question is listed in `correctIndexes`,
    // so index 1 is expected throughout, which is why question 2 with its index 3 is reported as
    // "3, 1 expected".
    const QList<ContentFacts> facts{{.module = "fixture_m1"}};
    // The check takes a pointer to the module held by `read`, so `read` has to outlive the call.
    const QStringList problems = checkCatalogue({&*read.module}, rows, facts);
    // The whole list is compared, order included. A further fault in the fixture, a reworded
    // message or a change in the order of the checks fails here, and so does a fault that hides
    // the ones after it.
    EXPECT_EQ(problems, (QStringList{
                            "fixture_m1 / fx1_l1_m1 / contentEn: empty",
                            "fixture_m1 / fx1_l1_q2 / correctAnswerIndex: 3, 1 expected",
                            "fixture_m1 / fx1_l1_q4 / explanationEn: a TODO or TBD mark",
                        }));

    // A module without its tables is reported, not passed.
    EXPECT_EQ(checkCatalogue({&*read.module}, rows, {}),
              QStringList{"fixture_m1 / fixture_m1 / id: no content table (correct indexes and text rules)"});
}

TEST(MasterclassCatalogue, TheMarkupRulesCatchWhatTheRendererWouldMisread) {
    // Each line alone in an otherwise sound material, with the problem it must raise.
    const struct {
        const char *line;
        const char *problem;
    } cases[] = {
        {"1.0850 to cena kupna", "reads as item 1: a line starts with a decimal"},
        {"-5% w jeden dzień", "a minus sign reads as a bullet"},
        {"3 rzeczy do zapamiętania", "reads as an emoji line"},
        {"## **Pogrubiony** nagłówek", "bold in the heading"},
        {"| A | **B** |", "bold in a table cell"},
        {"| A |  | C |", "an empty table cell"},
        {"| 10 --- 20 | B |", "\"---\" in a table row hides the row"},
        {"**Nagłówek** ", "a bold line with white space around it"},
        {"# Tytuł", "a level-1 or level-4 heading"},
        {"---", "a rule"},
        {"* punkt", "a \"* \" bullet"},
        {"Zobacz [stronę](https://example.com)", "a link"},
        {"Wpisz `kod`", "inline code"},
        {"Tekst <b>gruby</b>", "HTML"},
        {"To jest *kursywa* w zdaniu", "italics"},
        {"…", "a lone ellipsis"},
        {"```cpp", "a fence with a language tag"},
        // Figures as a Polish reader reads them, and the form of address of the whole course.
        {"Konto 2,000 zł wystarczy na start", "a comma between thousands reads as a decimal in Polish"},
        {"Stopy wynoszą 5.25% rocznie", "a decimal dot in a Polish amount"},
        {"Ryzyko 0.5-1% na transakcję", "a decimal dot in a Polish amount"},
        {"To twoja decyzja", "the reader addressed in lower case"},
    };
    // Long enough to keep the material above the minimum length whatever the case adds, and free
    // of the markup under test, so the added line is what raises the expected problem.
    const QString body =
        QStringLiteral("Akapit wstępny, który ma dość znaków, aby materiał nie był za krótki dla sprawdzenia. ")
            .repeated(8);
    for (const auto &c : cases) {
        // A copy, because the listed module is shared by the whole process. Writing to it directly
        // would carry the broken line into the other tests.
        MasterclassModule module = *getAllPodstawyModules().first();
        LessonMaterial &m = module.lessons[0].materials[0];
        // Blank lines on both sides keep the line from joining a table or paragraph next to it.
        // The original text follows unchanged.
        m.content = body + QStringLiteral("\n\n") + QString::fromUtf8(c.line) + QStringLiteral("\n\n") + m.content;
        // One module is passed against all the rows, which is allowed: its category is incomplete,
        // so the totals are not checked.
        const QStringList problems = checkCatalogue({&module}, catalogueRows(), contentFacts());
        // Other problems may come up as well, since the filler also moves the material's own
        // opening down. The test therefore looks for one problem with the right place and wording
        // instead of comparing the whole list.
        const bool found = std::any_of(problems.begin(), problems.end(), [&](const QString &p) {
            return p.startsWith("podstawy_m1 / p1_l1_m1 / content:") && p.contains(QString::fromUtf8(c.problem));
        });
        EXPECT_TRUE(found) << c.line << " gave:\n" << problems.join(u'\n').toStdString();
    }
    // What each language writes as its own raises nothing: quotes and lots keep the platform's dot,
    // "ci, którzy" is the plural; English takes comma thousands and a decimal dot, and no other.
    const struct {
        // `english` picks the text that gets the line, and `raises` says whether a figure or
        // form-of-address problem must follow. The same figure can be right in one language and
        // wrong in the other: "5,25%" passes in Polish and is reported in English.
        bool english;
        const char *line;
        bool raises;
    } forms[] = {
        {false, "Kurs 1.0850 przy 0.01 lota, konto 9 000 zł, stopy 5,25%", false},
        {false, "Wygrywają ci, którzy czekają", false},
        {true, "A 9,000 PLN account at 5.25%", false},
        {true, "A 9 000 PLN account", true},
        {true, "Rates at 5,25%", true},
    };
    for (const auto &f : forms) {
        MasterclassModule module = *getAllPodstawyModules().first();
        LessonMaterial &m = module.lessons[0].materials[0];
        QString &text = f.english ? m.contentEn : m.content;
        text = body + QStringLiteral("\n\n") + QString::fromUtf8(f.line) + QStringLiteral("\n\n") + text;
        const QStringList problems = checkCatalogue({&module}, catalogueRows(), contentFacts());
        const QString where = f.english ? QStringLiteral("podstawy_m1 / p1_l1_m1 / contentEn:")
                                        : QStringLiteral("podstawy_m1 / p1_l1_m1 / content:");
        // The Polish filler goes into the English text too and may raise problems of its own
        // there. Only the messages about figures and the form of address count, so those other
        // problems cannot turn an expected false into true.
        const bool raised = std::any_of(problems.begin(), problems.end(), [&](const QString &p) {
            return p.startsWith(where) &&
                   (p.contains(QLatin1String("in Polish")) || p.contains(QLatin1String("a Polish amount")) ||
                    p.contains(QLatin1String("lower case")) || p.contains(QLatin1String("in English")));
        });
        EXPECT_EQ(raised, f.raises) << f.line << " gave:\n" << problems.join(u'\n').toStdString();
    }
}

TEST(MasterclassCatalogue, TheFundamentalsTotalsAreCheckedOnceTheirTenModulesAreListed) {
    // Stand-ins for the modules not listed yet: module 1 under the missing ids, so the category
    // is complete in number but not in lessons.
    QList<MasterclassModule> standIns;
    standIns.reserve(10);
    QList<const MasterclassModule *> modules;
    for (int n = 1; n <= 10; ++n) {
        const QString id = QStringLiteral("podstawy_m") + QString::number(n);
        // The begin and end iterators come from two separate calls, which works because the
        // function returns a reference to one and the same list.
        const auto listed = std::find_if(getAllPodstawyModules().begin(), getAllPodstawyModules().end(),
                                         [&](const MasterclassModule *m) { return m->id == id; });
        if (listed != getAllPodstawyModules().end()) {
            modules.append(*listed);
            continue;
        }
        standIns.append(*getAllPodstawyModules().first());
        standIns.last().id = id;
        modules.append(&standIns.last());
    }
    // Counts the lines about the category as a whole and leaves out those about single modules.
    const auto totals = [](const QStringList &problems) {
        return std::count_if(problems.begin(), problems.end(),
                             [](const QString &p) { return p.startsWith("catalogue / podstawy / totals"); });
    };
    const QStringList complete = checkCatalogue(modules, catalogueRows(), contentFacts());
    EXPECT_EQ(totals(complete), standIns.isEmpty() ? 0 : 1) << complete.join(u'\n').toStdString();
    // Nine modules leave a row without its module. The totals are then skipped even where the sums
    // are wrong, so a course still being filled raises no false totals problem.
    modules.removeLast();
    EXPECT_EQ(totals(checkCatalogue(modules, catalogueRows(), contentFacts())), 0);
}

TEST(MasterclassCatalogue, TheCategoriesHoldTheLandedModulesBuiltOnce) {
    const QList<const MasterclassModule *> &first = getAllPodstawyModules();
    // Addresses are compared, not contents: the getter, a second call of it and the category must
    // all give the same list object. Callers may therefore keep pointers to the modules.
    EXPECT_EQ(&first, &getAllPodstawyModules());
    EXPECT_EQ(&first, &podstawyCategory().modules);
    QStringList ids;
    for (const MasterclassModule *module : first) {
        ids.append(module->id);
        EXPECT_EQ(module, Loader::module(module->id)) << "a second read builds anew";
    }
    // The order counts as well as the content, so the list has to follow the id list.
    EXPECT_EQ(ids, podstawyModuleIds());
    EXPECT_EQ(&getAllSrodowiskoModules(), &srodowiskoCategory().modules);
    EXPECT_EQ(srodowiskoCategory().modules.size(), srodowiskoModuleIds().size());
    // Both categories have been built by the lines above, so the count is settled here. If either
    // getter built its modules again, the count after the two calls would be higher.
    const int built = Loader::builtCount();
    getAllPodstawyModules();
    getAllSrodowiskoModules();
    EXPECT_EQ(Loader::builtCount(), built);
}

TEST(MasterclassContentLoader, AModuleWhoseDataCannotBeReadIsLoggedAndLeftOut) {
    // Has to be in place before the first read, which is the one that writes the log lines.
    LogCapture log;
    // The failure is remembered like a built module, so this id must not have been asked for
    // earlier in the same process. Otherwise the two lines counted below would already have been
    // written.
    EXPECT_EQ(Loader::module(QStringLiteral("podstawy_m99")), nullptr);
    EXPECT_EQ(Loader::module(QStringLiteral("podstawy_m99")), nullptr);
    EXPECT_EQ(std::count_if(log.lines().begin(), log.lines().end(),
                            [](const QString &l) { return l.contains("[MASTERCLASS]") && l.contains("podstawy_m99"); }),
              2)
        << "one line for the cause, one for leaving it out, and nothing on the second read";
    // One unreadable id costs only its own module: two ids go in, and the sound one comes out
    // without a null in the other's place.
    const QList<const MasterclassModule *> some = Loader::modules({"podstawy_m99", "podstawy_m1"});
    ASSERT_EQ(some.size(), 1);
    EXPECT_EQ(some.first()->id, "podstawy_m1");
}

TEST(MasterclassContentLoader, AMalformedModuleJsonNamesWhereItBreaks) {
    // Each patch keeps the JSON well formed and spoils one value, apart from the last, which drops
    // the closing brace. The "lessons" patch moves the real list under an unused key "x", so that
    // its brackets still match.
    const struct {
        QByteArray from, to;
        const char *problem;
    } cases[] = {
        {"{\"id\": \"tmp_m1\"", "{\"id\": 7", "module.json: id not a text"},
        {"\"lessons\": [", "\"lessons\": \"none\", \"x\": [", "module.json: lessons not a list"},
        {"\"durationMinutes\": 5", "\"durationMinutes\": 5.5",
         "module.json: lessons[0].durationMinutes not a whole number"},
        {"\"correctAnswerIndex\": 1", "\"correctAnswerIndex\": \"1\"",
         "module.json: lessons[0].quiz.questions[0].correctAnswerIndex not a whole number"},
        {"\"answersEn\": [\"a\", \"b\"]", "\"answersEn\": [\"a\", 2]",
         "module.json: lessons[0].quiz.questions[0].answersEn[1] not a text"},
        {"\"required\": true", "\"required\": 1", "module.json: lessons[0].quiz.required not true or false"},
        {"\"type\": \"text\"", "\"type\": \"video\"",
         "module.json: lessons[0].materials[0].type unknown material type \"video\""},
        {"\"homework\": null", "\"homework\": []", "module.json: lessons[0].homework not an object"},
        {"\"required\": true}}]}", "\"required\": true}}]", "module.json: not JSON"},
    };
    for (const auto &c : cases) {
        QTemporaryDir dir;
        // Both text files are written in every case, so the patched value stays the only thing
        // that can be reported.
        writeFile(dir.filePath("module.json"), moduleJson(c.from, c.to));
        writeFile(dir.filePath("tmp_l1_m1.pl.md"), "tekst\n");
        writeFile(dir.filePath("tmp_l1_m1.en.md"), "text\n");
        const Loader::Result result = Loader::read(dir.path());
        // A value of the wrong kind in module.json refuses the whole module, unlike a missing or
        // faulty text file, which leaves the module in place.
        EXPECT_FALSE(result.module) << c.problem;
        ASSERT_EQ(result.problems.size(), 1) << c.problem;
        // Only the start is compared, which leaves room for detail after it, such as what the JSON
        // parser adds to "not JSON".
        EXPECT_TRUE(result.problems.first().startsWith(QString::fromUtf8(c.problem)))
            << result.problems.first().toStdString();
    }
    // A folder without a module.json gives no module either.
    QTemporaryDir empty;
    EXPECT_FALSE(Loader::read(empty.path()).module);
}

TEST(MasterclassContentLoader, ATextLosesOneFinalLineFeedAndABadFileIsNamed) {
    // One final line feed goes, no more: "a\n\n" becomes "a\n". A byte-order mark is cut and
    // reported, a carriage return is kept and reported. 0xC3 opens a two-byte sequence that "("
    // cannot continue, so that text comes back empty. The byte-order mark stands in a literal of
    // its own because the "a" after it would be read as another hex digit.
    const struct {
        QByteArray file;
        QString text;
        const char *problem; // empty: none
    } cases[] = {
        {"a\nb\n", "a\nb", ""},
        {"a\n\n", "a\n", ""},
        {"a", "a", ""},
        {"\xEF\xBB\xBF"
         "a\n",
         "a", "starts with a byte-order mark"},
        {"a\r\nb\n", "a\r\nb", "carriage return in the text"},
        {"a\xC3(\n", "", "not UTF-8"},
    };
    for (const auto &c : cases) {
        QTemporaryDir dir;
        writeFile(dir.filePath("module.json"), moduleJson());
        writeFile(dir.filePath("tmp_l1_m1.pl.md"), c.file);
        writeFile(dir.filePath("tmp_l1_m1.en.md"), "text\n");
        const Loader::Result result = Loader::read(dir.path());
        ASSERT_TRUE(result.module);
        EXPECT_EQ(result.module->lessons.at(0).materials.at(0).content, c.text) << c.file.toStdString();
        EXPECT_EQ(result.module->lessons.at(0).materials.at(0).contentEn, "text");
        const QStringList expected =
            *c.problem ? QStringList{"lessons[0].materials[0].content: " + QString::fromUtf8(c.problem)}
                       : QStringList{};
        EXPECT_EQ(result.problems, expected) << c.file.toStdString();
    }
}

TEST(MasterclassContentLoader, TheModuleReadBackWritesTheSameJsonAsItsDataFile) {
    // module.json is the record's toJson without the material texts.
    const QString folder = Loader::builtInFolder(QStringLiteral("podstawy_m1"));
    Loader::module(QStringLiteral("podstawy_m1")); // registers the resource
    QFile file(folder + QStringLiteral("/module.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject stored = QJsonDocument::fromJson(file.readAll()).object();
    // From here on `built` is reduced to what the data file holds, so that the two objects can be
    // compared as a whole.
    QJsonObject built = Loader::module(QStringLiteral("podstawy_m1"))->toJson().toJsonValue().toObject();
    QJsonArray lessons = built.value("lessons").toArray();
    for (qsizetype i = 0; i < lessons.size(); ++i) {
        // The JSON classes hand out copies, so a change to a material reaches `built` only when
        // each level is written back: material into list, list into lesson, lesson into lessons,
        // lessons into module.
        QJsonObject lesson = lessons.at(i).toObject();
        QJsonArray materials = lesson.value("materials").toArray();
        for (qsizetype k = 0; k < materials.size(); ++k) {
            QJsonObject m = materials.at(k).toObject();
            m.remove("content");
            m.remove("contentEn");
            materials[k] = m;
        }
        lesson["materials"] = materials;
        lessons[i] = lesson;
    }
    built["lessons"] = lessons;
    // Objects compare by key and value whatever the order in the file. A field that the loader
    // drops, or that `toJson` adds or renames, shows up here.
    EXPECT_EQ(built, stored);
}
