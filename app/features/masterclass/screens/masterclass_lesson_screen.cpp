#include "features/masterclass/screens/masterclass_lesson_screen.h"

#include "features/analyses/bilingual_text.h"
#include "features/masterclass/services/masterclass_progress_service.h"
#include "features/masterclass/widgets/masterclass_quiz_widget.h"

#include "core/detached.h"
#include "features/masterclass/widgets/masterclass_widgets.h"
#include "l10n/s.h"
#include "providers/locale_provider.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "widgets/clamped_label.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

namespace {

const S &texts(bool polish) {
    return S::forLanguage(polish ? u"pl" : u"en");
}

using masterclass_ui::iconLabel;
using masterclass_ui::plainLabel;
using masterclass_ui::white;
using Text = BilingualText;
const Text kLessonBadge{"LEKCJA", "LESSON"};
const Text kCompleteLesson{"Ukończ lekcję", "Complete lesson"};
const Text kNextLesson{"Następna lekcja", "Next lesson"};
const Text kQuizHint{"Zalicz quiz, aby przejść do następnej lekcji", "Pass the quiz to continue to the next lesson"};
const Text kModuleCompleted{"Moduł ukończony!", "Module completed!"};
const Text kLessonCompleted{"Lekcja ukończona! 🎉", "Lesson completed! 🎉"};
const Text kQuizPassed{"Quiz zaliczony! 🎉", "Quiz passed! 🎉"};
const Text kGreatJob{"Świetna robota! Możesz przejść do następnej lekcji.",
                     "Great job! You can proceed to the next lesson."};
const Text kGreatJobLastLesson{"Świetna robota! To była ostatnia lekcja: moduł ukończony.",
                               "Great job! That was the last lesson: the module is finished."};
const Text kRetryQuiz{"Rozwiąż ponownie", "Retry quiz"};

constexpr int kTabAnimationMs = 200;

} // namespace

MasterclassLessonScreen::MasterclassLessonScreen(MasterclassModule module, MasterclassLesson lesson, QColor accentColor,
                                                 QWidget *parent)
    : QWidget(parent), _module(std::move(module)), _lesson(std::move(lesson)), _accent(accentColor) {
    setObjectName(QStringLiteral("masterclass_lesson_screen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        OrvantaTheme::css(QStringLiteral("QWidget#masterclass_lesson_screen { background: @shellBackground; }")));
    _notesSaveTimer.setSingleShot(true);
    _notesSaveTimer.setInterval(500);
    connect(&_notesSaveTimer, &QTimer::timeout, this,
            [this] { runDetached(MasterclassProgressService::saveLessonNotes(_lesson.id, _pendingNotes)); });
    _buildSections();
    _root = new QVBoxLayout(this);
    _root->setContentsMargins(0, 0, 0, 0);
    _root->setSpacing(0);
    build();
    runDetached(_loadData());
}

MasterclassLessonScreen::~MasterclassLessonScreen() {
    // Closing right after typing would otherwise lose the last words.
    if (_notesSaveTimer.isActive()) {
        _notesSaveTimer.stop();
        runDetached(MasterclassProgressService::saveLessonNotes(_lesson.id, _pendingNotes));
    }
}

void MasterclassLessonScreen::_buildSections() {
    _sections = {{QStringLiteral("content"), QStringLiteral("masterclassLesson"), QStringLiteral("menu_book")},
                 {QStringLiteral("notes"), QStringLiteral("masterclassNotes"), QStringLiteral("edit_note")},
                 {QStringLiteral("quiz"), QStringLiteral("masterclassQuiz"), QStringLiteral("quiz")}};
}

bool MasterclassLessonScreen::english() const {
    return LocaleProvider::effectiveLanguageCode(this) == QLatin1String("en");
}

bool MasterclassLessonScreen::polish() const {
    return S::of(this).isPolish();
}

std::optional<int> MasterclassLessonScreen::previousLessonIndex(const MasterclassModule &module,
                                                                const MasterclassLesson &lesson) {
    const int i = lesson.order - 2;
    if (i < 0 || i >= module.lessons.size())
        return std::nullopt;
    return i;
}

std::optional<int> MasterclassLessonScreen::nextLessonIndex(const MasterclassModule &module,
                                                            const MasterclassLesson &lesson) {
    // An order below 1 is not a position in the list.
    const int k = lesson.order;
    if (k < 1 || k >= module.lessons.size())
        return std::nullopt;
    return k;
}

MasterclassLessonScreen::CentralElement MasterclassLessonScreen::centralElementFor(bool isCompleted, bool quizPassed,
                                                                                   bool isLastLesson) {
    if (!isCompleted && quizPassed)
        return CentralElement::completeLesson;
    if (isCompleted && !isLastLesson)
        return CentralElement::nextLesson;
    if (!quizPassed)
        return CentralElement::quizHint;
    return CentralElement::moduleCompleted;
}

QList<int> MasterclassLessonScreen::gridLinePositions(int extent) {
    QList<int> positions;
    for (int at = 0; at < extent; at += 25)
        positions.append(at);
    return positions;
}

QCoro::Task<> MasterclassLessonScreen::_loadData() {
    QPointer<MasterclassLessonScreen> self(this);
    const QString moduleId = _module.id;
    const QString lessonId = _lesson.id;
    const int taskCount = _lesson.homework ? int(_lesson.homework->tasks.size()) : 0;
    const bool hasHomework = _lesson.homework.has_value();
    const std::optional<LessonProgress> progress =
        co_await MasterclassProgressService::getLessonProgress(moduleId, lessonId);
    const std::optional<QString> notes = co_await MasterclassProgressService::getLessonNotes(lessonId);
    QList<bool> ticks;
    if (hasHomework)
        ticks = co_await MasterclassProgressService::getHomeworkStatus(lessonId, taskCount);
    co_await MasterclassProgressService::updateLastViewed(moduleId, lessonId);
    if (!self)
        co_return;
    _isCompleted = progress && progress->isCompleted;
    _quizPassed = progress && progress->quizPassed;
    if (hasHomework)
        _homeworkStatus = ticks;
    if (notes && _notesField) {
        // The stored text is not an edit of the member's: no save follows it.
        _fillingNotes = true;
        _notesField->setPlainText(*notes);
        _fillingNotes = false;
    }
    _showRefusal();
    _loaded = true;
    _buildQuizSection();
    refresh();
}

void MasterclassLessonScreen::build() {
    const int tab = _tabBar ? _tabBar->currentIndex() : 0;
    const QString notes = _notesField ? _notesField->toPlainText() : QString();
    // A run in progress survives a change of language: the quiz moves into the new tab and
    // redraws its own texts.
    QPointer<MasterclassQuizWidget> runningQuiz = qobject_cast<MasterclassQuizWidget *>(_quizContent.data());
    if (runningQuiz)
        runningQuiz->setParent(nullptr);
    masterclass_ui::clearLayout(_root);
    _columns.clear();
    _quizContent = nullptr;

    _root->addWidget(buildHeader());
    _tabBar = new QTabBar(this);
    _tabBar->setObjectName(QStringLiteral("lesson_tabs"));
    _tabBar->setExpanding(true);
    _tabBar->setDrawBase(false);
    _tabBar->setCursor(Qt::PointingHandCursor);
    for (const LessonSection &section : _sections)
        _tabBar->addTab(Icons::icon(section.icon, OrvantaTheme::textDisabled, {}, _accent),
                        _getLocalizedTitle(section.titleKey));
    _tabBar->setStyleSheet(
        QStringLiteral("QTabBar { background: %1; }"
                       "QTabBar::tab { background: transparent; color: %2; padding: 12px 18px; font-size: 14px;"
                       " font-weight: 600; border: none; border-bottom: 2px solid transparent; }"
                       "QTabBar::tab:selected { color: %3; border-bottom: 2px solid %3; }")
            .arg(OrvantaTheme::hex(OrvantaTheme::deskSurface), OrvantaTheme::hex(OrvantaTheme::textDisabled),
                 OrvantaTheme::hex(_accent)));
    _root->addWidget(_tabBar);

    _tabs = new QStackedWidget(this);
    for (const LessonSection &section : _sections) {
        // Each view is centred and at most min(W − 2m, 1680) wide.
        auto *holder = new QWidget(_tabs);
        auto *row = new QHBoxLayout(holder);
        row->setContentsMargins(0, 0, 0, 0);
        QWidget *body = nullptr;
        if (section.id == QLatin1String("content")) {
            body = _buildContentSection();
        } else if (section.id == QLatin1String("notes")) {
            body = _buildNotesSection();
        } else if (section.id == QLatin1String("quiz")) {
            _quizHolder = new QWidget;
            _quizHolder->setObjectName(QStringLiteral("lesson_quiz_tab"));
            auto *quizLayout = new QVBoxLayout(_quizHolder);
            quizLayout->setContentsMargins(0, 0, 0, 0);
            body = _quizHolder;
        } else {
            body = new QWidget;
        }
        body->setParent(holder);
        row->addWidget(body, 1);
        _columns.append(body);
        _tabs->addWidget(holder);
    }
    _root->addWidget(_tabs, 1);

    _bottomBar = new QWidget(this);
    _bottomBar->setObjectName(QStringLiteral("lesson_bottom_bar"));
    _bottomBar->setAttribute(Qt::WA_StyledBackground);
    _bottomBar->setStyleSheet(
        QStringLiteral("QWidget#lesson_bottom_bar { background: %1; border-top: 1px solid %2; }")
            .arg(OrvantaTheme::hex(OrvantaTheme::deskSurface), OrvantaTheme::rgba(OrvantaTheme::textPrimary, 0.08)));
    _bottomRow = new QHBoxLayout(_bottomBar);
    _bottomRow->setContentsMargins(20, 16, 20, 16);
    _root->addWidget(_bottomBar);

    if (!notes.isEmpty()) {
        _fillingNotes = true;
        _notesField->setPlainText(notes);
        _fillingNotes = false;
    }
    _tabBar->setCurrentIndex(tab);
    _tabs->setCurrentIndex(tab);
    connect(_tabBar, &QTabBar::currentChanged, this, [this](int index) { switchTab(index); });
    if (runningQuiz) {
        _quizContent = runningQuiz.data();
        _quizHolder->layout()->addWidget(runningQuiz);
    } else {
        _buildQuizSection();
    }
    refresh();
    layOutColumns();
}

QWidget *MasterclassLessonScreen::buildHeader() {
    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("lesson_header"));
    header->setAttribute(Qt::WA_StyledBackground);
    header->setStyleSheet(
        QStringLiteral("QWidget#lesson_header { background: %1; border-bottom: 1px solid %2; }")
            .arg(OrvantaTheme::hex(OrvantaTheme::deskSurface), OrvantaTheme::rgba(OrvantaTheme::textPrimary, 0.08)));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(16, 12, 20, 12);
    row->setSpacing(12);
    QWidget *back = masterclass_ui::backButton(this, header);
    row->addWidget(back);
    QLabel *badge = plainLabel(kLessonBadge.of(polish()) + u' ' + QString::number(_lesson.order),
                               QStringLiteral("color: %1; background: %2; font-size: 10px; font-weight: 700;"
                                              " border-radius: 6px; padding: 4px 8px;")
                                   .arg(OrvantaTheme::hex(_accent), OrvantaTheme::rgba(_accent, 0.15)),
                               header, "lesson_badge");
    badge->setWordWrap(false);
    row->addWidget(badge);
    auto *title = new ClampedLabel(1, header);
    title->setObjectName(QStringLiteral("lesson_title"));
    title->setFullText(english() ? _lesson.titleEn : _lesson.title);
    title->setStyleSheet(QStringLiteral("color: white; font-size: 17px; font-weight: 700;"));
    row->addWidget(title, 1);
    _headerCheck = iconLabel(QStringLiteral("check_circle"), 22, _accent, header);
    _headerCheck->setObjectName(QStringLiteral("lesson_header_check"));
    row->addWidget(_headerCheck);
    return header;
}

QString MasterclassLessonScreen::_getLocalizedTitle(const QString &titleKey) const {
    const bool pl = polish();
    if (titleKey == QLatin1String("masterclassLesson"))
        return texts(pl).masterclassLessonLesson();
    if (titleKey == QLatin1String("masterclassNotes"))
        return texts(pl).masterclassLessonNotes();
    if (titleKey == QLatin1String("masterclassQuiz"))
        return QStringLiteral("Quiz");
    return titleKey;
}

QString MasterclassLessonScreen::currentSectionId() const {
    const int index = _tabBar ? _tabBar->currentIndex() : 0;
    return index >= 0 && index < _sections.size() ? _sections.at(index).id : QString();
}

void MasterclassLessonScreen::showSection(const QString &id) {
    for (int i = 0; i < _sections.size(); ++i)
        if (_sections.at(i).id == id)
            _tabBar->setCurrentIndex(i);
}

void MasterclassLessonScreen::switchTab(int index) {
    if (index < 0 || index >= _tabs->count())
        return;
    const int previous = _tabs->currentIndex();
    if (previous == index)
        return;
    const auto isQuiz = [this](int i) {
        return i >= 0 && _sections.at(i).id == QLatin1String("quiz");
    };
    _tabs->setCurrentIndex(index);
    // A run lives only while the quiz shows: coming back starts a new one.
    if (isQuiz(index) || isQuiz(previous))
        _buildQuizSection();
    QWidget *page = _tabs->currentWidget();
    auto *effect = new QGraphicsOpacityEffect(page);
    page->setGraphicsEffect(effect);
    auto *fade = new QPropertyAnimation(effect, "opacity", page);
    fade->setDuration(kTabAnimationMs);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    connect(fade, &QPropertyAnimation::finished, page, [page] { page->setGraphicsEffect(nullptr); });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void MasterclassLessonScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    layOutColumns();
}

void MasterclassLessonScreen::layOutColumns() {
    const int w = width();
    const int margin = w >= 1400 ? 40 : 24;
    const int limit = qMax(0, qMin(w - 2 * margin, 1680));
    for (QWidget *column : _columns)
        column->setMaximumWidth(limit);
}

void MasterclassLessonScreen::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LocaleChange && _tabBar)
        build();
    QWidget::changeEvent(event);
}

void MasterclassLessonScreen::refresh() {
    if (_headerCheck)
        _headerCheck->setVisible(_isCompleted);
    _buildBottomBar();
    refreshHomework();
    refreshQuizCard();
}

void MasterclassLessonScreen::_buildBottomBar() {
    masterclass_ui::clearLayout(_bottomRow);
    const bool pl = polish();
    const int count = int(_module.lessons.size());
    const bool hasPrevious = _lesson.order > 1;
    const bool hasNext = _lesson.order < count;
    if (hasPrevious)
        _bottomRow->addWidget(_buildNavButton(QStringLiteral("arrow_back_ios"), false, "lesson_previous"));
    _bottomRow->addStretch(1);
    switch (centralElementFor(_isCompleted, _quizPassed, !hasNext)) {
    case CentralElement::completeLesson:
        _bottomRow->addWidget(
            _buildMainButton(QStringLiteral("check_circle"), kCompleteLesson.of(pl), "lesson_complete"));
        break;
    case CentralElement::nextLesson:
        _bottomRow->addWidget(
            _buildMainButton(QStringLiteral("arrow_forward"), kNextLesson.of(pl), "lesson_next_main"));
        break;
    case CentralElement::quizHint:
    case CentralElement::moduleCompleted: {
        const bool hint = centralElementFor(_isCompleted, _quizPassed, !hasNext) == CentralElement::quizHint;
        auto *box = new QFrame(_bottomBar);
        box->setObjectName(hint ? QStringLiteral("lesson_quiz_hint") : QStringLiteral("lesson_module_completed"));
        const QColor tone = hint ? OrvantaTheme::textPrimary : _accent;
        box->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
                               .arg(box->objectName(), OrvantaTheme::rgba(tone, hint ? 0.05 : 0.12),
                                    OrvantaTheme::rgba(tone, hint ? 0.08 : 0.3)));
        auto *row = new QHBoxLayout(box);
        row->setContentsMargins(14, 10, 14, 10);
        row->setSpacing(10);
        row->addWidget(iconLabel(hint ? QStringLiteral("quiz") : QStringLiteral("check_circle"), 18,
                                 hint ? OrvantaTheme::withAlpha(OrvantaTheme::textPrimary, 153) : _accent, box));
        auto *label = new ClampedLabel(2, box);
        label->setObjectName(QStringLiteral("central_text"));
        label->setFullText(hint ? kQuizHint.of(pl) : kModuleCompleted.of(pl));
        label->setStyleSheet(hint ? QStringLiteral("color: %1; font-size: 13px; font-weight: 500; border: none;")
                                        .arg(OrvantaTheme::rgba(OrvantaTheme::textPrimary, 0.6))
                                  : QStringLiteral("color: %1; font-size: 13px; font-weight: 700; border: none;")
                                        .arg(OrvantaTheme::hex(_accent)));
        row->addWidget(label, 1);
        _bottomRow->addWidget(box, 2);
        break;
    }
    }
    _bottomRow->addStretch(1);
    if (hasNext)
        _bottomRow->addWidget(_buildNavButton(QStringLiteral("arrow_forward_ios"), !_isCompleted, "lesson_next"));
}

QWidget *MasterclassLessonScreen::_buildMainButton(const QString &icon, const QString &label, const char *name) {
    auto *button = new QPushButton(Icons::icon(icon, OrvantaTheme::onPrimary), label, _bottomBar);
    button->setObjectName(QString::fromLatin1(name));
    button->setCursor(Qt::PointingHandCursor);
    button->setIconSize(QSize(18, 18));
    button->setMinimumHeight(46);
    QColor end = _accent;
    end.setAlphaF(0.8);
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: qlineargradient(x1:0, y1:0, x2:1, y2:0,"
                       " stop:0 %1, stop:1 %2); color: %3; border: none; border-radius: 14px;"
                       " font-size: 14px; font-weight: 700; padding: 0 22px; min-height: 46px; }")
            .arg(OrvantaTheme::rgba(_accent), OrvantaTheme::rgba(end), OrvantaTheme::hex(OrvantaTheme::onPrimary)));
    const bool next = qstrcmp(name, "lesson_next_main") == 0;
    connect(button, &QPushButton::clicked, this, [this, next] {
        if (next)
            _goToNextLesson();
        else
            runDetached(_markAsCompleted());
    });
    return button;
}

QWidget *MasterclassLessonScreen::_buildNavButton(const QString &icon, bool disabled, const char *name) {
    auto *button = new QPushButton(_bottomBar);
    button->setObjectName(QString::fromLatin1(name));
    button->setFixedSize(44, 44);
    button->setIconSize(QSize(18, 18));
    button->setIcon(Icons::icon(icon, OrvantaTheme::withAlpha(OrvantaTheme::textPrimary, disabled ? 51 : 179)));
    button->setEnabled(!disabled);
    button->setCursor(disabled ? Qt::ArrowCursor : Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; border-radius: 12px; }")
                              .arg(OrvantaTheme::rgba(OrvantaTheme::textPrimary, disabled ? 0.05 : 0.1)));
    const bool previous = qstrcmp(name, "lesson_previous") == 0;
    connect(button, &QPushButton::clicked, this, [this, previous] {
        if (previous)
            _goToPreviousLesson();
        else
            _goToNextLesson();
    });
    return button;
}

QCoro::Task<> MasterclassLessonScreen::_markAsCompleted() {
    QPointer<MasterclassLessonScreen> self(this);
    co_await MasterclassProgressService::markLessonCompleted(_module.id, _lesson.id);
    if (!self)
        co_return;
    _isCompleted = true;
    refresh();
    SnackBarOptions options;
    options.background = _accent;
    options.foreground = OrvantaTheme::textPrimary;
    options.durationMs = 2000;
    SnackBar::show(this, kLessonCompleted.of(polish()), options);
}

void MasterclassLessonScreen::_goToNextLesson() {
    const std::optional<int> next = nextLessonIndex(_module, _lesson);
    if (!next)
        return;
    if (Navigator *navigator = Navigator::maybeOf(this))
        navigator->pushReplacement(new MasterclassLessonScreen(_module, _module.lessons.at(*next), _accent));
}

void MasterclassLessonScreen::_goToPreviousLesson() {
    const std::optional<int> previous = previousLessonIndex(_module, _lesson);
    if (!previous)
        return;
    if (Navigator *navigator = Navigator::maybeOf(this))
        navigator->pushReplacement(new MasterclassLessonScreen(_module, _module.lessons.at(*previous), _accent));
}

void MasterclassLessonScreen::_buildQuizSection() {
    if (!_quizHolder)
        return;
    // The quiz may be the one reporting right now.
    masterclass_ui::discard(_quizContent);
    if (_quizPassed) {
        _quizContent = _buildQuizPassedState();
    } else {
        QPointer<MasterclassLessonScreen> self(this);
        _quizContent = new MasterclassQuizWidget(
            _lesson.quiz, _accent,
            [self](int score, bool passed) {
                if (self)
                    runDetached(self->_onQuizCompleted(score, passed));
            },
            [self] {
                if (self)
                    self->showSection(QStringLiteral("content"));
            },
            _quizHolder);
    }
    _quizHolder->layout()->addWidget(_quizContent);
}

QWidget *MasterclassLessonScreen::_buildQuizPassedState() {
    const bool pl = polish();
    auto *view = new QWidget(_quizHolder);
    view->setObjectName(QStringLiteral("quiz_passed_view"));
    auto *column = new QVBoxLayout(view);
    column->setContentsMargins(40, 40, 40, 40);
    column->setSpacing(16);
    column->addStretch();
    auto *circle = new QLabel(view);
    circle->setFixedSize(100, 100);
    circle->setAlignment(Qt::AlignCenter);
    circle->setPixmap(Icons::pixmap(QStringLiteral("check_circle"), 56, _accent));
    circle->setStyleSheet(QStringLiteral("background: qradialgradient(cx:0.5, cy:0.5, radius:0.5, fx:0.5, fy:0.5,"
                                         " stop:0 %1, stop:1 %2); border-radius: 50px;")
                              .arg(OrvantaTheme::rgba(_accent, 0.3), OrvantaTheme::rgba(_accent, 0.1)));
    column->addWidget(circle, 0, Qt::AlignHCenter);
    QLabel *title = plainLabel(kQuizPassed.of(pl), QStringLiteral("color: white; font-size: 24px; font-weight: 700;"),
                               view, "quiz_passed_title");
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    // After the last lesson there is no next one to point to.
    const bool lastLesson = _lesson.order >= int(_module.lessons.size());
    QLabel *text = plainLabel(
        (lastLesson ? kGreatJobLastLesson : kGreatJob).of(pl),
        QStringLiteral("color: %1; font-size: 15px;").arg(OrvantaTheme::rgba(OrvantaTheme::textPrimary, 0.6)), view,
        "quiz_passed_text");
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    auto *retry = new QPushButton(Icons::icon(QStringLiteral("refresh"), _accent), kRetryQuiz.of(pl), view);
    retry->setObjectName(QStringLiteral("quiz_retry"));
    retry->setCursor(Qt::PointingHandCursor);
    retry->setMinimumHeight(44);
    retry->setStyleSheet(
        QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %2;"
                       " border-radius: 12px; font-size: 14px; font-weight: 600; padding: 0 20px; min-height: 44px; }")
            .arg(OrvantaTheme::hex(_accent), OrvantaTheme::rgba(_accent, 0.5)));
    connect(retry, &QPushButton::clicked, this, [this] { retryQuiz(); });
    column->addWidget(retry, 0, Qt::AlignHCenter);
    column->addStretch();
    return view;
}

void MasterclassLessonScreen::retryQuiz() {
    // On this screen only: the stored result changes when the new run ends.
    _quizPassed = false;
    _buildQuizSection();
    refresh();
}

QCoro::Task<> MasterclassLessonScreen::_onQuizCompleted(int score, bool passed) {
    QPointer<MasterclassLessonScreen> self(this);
    const QString moduleId = _module.id;
    const QString lessonId = _lesson.id;
    co_await MasterclassProgressService::saveQuizResult(moduleId, lessonId, score, passed);
    if (passed)
        co_await MasterclassProgressService::markLessonCompleted(moduleId, lessonId);
    if (!self)
        co_return;
    const bool wasPassed = _quizPassed;
    _quizPassed = passed;
    if (passed)
        _isCompleted = true;
    // A failed run keeps its result view, with its restart button.
    if (_quizPassed != wasPassed)
        _buildQuizSection();
    refresh();
}
