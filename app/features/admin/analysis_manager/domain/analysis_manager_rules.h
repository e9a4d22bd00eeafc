#pragma once

#include "features/analyses/trader_analyses_service.h"
#include "features/analyses/trader_analysis.h"
#include "features/analyses/trader_analysis_section.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// The rules of the analysis manager that need no screen: what the forms send, what each check
// says, and what the page shows when.
namespace analysis_manager {

// The page shows its three panes from this width on, and the list pane its card look from this
// window width on.
inline constexpr int wideFrom = 1200;
bool isWide(int width);

// Which panes show and how the page's row shares its width: the list, editor and sections panes
// between two outer stretches, in that order.
struct PaneLayout {
    bool threePanes = false;
    bool cardLook = false;
    std::array<int, 5> stretches{};
};
PaneLayout paneLayout(int pageWidth, int windowWidth);

// The editor form (and the edit dialog) as typed.
struct AnalysisForm {
    QString title;
    QString subtitle;
    QString introduction;
    QString coverUrl;
    QString tags;
    QString visibility = QStringLiteral("public");
    QString analysisType = QStringLiteral("daily");
    bool published = false;
};
// The form's five text fields, in the order the editor shows them.
enum class FormText { Title, Subtitle, Introduction, CoverUrl, Tags };
QString &textOf(AnalysisForm &form, FormText field);
// The form filled from an analysis: tags joined with ", ", absent texts empty.
AnalysisForm formOf(const TraderAnalysis &analysis);
// Split at every ",", trimmed, empty pieces dropped, in their order.
QStringList splitTags(const QString &text);
// The eight columns every save sends: title trimmed; subtitle, introduction and cover trimmed or
// null when blank; the tags split; visibility, publish flag and type as chosen.
QJsonObject analysisUpdate(const AnalysisForm &form);
// The editor's save refuses a blank title with "Tytuł jest wymagany".
std::optional<QString> saveProblem(const AnalysisForm &form);

// The required fields of the dialogs: "Wpisz tytuł" and "Wpisz wprowadzenie" for a blank one.
std::optional<QString> titleProblem(const std::optional<QString> &typed);
std::optional<QString> introductionProblem(const std::optional<QString> &typed);

// A pending section of the new-analysis dialog.
struct SectionDraft {
    QString title;
    QString content;
    std::optional<QString> imageUrl;
};
// A draft's image address as typed: none while the field is empty.
std::optional<QString> draftImage(const QString &typed);
// "Sekcja N: Tytuł i treść są wymagane" for the first draft (counted from 1) whose title or
// content is blank; nothing when every draft is complete.
std::optional<QString> incompleteDraft(const QList<SectionDraft> &drafts);
// The creation's section maps in order: "title" and "contentMd" trimmed, "imageUrl" trimmed or
// null when blank.
QList<TraderAnalysesService::SectionDraft> sectionMaps(const QList<SectionDraft> &drafts);

// A new analysis as the create procedure gets it: title and subtitle trimmed (no subtitle when
// blank), the introduction as typed, the drafts as sectionMaps makes them.
struct NewAnalysis {
    QString title;
    std::optional<QString> subtitle;
    QString introduction;
    QString visibility;
    QString analysisType;
    QList<TraderAnalysesService::SectionDraft> sections;
};
NewAnalysis newAnalysisOf(const QString &title, const QString &subtitle, const QString &introduction,
                          const QString &visibility, const QString &analysisType, const QList<SectionDraft> &drafts);

// A creation that failed: the database's code and message when the database refused it, else
// none and the failure's text (no answer at all counts as no refusal).
struct CreationFailure {
    std::optional<QString> databaseCode;
    QString message;
};
// The row policies' refusal ("42501") gets the permissions alert; anything else one line.
bool needsPermissionAlert(const CreationFailure &failure);
// "Błąd bazy danych: " and the database's message, else "Błąd przy dodawaniu: " and the failure's.
QString creationFailureLine(const CreationFailure &failure);

// A section added from its dialog: title and content trimmed, the image trimmed or none when blank.
struct SectionFields {
    QString title;
    QString content;
    std::optional<QString> imageUrl;
};
SectionFields newSectionOf(const QString &title, const QString &content, const QString &imageUrl);
// A section edit: title, content and image each trimmed, or null when blank.
QJsonObject sectionChanges(const QString &title, const QString &content, const QString &imageUrl);
// A section's title line: "Bez tytułu" without one.
QString sectionTitleText(const TraderAnalysisSection &section);
// A section's content line: up to 100 characters whole, longer ones cut to 100 and "...".
QString contentPreview(const QString &content);

// A follow-up is sent trimmed; nothing left is refused with "Wprowadź treść aktualizacji".
QString updateMessage(const QString &typed);
std::optional<QString> updateProblem(const QString &typed);
// The age of an update in whole units: days, else hours, else "Przed chwilą" under a minute
// (and for a time in the future), else minutes.
QString ageText(const QDateTime &time, const QDateTime &now);

// The delete question, with the analysis's title in quotes.
QString deleteQuestion(const QString &title);

// The chips of a list item, in order: its type (anything but "daily" is weekly), its visibility
// (anything but "premium" is public) and, when published, the published chip.
enum class Chip { Daily, Weekly, Premium, Public, Published };
QList<Chip> chipsOf(const TraderAnalysis &analysis);

// What a live block shows for its state: an error line over whatever else it shows, a failure
// alone in the middle, the loading ring, the empty note, or its rows.
struct BlockView {
    bool errorLine = false;
    bool errorAlone = false;
    bool loading = false;
    bool emptyNote = false;
    bool rows = false;

    bool operator==(const BlockView &) const = default;
};
// The analysis list: a failure before any delivery stands alone; after one, the error line tops
// the rows (or the empty note) the list had.
BlockView listView(bool loaded, bool failed, bool empty);
// The sections and follow-ups: a failure shows its line, over the rows it had, and neither the
// ring nor the empty note.
BlockView blockView(bool loaded, bool failed, bool empty);

} // namespace analysis_manager
