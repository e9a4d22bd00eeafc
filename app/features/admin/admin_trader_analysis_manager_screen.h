#pragma once

#include "features/admin/analysis_manager/domain/analysis_manager_rules.h"
#include "features/analyses/trader_analysis.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

class QHBoxLayout;

namespace analysis_manager {
class AnalysisEditorPane;
class AnalysisListPane;
class AnalysisSectionsPane;
class NewAnalysisDialog;
} // namespace analysis_manager

// The administrators' desk for the trader analyses: the list of every active analysis, the
// selected one's basic information and its sections and follow-ups side by side on a wide page,
// the item menu's edit dialog and soft delete, and the new-analysis dialog. Anyone but an
// administrator sees a no-access view and nothing is read; the back end refuses a member's writes
// whatever this page shows. Its texts are Polish, with a few in both languages.
//
// The page holds the selection and the editor's form; its panes and dialogs live under
// analysis_manager/presentation, its reads and writes under data and its rules under domain.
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

    QCoro::Task<> _createAnalysis(QPointer<analysis_manager::NewAnalysisDialog> dialog);
    QCoro::Task<> _saveAnalysis(TraderAnalysis analysis, analysis_manager::AnalysisForm form);
    QCoro::Task<> _addUpdate(TraderAnalysis analysis, QString text);
    // The item menu and its two dialogs (analysis_manager/presentation/analysis_item_dialogs.cpp).
    QCoro::Task<> _showAnalysisActions(TraderAnalysis analysis);
    QCoro::Task<> _showEditAnalysisDialog(TraderAnalysis analysis);
    QCoro::Task<> _showDeleteConfirmation(TraderAnalysis analysis);
    void showPermissionAlert();

    std::optional<TraderAnalysis> _selected;
    analysis_manager::AnalysisForm _form;
    bool _threePanes = false;
    bool _listening = false;
    std::optional<bool> _wideWindow;

    QWidget *_manager = nullptr;
    QWidget *_noAccess = nullptr;
    QHBoxLayout *_row = nullptr;
    analysis_manager::AnalysisListPane *_list = nullptr;
    analysis_manager::AnalysisEditorPane *_editor = nullptr;
    analysis_manager::AnalysisSectionsPane *_sections = nullptr;
};
