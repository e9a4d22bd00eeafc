#pragma once

#include "features/masterclass/models/masterclass_models.h"
#include "features/masterclass/models/module_progress.h"

#include <QColor>
#include <QCoroTask>
#include <QWidget>

#include <optional>

class QLabel;
class QStackedWidget;
class QVBoxLayout;
namespace masterclass_ui {
class ThinBar;
}

// One module's lessons as cards (done, open or locked) under its progress. For a signed-in member
// a lesson opens once the quiz of the lesson before it is passed; a member who is not signed in
// sees every lesson open and is sent to the profile gate by any tap.
class MasterclassModuleScreen final : public QWidget {
    Q_OBJECT
public:
    MasterclassModuleScreen(MasterclassModule module, QColor accentColor, QWidget *parent = nullptr);

    // Only the previous lesson's passed quiz opens a lesson; the first is always open.
    static bool isLessonOpen(const std::optional<ModuleProgress> &progress, const MasterclassModule &module, int index,
                             bool signedIn);

    bool isLoading() const { return _loading; }
    const std::optional<ModuleProgress> &progress() const { return _progress; }
    // What a tap on the card of the lesson at `index` does.
    void tapLesson(int index);

    QCoro::Task<> _loadProgress();

protected:
    void changeEvent(QEvent *event) override;

private:
    QCoro::Task<> _openLesson(int index);
    bool signedIn() const;
    void rebuild();
    QWidget *buildHeader();
    QWidget *_buildProgressSection();
    QWidget *_buildLessonCard(int index);
    QWidget *_buildLessonStat(const QString &icon, const QString &text, const QColor &colour, QWidget *parent);
    int completed() const;

    MasterclassModule _module;
    QColor _accent;
    std::optional<ModuleProgress> _progress;
    bool _loading = true;
    bool _builtSignedIn = false; // whether the last build saw a session

    QVBoxLayout *_root;
    QLabel *_headerPill = nullptr;
    masterclass_ui::ThinBar *_headerBar = nullptr;
    QStackedWidget *_body = nullptr;
    QVBoxLayout *_list = nullptr;
};
