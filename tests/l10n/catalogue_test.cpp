// The text catalogues and their generator: what generated tables say at run time (from the sample catalogues),
// how a broken catalogue stops the build, and that a changed text rewrites only its own table.
#include "sample/sample_en.h"
#include "sample/sample_pl.h"

#include "l10n/plural.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

// One table per language serves all the tests of this group; both are const, so the getters have
// to be callable without changing them.
const SamplePl polish;
const SampleEn english;

} // namespace

TEST(GeneratedTables, PluralsFollowTheLanguagesRules) {
    // In Polish 1 has its own form, numbers ending in 2 to 4 take "lekcje" and the others
    // "lekcji". 12, 14 and 111 are exceptions by their last two digits, 21 does not count as one,
    // and 104 ends in 4 and takes "lekcje" again. Zero has a text of its own in both languages.
    const struct {
        int count;
        const char *pl;
        const char *en;
    } cases[] = {
        {0, "Brak lekcji", "No lessons"},   {1, "1 lekcja", "1 lesson"},        {2, "2 lekcje", "2 lessons"},
        {4, "4 lekcje", "4 lessons"},       {5, "5 lekcji", "5 lessons"},       {12, "12 lekcji", "12 lessons"},
        {14, "14 lekcji", "14 lessons"},    {21, "21 lekcji", "21 lessons"},    {22, "22 lekcje", "22 lessons"},
        {104, "104 lekcje", "104 lessons"}, {111, "111 lekcji", "111 lessons"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(polish.lessonCount(c.count), QString::fromUtf8(c.pl)) << c.count;
        EXPECT_EQ(english.lessonCount(c.count), QString::fromUtf8(c.en)) << c.count;
    }
    // A fraction has Polish's "other" form; English counts 1.0 as one.
    EXPECT_EQ(polish.distance(1.5), QString::fromUtf8("1.5 kilometra"));
    // A whole number is shown without decimals and takes the form for many, unlike the fraction
    // before it.
    EXPECT_EQ(polish.distance(5), QString::fromUtf8("5 kilometrów"));
    EXPECT_EQ(english.distance(1), QStringLiteral("1 kilometre"));
    EXPECT_EQ(english.distance(2.5), QStringLiteral("2.5 kilometres"));
    // Asks for the category directly, without a generated table in between.
    EXPECT_EQ(l10n::pluralCategory("pl", 3), QStringLiteral("few"));
}

TEST(GeneratedTables, ParametersKeepTheirDeclaredOrderWhereverTheTextPlacesThem) {
    // Count first, then name, in both languages, although the Polish text puts the name in front.
    // A translator can move placeholders without any caller having to change.
    EXPECT_EQ(polish.inbox(3, QStringLiteral("Ala")), QString::fromUtf8("Ala: 3 wiadomości"));
    EXPECT_EQ(english.inbox(1, QStringLiteral("Ala")), QStringLiteral("1 message from Ala"));
    // The # has to come out as a plain character next to the number, while the number still
    // chooses between "Bilet" and "Bilety" style forms.
    EXPECT_EQ(polish.ticket(2), QStringLiteral("Bilety #2"));
    EXPECT_EQ(english.ticket(1), QStringLiteral("Ticket #1"));
}

TEST(GeneratedTables, NumbersAreFormattedOnlyWhereTheCatalogueAsks) {
    // Polish groups only from five digits on (CLDR's minimum grouping), with a non-breaking space.
    EXPECT_EQ(polish.balance(1234.5), QString::fromUtf8("Saldo: 1234,5"));
    // Five digits before the comma are grouped, the four of 1234,5 are not. The separator is
    // written as an escape because it looks like an ordinary space.
    EXPECT_EQ(polish.balance(12345.5), QString::fromUtf8("Saldo: 12\u00a0345,5"));
    EXPECT_EQ(english.balance(1234.5), QStringLiteral("Balance: 1,234.5"));
    // Without a number format in the catalogue the digits come out plain, even where Polish would
    // group them.
    EXPECT_EQ(polish.members(12345), QString::fromUtf8("12345 członków"));
}

TEST(GeneratedTables, QuotesAndEscapesGiveTheTextByteForByte) {
    // Quoted braces are text and not a placeholder, quotes around a word stay, and a # outside a
    // plural is an ordinary character.
    EXPECT_EQ(polish.braces(QStringLiteral("X")), QString::fromUtf8("{name} to X, a 'to' i 'to' zostają; # też"));
    EXPECT_EQ(english.braces(QStringLiteral("X")), QStringLiteral("{name} is X, 'this' and 'this' stay; # too"));
    // Compared as UTF-8 bytes, so that a lost or doubled invisible character shows. The last
    // sequence has four bytes, a character that QString holds as two code units.
    EXPECT_EQ(polish.escapes().toUtf8(),
              QByteArray("Linia\nDruga\t\"cytat\" \\ twarda\xc2\xa0spacja \xe2\x9a\xa0\xef\xb8\x8f \xf0\x9f\x9a\x80"));
    // A text continued over several lines of the catalogue gives one string without a line break.
    EXPECT_EQ(polish.continued(), QString::fromUtf8("Pierwsza część, druga część."));
    // An empty text is allowed and is not the same as a missing key.
    EXPECT_TRUE(english.empty().isEmpty());
}

namespace {

// The exit code stays -1 when the process did not finish, so such a run passes neither for a
// success (0) nor for a reported error (1).
struct Outcome {
    int exitCode = -1;
    QString errors;
};

// Runs the real generator program in a temporary directory of its own, which is removed with the
// object. The output stays between runs of one object; the rewrite test needs that to compare a
// run with the one before.
class Generator {
public:
    Generator() {
        write("s.h.in", "class S {\npublic:\n    @GETTERS@\n};\n");
        // Only the path is set; nothing in this class creates the directory.
        _output = _dir.filePath("out");
    }

    // A failed assertion leaves only this function, not the calling test. The file is closed when
    // it goes out of scope, so the content is on disk before the generator starts.
    void write(const QString &name, const QByteArray &content) const {
        QFile file(_dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    Outcome run(const QByteArray &pl, const QByteArray &en) const {
        write("pl.catalogue", pl);
        write("en.catalogue", en);
        QProcess process;
        // The arguments below are relative names, and the messages are expected to begin with the
        // same bare names, such as pl.catalogue:2.
        process.setWorkingDirectory(_dir.path());
        // Each --table takes four values: the class, the language, the catalogue and the stem of
        // the files, so s_pl stands for s_pl.h and s_pl.cpp. The program's path is a string
        // literal set by the build.
        process.start(QStringLiteral(ORVANTA_CATALOGUE_GEN),
                      {"--template", "s.h.in", "--output-dir", _output, "--header", "s.h", "--table", "SPl", "pl",
                       "pl.catalogue", "s_pl", "--table", "SEn", "en", "en.catalogue", "s_en"});
        Outcome run;
        // Also false when the program could not be started; the caller then gets -1 and no
        // messages.
        if (!process.waitForFinished(60000))
            return run;
        run.exitCode = process.exitCode();
        run.errors = QString::fromUtf8(process.readAllStandardError());
        return run;
    }

    std::filesystem::path output(const char *name) const { return std::filesystem::path(_output.toStdString()) / name; }

private:
    QTemporaryDir _dir;
    QString _output;
};

// A correct pair that the other cases change from. Polish needs all four plural forms, English
// only one and other.
const QByteArray validPl = "# Login screen\n"
                           "logIn = \"Zaloguj się\"\n"
                           "entryCount(count: int) = \"{count, plural, one {# wpis} few {# wpisy} many {# wpisów} "
                           "other {# wpisu}}\"\n";
const QByteArray validEn = "# Login screen\n"
                           "logIn = \"Log in\"\n"
                           "entryCount(count: int) = \"{count, plural, one {# entry} other {# entries}}\"\n";

} // namespace

TEST(CatalogueGenerator, ABrokenCatalogueStopsWithTheFileTheLineAndTheKey) {
    const struct {
        const char *what;
        QByteArray pl;
        QByteArray en;
        const char *error; // the expected line starts with this
        const char *detail;
    } cases[] = {
        {"a key without English", "a = \"A\"\nb = \"B\"\n", "a = \"A\"\n", "pl.catalogue:2: error: key 'b'",
         "has no text in en.catalogue"},
        {"a key without Polish", "a = \"A\"\n", "a = \"A\"\n\nc = \"C\"\n", "en.catalogue:3: error: key 'c'",
         "has no text in pl.catalogue"},
        {"placeholders differ", "v(version) = \"Wersja {version}\"\n", "v(number) = \"Version {number}\"\n",
         "en.catalogue:1: error: key 'v'", "placeholders (number: QString) differ from (version: QString)"},
        {"a placeholder's type differs", "n(count: int) = \"{count} osób\"\n", "n(count) = \"{count} people\"\n",
         "en.catalogue:1: error: key 'n'", "differ"},
        {"a placeholder the key does not declare", "v = \"Wersja {version}\"\n", "v = \"Version\"\n",
         "pl.catalogue:1: error: key 'v'", "placeholder {version} is not a parameter"},
        {"a declared parameter the text leaves out", "v(version) = \"Wersja\"\n",
         "v(version) = \"Version {version}\"\n", "pl.catalogue:1: error: key 'v'", "parameter version is not used"},
        {"a Polish plural without few",
         "\n\nn(count: int) = \"{count, plural, one {# lekcja} many {# lekcji} other {# lekcji}}\"\n",
         "n(count: int) = \"{count, plural, one {# lesson} other {# lessons}}\"\n", "pl.catalogue:3: error: key 'n'",
         "lacks the form 'few'"},
        {"an English plural without one", validPl,
         "logIn = \"Log in\"\nentryCount(count: int) = \"{count, plural, other {# entries}}\"\n",
         "en.catalogue:2: error: key 'entryCount'", "lacks the form 'one'"},
        {"a form the language does not have",
         "n(count: int) = \"{count, plural, one {a} two {b} few {c} many {d} other {e}}\"\n",
         "n(count: int) = \"{count, plural, one {a} other {b}}\"\n", "pl.catalogue:1: error: key 'n'",
         "the language has no form 'two'"},
        {"a plural over a text parameter", "n(count) = \"{count, plural, one {a} few {b} many {c} other {d}}\"\n",
         "n(count) = \"{count, plural, one {a} other {b}}\"\n", "pl.catalogue:1: error: key 'n'",
         "needs an int or double parameter"},
        {"an unclosed placeholder", "v(version) = \"Wersja {version\"\n", "v(version) = \"Version {version}\"\n",
         "pl.catalogue:1: error: key 'v'", "is not closed"},
        {"a stray closing brace", "a = \"A}\"\n", "a = \"A\"\n", "pl.catalogue:1: error: key 'a'",
         "closes no placeholder"},
        {"an unclosed ICU quote", "a = \"A '{ b\"\n", "a = \"A\"\n", "pl.catalogue:1: error: key 'a'",
         "quote (') is not closed"},
        {"an unsupported placeholder type", "g(who) = \"{who, select, a {x} other {y}}\"\n", "g(who) = \"{who}\"\n",
         "pl.catalogue:1: error: key 'g'", "unsupported type 'select'"},
        {"an unclosed text", "a = \"A\n", "a = \"A\"\n", "pl.catalogue:1: error: key 'a'", "not closed"},
        {"an unknown escape", "a = \"A\\q\"\n", "a = \"A\"\n", "pl.catalogue:1: error: key 'a'", "unknown escape \\q"},
        {"a text without quotes", "a = A\n", "a = \"A\"\n", "pl.catalogue:1: error: key 'a'", "double quotes"},
        {"a line that is not an entry", "a = \"A\"\njust words\n", "a = \"A\"\n",
         "pl.catalogue:2: error:", "expected 'key = \"text\"'"},
        {"a key twice", "a = \"A\"\na = \"B\"\n", "a = \"A\"\n", "pl.catalogue:2: error: key 'a'",
         "appears twice (first on line 1)"},
        {"a hand-written getter's name", "isPolish = \"tak\"\n", "isPolish = \"yes\"\n",
         "pl.catalogue:1: error:", "reserved name"},
        {"a parameter of an unknown type", "n(count: long) = \"{count}\"\n", "n(count: long) = \"{count}\"\n",
         "pl.catalogue:1: error: key 'n'", "type 'long'"},
        {"malformed UTF-8", "a = \"A\xff\"\n", "a = \"A\"\n", "pl.catalogue:1: error: key 'a'", "not valid UTF-8"},
    };
    // One directory for all cases. No run here may succeed, so the output has to stay without a
    // table to the end, and each case overwrites both catalogues of the one before.
    const Generator generator;
    for (const auto &c : cases) {
        const Outcome run = generator.run(c.pl, c.en);
        EXPECT_EQ(run.exitCode, 1) << c.what << "\n" << run.errors.toStdString();
        const QStringList lines = run.errors.split(u'\n', Qt::SkipEmptyParts);
        // One fault may cause more than one message, so any line will do, but the place and the
        // reason have to stand on the same line.
        const bool found = std::any_of(lines.begin(), lines.end(), [&](const QString &line) {
            return line.startsWith(QString::fromUtf8(c.error)) && line.contains(QString::fromUtf8(c.detail));
        });
        EXPECT_TRUE(found) << c.what << ": expected \"" << c.error << " ... " << c.detail << "\", got\n"
                           << run.errors.toStdString();
        // The generator must check everything before it writes, or a build could go on with half
        // of the tables.
        EXPECT_FALSE(std::filesystem::exists(generator.output("s_pl.cpp"))) << c.what << ": wrote a table";
    }
    // Every problem is reported in one run.
    const Outcome run = generator.run("a = \"A}\"\nb = \"B\"\n", "a = \"{x}\"\n");
    // There are three faults here: the stray brace, b without an English text and {x} without a
    // parameter. Stopping at the first would give one line.
    EXPECT_GE(run.errors.count(u'\n'), 3) << run.errors.toStdString();
}

TEST(CatalogueGenerator, AChangedTextRewritesOnlyItsLanguagesTable) {
    const Generator generator;
    ASSERT_EQ(generator.run(validPl, validEn).exitCode, 0);
    const char *files[] = {"s.h", "s_pl.h", "s_pl.cpp", "s_en.h", "s_en.cpp"};
    // Dating the files back a day makes a rewrite visible as a newer time, without waiting between
    // runs or depending on how finely the file system counts.
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
    for (const char *file : files)
        std::filesystem::last_write_time(generator.output(file), old);

    // The same catalogues again touch nothing.
    ASSERT_EQ(generator.run(validPl, validEn).exitCode, 0);
    // Equal times mean that the files were left alone and not written again with the same content,
    // so the build has nothing to compile anew.
    for (const char *file : files)
        EXPECT_EQ(std::filesystem::last_write_time(generator.output(file)), old) << file;

    // A copy, so that the valid text stays as it was; two places are changed, one text and one
    // comment.
    QByteArray changed = validPl;
    changed.replace("Zaloguj się", "Zaloguj");
    // A comment is no text either, and leaves the declarations as they are.
    changed.replace("# Login screen", "# Login screen, the first form");
    ASSERT_EQ(generator.run(changed, validEn).exitCode, 0);
    for (const char *file : files) {
        const bool rewritten = std::filesystem::last_write_time(generator.output(file)) != old;
        // The text itself stands only in the Polish source file. The headers hold declarations,
        // which did not change, and the English files do not depend on the Polish catalogue.
        EXPECT_EQ(rewritten, std::string(file) == "s_pl.cpp") << file;
    }
    QFile table(QString::fromStdString(generator.output("s_pl.cpp").string()));
    ASSERT_TRUE(table.open(QIODevice::ReadOnly));
    // A newer time alone would not show that the new text arrived in the table.
    EXPECT_TRUE(table.readAll().contains("QStringLiteral(\"Zaloguj\")"));

    // A new key changes the declarations.
    ASSERT_EQ(generator.run(changed + "skip = \"Pomiń\"\n", validEn + "skip = \"Skip\"\n").exitCode, 0);
    // The new key needs a getter in the shared class and in both languages, so this time all five
    // files have to be written.
    for (const char *file : files)
        EXPECT_NE(std::filesystem::last_write_time(generator.output(file)), old) << file;
}
