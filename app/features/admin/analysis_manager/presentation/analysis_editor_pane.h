#pragma once

#include "features/admin/analysis_manager/domain/analysis_manager_rules.h"

#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class DeskField;
class QCheckBox;
class QLabel;
class QStackedLayout;

namespace analysis_manager {

class Choices;

// The selected analysis's basic information: its five texts, its visibility, type and publish
// switch, and the save button; before a selection, a hint to pick one.
class AnalysisEditorPane final : public QWidget {
public:
    explicit AnalysisEditorPane(QWidget *parent);

    // The selected analysis's title as it was when selected (the hint without one).
    void showSelection(const std::optional<TraderAnalysis> &selected);
    void fillTexts(const AnalysisForm &form);
    void showChoices(const AnalysisForm &form);

    std::function<void(FormText, const QString &)> onTextEdited;
    std::function<void(const QString &)> onVisibilityChosen;
    std::function<void(const QString &)> onTypeChosen;
    std::function<void(bool)> onPublishedToggled;
    std::function<void()> onSave;

private:
    DeskField *_buildTextField(QWidget *parent, const QString &name, const QString &hint, const QString &label,
                               int maxLines = 1);
    void _buildBasicInfoForm(QWidget *body);

    QStackedLayout *_stack;
    QLabel *_title;
    std::array<DeskField *, 5> _fields{};
    Choices *_visibility = nullptr;
    Choices *_type = nullptr;
    QCheckBox *_published = nullptr;
};

} // namespace analysis_manager
