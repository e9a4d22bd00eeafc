#include "screens/edukacja_screen.h"

#include "core/detached.h"
#include "features/masterclass/widgets/masterclass_widgets.h"
#include "features/onboarding/onboarding_targets.h"
#include "l10n/s.h"
#include "providers/auth_provider.h"
#include "providers/locale_provider.h"
#include "screens/edukacja_cards.h"
#include "screens/edukacja_parts.h"
#include "screens/profile_screen.h"
#include "screens/quiz_answers_review_screen.h"
#include "screens/quiz_screen.h"
#include "screens/trading_masterclass_screen.h"
#include "screens/trading_sandbox/buy_sell_quiz_screen.h"
#include "screens/trading_sandbox/pattern_quiz_screen.h"
#include "services/education_launcher.h"
#include "startup/orvanta_app.h"
#include "toolkit/deferred_rebuild.h"
#include "toolkit/overlays.h"
#include "toolkit/provider.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "widgets/edu_shared_widgets.h"
#include "widgets/progress_ring.h"
#include "widgets/server_unreachable_notice.h"
#include "widgets/side_column_page.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <utility>

using edukacja_parts::css;
using edukacja_parts::HubCard;
using masterclass_ui::iconLabel;
using masterclass_ui::plainLabel;
namespace rules = edukacja_rules;

// ---- construction ------------------------------------------------------------------------------

EdukacjaScreen::EdukacjaScreen(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("edukacja_screen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(OrvantaTheme::css(QStringLiteral("QWidget#edukacja_screen { background: @shellBackground; }")));
    _data = std::make_unique<EdukacjaData>([this] { return memberId(); });
    _rebuild = std::make_unique<DeferredRebuild>(this, [this] { rebuild(); });
    // The leaderboard changes often (every answer anywhere): it redraws its own column only.
    _rebuildSide = std::make_unique<DeferredRebuild>(this, [this] {
        if (!_data->isProgressLoading())
            buildSide();
    });
    connect(_data.get(), &EdukacjaData::changed, this, [this] { _rebuild->schedule(); });
    connect(_data.get(), &EdukacjaData::leaderboardChanged, this, [this] { _rebuildSide->schedule(); });
    connect(_data.get(), &EdukacjaData::progressLoaded, this, [this] {
        _progressAnimation->start();
        _rebuild->schedule();
    });

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    _header = new QWidget(this);
    _header->setObjectName(QStringLiteral("edu_header"));
    root->addWidget(_header);
    root->addWidget(edukacja_parts::line(this, false));

    auto *body = new QWidget(this);
    _body = new QStackedLayout(body);
    auto *spinner = new QWidget(body);
    spinner->setObjectName(QStringLiteral("edu_progress_spinner"));
    auto *spinnerLayout = new QVBoxLayout(spinner);
    spinnerLayout->addWidget(new ProgressRing(36, spinner), 0, Qt::AlignCenter);
    _body->addWidget(spinner);

    QScrollArea *mainScroll = masterclass_ui::scrollArea(body, "edu_main_scroll");
    _mainPage = new QWidget;
    _mainPage->setObjectName(QStringLiteral("edu_main_column"));
    new QVBoxLayout(_mainPage);
    mainScroll->setWidget(_mainPage);
    QScrollArea *sideScroll = masterclass_ui::scrollArea(body, "edu_side_scroll");
    sideScroll->setFixedWidth(sideColumnWidth);
    _sidePage = new QWidget;
    _sidePage->setObjectName(QStringLiteral("edu_side_column"));
    new QVBoxLayout(_sidePage);
    sideScroll->setWidget(_sidePage);
    _body->addWidget(new SideColumnPage(mainScroll, sideScroll, edukacja_parts::line(body, true), body));
    root->addWidget(body, 1);
    // On a very small window the header and the columns are cut rather than forcing the window wider.
    for (QWidget *w : {_header, body})
        w->setSizePolicy(QSizePolicy::Ignored, w->sizePolicy().verticalPolicy());

    // The animations.
    _progressAnimation = new QVariantAnimation(this);
    _progressAnimation->setStartValue(0.0);
    _progressAnimation->setEndValue(1.0);
    _progressAnimation->setDuration(progressAnimationMs);
    _progressAnimation->setEasingCurve(QEasingCurve::OutCubic);
    connect(_progressAnimation, &QVariantAnimation::valueChanged, this, [this] { applyProgressAnimation(); });
    _glowAnimation = new QVariantAnimation(this);
    _glowAnimation->setStartValue(0.0);
    _glowAnimation->setEndValue(1.0);
    _glowAnimation->setDuration(glowAnimationMs);
    _glowAnimation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(_glowAnimation, &QVariantAnimation::valueChanged, this, [this] { applyGlow(); });
    connect(_glowAnimation, &QVariantAnimation::finished, this, [this] {
        // Forward once, then back again.
        if (_glowReturning) {
            _glowReturning = false;
            return;
        }
        _glowReturning = true;
        _glowAnimation->setDirection(QAbstractAnimation::Backward);
        _glowAnimation->start();
    });
    rebuild();
}

EdukacjaScreen::~EdukacjaScreen() {
    if (_subscribedToRoutes)
        OrvantaApp::routeObserver().unsubscribe(this);
    _progressAnimation->stop();
    _glowAnimation->stop();
}

void EdukacjaScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // The loads read the account from the provider above the hub, so they start once it is in place.
    if (!_started) {
        _started = true;
        _data->start(leaderboardRefreshMs);
    }
    if (!_subscribedToRoutes) {
        // Only a hub inside a page route hears of the screens closed above it.
        if (Navigator *navigator = Navigator::maybeOf(this); navigator && navigator->routeOf(this)) {
            OrvantaApp::routeObserver().subscribe(this, navigator, this);
            _subscribedToRoutes = true;
        }
    }
    if (!_listeningToAuth) {
        if (auto *auth = Provider::maybeOf<AuthProvider>(this)) {
            _listeningToAuth = true;
            auth->addListener([this] { _rebuild->schedule(); }, this);
            _rebuild->schedule();
        }
    }
}

void EdukacjaScreen::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LocaleChange)
        _rebuild->schedule();
    QWidget::changeEvent(event);
}

bool EdukacjaScreen::signedIn() const {
    const AuthProvider *auth = Provider::maybeOf<AuthProvider>(this);
    return auth && auth->currentSession().has_value();
}

QString EdukacjaScreen::memberId() const {
    const AuthProvider *auth = Provider::maybeOf<AuthProvider>(this);
    return auth && auth->memberId ? *auth->memberId : QString();
}

void EdukacjaScreen::didPopNext() {
    _data->reloadOnReturn();
}

// ---- user actions ------------------------------------------------------------------------------

void EdukacjaScreen::openGate() {
    if (Navigator *navigator = Navigator::maybeOf(this))
        navigator->pushNamed(QStringLiteral("/profile-gate"));
}

void EdukacjaScreen::openTraining(bool pattern) {
    if (!signedIn()) {
        openGate();
        return;
    }
    Navigator *navigator = Navigator::maybeOf(this);
    if (!navigator)
        return;
    if (pattern)
        navigator->pushBuilt([] { return new chart_quiz::PatternQuizScreen; });
    else
        navigator->pushBuilt([] { return new chart_quiz::BuySellQuizScreen; });
}

QCoro::Task<> EdukacjaScreen::_onCourseTap(QString key) {
    const QPointer<EdukacjaScreen> self(this);
    _glowReturning = false;
    _glowAnimation->setDirection(QAbstractAnimation::Forward);
    _glowAnimation->start();
    const bool moved = co_await EducationLauncher::openCourseByKey(this, key);
    if (self && moved)
        co_await self->_data->refreshEducationProgress();
}

QCoro::Task<> EdukacjaScreen::_openQuiz(QString category) {
    const QPointer<EdukacjaScreen> self(this);
    if (!signedIn()) {
        openGate();
        co_return;
    }
    const bool complete = co_await EdukacjaData::hasNickname();
    if (!self)
        co_return;
    if (!complete) {
        co_await self->_showNicknameDialog();
        co_return;
    }
    const QPointer<Navigator> navigator = Navigator::maybeOf(self);
    if (!navigator)
        co_return;
    co_await navigator->pushBuilt([&] { return new QuizScreen(category); }, QStringLiteral("/quiz"));
    if (self)
        co_await self->_data->loadQuizProgress();
}

QCoro::Task<> EdukacjaScreen::_showNicknameDialog() {
    const QPointer<EdukacjaScreen> self(this);
    QFrame *content = edukacja_parts::nicknameDialog(S::of(this));
    const QVariant answer = co_await showBarrierDialog(this, content);
    if (!self || !answer.toBool())
        co_return;
    if (Navigator *navigator = Navigator::maybeOf(self))
        navigator->pushBuilt([] { return new ProfileScreen(true); });
}

// ---- building ----------------------------------------------------------------------------------

void EdukacjaScreen::rebuild() {
    _glowCards.clear();
    buildHeader();
    _body->setCurrentIndex(_data->isProgressLoading() ? 0 : 1);
    if (_data->isProgressLoading())
        return;
    buildMain();
    buildSide();
    applyGlow();
    applyProgressAnimation();
}

void EdukacjaScreen::buildHeader() {
    const S &s = S::of(this);
    const int watched = _data->episodesWatched();
    const int inAll = _data->episodesInAll();
    if (QLayout *old = _header->layout()) {
        masterclass_ui::clearLayout(old);
        delete old;
    }
    auto *row = new QHBoxLayout(_header);
    row->setContentsMargins(20, 14, 20, 14);
    row->setSpacing(10);
    row->addWidget(iconLabel(QStringLiteral("school"), 24, OrvantaTheme::primary, _header));
    row->addWidget(plainLabel(s.educationView(), css(OrvantaTheme::deskTextBright, 20, 700), _header, "edu_title"));
    if (inAll > 0) {
        row->addSpacing(12);
        auto *bar = new masterclass_ui::ThinBar(OrvantaTheme::deskGreen, 5, _header);
        bar->setObjectName(QStringLiteral("edu_header_bar"));
        bar->setFixedWidth(120);
        bar->setFraction(rules::episodeFill(watched, inAll));
        row->addWidget(bar, 0, Qt::AlignVCenter);
        row->addWidget(plainLabel(QString::number(rules::percentOf(watched, inAll)) + u'%',
                                  css(OrvantaTheme::deskGreen, 13, 700), _header, "edu_header_percent"));
    }
    row->addStretch();
    auto *chip = plainLabel(s.eduHubCompletedChip(_data->completedCourses()), {}, _header, "edu_completed_chip");
    chip->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; font-weight: 600; background: %2;"
                                       " border: 1px solid %3; border-radius: 11px; padding: 3px 10px;")
                            .arg(OrvantaTheme::hex(OrvantaTheme::deskText), OrvantaTheme::hex(OrvantaTheme::deskRaised),
                                 OrvantaTheme::hex(OrvantaTheme::deskBorder)));
    row->addWidget(chip);
}

void EdukacjaScreen::buildMain() {
    auto *column = static_cast<QVBoxLayout *>(_mainPage->layout());
    masterclass_ui::clearLayout(column);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(32);
    if (_data->isUnreachable()) {
        auto *notice = new ServerUnreachableNotice(_mainPage);
        notice->setObjectName(QStringLiteral("edu_unreachable"));
        notice->show(); // made hidden, for screens that keep one and show it when needed
        connect(notice, &ServerUnreachableNotice::retryRequested, this, [this] { _data->readAgain(); });
        column->addWidget(notice);
    }
    column->addWidget(buildQuizSection(_mainPage));
    column->addWidget(buildTrainingSection(_mainPage));
    column->addWidget(buildCoursesSection(_mainPage));
    column->addStretch();
}

QWidget *EdukacjaScreen::buildQuizSection(QWidget *parent) {
    const S &s = S::of(this);
    const bool in = signedIn();
    auto *section = new QWidget(parent);
    section->setObjectName(OnboardingTargets::eduQuizzes);
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    QHBoxLayout *titleRow = nullptr;
    column->addWidget(edukacja_parts::sectionTitle(QStringLiteral("quiz"), s.eduHubQuizzes(), section, &titleRow));
    auto *answers = new QPushButton(s.eduHubYourAnswers(), section);
    answers->setObjectName(QStringLiteral("edu_your_answers"));
    answers->setCursor(Qt::PointingHandCursor);
    answers->setStyleSheet(OrvantaTheme::css(
        QStringLiteral("QPushButton { background: transparent; color: @primary; border: none; padding: 4px 8px;"
                       " font-size: 13px; font-weight: 600; } QPushButton:hover { color: @deskTextBright; }")));
    connect(answers, &QPushButton::clicked, this, [this] {
        if (Navigator *navigator = Navigator::maybeOf(this))
            navigator->pushBuilt([] { return new QuizAnswersReviewScreen; }, QStringLiteral("/quiz-answers"));
    });
    titleRow->addWidget(answers);

    auto *grid = new edukacja_parts::AdaptiveGrid(section);
    grid->setObjectName(QStringLiteral("edu_quiz_grid"));
    for (const edukacja_parts::QuizCardData &quiz : edukacja_parts::quizCards()) {
        const int answered = _data->quizAnswered(quiz.category);
        const int total = _data->quizTotal(quiz.category);
        const QString title = (s.*quiz.title)();
        auto *card = new HubCard(HubCard::Kind::Step, OrvantaTheme::primary, grid);
        card->setObjectName(QStringLiteral("edu_quiz_") + quiz.category);
        // A total the server did not give is no "0/0".
        const QString count = rules::questionsUnknown(total, _data->isUnreachable())
                                  ? s.eduHubQuestionsUnknown(answered)
                                  : s.eduHubQuestionsCount(answered, total);
        edukacja_parts::fillStepCard(card, quiz.step, quiz.emoji, title, (s.*quiz.subtitle)(),
                                     edukacja_parts::trailingMark(rules::trailingMark(in, false), s), count,
                                     rules::quizFill(answered, total), in ? QString() : s.eduHubUnlockNote(title));
        card->onTap = [this, category = quiz.category] {
            runDetached(_openQuiz(category));
        };
        card->setTappable(true);
        grid->addCard(card);
        _glowCards.append(card);
        EdukacjaData::log("📊", QStringLiteral("Quiz card for ") + quiz.category + QStringLiteral(": answered=") +
                                   QString::number(answered) + QStringLiteral(", total=") + QString::number(total));
    }
    column->addWidget(grid);
    return section;
}

QWidget *EdukacjaScreen::buildTrainingSection(QWidget *parent) {
    const S &s = S::of(this);
    auto *section = new QWidget(parent);
    section->setObjectName(OnboardingTargets::eduTraining);
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(edukacja_parts::sectionTitle(QStringLiteral("fitness_center"), s.eduHubTraining(), section));
    auto *grid = new edukacja_parts::AdaptiveGrid(section);
    grid->setObjectName(QStringLiteral("edu_training_grid"));
    for (const bool pattern : {true, false}) {
        HubCard *card = edukacja_parts::trainingCard(pattern, s, grid);
        card->onTap = [this, pattern] {
            openTraining(pattern);
        };
        card->setTappable(true);
        grid->addCard(card);
        _glowCards.append(card);
    }
    column->addWidget(grid);
    return section;
}

QWidget *EdukacjaScreen::buildMasterclassCard(QWidget *parent) {
    masterclass_ui::TapCard *card = edukacja_parts::masterclassCard(S::of(this), parent);
    card->onTap = [this] {
        // The landing screen handles a signed-out member itself.
        if (Navigator *navigator = Navigator::maybeOf(this))
            navigator->pushBuilt([] { return new TradingMasterclassScreen; }, QStringLiteral("/masterclass"));
    };
    return card;
}

QWidget *EdukacjaScreen::buildGlobalProgressCard(QWidget *parent) {
    const S &s = S::of(this);
    const int watched = _data->episodesWatched();
    const int inAll = _data->episodesInAll();
    const edukacja_parts::ProgressCard shown = edukacja_parts::globalProgressCard(watched, inAll, s, parent);
    _animatedPercent = shown.animatedPercent;
    _globalBar = shown.bar;
    return shown.card;
}

QWidget *EdukacjaScreen::buildCoursesSection(QWidget *parent) {
    const S &s = S::of(this);
    const bool in = signedIn();
    auto *section = new QWidget(parent);
    section->setObjectName(OnboardingTargets::eduCourses);
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(edukacja_parts::sectionTitle(QStringLiteral("play_circle"), s.eduHubCourses(), section));
    column->addWidget(buildMasterclassCard(section));
    column->addWidget(buildGlobalProgressCard(section));
    if (rules::showsComingSoon(LocaleProvider::effectiveLanguageCode(this))) {
        column->addWidget(edukacja_parts::comingSoonCourses(S::of(this), section));
        return section;
    }
    for (const edukacja_parts::CourseData &course : edukacja_parts::courseCards()) {
        const CourseProgress progress = _data->courseProgress(course.collectionId);
        const int watched = progress.watched();
        auto *card = new HubCard(HubCard::Kind::Step, OrvantaTheme::primary, section);
        card->setObjectName(QStringLiteral("edu_course_") + course.key);
        QString lock;
        switch (rules::courseLockNote(in, course.key)) {
        case rules::LockNote::None:
            break;
        case rules::LockNote::BasicCourse:
            lock = s.eduHubBasicCourseLocked();
            break;
        case rules::LockNote::Courses:
            lock = s.eduHubCoursesLocked();
            break;
        }
        edukacja_parts::fillStepCard(card, course.step, course.emoji, edukacja_parts::titleOf(course, s),
                                     (s.*course.subtitle)(),
                                     edukacja_parts::trailingMark(rules::trailingMark(in, progress.isCompleted()), s),
                                     s.eduHubEpisodesCount(watched, progress.totalEpisodes),
                                     rules::episodeFill(watched, progress.totalEpisodes), lock);
        card->onTap = [this, in, key = course.key] {
            if (!in)
                openGate();
            else
                runDetached(_onCourseTap(key));
        };
        card->setTappable(true);
        column->addWidget(card);
        _glowCards.append(card);
    }
    return section;
}

void EdukacjaScreen::buildSide() {
    const S &s = S::of(this);
    auto *column = static_cast<QVBoxLayout *>(_sidePage->layout());
    masterclass_ui::clearLayout(column);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    auto *title = new QWidget(_sidePage);
    auto *titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(8);
    titleRow->addWidget(iconLabel(QStringLiteral("leaderboard"), 20, OrvantaTheme::gold, title));
    titleRow->addWidget(plainLabel(s.eduHubLeaderboard(), css(OrvantaTheme::deskTextBright, 17, 700), title));
    titleRow->addStretch();
    column->addWidget(title);

    const QList<QuizLeaderboardEntry> &entries = _data->leaderboard();
    switch (rules::leaderboardView(_data->isLeaderboardLoading(), entries.isEmpty(), _data->isUnreachable())) {
    case rules::LeaderboardView::Loading: {
        auto *spinner = new ProgressRing(28, _sidePage);
        spinner->setObjectName(QStringLiteral("edu_leaderboard_spinner"));
        column->addWidget(spinner, 0, Qt::AlignHCenter);
        break;
    }
    case rules::LeaderboardView::Unreachable: {
        // Without an answer the ranking is not known to be empty.
        QLabel *unknown = plainLabel(ServerUnreachableNotice::message(s.isPolish()),
                                     css(OrvantaTheme::deskTextGrey, 13), _sidePage, "edu_leaderboard_unreachable");
        unknown->setWordWrap(true);
        column->addWidget(unknown);
        break;
    }
    case rules::LeaderboardView::Empty:
        column->addWidget(plainLabel(s.eduHubNoRankingResults(), css(OrvantaTheme::deskTextGrey, 13), _sidePage,
                                     "edu_leaderboard_empty"));
        break;
    case rules::LeaderboardView::Rows: {
        const QString member = memberId();
        if (!member.isEmpty()) {
            QLabel *points = nullptr;
            column->addWidget(edukacja_parts::pointsBox(s, _sidePage, &points));
            // Read again with every new panel.
            runDetached(_showUserTotalPoints(member, points));
        }
        for (const QuizLeaderboardEntry &entry : entries)
            column->addWidget(edukacja_parts::leaderboardRow(entry, rules::isOwnRow(entry, member), s, _sidePage));
        break;
    }
    }
    column->addStretch();
}

QCoro::Task<> EdukacjaScreen::_showUserTotalPoints(QString member, QPointer<QLabel> label) {
    const std::optional<int> points = co_await _data->userTotalPoints(member);
    // The label goes with the panel it belongs to (and the panel with the hub).
    if (label)
        label->setText(points ? S::of(label).eduHubPoints(*points) : S::of(label).eduHubPointsUnknown());
}

void EdukacjaScreen::applyProgressAnimation() {
    const double v = _progressAnimation->currentValue().toDouble();
    const int watched = _data->episodesWatched();
    const int inAll = _data->episodesInAll();
    if (_animatedPercent)
        _animatedPercent->setText(QString::number(rules::animatedPercent(v, rules::percentOf(watched, inAll))) + u'%');
    if (_globalBar)
        _globalBar->setValue(rules::animatedBar(v, watched, inAll));
}

void EdukacjaScreen::applyGlow() {
    const qreal v = _glowAnimation->currentValue().toDouble();
    for (const QPointer<QWidget> &card : std::as_const(_glowCards))
        if (auto *hub = static_cast<HubCard *>(card.data()))
            hub->setGlow(v);
}
