#include "screens/edukacja_screen.h"

#include "core/detached.h"
#include "core/error_text.h"
#include "core/log.h"
#include "features/masterclass/widgets/masterclass_widgets.h"
#include "features/onboarding/onboarding_targets.h"
#include "features/quiz/data/repositories/quiz_repository.h"
#include "features/social/profiles_repository.h"
#include "l10n/s.h"
#include "providers/auth_provider.h"
#include "providers/locale_provider.h"
#include "screens/profile_screen.h"
#include "screens/quiz_answers_review_screen.h"
#include "screens/quiz_screen.h"
#include "screens/trading_masterclass_screen.h"
#include "screens/trading_sandbox/buy_sell_quiz_screen.h"
#include "screens/trading_sandbox/pattern_quiz_screen.h"
#include "services/education_launcher.h"
#include "startup/orvanta_app.h"
#include "supabase/reachability.h"
#include "supabase/realtime_channel.h"
#include "supabase/supabase_client.h"
#include "toolkit/deferred_rebuild.h"
#include "toolkit/overlays.h"
#include "toolkit/provider.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "ui/painted_glow.h"
#include "widgets/edu_shared_widgets.h"
#include "widgets/progress_ring.h"
#include "widgets/server_unreachable_notice.h"
#include "widgets/side_column_page.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <utility>

using masterclass_ui::iconLabel;
using masterclass_ui::plainLabel;

namespace {

const QString logTag = QStringLiteral("[EDU]");

void logLine(const char *emoji, const QString &text) {
    Log::print(QString::fromUtf8(emoji) + u' ' + logTag + u' ' + text);
}

EdukacjaScreen::ProfileCheck &profileCheckReplacement() {
    static EdukacjaScreen::ProfileCheck check;
    return check;
}

QCoro::Task<bool> profilesCheck() {
    if (!supabase::SupabaseClient::isInitialized())
        co_return false;
    ProfilesRepository profiles(supabase::SupabaseClient::instance());
    co_return co_await profiles.isProfileComplete();
}

// The quiz cards: category, step, emoji, title and subtitle.
struct QuizCardData {
    QString category;
    int step;
    QString emoji;
    QString (S::*title)() const;
    QString (S::*subtitle)() const;
};

const QList<QuizCardData> &quizCards() {
    static const QList<QuizCardData> cards = {
        {QStringLiteral("podstawy"), 1, QStringLiteral("📘"), &S::eduHubQuizBasicTitle, &S::eduHubQuizBasicSubtitle},
        {QStringLiteral("techniczna"), 2, QStringLiteral("📊"), &S::eduHubQuizTechnicalTitle,
         &S::eduHubQuizTechnicalSubtitle},
        {QStringLiteral("fundamentalna"), 3, QStringLiteral("🔍"), &S::eduHubQuizFundamentalTitle,
         &S::eduHubQuizFundamentalSubtitle},
        {QStringLiteral("ogolny"), 4, QStringLiteral("🧠"), &S::eduHubQuizGeneralTitle,
         &S::eduHubQuizGeneralSubtitle},
    };
    return cards;
}

// The course step cards; a title of none reads the same in both languages.
struct CourseData {
    int step;
    QString key;
    QString collectionId;
    QString emoji;
    QString (S::*title)() const;
    QString sameTitle;
    QString (S::*subtitle)() const;
};

const QList<CourseData> &courseCards() {
    static const QList<CourseData> cards = {
        {1,
         QStringLiteral("basic"),
         QStringLiteral("674fa6b6ccef521be5d4358c"),
         QStringLiteral("📘"),
         &S::eduHubCourseBasicTitle,
         {},
         &S::eduHubCourseBasicSubtitle},
        {2,
         QStringLiteral("ta"),
         QStringLiteral("674fa742d37305da4f6fc4e8"),
         QStringLiteral("📊"),
         &S::eduHubCourseTechnicalTitle,
         {},
         &S::eduHubCourseTechnicalSubtitle},
        {3,
         QStringLiteral("fa"),
         QStringLiteral("674fa6a7b7c9afedbcf62e63"),
         QStringLiteral("🔍"),
         &S::eduHubCourseFundamentalTitle,
         {},
         &S::eduHubCourseFundamentalSubtitle},
        {4,
         QStringLiteral("advanced"),
         QStringLiteral("674fa6cdcaf79fd32f07bf81"),
         QStringLiteral("📘"),
         &S::eduHubCourseExtensionTitle,
         {},
         &S::eduHubCourseExtensionSubtitle},
        {5, QStringLiteral("bootcamp"), QStringLiteral("674fa760b7c9afedbcf6cf74"), QStringLiteral("🚀"), nullptr,
         QStringLiteral("Bootcamp"), &S::eduHubCourseBootcampSubtitle},
        {6, QStringLiteral("mindset"), QStringLiteral("674f8c588d7586e9b648321c"), QStringLiteral("🧠"), nullptr,
         QStringLiteral("Mindset"), &S::eduHubCourseMindsetSubtitle},
    };
    return cards;
}

QString titleOf(const CourseData &course, const S &s) {
    return course.title ? (s.*course.title)() : course.sameTitle;
}

QString css(const QColor &colour, int size, int weight = 400) {
    return QStringLiteral("color: %1; font-size: %2px; font-weight: %3; background: transparent; border: none;")
        .arg(OrvantaTheme::rgba(colour))
        .arg(size)
        .arg(weight);
}

// A card of the hub that answers a tap and follows the hub's glow: its border and an outer glow of
// its colour grow with the glow's value.
class HubCard final : public QFrame {
public:
    enum class Kind { Step, Training };

    HubCard(Kind kind, const QColor &colour, QWidget *parent) : QFrame(parent), _kind(kind), _colour(colour) {
        setAttribute(Qt::WA_Hover);
        // The glow lies in the parent beside the card; a card drawn alone for a picture has none.
        if (parent)
            _glow = new GlowUnderlay(this, radius);
        setGlow(0);
    }

    std::function<void()> onTap;

    void setGlow(qreal v) {
        _v = v;
        QColor glow = _colour;
        glow.setAlphaF(0.3 * v);
        if (_glow)
            _glow->setLook({glow, 20, 5 * v});
        update();
    }
    void setTappable(bool tappable) { setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor); }

    static constexpr int radius = 16;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool step = _kind == Kind::Step;
        const qreal width = step ? 1 + _v : 1.5;
        QColor border = step ? OrvantaTheme::primary : _colour;
        border.setAlphaF(step ? 0.3 + 0.4 * _v : 0.4 + 0.3 * _v);
        const QRectF box = QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
        p.setPen(QPen(border, width));
        p.setBrush(underMouse() && onTap ? OrvantaTheme::deskRaised : OrvantaTheme::deskSurface);
        p.drawRoundedRect(box, radius, radius);
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        QFrame::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap)
            onTap();
    }

private:
    Kind _kind;
    QColor _colour;
    qreal _v = 0;
    GlowUnderlay *_glow = nullptr;
};

// Cards two by two, or one under the other when the grid is at most the breakpoint wide.
class AdaptiveGrid final : public QWidget {
public:
    explicit AdaptiveGrid(QWidget *parent) : QWidget(parent) {
        _grid = new QGridLayout(this);
        _grid->setContentsMargins(0, 0, 0, 0);
        _grid->setSpacing(12);
    }
    void addCard(QWidget *card) {
        _cards.append(card);
        arrange(_columns);
    }
    int columns() const { return _columns; }

protected:
    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        const int columns = EdukacjaScreen::gridColumns(width());
        if (columns != _columns)
            arrange(columns);
    }

private:
    void arrange(int columns) {
        _columns = columns;
        for (QWidget *card : std::as_const(_cards))
            _grid->removeWidget(card);
        for (int c = 0; c < 2; ++c)
            _grid->setColumnStretch(c, c < columns ? 1 : 0);
        for (qsizetype i = 0; i < _cards.size(); ++i)
            _grid->addWidget(_cards[i], int(i / columns), int(i % columns));
    }

    QGridLayout *_grid;
    QList<QWidget *> _cards;
    int _columns = 1;
};

// A coming-soon course card: the step card's look, rendered once to a pixmap, blurred (sigma 3)
// and darkened (black at 30 %), under a "coming soon" badge. It takes no taps.
class BlurredCourseCard final : public QWidget {
public:
    using Builder = std::function<QWidget *()>;

    BlurredCourseCard(Builder build, const QString &badgeText, QWidget *parent)
        : QWidget(parent), _build(std::move(build)) {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *badge = new QFrame(this);
        badge->setObjectName(QStringLiteral("edu_soon_badge"));
        badge->setStyleSheet(QStringLiteral("QFrame#edu_soon_badge { background: %1; border: 1px solid %2;"
                                            " border-radius: 14px; }")
                                 .arg(OrvantaTheme::rgba(OrvantaTheme::shellBackground, 0.9),
                                      OrvantaTheme::rgba(OrvantaTheme::amber, 0.8)));
        auto *row = new QHBoxLayout(badge);
        row->setContentsMargins(12, 6, 14, 6);
        row->setSpacing(6);
        row->addWidget(iconLabel(QStringLiteral("schedule"), 16, OrvantaTheme::amber, badge));
        row->addWidget(plainLabel(badgeText.toUpper(), css(OrvantaTheme::amber, 12, 700), badge));
        layout->addWidget(badge, 0, Qt::AlignCenter);
        render(360);
    }

    const QImage &image() const { return _image; }

protected:
    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        if (width() != _renderedWidth && width() > 0)
            render(width());
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.drawImage(QRectF(QPointF(0, 0), _image.deviceIndependentSize()), _image);
    }

private:
    void render(int width) {
        _renderedWidth = width;
        std::unique_ptr<QWidget> source(_build());
        source->setAttribute(Qt::WA_DontShowOnScreen);
        source->setFixedWidth(width);
        source->show();
        source->adjustSize();
        QImage image = source->grab().toImage();
        _image = painted_glow::blurred(image, 3);
        QPainter p(&_image);
        p.fillRect(QRectF(QPointF(0, 0), _image.deviceIndependentSize()),
                   OrvantaTheme::withAlpha(OrvantaTheme::shade, 77));
        p.end();
        setFixedHeight(int(_image.deviceIndependentSize().height()));
        update();
    }

    Builder _build;
    QImage _image;
    int _renderedWidth = 0;
};

// A rounded box tinted with `colour` (its fill and border at the given opacities) round a row.
QFrame *tintedBox(const QString &name, const QColor &colour, qreal fill, qreal border, QWidget *parent,
                  QHBoxLayout **row) {
    auto *box = new QFrame(parent);
    box->setObjectName(name);
    box->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
                           .arg(name, OrvantaTheme::rgba(colour, fill), OrvantaTheme::rgba(colour, border)));
    *row = new QHBoxLayout(box);
    (*row)->setContentsMargins(12, 10, 12, 10);
    (*row)->setSpacing(10);
    return box;
}

QLabel *stepCircle(int step, QWidget *parent) {
    auto *label = plainLabel(QString::number(step), {}, parent);
    label->setFixedSize(26, 26);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; font-weight: 700; background: %2;"
                                        " border: 1px solid %3; border-radius: 13px;")
                             .arg(OrvantaTheme::hex(OrvantaTheme::primary),
                                  OrvantaTheme::rgba(OrvantaTheme::primary, 0.12),
                                  OrvantaTheme::rgba(OrvantaTheme::primary, 0.5)));
    return label;
}

QLabel *note(const QString &text, QWidget *parent) {
    auto *label = plainLabel(text, css(OrvantaTheme::tertiary, 12, 500), parent);
    label->setObjectName(QStringLiteral("edu_lock_note"));
    label->setWordWrap(true);
    return label;
}

QWidget *sectionTitle(const QString &icon, const QString &title, QWidget *parent, QHBoxLayout **rowOut = nullptr) {
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(iconLabel(icon, 20, OrvantaTheme::primary, row));
    layout->addWidget(plainLabel(title, css(OrvantaTheme::deskTextBright, 17, 700), row));
    layout->addStretch();
    if (rowOut)
        *rowOut = layout;
    return row;
}

QFrame *line(QWidget *parent, bool vertical) {
    auto *frame = new QFrame(parent);
    if (vertical)
        frame->setFixedWidth(1);
    else
        frame->setFixedHeight(1);
    frame->setStyleSheet(
        QStringLiteral("background: %1; border: none;").arg(OrvantaTheme::hex(OrvantaTheme::deskBorder)));
    return frame;
}

// The content shared by the quiz and course step cards: the title row (step, emoji, title and the
// trailing mark), the subtitle, the count and its bar, and the sign-in note when there is one.
void fillStepCard(QFrame *card, int step, const QString &emoji, const QString &title, const QString &subtitle,
                  QWidget *trailing, const QString &count, double fill, const QString &lockNote) {
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(8);
    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    top->addWidget(stepCircle(step, card));
    top->addWidget(plainLabel(emoji, css(OrvantaTheme::textPrimary, 18), card));
    auto *titleLabel = plainLabel(title, css(OrvantaTheme::deskTextBright, 15, 700), card);
    titleLabel->setObjectName(QStringLiteral("edu_card_title"));
    titleLabel->setWordWrap(true);
    top->addWidget(titleLabel, 1);
    if (trailing) {
        trailing->setParent(card);
        top->addWidget(trailing, 0, Qt::AlignTop);
    }
    column->addLayout(top);
    auto *sub = plainLabel(subtitle, css(OrvantaTheme::deskTextGrey, 13), card);
    sub->setWordWrap(true);
    column->addWidget(sub);
    auto *countLabel = plainLabel(count, css(OrvantaTheme::deskText, 12, 600), card);
    countLabel->setObjectName(QStringLiteral("edu_card_count"));
    column->addWidget(countLabel);
    auto *bar = new masterclass_ui::ThinBar(OrvantaTheme::primary, 6, card);
    bar->setObjectName(QStringLiteral("edu_card_bar"));
    bar->setFraction(fill);
    column->addWidget(bar);
    if (!lockNote.isEmpty())
        column->addWidget(note(lockNote, card));
}

QWidget *trailingMark(bool signedIn, bool completed, const S &s) {
    if (!signedIn) {
        auto *lock = iconLabel(QStringLiteral("lock"), 18, OrvantaTheme::tertiary, nullptr);
        lock->setObjectName(QStringLiteral("edu_card_lock"));
        return lock;
    }
    if (completed) {
        auto *chip = plainLabel(s.eduHubCourseCompleted(), {}, nullptr);
        chip->setObjectName(QStringLiteral("edu_card_completed"));
        chip->setStyleSheet(QStringLiteral("color: %1; font-size: 11px; font-weight: 700; background: %2;"
                                           " border: 1px solid %3; border-radius: 10px; padding: 2px 8px;")
                                .arg(OrvantaTheme::hex(OrvantaTheme::secondary),
                                     OrvantaTheme::rgba(OrvantaTheme::secondary, 0.12),
                                     OrvantaTheme::rgba(OrvantaTheme::secondary, 0.5)));
        return chip;
    }
    auto *chevron = iconLabel(QStringLiteral("chevron_right"), 20, OrvantaTheme::primary, nullptr);
    chevron->setObjectName(QStringLiteral("edu_card_chevron"));
    return chevron;
}

} // namespace

// ---- construction ------------------------------------------------------------------------------

const QList<EdukacjaScreen::CourseMeta> &EdukacjaScreen::courseTable() {
    static const QList<CourseMeta> table = {
        {QStringLiteral("674fa6b6ccef521be5d4358c"), 13}, {QStringLiteral("674fa742d37305da4f6fc4e8"), 13},
        {QStringLiteral("674fa6a7b7c9afedbcf62e63"), 9},  {QStringLiteral("674fa6cdcaf79fd32f07bf81"), 11},
        {QStringLiteral("674fa760b7c9afedbcf6cf74"), 16}, {QStringLiteral("674f8c588d7586e9b648321c"), 13},
    };
    return table;
}

const QStringList &EdukacjaScreen::quizCategories() {
    static const QStringList categories = {QStringLiteral("podstawy"), QStringLiteral("techniczna"),
                                           QStringLiteral("fundamentalna"), QStringLiteral("ogolny")};
    return categories;
}

void EdukacjaScreen::setProfileCheckForTesting(ProfileCheck check) {
    profileCheckReplacement() = std::move(check);
}

int EdukacjaScreen::gridColumns(int gridWidth) {
    return gridWidth > gridBreakpoint ? 2 : 1;
}

double EdukacjaScreen::quizFill(int answered, int total) {
    if (total <= 0)
        return 0;
    return std::clamp(double(answered) / total, 0.0, 1.0);
}

int EdukacjaScreen::percentOf(int watched, int inAll) {
    return inAll > 0 ? int(std::lround(double(watched) / inAll * 100)) : 0;
}

QString EdukacjaScreen::rankMark(int rank) {
    switch (rank) {
    case 1:
        return QStringLiteral("🥇");
    case 2:
        return QStringLiteral("🥈");
    case 3:
        return QStringLiteral("🥉");
    default:
        return QString::number(rank);
    }
}

QString EdukacjaScreen::displayName(const QuizLeaderboardEntry &entry) {
    if (entry.nickname && !entry.nickname->isEmpty())
        return *entry.nickname;
    return entry.memberId.left(8);
}

EdukacjaScreen::EdukacjaScreen(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("edukacja_screen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(OrvantaTheme::css(QStringLiteral("QWidget#edukacja_screen { background: @shellBackground; }")));
    _rebuild = std::make_unique<DeferredRebuild>(this, [this] { rebuild(); });
    // The leaderboard changes often (every answer anywhere): it redraws its own column only.
    _rebuildSide = std::make_unique<DeferredRebuild>(this, [this] {
        if (!_progressLoading)
            buildSide();
    });

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    _header = new QWidget(this);
    _header->setObjectName(QStringLiteral("edu_header"));
    root->addWidget(_header);
    root->addWidget(line(this, false));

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
    _body->addWidget(new SideColumnPage(mainScroll, sideScroll, line(body, true), body));
    root->addWidget(body, 1);
    // On a very small window the header and the columns are cut rather than forcing the window wider.
    for (QWidget *w : {_header, body})
        w->setSizePolicy(QSizePolicy::Ignored, w->sizePolicy().verticalPolicy());

    if (supabase::SupabaseClient::isInitialized())
        _quizRepository = std::make_unique<QuizRepository>(supabase::SupabaseClient::instance());

    // 1. The animations.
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
    // The server answering again reads what it could not read.
    connect(&supabase::Reachability::instance(), &supabase::Reachability::changed, this, [this](bool reachable) {
        if (reachable && _unreachable)
            _readAgain();
    });

    rebuild();
}

void EdukacjaScreen::start() {
    // 2.-7. The loads run side by side; then the channel and the timer.
    runDetached(_loadProgress());
    runDetached(_loadQuizLeaderboard(false));
    runDetached(_loadQuizProgress());
    runDetached(_loadQuizTotalQuestions());
    _setupRealtimeLeaderboard();
    _startLeaderboardRefreshTimer();
}

EdukacjaScreen::~EdukacjaScreen() {
    if (_subscribedToRoutes)
        OrvantaApp::routeObserver().unsubscribe(this);
    _progressAnimation->stop();
    _glowAnimation->stop();
    if (_channel && supabase::SupabaseClient::isInitialized())
        runDetached(supabase::SupabaseClient::instance().removeChannel(_channel));
    _refreshTimer.stop();
}

CourseProgress EdukacjaScreen::courseProgress(const QString &collectionId) const {
    return _perCourse.value(collectionId, CourseProgress{-1, 0});
}

void EdukacjaScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // The loads read the account from the provider above the hub, so they start once it is in place.
    if (!_started) {
        _started = true;
        start();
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

// ---- loading -----------------------------------------------------------------------------------

QCoro::Task<> EdukacjaScreen::_loadProgress() {
    const QPointer<EdukacjaScreen> self(this);
    co_await _loadPerCourseProgress();
    if (!self)
        co_return;
    co_await self->_recomputeGlobalProgress();
    if (!self)
        co_return;
    self->_progressLoading = false;
    self->_progressAnimation->start();
    self->_rebuild->schedule();
}

QCoro::Task<> EdukacjaScreen::_loadPerCourseProgress() {
    const QPointer<EdukacjaScreen> self(this);
    QHash<QString, CourseProgress> progress;
    for (const CourseMeta &course : courseTable()) {
        // Never fails: a course that cannot be read is CourseProgress(-1, 0).
        progress.insert(course.collectionId, co_await CourseProgressService::getProgress(course.collectionId));
        if (!self)
            co_return;
    }
    int completed = 0;
    for (const CourseProgress &p : std::as_const(progress))
        completed += p.isCompleted() ? 1 : 0;
    self->_perCourse = std::move(progress);
    self->_completedCourses = completed;
}

QCoro::Task<int> EdukacjaScreen::_getWatchedCount(QString collectionId) {
    const CourseProgress progress = co_await CourseProgressService::getProgress(collectionId);
    co_return progress.watched();
}

QCoro::Task<> EdukacjaScreen::_recomputeGlobalProgress() {
    const QPointer<EdukacjaScreen> self(this);
    int watched = 0;
    int inAll = 0;
    for (const CourseMeta &course : courseTable()) {
        const int count = co_await _getWatchedCount(course.collectionId);
        if (!self)
            co_return;
        watched += std::clamp(count, 0, course.episodes);
        inAll += course.episodes;
    }
    self->_episodesWatched = watched;
    self->_episodesInAll = inAll;
}

QCoro::Task<> EdukacjaScreen::_loadQuizProgress() {
    const QPointer<EdukacjaScreen> self(this);
    const QString member = memberId();
    QHash<QString, int> answered;
    if (member.isEmpty() || !_quizRepository) {
        for (const QString &category : quizCategories())
            answered.insert(category, 0);
    } else {
        // A copy: the load may outlive the hub.
        QuizRepository repository = *_quizRepository;
        for (const QString &category : quizCategories()) {
            try {
                answered.insert(category, int((co_await repository.getAnsweredQuestionIds(member, category)).size()));
            } catch (const std::exception &e) {
                answered.insert(category, 0);
                logLine("❌", QStringLiteral("Error loading quiz progress for ") + category + QStringLiteral(": ") +
                                 errorText(e));
            }
            if (!self)
                co_return;
        }
    }
    // The repository reads a failure as nothing answered: without an answer the counts shown stay.
    const bool reached = supabase::Reachability::isReachable();
    if (reached || self->_quizAnswered.isEmpty())
        self->_quizAnswered = std::move(answered);
    self->_noteAnswer(reached);
    self->_rebuild->schedule();
}

QCoro::Task<> EdukacjaScreen::_loadQuizTotalQuestions() {
    const QPointer<EdukacjaScreen> self(this);
    logLine("🔄", QStringLiteral("Loading quiz total questions..."));
    // A count that could not be read is no count of 0: the one shown before stays.
    QHash<QString, int> totals = _quizTotals;
    bool failed = false;
    if (!_quizRepository) {
        for (const QString &category : quizCategories())
            logLine("❌", QStringLiteral("Error loading total questions for ") + category +
                             QStringLiteral(": the back-end client is not initialized"));
    } else {
        QuizRepository repository = *_quizRepository;
        for (const QString &category : quizCategories()) {
            std::optional<int> count;
            try {
                count = co_await repository.getTotalQuestionsCount(category);
            } catch (const std::exception &e) {
                logLine("❌", QStringLiteral("Error loading total questions for ") + category + QStringLiteral(": ") +
                                 errorText(e));
            }
            if (!self)
                co_return;
            if (count) {
                logLine("📊", QStringLiteral("Category ") + category + QStringLiteral(": ") + QString::number(*count) +
                                 QStringLiteral(" questions"));
                totals.insert(category, *count);
            } else {
                failed = true;
            }
        }
    }
    self->_quizTotals = std::move(totals);
    self->_noteAnswer(!failed && supabase::Reachability::isReachable());
    self->_rebuild->schedule();
}

QCoro::Task<> EdukacjaScreen::_loadQuizLeaderboard(bool forceRefresh) {
    const QPointer<EdukacjaScreen> self(this);
    logLine("🔄", QStringLiteral("Loading quiz leaderboard..."));
    try {
        if (!_quizRepository)
            throw std::logic_error("the back-end client is not initialized");
        QuizRepository repository = *_quizRepository;
        QList<QuizLeaderboardEntry> entries = co_await repository.getLeaderboardTop5(forceRefresh);
        logLine("📊",
                QStringLiteral("Received ") + QString::number(entries.size()) + QStringLiteral(" leaderboard entries"));
        if (!self)
            co_return;
        // A failure reads as the stored copy or nothing: without an answer the ranking shown stays.
        const bool reached = supabase::Reachability::isReachable();
        // Loads may overlap: the one that ends last decides.
        if (reached || !entries.isEmpty())
            self->_leaderboard = std::move(entries);
        self->_leaderboardLoading = false;
        self->_noteAnswer(reached);
        logLine("✅", QStringLiteral("Leaderboard state updated: ") + QString::number(self->_leaderboard.size()) +
                         QStringLiteral(" entries"));
        self->_rebuildSide->schedule();
    } catch (const std::exception &e) {
        logLine("❌", QStringLiteral("Error loading quiz leaderboard: ") + errorText(e));
        if (!self)
            co_return;
        self->_leaderboardLoading = false;
        self->_rebuildSide->schedule();
    }
}

QCoro::Task<> EdukacjaScreen::_refreshEducationProgress() {
    const QPointer<EdukacjaScreen> self(this);
    co_await _loadPerCourseProgress();
    if (!self)
        co_return;
    co_await self->_recomputeGlobalProgress();
    if (!self)
        co_return;
    co_await self->_loadQuizProgress();
    if (!self)
        co_return;
    co_await self->_loadQuizTotalQuestions();
    if (!self)
        co_return;
    ++self->_progressRefreshes;
    self->_rebuild->schedule();
}

QCoro::Task<> EdukacjaScreen::_getUserTotalPoints(QString member, QPointer<QLabel> label) {
    const QPointer<EdukacjaScreen> self(this);
    std::optional<int> points;
    try {
        if (!_quizRepository)
            throw std::logic_error("the back-end client is not initialized");
        QuizRepository repository = *_quizRepository;
        const std::optional<QuizStatistics> statistics = co_await repository.getUserStatistics(member);
        // No answer from the server is no zero points.
        if (statistics || supabase::Reachability::isReachable())
            points = statistics ? statistics->totalPoints : 0;
    } catch (const std::exception &e) {
        logLine("❌", QStringLiteral("Error loading user total points: ") + errorText(e));
    }
    if (self && !points)
        self->_noteAnswer(false);
    // The label goes with the panel it belongs to (and the panel with the hub).
    if (label)
        label->setText(points ? S::of(label).eduHubPoints(*points) : S::of(label).eduHubPointsUnknown());
}

void EdukacjaScreen::_setupRealtimeLeaderboard() {
    logLine("🔄", QStringLiteral("Setting up realtime subscription for quiz leaderboard..."));
    try {
        if (!supabase::SupabaseClient::isInitialized())
            throw std::logic_error("the back-end client is not initialized");
        const QPointer<EdukacjaScreen> self(this);
        const auto onInsert = [self](const supabase::PostgresChangePayload &) {
            if (!self)
                return;
            logLine("🔄", QStringLiteral("Quiz result INSERT detected, refreshing leaderboard..."));
            runDetached(self->_loadQuizLeaderboard(true));
        };
        const auto onUpdate = [self](const supabase::PostgresChangePayload &) {
            if (!self)
                return;
            logLine("🔄", QStringLiteral("Quiz result UPDATE detected, refreshing leaderboard..."));
            runDetached(self->_loadQuizLeaderboard(true));
        };
        // The answers' feed carries only the member's own answers; anyone else's answer reaches the
        // hub as a change of that member's standings row.
        const auto onStandings = [self](const supabase::PostgresChangePayload &) {
            if (!self)
                return;
            logLine("🔄", QStringLiteral("Quiz standings change detected, refreshing leaderboard..."));
            self->_reloadLeaderboardForChange();
        };
        const QString schema = QStringLiteral("public");
        const QString table = QStringLiteral("quiz_results");
        _channel = supabase::SupabaseClient::instance().channel(QStringLiteral("quiz_leaderboard_realtime"));
        _channel->onPostgresChanges(supabase::PostgresChangeEvent::Insert, schema, table, QString(), onInsert)
            .onPostgresChanges(supabase::PostgresChangeEvent::Update, schema, table, QString(), onUpdate)
            .onPostgresChanges(supabase::PostgresChangeEvent::All, schema, QStringLiteral("quiz_member_standings"),
                               QString(), onStandings)
            .subscribe();
        logLine("✅", QStringLiteral("Realtime subscription for quiz leaderboard setup complete"));
    } catch (const std::exception &e) {
        logLine("❌", QStringLiteral("Error setting up realtime subscription: ") + errorText(e));
    }
}

void EdukacjaScreen::_reloadLeaderboardForChange() {
    // Every answer anywhere is a change: a burst of them costs one read running and one after it.
    if (_changeReloadRunning) {
        _changeReloadAgain = true;
        return;
    }
    _changeReloadRunning = true;
    runDetached(_runChangeReloads());
}

QCoro::Task<> EdukacjaScreen::_runChangeReloads() {
    const QPointer<EdukacjaScreen> self(this);
    do {
        self->_changeReloadAgain = false;
        co_await self->_loadQuizLeaderboard(true);
    } while (self && self->_changeReloadAgain);
    if (self)
        self->_changeReloadRunning = false;
}

void EdukacjaScreen::_startLeaderboardRefreshTimer() {
    _refreshTimer.stop();
    _refreshTimer.disconnect(this);
    _refreshTimer.setInterval(leaderboardRefreshMs);
    // A member of the hub: it cannot tick once the hub is gone.
    connect(&_refreshTimer, &QTimer::timeout, this, [this] {
        logLine("🔄", QStringLiteral("Periodic leaderboard refresh triggered"));
        runDetached(_loadQuizLeaderboard(false));
    });
    _refreshTimer.start();
}

void EdukacjaScreen::_noteAnswer(bool answered) {
    if (_unreachable == !answered)
        return;
    _unreachable = !answered;
    _rebuild->schedule();
}

void EdukacjaScreen::_readAgain() {
    runDetached(_refreshEducationProgress());
    runDetached(_loadQuizLeaderboard(true));
}

void EdukacjaScreen::didPopNext() {
    runDetached(_refreshEducationProgress());
    runDetached(_loadQuizLeaderboard(false));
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
        co_await self->_refreshEducationProgress();
}

QCoro::Task<> EdukacjaScreen::_openQuiz(QString category) {
    const QPointer<EdukacjaScreen> self(this);
    if (!signedIn()) {
        openGate();
        co_return;
    }
    const ProfileCheck check = profileCheckReplacement() ? profileCheckReplacement() : ProfileCheck(profilesCheck);
    bool complete = false;
    try {
        complete = co_await check();
    } catch (const std::exception &e) {
        logLine("❌", QStringLiteral("Error checking the nickname: ") + errorText(e));
    }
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
        co_await self->_loadQuizProgress();
}

QCoro::Task<> EdukacjaScreen::_showNicknameDialog() {
    const QPointer<EdukacjaScreen> self(this);
    const S &s = S::of(this);
    auto *content = new QFrame;
    content->setObjectName(QStringLiteral("edu_nickname_dialog"));
    content->setStyleSheet(
        QStringLiteral("QFrame#edu_nickname_dialog { background: %1; border: 1px solid %2;"
                       " border-radius: 18px; }")
            .arg(OrvantaTheme::hex(OrvantaTheme::deskSurface), OrvantaTheme::rgba(OrvantaTheme::primary, 0.35)));
    content->setFixedWidth(420);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(14);
    column->addWidget(
        plainLabel(s.eduHubNicknameTitle(), css(OrvantaTheme::deskTextBright, 19, 700), content, "edu_nickname_title"));
    auto *text = plainLabel(s.eduHubNicknameText(), css(OrvantaTheme::deskText, 14), content, "edu_nickname_text");
    text->setWordWrap(true);
    // The dialog takes its content's height hint, which knows nothing of the wrapping.
    text->setMinimumHeight(text->heightForWidth(content->width() - 48));
    column->addWidget(text);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = new QPushButton(s.cancel(), content);
    cancel->setObjectName(QStringLiteral("edu_nickname_cancel"));
    cancel->setCursor(Qt::PointingHandCursor);
    cancel->setStyleSheet(OrvantaTheme::css(
        QStringLiteral("QPushButton { background: transparent; color: @deskTextGrey; border: none; padding: 8px 14px;"
                       " font-size: 14px; font-weight: 600; } QPushButton:hover { color: @deskTextBright; }")));
    auto *profile = new QPushButton(s.eduHubGoToProfile(), content);
    profile->setObjectName(QStringLiteral("edu_nickname_profile"));
    profile->setCursor(Qt::PointingHandCursor);
    profile->setStyleSheet(OrvantaTheme::css(QStringLiteral(
        "QPushButton { background: @primary; color: @onPrimary; border: none; border-radius: @textButtonRadius;"
        " padding: 8px 16px; font-size: 14px; font-weight: 700; }")));
    QObject::connect(cancel, &QPushButton::clicked, content, [content] { closeBarrierDialog(content, false); });
    QObject::connect(profile, &QPushButton::clicked, content, [content] { closeBarrierDialog(content, true); });
    buttons->addWidget(cancel);
    buttons->addWidget(profile);
    column->addLayout(buttons);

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
    _body->setCurrentIndex(_progressLoading ? 0 : 1);
    if (_progressLoading)
        return;
    buildMain();
    buildSide();
    applyGlow();
    applyProgressAnimation();
}

void EdukacjaScreen::buildHeader() {
    const S &s = S::of(this);
    if (QLayout *old = _header->layout()) {
        masterclass_ui::clearLayout(old);
        delete old;
    }
    auto *row = new QHBoxLayout(_header);
    row->setContentsMargins(20, 14, 20, 14);
    row->setSpacing(10);
    row->addWidget(iconLabel(QStringLiteral("school"), 24, OrvantaTheme::primary, _header));
    row->addWidget(plainLabel(s.educationView(), css(OrvantaTheme::deskTextBright, 20, 700), _header, "edu_title"));
    if (_episodesInAll > 0) {
        row->addSpacing(12);
        auto *bar = new masterclass_ui::ThinBar(OrvantaTheme::deskGreen, 5, _header);
        bar->setObjectName(QStringLiteral("edu_header_bar"));
        bar->setFixedWidth(120);
        bar->setFraction(double(_episodesWatched) / _episodesInAll);
        row->addWidget(bar, 0, Qt::AlignVCenter);
        row->addWidget(plainLabel(QString::number(percentOf(_episodesWatched, _episodesInAll)) + u'%',
                                  css(OrvantaTheme::deskGreen, 13, 700), _header, "edu_header_percent"));
    }
    row->addStretch();
    auto *chip = plainLabel(s.eduHubCompletedChip(_completedCourses), {}, _header, "edu_completed_chip");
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
    if (_unreachable) {
        auto *notice = new ServerUnreachableNotice(_mainPage);
        notice->setObjectName(QStringLiteral("edu_unreachable"));
        notice->show(); // made hidden, for screens that keep one and show it when needed
        connect(notice, &ServerUnreachableNotice::retryRequested, this, [this] { _readAgain(); });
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
    column->addWidget(sectionTitle(QStringLiteral("quiz"), s.eduHubQuizzes(), section, &titleRow));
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

    auto *grid = new AdaptiveGrid(section);
    grid->setObjectName(QStringLiteral("edu_quiz_grid"));
    for (const QuizCardData &quiz : quizCards()) {
        const int answered = _quizAnswered.value(quiz.category);
        const int total = _quizTotals.value(quiz.category);
        const QString title = (s.*quiz.title)();
        auto *card = new HubCard(HubCard::Kind::Step, OrvantaTheme::primary, grid);
        card->setObjectName(QStringLiteral("edu_quiz_") + quiz.category);
        // A total the server did not give is no "0/0".
        const QString count =
            total == 0 && _unreachable ? s.eduHubQuestionsUnknown(answered) : s.eduHubQuestionsCount(answered, total);
        fillStepCard(card, quiz.step, quiz.emoji, title, (s.*quiz.subtitle)(), trailingMark(in, false, s), count,
                     quizFill(answered, total), in ? QString() : s.eduHubUnlockNote(title));
        card->onTap = [this, category = quiz.category] {
            runDetached(_openQuiz(category));
        };
        card->setTappable(true);
        grid->addCard(card);
        _glowCards.append(card);
        logLine("📊", QStringLiteral("Quiz card for ") + quiz.category + QStringLiteral(": answered=") +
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
    column->addWidget(sectionTitle(QStringLiteral("fitness_center"), s.eduHubTraining(), section));
    auto *grid = new AdaptiveGrid(section);
    grid->setObjectName(QStringLiteral("edu_training_grid"));
    struct Training {
        bool pattern;
        QString icon;
        QColor colour;
        QString emoji;
        QString title;
        QString text;
    };
    const Training cards[] = {
        {true, QStringLiteral("candlestick_chart"), OrvantaTheme::secondary, QStringLiteral("📈"),
         s.eduHubPatternTitle(), s.eduHubPatternText()},
        {false, QStringLiteral("swap_vert"), OrvantaTheme::buySellRed, QStringLiteral("🎯"),
         QStringLiteral("Buy or Sell"), s.eduHubBuySellText()},
    };
    for (const Training &t : cards) {
        auto *card = new HubCard(HubCard::Kind::Training, t.colour, grid);
        card->setObjectName(t.pattern ? QStringLiteral("edu_training_pattern")
                                      : QStringLiteral("edu_training_buysell"));
        auto *layout = new QVBoxLayout(card);
        layout->setContentsMargins(16, 14, 16, 14);
        layout->setSpacing(8);
        auto *top = new QHBoxLayout;
        top->setSpacing(8);
        auto *icon = iconLabel(t.icon, 22, t.colour, card);
        icon->setFixedSize(36, 36);
        icon->setAlignment(Qt::AlignCenter);
        icon->setStyleSheet(
            QStringLiteral("background: %1; border-radius: 10px;").arg(OrvantaTheme::rgba(t.colour, 0.15)));
        top->addWidget(icon);
        top->addWidget(plainLabel(t.emoji, css(OrvantaTheme::textPrimary, 17), card));
        top->addWidget(plainLabel(t.title, css(OrvantaTheme::deskTextBright, 15, 700), card, "edu_card_title"));
        auto *badge = masterclass_ui::pillLabel(s.eduHubNewBadge(), t.colour, card, "edu_new_badge");
        top->addWidget(badge);
        top->addStretch();
        layout->addLayout(top);
        auto *text = plainLabel(t.text, css(OrvantaTheme::deskTextGrey, 13), card);
        text->setWordWrap(true);
        layout->addWidget(text);
        layout->addStretch();
        card->onTap = [this, pattern = t.pattern] {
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
    const S &s = S::of(this);
    auto *card = new masterclass_ui::TapCard(parent);
    card->setObjectName(QStringLiteral("edu_masterclass_card"));
    card->setCursor(Qt::PointingHandCursor);
    card->setStyleSheet(
        QStringLiteral("QFrame#edu_masterclass_card { background: qlineargradient(x1:0, y1:0, x2:1, y2:1,"
                       " stop:0 %1, stop:1 %2); border: 1px solid %3; border-radius: 18px; }")
            .arg(OrvantaTheme::hex(OrvantaTheme::masterclassCard), OrvantaTheme::hex(OrvantaTheme::masterclassCardDeep),
                 OrvantaTheme::rgba(OrvantaTheme::secondary, 0.35)));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(20, 18, 20, 18);
    column->setSpacing(10);
    auto *badgeRow = new QHBoxLayout;
    badgeRow->setSpacing(6);
    badgeRow->addWidget(iconLabel(QStringLiteral("auto_awesome"), 16, OrvantaTheme::secondary, card));
    badgeRow->addWidget(masterclass_ui::pillLabel(QStringLiteral("MASTERCLASS"), OrvantaTheme::secondary, card,
                                                  "edu_masterclass_badge"));
    badgeRow->addStretch();
    column->addLayout(badgeRow);
    column->addWidget(plainLabel(QStringLiteral("Trading Masterclass"), css(OrvantaTheme::textPrimary, 20, 800), card));
    auto *text = plainLabel(s.eduHubMasterclassText(), css(OrvantaTheme::textSoft, 14), card);
    text->setWordWrap(true);
    column->addWidget(text);
    auto *button = new QWidget(card);
    button->setObjectName(QStringLiteral("edu_masterclass_start"));
    button->setAttribute(Qt::WA_StyledBackground);
    button->setStyleSheet(QStringLiteral("QWidget#edu_masterclass_start { background: %1; border-radius: 10px; }")
                              .arg(OrvantaTheme::hex(OrvantaTheme::secondary)));
    auto *buttonRow = new QHBoxLayout(button);
    buttonRow->setContentsMargins(14, 8, 12, 8);
    buttonRow->setSpacing(6);
    buttonRow->addWidget(plainLabel(s.eduHubStartLearning(), css(OrvantaTheme::onPrimary, 14, 700), button));
    buttonRow->addWidget(iconLabel(QStringLiteral("arrow_forward"), 16, OrvantaTheme::onPrimary, button));
    button->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(button, 0, Qt::AlignLeft);
    card->onTap = [this] {
        // The landing screen handles a signed-out member itself.
        if (Navigator *navigator = Navigator::maybeOf(this))
            navigator->pushBuilt([] { return new TradingMasterclassScreen; }, QStringLiteral("/masterclass"));
    };
    return card;
}

QWidget *EdukacjaScreen::buildGlobalProgressCard(QWidget *parent) {
    const S &s = S::of(this);
    const int percent = percentOf(_episodesWatched, _episodesInAll);
    auto *card = new QFrame(parent);
    card->setObjectName(QStringLiteral("edu_global_progress"));
    card->setStyleSheet(
        QStringLiteral("QFrame#edu_global_progress { background: %1; border: 1px solid %2;"
                       " border-radius: 16px; }")
            .arg(OrvantaTheme::hex(OrvantaTheme::deskSurface), OrvantaTheme::hex(OrvantaTheme::deskBorder)));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(10);
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(iconLabel(QStringLiteral("trending_up"), 22, OrvantaTheme::secondary, card));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(plainLabel(s.eduHubYourProgress(_episodesWatched, _episodesInAll),
                                css(OrvantaTheme::deskTextBright, 14, 700), card, "edu_global_progress_text"));
    texts->addWidget(plainLabel(QStringLiteral("🔥 ") + QString::number(percent) + u'%',
                                css(OrvantaTheme::tertiary, 13, 700), card, "edu_global_percent"));
    row->addLayout(texts, 1);
    _animatedPercent = plainLabel(QStringLiteral("0%"), css(OrvantaTheme::deskTextBright, 22, 800), card,
                                  "edu_global_animated_percent");
    row->addWidget(_animatedPercent);
    column->addLayout(row);
    _globalBar = new NeonProgressBar(0, card);
    _globalBar->setObjectName(QStringLiteral("edu_global_bar"));
    column->addWidget(_globalBar);
    return card;
}

QWidget *EdukacjaScreen::buildCoursesSection(QWidget *parent) {
    const S &s = S::of(this);
    const bool in = signedIn();
    auto *section = new QWidget(parent);
    section->setObjectName(OnboardingTargets::eduCourses);
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(sectionTitle(QStringLiteral("play_circle"), s.eduHubCourses(), section));
    column->addWidget(buildMasterclassCard(section));
    column->addWidget(buildGlobalProgressCard(section));
    if (LocaleProvider::effectiveLanguageCode(this) == QLatin1String("en")) {
        column->addWidget(buildComingSoon(section));
        return section;
    }
    for (const CourseData &course : courseCards()) {
        const CourseProgress progress = courseProgress(course.collectionId);
        const int watched = progress.watched();
        auto *card = new HubCard(HubCard::Kind::Step, OrvantaTheme::primary, section);
        card->setObjectName(QStringLiteral("edu_course_") + course.key);
        const QString lock = in                                     ? QString()
                             : course.key == QLatin1String("basic") ? s.eduHubBasicCourseLocked()
                                                                    : s.eduHubCoursesLocked();
        fillStepCard(card, course.step, course.emoji, titleOf(course, s), (s.*course.subtitle)(),
                     trailingMark(in, progress.isCompleted(), s),
                     s.eduHubEpisodesCount(watched, progress.totalEpisodes),
                     progress.totalEpisodes > 0 ? double(watched) / progress.totalEpisodes : 0.0, lock);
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

QWidget *EdukacjaScreen::buildComingSoon(QWidget *parent) {
    const S &s = S::of(this);
    auto *block = new QWidget(parent);
    block->setObjectName(QStringLiteral("edu_coming_soon"));
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    QHBoxLayout *noteRow = nullptr;
    QFrame *noteBox = tintedBox(QStringLiteral("edu_polish_only"), OrvantaTheme::amber, 0.1, 0.4, block, &noteRow);
    noteRow->addWidget(iconLabel(QStringLiteral("videocam"), 20, OrvantaTheme::amber, noteBox), 0, Qt::AlignTop);
    auto *text = plainLabel(s.eduHubCoursesPolishOnly(), css(OrvantaTheme::amber, 13, 600), noteBox);
    text->setWordWrap(true);
    noteRow->addWidget(text, 1);
    column->addWidget(noteBox);
    for (const CourseData &course : courseCards()) {
        // The step card's look as a signed-in member sees it before any progress.
        const QString title = titleOf(course, s);
        const QString subtitle = (s.*course.subtitle)();
        const QString count = s.eduHubEpisodesCount(0, 13);
        auto build = [step = course.step, emoji = course.emoji, title, subtitle, count]() -> QWidget * {
            auto *card = new HubCard(HubCard::Kind::Step, OrvantaTheme::primary, nullptr);
            fillStepCard(card, step, emoji, title, subtitle, nullptr, count, 0, {});
            return card;
        };
        auto *blurred = new BlurredCourseCard(build, s.eduHubComingSoon(), block);
        blurred->setObjectName(QStringLiteral("edu_course_soon_") + QString::number(course.step));
        column->addWidget(blurred);
    }
    return block;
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

    if (_leaderboardLoading) {
        auto *spinner = new ProgressRing(28, _sidePage);
        spinner->setObjectName(QStringLiteral("edu_leaderboard_spinner"));
        column->addWidget(spinner, 0, Qt::AlignHCenter);
    } else if (_leaderboard.isEmpty() && _unreachable) {
        // Without an answer the ranking is not known to be empty.
        QLabel *unknown = plainLabel(ServerUnreachableNotice::message(s.isPolish()),
                                     css(OrvantaTheme::deskTextGrey, 13), _sidePage, "edu_leaderboard_unreachable");
        unknown->setWordWrap(true);
        column->addWidget(unknown);
    } else if (_leaderboard.isEmpty()) {
        column->addWidget(plainLabel(s.eduHubNoRankingResults(), css(OrvantaTheme::deskTextGrey, 13), _sidePage,
                                     "edu_leaderboard_empty"));
    } else {
        const QString member = memberId();
        if (!member.isEmpty()) {
            QHBoxLayout *row = nullptr;
            QFrame *box = tintedBox(QStringLiteral("edu_points_box"), OrvantaTheme::gold, 0.08, 0.3, _sidePage, &row);
            row->addWidget(iconLabel(QStringLiteral("emoji_events"), 18, OrvantaTheme::gold, box));
            row->addWidget(plainLabel(s.eduHubQuizRanking(), css(OrvantaTheme::deskTextBright, 13, 700), box), 1);
            QLabel *points = plainLabel(s.eduHubPointsUnknown(), css(OrvantaTheme::gold, 13, 700), box, "edu_points");
            row->addWidget(points);
            column->addWidget(box);
            // Read again with every new panel.
            runDetached(_getUserTotalPoints(member, points));
        }
        for (const QuizLeaderboardEntry &entry : std::as_const(_leaderboard))
            column->addWidget(buildLeaderboardRow(entry, !member.isEmpty() && entry.memberId == member, _sidePage));
    }
    column->addStretch();
}

QWidget *EdukacjaScreen::buildLeaderboardRow(const QuizLeaderboardEntry &entry, bool own, QWidget *parent) {
    const S &s = S::of(this);
    auto *row = new QFrame(parent);
    row->setObjectName(own ? QStringLiteral("edu_leaderboard_own_row") : QStringLiteral("edu_leaderboard_row"));
    const QColor blue = OrvantaTheme::deskAccent;
    row->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 10px; }")
                           .arg(row->objectName(),
                                own ? OrvantaTheme::rgba(blue, 0.08) : OrvantaTheme::hex(OrvantaTheme::deskSurface),
                                own ? OrvantaTheme::rgba(blue, 0.3) : OrvantaTheme::hex(OrvantaTheme::deskBorder)));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(8);
    const int rank = entry.rankPosition;
    const QColor medalColour = rank == 1   ? OrvantaTheme::amber
                               : rank == 2 ? OrvantaTheme::medalSilver
                               : rank == 3 ? OrvantaTheme::medalBronze
                                           : OrvantaTheme::deskTextGrey;
    auto *mark =
        plainLabel(rankMark(rank), css(medalColour, rank <= 3 && rank >= 1 ? 18 : 12, 700), row, "edu_rank_mark");
    mark->setFixedWidth(28);
    mark->setAlignment(Qt::AlignCenter);
    layout->addWidget(mark);
    QString name = displayName(entry);
    if (own)
        name += u' ' + s.eduHubYouMark();
    auto *nameLabel = plainLabel(name, css(own ? blue : OrvantaTheme::deskTextBright, 13, 600), row, "edu_rank_name");
    nameLabel->setMinimumWidth(40);
    layout->addWidget(nameLabel, 1);
    layout->addWidget(plainLabel(QString::number(entry.totalPoints) + u' ' + s.eduHubPointsUnit(),
                                 css(OrvantaTheme::deskGreen, 12, 700), row, "edu_rank_points"));
    layout->addWidget(plainLabel(QString::number(entry.accuracyPercentage, 'f', 0) + u'%',
                                 css(OrvantaTheme::accuracyYellow, 12, 700), row, "edu_rank_accuracy"));
    return row;
}

void EdukacjaScreen::applyProgressAnimation() {
    const double v = _progressAnimation->currentValue().toDouble();
    const int percent = percentOf(_episodesWatched, _episodesInAll);
    if (_animatedPercent)
        _animatedPercent->setText(QString::number(std::lround(v * percent)) + u'%');
    if (_globalBar)
        _globalBar->setValue(_episodesInAll > 0 ? v * _episodesWatched / _episodesInAll : 0.0);
}

void EdukacjaScreen::applyGlow() {
    const qreal v = _glowAnimation->currentValue().toDouble();
    for (const QPointer<QWidget> &card : std::as_const(_glowCards))
        if (auto *hub = static_cast<HubCard *>(card.data()))
            hub->setGlow(v);
}
