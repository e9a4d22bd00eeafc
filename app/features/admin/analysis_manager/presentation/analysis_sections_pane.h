#pragma once

#include "features/admin/analysis_manager/data/analysis_manager_data.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QStackedLayout;
class QVBoxLayout;

namespace analysis_manager {

// The selected analysis's sections (add, edit, delete, a grab handle) and its follow-ups with the
// input for a new one; before a selection, a hint. Its dialogs show over `page`.
class AnalysisSectionsPane final : public QWidget {
public:
    explicit AnalysisSectionsPane(QWidget *page);

    QLineEdit *updateInput() const { return _updateInput; }
    // Fresh live queries for this analysis; none and the hint without one.
    void showAnalysis(const std::optional<QString> &analysisId);

    // The follow-up as typed, on the send button or Enter.
    std::function<void(const QString &)> onSendUpdate;

private:
    void renderSections();
    QWidget *_buildSectionItem(QWidget *parent, const TraderAnalysisSection &section, int index);
    void renderUpdates();
    QCoro::Task<> _showAddSectionDialog();
    QCoro::Task<> _showEditSectionDialog(TraderAnalysisSection section);
    QCoro::Task<> _deleteSection(QString id);

    QWidget *_page;
    std::optional<QString> _analysisId;
    QStackedLayout *_stack;
    QVBoxLayout *_sectionsColumn;
    QVBoxLayout *_updatesColumn;
    QPointer<QWidget> _sectionsHolder;
    QPointer<QWidget> _updatesHolder;
    QLineEdit *_updateInput;
    LiveList<TraderAnalysisSection> _sections;
    LiveList<TraderAnalysisUpdate> _updates;
};

} // namespace analysis_manager
