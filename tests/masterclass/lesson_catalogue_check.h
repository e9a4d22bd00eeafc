#pragma once

// The completeness check of the built-in lesson catalogue: every listed module against the facts
// of its catalogue row and of its own content table, every text against the authoring rules of the
// lesson markup and of its section layout. It reports every problem at once, each as
// "<module> / <id> / <field>: <what>".

#include "features/masterclass/models/masterclass_models.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

namespace masterclass_testing {

// The conventions a module was written to. The fundamentals and the trader's environment share
// one set; the practice, supplementary and analysis modules share the lesson format with family
// values of their own (quiz titles, subtitles, minutes, layouts).
// The meta-thinking module follows the analysis lesson format in plain-language texts of its own.
enum class Family { foundations, practice, supplementary, analysis, meta };

// One row of the catalogue table: where a module stands and what its lessons are. The rows stand
// in list order, which is the order the course shows and counts them in, whatever their `order`.
struct CatalogueRow {
    QString id;
    int order = 0;
    int lessons = 0;
    int minutes = 0;
    QString lessonPrefix;  // "p1", "s13": module 12 and later run one ahead of their number
    int firstLesson = 0;   // n of the first "<prefix>_l<n>"
    QStringList lessonIds; // the ids in order where they are not "<prefix>_l<n>" (see numberedLessons)
    Family family = Family::foundations;
    QString category; // the category whose totals it counts in; empty: the id up to its first "_"
};

// A section layout, known by its heading set. Headings are given without their "## ".
struct Layout {
    QString name;
    bool titleHeading = false;     // opens with "# " and the lesson title
    bool rules = false;            // a "---" closes every section, the last one too
    bool partRules = false;        // a "---" stands above every part between the first and last sections
    QStringList headings;          // in order; a heading ending in "*" is a prefix; empty: topic headings
    QList<QStringList> headingsEn; // the English variants of each heading
    QString closing;               // a last section of one line
    QString closingEn;
    QString lastLineEmoji; // what the last line of the text begins with, if anything
};

// The layouts of the lesson format: the question layout of the practice modules, the beginner
// layout of the supplementary ones and the emoji-heading layouts of the analysis modules.
namespace layouts {
const Layout &question();
const Layout &beginner();
const Layout &appLink();     // also called the key-idea layout
const Layout &flawedModel(); // "BŁĘDNY MODEL"; also called the misconception layout
const Layout &competence();  // also called the beginner-versus-trader layout
const Layout &lessonGoal();
const Layout &thinkingError(); // "(BŁĘDNIE)"; also called the misconception layout
const Layout &plainLanguage();
const Layout &moduleSummary(); // the meta-thinking module's closing summary
} // namespace layouts

// What a module's own content table fixes beyond the catalogue's common rules.
struct ContentFacts {
    QString module;
    QHash<QString, int> correctIndexes; // question id → the index when it is not 1
    QSet<QString> identicalOptions;     // questions whose two option lists may be the same
    QSet<QString> polishInEnglish;      // material or question ids whose English may hold Polish letters
    QSet<QString> openingHeading;       // materials that open with a "## " heading
    QSet<QString> closingRemember;      // materials whose last "## " section is "Zapamiętaj" / "Remember"
    QSet<QString> withoutSections;      // materials whose section heads are bold lines, no "## "
    QSet<QString> spacedSections;       // materials whose later "## " headings follow two blank lines
    QHash<QString, int> lineBreaks;     // material → its lines ending in two spaces, in each language
    QHash<QString, int> lineBreaksEn;   // where the English text has another number of them
    bool dotBullets = false;            // whether its texts may use "•" bullets

    // The lesson format's modules.
    const Layout *layout = nullptr;                           // the layout of its materials
    QHash<QString, const Layout *> materialLayouts;           // materials that follow another one
    QStringList englishHeadings;                              // the English variants this module chose
    QStringList polishHeadings;                               // the words it gives an open heading ("📋 *")
    QHash<QString, QPair<QStringList, QStringList>> headings; // material → its own "## " sequence
    QHash<QString, QString> openings; // "<material>" or "<material>/en" → an opening heading other than the title's
    int options = 4;                  // options of every question not listed below; 4 in the supplementary family
    QHash<QString, int> optionCounts; // questions with another number of options than `options`
    QSet<QString> trueFalse;          // "Prawda" / "Fałsz" questions
    QHash<QString, QPair<QStringList, QStringList>> namedPairs; // true/false items with a pair of their own
    QSet<QString> verdictless;                          // true/false explanations that do not open with the verdict
    QHash<QString, QString> filler;                     // filler question → its English third option
    QHash<QString, QPair<QString, QString>> quizTitles; // quiz id → a title of its own
    bool goalIsDescription = false; // whether a lesson-goal text states its goal in the lesson's description
};

// The lesson ids "<stem>1" to "<stem><count>", for the modules that number their lessons so.
QStringList numberedLessons(const QString &stem, int count);

// The catalogue's rows and the content tables of the modules that have landed.
const QList<CatalogueRow> &catalogueRows();
const QList<ContentFacts> &contentFacts();

// Checks the modules against these rows and tables. A category's totals are checked once every
// row of it has its module in the list.
QStringList checkCatalogue(const QList<const MasterclassModule *> &modules, const QList<CatalogueRow> &rows,
                           const QList<ContentFacts> &facts);

// The whole built-in course, as the landing walks it, against the tables above.
QStringList checkBuiltInCatalogue();

} // namespace masterclass_testing
