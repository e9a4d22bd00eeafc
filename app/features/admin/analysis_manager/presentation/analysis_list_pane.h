#pragma once

#include "features/admin/analysis_manager/data/analysis_manager_data.h"

#include <QWidget>

#include <functional>

class QFrame;
class QVBoxLayout;

namespace analysis_manager {

// The list of every active analysis: a card beside the other panes in a wide window, else the
// page's full width, darker and bare. A tap on an item selects it, its menu button asks for its
// actions.
class AnalysisListPane final : public QWidget {
public:
    explicit AnalysisListPane(QWidget *parent);

    // The card look for a window at least 1200 wide; else the full width, darker, bare.
    void setLook(bool card);
    bool cardLook() const { return _cardLook; }
    // A fresh live query: the ring shows until it answers.
    void reload();

    std::function<void(const TraderAnalysis &)> onSelect;
    std::function<void(const TraderAnalysis &)> onMenu;

private:
    void render();
    QWidget *chip(Chip kind);
    QWidget *_buildAnalysisListItem(const TraderAnalysis &analysis);

    QVBoxLayout *_outer;
    QFrame *_card;
    QWidget *_header;
    QVBoxLayout *_listColumn;
    QWidget *_content = nullptr;
    bool _cardLook = false;
    LiveList<TraderAnalysis> _analyses;
};

} // namespace analysis_manager
