#pragma once

#include "features/admin/analysis_manager/domain/analysis_manager_rules.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class DeskField;
class ProgressRing;
class QPushButton;
class QVBoxLayout;

namespace analysis_manager {

class Choices;

// The new-analysis dialog: title, subtitle, introduction, optional section drafts, visibility and
// type. Its owner runs the creation on `create`; `busy` holds while one runs.
class NewAnalysisDialog final : public QWidget {
public:
    explicit NewAnalysisDialog(QWidget *parent);

    QSize sizeHint() const override { return {560, 820}; }

    void setBusy(bool on);
    // The creation as typed.
    NewAnalysis typed() const;

    DeskField *title;
    DeskField *subtitle;
    DeskField *introduction;
    Choices *visibility;
    Choices *type;
    QPushButton *cancel;
    QPushButton *create;
    QList<SectionDraft> drafts;
    bool busy = false;

private:
    // One card per pending section, numbered from 1; typing stores into its draft at once.
    void renderDrafts();

    QVBoxLayout *_draftColumn;
    QPointer<QWidget> _draftHolder;
    ProgressRing *_ring = nullptr;
};

} // namespace analysis_manager
