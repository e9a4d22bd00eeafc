#pragma once

#include "features/analyses/trader_analyses_service.h"
#include "features/analyses/trader_analysis.h"

#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QHBoxLayout;

// The rules of the analysis manager that need no screen.
namespace analysis_manager {

// The page shows its three panes from this width on, and the list pane its card look from this
// window width on.
inline constexpr int wideFrom = 1200;
bool isWide(int width);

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
// The form filled from an analysis: tags joined with ", ", absent texts empty.
AnalysisForm formOf(const TraderAnalysis &analysis);
// Split at every ",", trimmed, empty pieces dropped, in their order.
QStringList splitTags(const QString &text);
// The eight columns every save sends: title trimmed; subtitle, introduction and cover trimmed or
// null when blank; the tags split; visibility, publish flag and type as chosen.
QJsonObject analysisUpdate(const AnalysisForm &form);

// A pending section of the new-analysis dialog.
struct SectionDraft {
    QString title;
    QString content;
    std::optional<QString> imageUrl;
};
// "Sekcja N: Tytuł i treść są wymagane" for the first draft (counted from 1) whose title or
// content is blank; nothing when every draft is complete.
std::optional<QString> incompleteDraft(const QList<SectionDraft> &drafts);
// The creation's section maps in order: "title" and "contentMd" trimmed, "imageUrl" trimmed or
// null when blank.
QList<TraderAnalysesService::SectionDraft> sectionMaps(const QList<SectionDraft> &drafts);

// A section edit: title, content and image each trimmed, or null when blank.
QJsonObject sectionChanges(const QString &title, const QString &content, const QString &imageUrl);
// A section's content line: up to 100 characters whole, longer ones cut to 100 and "...".
QString contentPreview(const QString &content);
// The age of an update in whole units: days, else hours, else "Przed chwilą" under a minute
// (and for a time in the future), else minutes.
QString ageText(const QDateTime &time, const QDateTime &now);

} // namespace analysis_manager

// The administrators' desk for the trader analyses: the list of every active analysis, the
// selected one's basic information and its sections and follow-ups side by side on a wide page,
// the item menu's edit dialog and soft delete, and the new-analysis dialog. Anyone but an
// administrator sees a no-access view and nothing is read; the back end refuses a member's writes
// whatever this page shows. Its texts are Polish, with a few in both languages.
class AdminTraderAnalysisManagerScreen final : public QWidget {
    Q_OBJECT
public:
    explicit AdminTraderAnalysisManagerScreen(QWidget *parent = nullptr);
    ~AdminTraderAnalysisManagerScreen() override;

    bool showsManager() const { return _manager != nullptr; }
    bool showsThreePanes() const { return _threePanes; }
    // A copy made when it was selected; later list deliveries do not replace it.
    const std::optional<TraderAnalysis> &selectedAnalysis() const { return _selected; }
    const analysis_manager::AnalysisForm &form() const { return _form; }

    void _onSelectAnalysis(const TraderAnalysis &analysis);
    void _onAddAnalysisPressed();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    class ListPane;
    class EditorPane;
    class SectionsUpdatesPane;
    class NewAnalysisDialog;

    void refresh();
    QWidget *buildManager();
    QWidget *buildNoAccess();
    void applyLayout();
    // The rebuild after a selection, a choice, a save or a change of layout: the panes re-open
    // their live queries and show the form's state.
    void rebuild();
    void _loadAnalysisData(const TraderAnalysis &analysis);
    void _onSaved();
    void setChoice(const QString &visibility, const QString &analysisType, bool published);

    QCoro::Task<> _createAnalysis(QPointer<NewAnalysisDialog> dialog);
    QCoro::Task<> _saveAnalysis(TraderAnalysis analysis, analysis_manager::AnalysisForm form);
    QCoro::Task<> _showAnalysisActions(TraderAnalysis analysis);
    QCoro::Task<> _showEditAnalysisDialog(TraderAnalysis analysis);
    QCoro::Task<> _showDeleteConfirmation(TraderAnalysis analysis);
    QCoro::Task<> _addUpdate(TraderAnalysis analysis, QString text);

    std::optional<TraderAnalysis> _selected;
    analysis_manager::AnalysisForm _form;
    bool _threePanes = false;
    bool _listening = false;
    std::optional<bool> _wideWindow;

    QWidget *_manager = nullptr;
    QWidget *_noAccess = nullptr;
    QHBoxLayout *_row = nullptr;
    ListPane *_list = nullptr;
    EditorPane *_editor = nullptr;
    SectionsUpdatesPane *_sections = nullptr;
};
