#pragma once

// The completeness check of the built-in lesson catalogue: every listed module against the facts
// of its catalogue row and of its own content table, every text against the authoring rules of the
// lesson markup. It reports every problem at once, each as "<module> / <id> / <field>: <what>".

#include "features/masterclass/models/masterclass_models.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace masterclass_testing {

// One row of the catalogue table: where a module stands and what its lessons are.
struct CatalogueRow {
    QString id;
    int order = 0;
    int lessons = 0;
    int minutes = 0;
    QString lessonPrefix; // "p1", "s13": module 12 and later run one ahead of their number
    int firstLesson = 0;  // n of the first "<prefix>_l<n>"
};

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
};

// The catalogue's nineteen rows and the content tables of the modules that have landed.
const QList<CatalogueRow> &catalogueRows();
const QList<ContentFacts> &contentFacts();

// Checks the modules against these rows and tables. The totals of the whole catalogue are checked
// once every row's module is present.
QStringList checkCatalogue(const QList<const MasterclassModule *> &modules, const QList<CatalogueRow> &rows,
                           const QList<ContentFacts> &facts);

// The built-in lists against the tables above.
QStringList checkBuiltInCatalogue();

} // namespace masterclass_testing
