#pragma once

#include "features/masterclass/models/masterclass_models.h"

#include <QColor>
#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QLabel;
class QPlainTextEdit;
class QStackedWidget;
class QTabBar;
class QVBoxLayout;

// One lesson of a module: its materials, practical task, notes and quiz in three tabs, with a
// bottom bar saying what the member can do next. Passing the quiz completes the lesson, and only
// a completed lesson leads on to the next one; the previous and next lessons replace this page.
// Progress is read once on opening and every change is written to the store at once.
class MasterclassLessonScreen final : public QWidget {
    Q_OBJECT
public:
    MasterclassLessonScreen(MasterclassModule module, MasterclassLesson lesson, QColor accentColor,
                            QWidget *parent = nullptr);
    // Stores notes typed within the last pause instead of dropping them.
    ~MasterclassLessonScreen() override;

    // What the middle of the bottom bar offers.
    enum class CentralElement { completeLesson, nextLesson, quizHint, moduleCompleted };
    static CentralElement centralElementFor(bool isCompleted, bool quizPassed, bool isLastLesson);
    // The neighbours by `order` as positions in the module's list; none out of range.
    static std::optional<int> previousLessonIndex(const MasterclassModule &module, const MasterclassLesson &lesson);
    static std::optional<int> nextLessonIndex(const MasterclassModule &module, const MasterclassLesson &lesson);
    // Where the video placeholder's grid draws its lines along an edge of `extent` pixels.
    static QList<int> gridLinePositions(int extent);

    const MasterclassLesson &lesson() const { return _lesson; }
    bool isLoaded() const { return _loaded; }
    bool isCompleted() const { return _isCompleted; }
    bool quizPassed() const { return _quizPassed; }
    QList<bool> homeworkStatus() const { return _homeworkStatus; }
    QString currentSectionId() const;
    void showSection(const QString &id);
    QPlainTextEdit *notesField() const { return _notesField; }
    // Under the field: how much of the note's limit is used, and whether the server refused a record of this lesson.
    QLabel *notesLength() const { return _notesLength; }
    QLabel *notesRefusal() const { return _notesRefusal; }

    // The state operations the buttons run, open to tests.
    QCoro::Task<> _markAsCompleted();
    void _goToNextLesson();
    void _goToPreviousLesson();
    QCoro::Task<> _onQuizCompleted(int score, bool passed);
    QCoro::Task<> toggleHomework(int index, bool ticked);
    void retryQuiz();

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct LessonSection {
        QString id;
        QString titleKey;
        QString icon;
    };

    void _buildSections();
    QCoro::Task<> _loadData();
    void build();
    QWidget *buildHeader();
    QString _getLocalizedTitle(const QString &titleKey) const;
    void switchTab(int index);
    void layOutColumns();
    void refresh();

    void _buildBottomBar();
    QWidget *_buildMainButton(const QString &icon, const QString &label, const char *name);
    QWidget *_buildNavButton(const QString &icon, bool disabled, const char *name);
    void _buildQuizSection();
    QWidget *_buildQuizPassedState();

    // The content and notes tabs.
    QWidget *_buildContentSection();
    QWidget *_buildVideoPlaceholder();
    QWidget *_buildSectionHeader(const QString &icon, const QString &title, std::optional<QColor> colour = {},
                                 std::optional<QString> subtitle = {});
    QWidget *_buildMaterialContent(const LessonMaterial &material);
    QWidget *_buildFormattedContent(const QString &content);
    QWidget *_buildHomeworkInline();
    QWidget *_buildHomeworkTask(const QString &text, int index, bool ticked);
    QWidget *_buildQuizCTA();
    QWidget *_buildNotesSection();
    void _onNotesChanged(const QString &text);
    void refreshHomework();
    void refreshQuizCard();

    bool english() const;
    bool polish() const;

    MasterclassModule _module;
    MasterclassLesson _lesson;
    QColor _accent;

    QList<LessonSection> _sections;
    bool _loaded = false;
    bool _isCompleted = false;
    bool _quizPassed = false;
    QTimer _notesSaveTimer;
    QString _pendingNotes;
    bool _fillingNotes = false;
    QList<bool> _homeworkStatus;

    QVBoxLayout *_root = nullptr;
    QTabBar *_tabBar = nullptr;
    QStackedWidget *_tabs = nullptr;
    QList<QWidget *> _columns; // the width-limited column of each tab
    QLabel *_headerCheck = nullptr;
    QWidget *_bottomBar = nullptr;
    QHBoxLayout *_bottomRow = nullptr;
    QWidget *_quizHolder = nullptr;
    QPointer<QWidget> _quizContent;
    QWidget *_homeworkList = nullptr;
    QWidget *_quizCard = nullptr;
    QPlainTextEdit *_notesField = nullptr;
    QLabel *_notesLength = nullptr;
    QLabel *_notesRefusal = nullptr;
    int _notesChars = 0; // the field's length before the latest edit
    void _showNotesLength();
    void _showRefusal();
};
