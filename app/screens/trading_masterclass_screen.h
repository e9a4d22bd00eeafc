#pragma once

#include "features/masterclass/models/masterclass_models.h"
#include "features/masterclass/models/module_progress.h"

#include <QColor>
#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QWidget>

#include <functional>

class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
namespace masterclass_ui {
class ThinBar;
}

// The entry to the masterclass course: the member's overall progress over the whole course, then
// the four course sections, each a banner and one card per module. A card opens the module for a
// signed-in member and sends anyone else to the profile gate.
class TradingMasterclassScreen final : public QWidget {
    Q_OBJECT
public:
    // A shown section: its banner's category, its cards' modules and its fixed colour and icon
    // (the category's own colour and icon name are not used).
    struct Section {
        const MasterclassCategory *category;
        QList<const MasterclassModule *> modules;
        QColor colour;
        QString icon;
    };

    explicit TradingMasterclassScreen(QWidget *parent = nullptr);

    static QList<Section> sections();
    // Replaces the shown sections (an empty function restores the course's); tests only.
    static void setSectionsForTesting(std::function<QList<Section>()> sections);
    // The header cuts the percentage, the progress card rounds it (halves away from zero).
    static int headerPercent(double overall);
    static int cardPercent(double overall);

    bool isLoading() const { return _loading; }
    int completedCount() const { return _completed; }
    int totalCount() const { return _total; }
    double overall() const { return _overall; }
    // What a tap on a module card does.
    void openModule(const MasterclassModule &module, const QColor &colour);

    QCoro::Task<> _loadProgress();

protected:
    void changeEvent(QEvent *event) override;

private:
    QCoro::Task<> _openModule(MasterclassModule module, QColor colour);
    void rebuild();
    QWidget *_buildProgressCard();
    QWidget *_buildSectionBanner(const Section &section);
    QWidget *_buildModuleCard(const MasterclassModule &module, const QColor &colour);
    QWidget *_buildModuleStat(const QString &icon, const QString &text, QWidget *parent);
    // Names the lessons whose records the server refused at the last push.
    QWidget *_buildRefusedNotice();

    double _overall = 0;
    int _completed = 0;
    int _total = 0;
    QMap<QString, ModuleProgress> _progress;
    QList<std::pair<QString, bool>> _refused; // lesson id, whether it was the note
    bool _loading = true;

    QVBoxLayout *_root;
};
