/*
 * Plays the episodes of one course, with a note and a description for the current one. The
 * constructor builds the widget tree and draws it once, then a zero timer finds the user and
 * starts _initData, which loads the episodes, restores the stored position and opens it. Nearly
 * everything visible is derived in refresh from a few fields (_episodes, _currentIndex, _loading,
 * _error, _videoError, _descriptionExpanded), so code that changes one of them has to call refresh
 * afterwards. Moves run from _onNext or _onPrev through _setIndex, which stores the position, to
 * _openEpisode, which swaps note and player. Notes are saved after a pause in typing, under the
 * key of the episode they were typed for.
 */
#include "screens/course_detail_screen.h"

#include "core/detached.h"
#include "core/json_fields.h"
#include "core/log.h"
#include "core/preferences.h"
#include "l10n/s.h"
#include "providers/auth_provider.h"
#include "services/course_content_client.h"
#include "toolkit/navigator.h"
#include "toolkit/provider.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "widgets/clamped_label.h"
#include "widgets/course_parts.h"
#include "widgets/course_video_player.h"
#include "widgets/edu_shared_widgets.h"
#include "widgets/progress_ring.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

using course_parts::plainLabel;

namespace {

const QString tag = QStringLiteral("[COURSE]");
// Read the same in both languages.
const QString notesTitle = QStringLiteral("Twoje notatki");
// Shown in the compact view whatever the language; the other views take the translated title from
// S.
const QString descriptionTitlePl = QStringLiteral("Opis odcinka");

// Upper limit for the body and the bottom buttons. On a wider window the surplus goes to the side
// margins: 1920 leaves 120 on each side.
constexpr int contentMaxWidth = 1680;
// The first width with two columns: 1024 has two, 1023 has one. The compact view stays in one
// column at any width.
constexpr int wideFrom = 1024;
constexpr int widePaddingFrom = 1400;
constexpr int compactFrameHeight = 220;

// Makes a scroll area that lets the screen's background through. Being resizable, it fits its
// content to the viewport's width, which matters because the horizontal bar is off and content
// wider than the viewport would have no bar to reach it by.
QScrollArea *scrollArea(QWidget *parent) {
    auto *scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

QWidget *transparentColumn(QWidget *parent) {
    // Drawn over whatever lies beneath: no background of its own.
    auto *column = new QWidget(parent);
    column->setAutoFillBackground(false);
    return column;
}

} // namespace

// The thin line under the top bar: the share of the course reached.
class CourseDetailScreen::ProgressLine final : public QWidget {
public:
    explicit ProgressLine(QWidget *parent) : QWidget(parent) { setFixedHeight(3); }
    // Clamps to 0..1, so the fill painted from it can neither run past the line's end nor have a
    // negative width.
    void setValue(double value) {
        _value = std::clamp(value, 0.0, 1.0);
        update();
    }
    double value() const { return _value; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), OrvantaTheme::withAlpha(OrvantaTheme::primary, 30));
        QRectF fill(0, 0, width() * _value, height());
        // The gradient spans the filled part and not the whole line, so the deep colour is reached
        // at the current position. At width 800 and value 0.25 the fill and its gradient both end
        // at 200.
        QLinearGradient g(fill.topLeft(), fill.topRight());
        g.setColorAt(0, OrvantaTheme::primary);
        g.setColorAt(1, OrvantaTheme::brandDeep);
        p.fillRect(fill, g);
    }

private:
    double _value = 0;
};

CourseDetailScreen::CourseDetailScreen(Arguments arguments, QWidget *parent)
    : QWidget(parent), _arguments(std::move(arguments)) {
    setObjectName(QStringLiteral("course_detail_screen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(OrvantaTheme::css(QStringLiteral("QWidget#course_detail_screen { background: @shellBackground; }")));
    _noteSaveTimer.setSingleShot(true);
    // Fires once the typing has paused; _onNoteChanged restarts the timer on each edit.
    connect(&_noteSaveTimer, &QTimer::timeout, this, [this] { _saveNote(); });
    // The widgets have to exist before refresh, which writes to them without checking for null.
    buildLayout();
    refresh();
    // Once the screen stands in its navigator, where the account provider is found.
    QTimer::singleShot(0, this, [this] {
        // Looked up on the event loop's next turn, since the constructor runs before the navigator
        // has taken the screen in. With the screen as the timer's context, the lambda is dropped
        // if the screen is destroyed first.
        const AuthProvider *auth = Provider::maybeOf<AuthProvider>(this);
        const std::optional<QString> member = auth ? auth->memberIdFromAuth() : std::nullopt;
        // A missing provider, no member or an empty id all give the guest id. It has to be set
        // before _initData runs, because the stored position and the completed list are read by
        // it.
        _userId = member && !member->isEmpty() ? *member : CourseProgressService::guestUserId;
        runDetached(_initData());
    });
}

CourseDetailScreen::~CourseDetailScreen() {
    // A note typed just before leaving is kept.
    flushNote();
}

// ---------------------------------------------------------------------------------------------
// Construction

void CourseDetailScreen::buildLayout() {
    // Bar, progress line and error banner stand above the stacked pages and so stay in place when
    // the page changes; refresh decides which of them are visible. The stack takes the remaining
    // height.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildBar());
    _progressLine = new ProgressLine(this);
    column->addWidget(_progressLine);
    column->addWidget(buildBanner());

    _pages = new QStackedWidget(this);
    _loadingPage = new QWidget(_pages);
    auto *centre = new QVBoxLayout(_loadingPage);
    centre->addWidget(new ProgressRing(40, _loadingPage), 0, Qt::AlignCenter);
    _pages->addWidget(_loadingPage);
    _errorPage = buildErrorPage();
    _pages->addWidget(_errorPage);

    _contentPage = new QWidget(_pages);
    auto *content = new QVBoxLayout(_contentPage);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);
    // The two columns are built once and then moved between the wide and the single layout by
    // applyBodyLayout. Player, note text and cursor therefore survive a resize.
    _leftColumn = transparentColumn(_contentPage);
    auto *left = new QVBoxLayout(_leftColumn);
    left->setContentsMargins(0, 24, 0, 24);
    left->setSpacing(20);
    _progressHeader = new ProgressHeaderCard(_arguments.title, QString(), 0, false, _leftColumn);
    left->addWidget(_progressHeader);
    left->addWidget(buildPlayerCard());
    left->addStretch(1);
    _rightColumn = transparentColumn(_contentPage);
    auto *right = new QVBoxLayout(_rightColumn);
    right->setContentsMargins(0, 24, 0, 24);
    right->setSpacing(12);
    right->addWidget(sectionHeader(&_notesHeader));
    right->addWidget(buildNotesCard());
    right->addSpacing(8);
    right->addWidget(sectionHeader(&_descriptionHeader));
    right->addWidget(buildDescriptionCard());
    right->addStretch(1);

    // _body and _emptyState share the same place in the column. Refresh shows one and hides the
    // other, so the bottom bar stays at the lower edge in both cases.
    _body = new QStackedWidget(_contentPage);
    _wideBody = new QWidget(_body);
    _wideRow = new QHBoxLayout(_wideBody);
    _wideRow->setSpacing(28);
    _leftScroll = scrollArea(_wideBody);
    _rightScroll = scrollArea(_wideBody);
    // Stretch factors: of 1000 free pixels the player's column gets about 580 and the notes'
    // column about 420. Each side scrolls by itself.
    _wideRow->addWidget(_leftScroll, 58);
    _wideRow->addWidget(_rightScroll, 42);
    _body->addWidget(_wideBody);
    _singleScroll = scrollArea(_body);
    auto *single = transparentColumn(_singleScroll);
    _singleLayout = new QVBoxLayout(single);
    _singleLayout->setSpacing(0);
    _singleScroll->setWidget(single);
    // QScrollArea::setWidget turns the content's background filling on, so it has to be switched
    // off again after the call, not before.
    single->setAutoFillBackground(false);
    _body->addWidget(_singleScroll);
    content->addWidget(_body, 1);

    _emptyState = new QWidget(_contentPage);
    auto *emptyColumn = new QVBoxLayout(_emptyState);
    emptyColumn->setAlignment(Qt::AlignCenter);
    auto *emptyIcon = new QLabel(_emptyState);
    emptyIcon->setPixmap(Icons::pixmap(QStringLiteral("video_library"), 48, OrvantaTheme::textMuted));
    emptyIcon->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(emptyIcon);
    _emptyText =
        plainLabel(QString(), QStringLiteral("color: @textSecondary; font-size: 16px; font-weight: 600;"), _emptyState);
    _emptyText->setObjectName(QStringLiteral("empty_text"));
    _emptyText->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(_emptyText);
    content->addWidget(_emptyState, 1);
    content->addWidget(buildBottomBar());
    _pages->addWidget(_contentPage);
    column->addWidget(_pages, 1);

    // Start in the two-column form or the single one, whichever the first size asks for.
    _wide = true;
    // The columns must stand where _wide says they do, because applyBodyLayout moves them just
    // when the wanted form differs from _wide. The first refresh in the constructor may already
    // move them to the single layout.
    _leftScroll->setWidget(_leftColumn);
    _rightScroll->setWidget(_rightColumn);
    _leftColumn->setAutoFillBackground(false);
    _rightColumn->setAutoFillBackground(false);
}

// The back control and the Escape key both end in leave, so the screen closes with the same result
// either way. Title and counter are added to the row that the shared top bar returns.
QWidget *CourseDetailScreen::buildBar() {
    const course_parts::TopBar top = course_parts::topBar(this, QStringLiteral("course_bar"),
                                                          QStringLiteral("play_circle_filled"), [this] { leave(); });
    _bar = top.bar;
    _playIcon = top.icon;
    QHBoxLayout *row = top.row;
    auto *title = new ClampedLabel(1, _bar);
    title->setObjectName(QStringLiteral("bar_title"));
    title->setStyleSheet(OrvantaTheme::css(QStringLiteral("color: @textPrimary; font-size: 17px; font-weight: 700;")));
    title->setFullText(_arguments.title);
    _barTitle = title;
    row->addWidget(_barTitle, 1);
    _counter = plainLabel(QString(),
                          QStringLiteral("color: @primary; background: @primary/0.12; border: 1px solid @primary/0.35;"
                                         " border-radius: 10px; padding: 3px 10px; font-size: 12px; font-weight: 700;"),
                          _bar);
    _counter->setObjectName(QStringLiteral("episode_counter"));
    _counter->setWordWrap(false);
    row->addWidget(_counter);
    return _bar;
}

// Shown when an error meets episodes that are already held: the content stays usable below it.
// Text and visibility are set in refresh, the button's label in retranslate.
QWidget *CourseDetailScreen::buildBanner() {
    _banner = new QWidget(this);
    _banner->setObjectName(QStringLiteral("error_banner"));
    _banner->setAttribute(Qt::WA_StyledBackground);
    _banner->setStyleSheet(OrvantaTheme::css(
        QStringLiteral("QWidget#error_banner { background: @error/0.15; border-bottom: 1px solid @error/0.5; }")));
    auto *row = new QHBoxLayout(_banner);
    row->setContentsMargins(24, 10, 16, 10);
    row->setSpacing(10);
    auto *icon = new QLabel(_banner);
    icon->setPixmap(Icons::pixmap(QStringLiteral("warning_amber"), 20, OrvantaTheme::error));
    row->addWidget(icon);
    _bannerText = plainLabel(QString(), QStringLiteral("color: @errorText; font-size: 13px;"), _banner);
    _bannerText->setObjectName(QStringLiteral("banner_text"));
    row->addWidget(_bannerText, 1);
    _bannerRetry = new QPushButton(_banner);
    _bannerRetry->setObjectName(QStringLiteral("banner_retry"));
    _bannerRetry->setFlat(true);
    _bannerRetry->setCursor(Qt::PointingHandCursor);
    _bannerRetry->setStyleSheet(
        OrvantaTheme::css(QStringLiteral("QPushButton { color: @primary; background: transparent; border: none; "
                                         "font-weight: 700; padding: 4px 8px; }")));
    // A click handler cannot await, so the coroutine is started detached. It reports its outcome
    // through the screen's fields and refresh, not through a return value.
    connect(_bannerRetry, &QPushButton::clicked, this, [this] { runDetached(_retryFetch()); });
    row->addWidget(_bannerRetry);
    return _banner;
}

// The full-page form of the error, used when there are no episodes to show. Its button starts the
// same _retryFetch as the banner's.
QWidget *CourseDetailScreen::buildErrorPage() {
    auto *page = new QWidget(this);
    auto *centre = new QVBoxLayout(page);
    centre->setAlignment(Qt::AlignCenter);
    centre->setSpacing(14);
    auto *icon = new QLabel(page);
    icon->setPixmap(Icons::pixmap(QStringLiteral("error_outline"), 56, OrvantaTheme::error));
    icon->setAlignment(Qt::AlignCenter);
    centre->addWidget(icon);
    _errorHeading =
        plainLabel(QString(), QStringLiteral("color: @textPrimary; font-size: 20px; font-weight: 700;"), page);
    _errorHeading->setAlignment(Qt::AlignCenter);
    centre->addWidget(_errorHeading);
    _errorText = plainLabel(QString(), QStringLiteral("color: @textSecondary; font-size: 14px;"), page);
    _errorText->setObjectName(QStringLiteral("error_text"));
    _errorText->setAlignment(Qt::AlignCenter);
    _errorText->setMaximumWidth(560);
    centre->addWidget(_errorText, 0, Qt::AlignCenter);
    _errorRetry = new QPushButton(page);
    _errorRetry->setObjectName(QStringLiteral("error_retry"));
    _errorRetry->setCursor(Qt::PointingHandCursor);
    _errorRetry->setIcon(Icons::icon(QStringLiteral("refresh"), OrvantaTheme::onPrimary));
    _errorRetry->setStyleSheet(OrvantaTheme::css(
        QStringLiteral("QPushButton { background: @primary; color: @onPrimary; border: none; border-radius: 12px;"
                       " padding: 10px 22px; font-weight: 700; }")));
    connect(_errorRetry, &QPushButton::clicked, this, [this] { runDetached(_retryFetch()); });
    centre->addWidget(_errorRetry, 0, Qt::AlignCenter);
    return page;
}

// Creates an empty heading, stores it through the given pointer for refresh to fill, and returns
// it so the caller can add it to a layout in the same expression.
QWidget *CourseDetailScreen::sectionHeader(QLabel **label) {
    *label = plainLabel(QString(), QStringLiteral("color: @textPrimary; font-size: 16px; font-weight: 700;"), this);
    return *label;
}

// Builds the frame with two of its states, spinner and error. The player is added to the same
// stack by initWebView once an episode is known, and refresh picks the state on top.
QWidget *CourseDetailScreen::buildPlayerCard() {
    auto *inner = transparentColumn(this);
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    _episodeTitle = new ClampedLabel(2, inner);
    _episodeTitle->setObjectName(QStringLiteral("episode_title"));
    _episodeTitle->setAlignment(Qt::AlignCenter);
    column->addWidget(_episodeTitle);

    _videoFrame = new QWidget(inner);
    _videoFrame->setObjectName(QStringLiteral("video_frame"));
    _videoFrame->setAttribute(Qt::WA_StyledBackground);
    _videoFrame->setStyleSheet(
        OrvantaTheme::css(QStringLiteral("QWidget#video_frame { background: @shade; border-radius: 14px; }")));
    _videoStack = new QStackedLayout(_videoFrame);
    _videoSpinner = new ProgressRing(36, _videoFrame);
    _videoStack->addWidget(_videoSpinner);
    _videoErrorState = new QWidget(_videoFrame);
    auto *state = new QVBoxLayout(_videoErrorState);
    state->setAlignment(Qt::AlignCenter);
    state->setSpacing(8);
    auto *icon = new QLabel(_videoErrorState);
    icon->setPixmap(Icons::pixmap(QStringLiteral("error_outline"), 44, OrvantaTheme::error));
    icon->setAlignment(Qt::AlignCenter);
    state->addWidget(icon);
    _videoErrorHeading = plainLabel(
        QString(), QStringLiteral("color: @textPrimary; font-size: 16px; font-weight: 700;"), _videoErrorState);
    _videoErrorHeading->setAlignment(Qt::AlignCenter);
    state->addWidget(_videoErrorHeading);
    _videoErrorText =
        plainLabel(QString(), QStringLiteral("color: @textSecondary; font-size: 13px;"), _videoErrorState);
    _videoErrorText->setAlignment(Qt::AlignCenter);
    state->addWidget(_videoErrorText);
    _videoStack->addWidget(_videoErrorState);
    column->addWidget(_videoFrame, 0, Qt::AlignHCenter);

    // The 20 pixel margins at left and right are counted again in updateVideoFrame as 2 * 20.
    // Change them together, or the fixed-size frame no longer matches the space inside the card.
    _playerCard = new GlassCard(inner, QMargins(20, 20, 20, 20), this);
    return _playerCard;
}

QWidget *CourseDetailScreen::buildNotesCard() {
    _noteField = new QPlainTextEdit(this);
    _noteField->setObjectName(QStringLiteral("note_field"));
    _noteField->setFrameShape(QFrame::NoFrame);
    _noteField->setStyleSheet(OrvantaTheme::css(QStringLiteral(
        "QPlainTextEdit { background: transparent; color: @textBody; font-size: 14px; border: none; }")));
    // textChanged also fires when _loadNote fills the field. The height has to follow in both
    // cases, while _onNoteChanged ignores changes made under _loadingNote.
    connect(_noteField, &QPlainTextEdit::textChanged, this, [this] {
        updateNoteHeight();
        _onNoteChanged();
    });
    return new GlassCard(_noteField, QMargins(16, 12, 16, 12), this);
}

QWidget *CourseDetailScreen::buildDescriptionCard() {
    auto *inner = transparentColumn(this);
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // Two labels carry the same text, one cut to three lines and one in full. Refresh shows one of
    // them according to _descriptionExpanded.
    _description = new ClampedLabel(3, inner);
    _description->setObjectName(QStringLiteral("description"));
    _description->setStyleSheet(OrvantaTheme::css(QStringLiteral("color: @textBody; font-size: 14px;")));
    column->addWidget(_description);
    _descriptionFull = plainLabel(QString(), QStringLiteral("color: @textBody; font-size: 14px;"), inner);
    _descriptionFull->setObjectName(QStringLiteral("description_full"));
    _descriptionFull->hide();
    column->addWidget(_descriptionFull);
    _descriptionToggle =
        plainLabel(QString(), QStringLiteral("color: @primary; font-size: 13px; font-weight: 600;"), inner);
    _descriptionToggle->setObjectName(QStringLiteral("description_toggle"));
    _descriptionToggle->setCursor(Qt::PointingHandCursor);
    // A label has no clicked signal, so its mouse release is caught in eventFilter.
    _descriptionToggle->installEventFilter(this);
    column->addWidget(_descriptionToggle, 0, Qt::AlignLeft);
    return new GlassCard(inner, std::nullopt, this);
}

QWidget *CourseDetailScreen::buildBottomBar() {
    _bottomBar = new QWidget(this);
    _bottomBar->setObjectName(QStringLiteral("bottom_bar"));
    _bottomBar->setAttribute(Qt::WA_StyledBackground);
    _bottomBar->setStyleSheet(OrvantaTheme::css(
        QStringLiteral("QWidget#bottom_bar { background: @shellBackground; border-top: 1px solid @deskBorder; }")));
    auto *outer = new QHBoxLayout(_bottomBar);
    outer->setContentsMargins(24, 14, 24, 14);
    auto *inner = transparentColumn(_bottomBar);
    // applyBodyLayout finds this widget by its name to set its width. Under another name the
    // lookup returns null and the width is left alone.
    inner->setObjectName(QStringLiteral("bottom_buttons"));
    auto *row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    // Both buttons start without text or action. Retranslate gives the text, and refresh gives an
    // action where there is an episode to move to.
    _backButton = new SegmentedPillButton(QString(), {}, false, inner);
    _backButton->setObjectName(QStringLiteral("back_episode"));
    _nextButton = new SegmentedPillButton(QString(), {}, true, inner);
    _nextButton->setObjectName(QStringLiteral("next_episode"));
    row->addWidget(_backButton, 1);
    row->addWidget(_nextButton, 1);
    outer->addWidget(inner, 1, Qt::AlignHCenter);
    return _bottomBar;
}

// ---------------------------------------------------------------------------------------------
// Loading

QCoro::Task<> CourseDetailScreen::_initData() {
    // The screen may be closed while the fetch runs. The guard lives in the coroutine's frame and
    // turns null with the widget, so it has to be tested after the await before any member is
    // touched.
    QPointer<CourseDetailScreen> self(this);
    co_await _loadEpisodes();
    if (!self)
        co_return;
    const std::optional<int> last = CourseProgressService::getLastIndex(_userId, _arguments.courseId, _arguments.range);
    _completed = CourseProgressService::getCompleted(_userId, _arguments.courseId, _arguments.range);
    // A stored index can lie outside the present list. With 10 episodes a stored 12 falls back to
    // 0, and so does a missing one. This also covers the cached path, where _loadEpisodes has not
    // restored a position.
    _currentIndex = last && *last >= 0 && *last < _episodes.size() ? *last : 0;
    if (!_episodes.isEmpty())
        _openEpisode(_currentIndex);
    refresh();
}

// Fills _episodes from the cache or, failing that, from the service, and leaves the result in
// _episodes, _loading, _error and _errorMessage for view to read. The cached path finishes without
// waiting on the network.
QCoro::Task<> CourseDetailScreen::_loadEpisodes() {
    QPointer<CourseDetailScreen> self(this);
    const CourseContentClient::Selection selection{_arguments.startEpisode, _arguments.endEpisode, _arguments.range,
                                                   _arguments.rangeKey};
    if (std::optional<QList<QJsonObject>> cached =
            CourseContentClient::cachedEpisodes(_arguments.courseId, selection)) {
        _episodes = *cached;
        _loading = false;
        _loadNote();
        refresh();
        co_return;
    }
    // Set and drawn before the await, so the spinner is up while the request runs. If episodes are
    // already held, view keeps their content on screen instead.
    _loading = true;
    _error = false;
    _errorMessage.clear();
    refresh();
    const CourseContentClient::Outcome outcome =
        co_await CourseContentClient::fetchEpisodes(_arguments.courseId, selection);
    if (!self)
        co_return;
    if (outcome.episodes) {
        _episodes = *outcome.episodes;
        _loading = false;
        // The position comes first: _loadNote and initWebView both read the episode at
        // _currentIndex, which may not fit the list that has just replaced the old one.
        _restoreLastEpisode();
        _loadNote();
        initWebView();
    } else {
        // _episodes is left as it was. Whether it is empty decides between the full error page and
        // the banner over the content.
        _error = true;
        _errorMessage = S::of(this).courseLoadFailed() + QStringLiteral(": ") + outcome.error;
        _loading = false;
    }
    refresh();
}

// Puts _currentIndex inside the list just loaded: the stored position if it is valid there,
// otherwise 0. An empty list leaves the index alone, as there is nothing for it to point at.
void CourseDetailScreen::_restoreLastEpisode() {
    if (_episodes.isEmpty())
        return;
    const std::optional<int> last = CourseProgressService::getLastIndex(_userId, _arguments.courseId, _arguments.range);
    if (last && *last >= 0 && *last < _episodes.size()) {
        _currentIndex = *last;
        Log::line(u"🔄", tag, QStringLiteral("Restored to episode index: ") + QString::number(_currentIndex));
    } else {
        _currentIndex = 0;
        Log::line(u"🔄", tag, QStringLiteral("Starting from first episode"));
    }
}

QCoro::Task<> CourseDetailScreen::_retryFetch() {
    // Clears the error and redraws before loading, so the banner or error page goes away as soon
    // as the button is pressed.
    _error = false;
    _errorMessage.clear();
    refresh();
    co_await _loadEpisodes();
}

// ---------------------------------------------------------------------------------------------
// Episodes and moves

void CourseDetailScreen::_openEpisode(int index) {
    if (index < 0 || index >= _episodes.size())
        return;
    _currentIndex = index;
    _descriptionExpanded = false;
    _videoError = false;
    // _currentIndex has already moved on, yet the old note is saved correctly: _loadNote flushes
    // first, the field still holds the old text, and _pendingNoteKey was fixed while typing.
    _loadNote();
    initWebView();
    refresh();
}

// Makes the player for the current episode and puts it on the video stack. An empty video id, an
// id without a page and a player that could not be created all end with _videoError set. It does
// not redraw; the callers run refresh afterwards.
void CourseDetailScreen::initWebView() {
    if (_episodes.isEmpty())
        return;
    const QJsonObject fields = _episodes.at(_currentIndex).value(QStringLiteral("fieldData")).toObject();
    const QString videoId = json_fields::anyAsText(fields, QStringLiteral("kod-video-2")).value_or(QString());
    const std::optional<QUrl> page = videoId.isEmpty() ? std::nullopt : course_video_player::pageUrl(videoId);
    if (!videoId.isEmpty() && !page)
        Log::line(u"⚠️", tag, QStringLiteral("No player page for episode index ") + QString::number(_currentIndex));
    // The same page again (the start prepares the player twice) keeps what was made for it.
    if (page && *page == _playerPage) {
        // _openEpisode has just cleared _videoError. If no player could be made for this page
        // earlier, the error is set again here, as otherwise the spinner would stay on top.
        _videoError = !_player;
        return;
    }
    if (_player) {
        _videoStack->removeWidget(_player);
        delete _player;
    }
    // Recorded before the player is created, because the failure callback compares against it.
    // Without a page it becomes an empty URL, so a late failure of the previous page no longer
    // matches.
    _playerPage = page.value_or(QUrl());
    if (!page) {
        _videoError = true;
        return;
    }
    const QPointer<CourseDetailScreen> self(this);
    const QUrl shown = *page;
    // The callback can come after the screen is gone or after a move to another episode. The weak
    // pointer covers the first case; comparing the page covers the second, so an old player's
    // failure does not mark the new episode as broken.
    course_video_player::Failed failed = [self, shown] {
        if (!self || self->_playerPage != shown)
            return;
        self->_videoError = true;
        self->refresh();
    };
    _player = course_video_player::create(*page, _videoFrame, std::move(failed));
    if (!_player) {
        _videoError = true;
        return;
    }
    _videoStack->addWidget(_player);
}

// The step shared by both buttons: checks the range, records the move, then opens the episode.
// _onPrev relies on this check, as it passes -1 when called on the first episode.
void CourseDetailScreen::_setIndex(int index) {
    if (index < 0 || index >= _episodes.size())
        return;
    _currentIndex = index;
    // Handed to the caller by closingResult when the screen closes, to tell it that the position
    // has moved.
    _progressChanged = true;
    // A failing store is logged and does not stop the move, as _openEpisode stands after the
    // catch. If setLastIndex throws, saveProgress is skipped too.
    try {
        CourseProgressService::setLastIndex(_userId, _arguments.courseId, index, _arguments.range);
        // The summary counts whole courses: a ranged one would write its in-range figures there.
        if (!_arguments.range)
            CourseProgressService::saveProgress(_arguments.courseId, index, int(_episodes.size()));
    } catch (const std::exception &e) {
        Log::line(u"❌", tag, QStringLiteral("Saving the progress failed: ") + QString::fromUtf8(e.what()));
    }
    _openEpisode(index);
}

// Moving on counts the episode being left as completed. On the last episode it returns before
// marking anything.
void CourseDetailScreen::_onNext() {
    if (_currentIndex + 1 >= _episodes.size())
        return;
    // Going back and pressing Next again passes the same episode twice; the check keeps its index
    // in the list once.
    if (!_completed.contains(_currentIndex))
        _completed.append(_currentIndex);
    try {
        CourseProgressService::markCompleted(_userId, _arguments.courseId, _currentIndex, _arguments.range);
    } catch (const std::exception &e) {
        Log::line(u"❌", tag, QStringLiteral("Marking the episode failed: ") + QString::fromUtf8(e.what()));
    }
    // Comes after the marking, since _setIndex changes _currentIndex and the mark belongs to the
    // episode being left.
    _setIndex(_currentIndex + 1);
}

void CourseDetailScreen::_onPrev() {
    _setIndex(_currentIndex - 1);
}

// ---------------------------------------------------------------------------------------------
// Notes

QString CourseDetailScreen::_getNoteKey() const {
    if (_episodes.isEmpty() || _currentIndex < 0 || _currentIndex >= _episodes.size())
        return {};
    return QStringLiteral("note_") + _arguments.courseId + u'_' +
           json_fields::anyAsText(_episodes.at(_currentIndex), QStringLiteral("id")).value_or(QString());
}

void CourseDetailScreen::_loadNote() {
    // A pending save belongs to the episode it was typed for.
    flushNote();
    const QString key = _getNoteKey();
    if (key.isEmpty())
        return;
    // setPlainText emits textChanged synchronously. The flag tells _onNoteChanged that this is not
    // typing, so loading a note does not schedule a save of the same text.
    _loadingNote = true;
    _noteField->setPlainText(Preferences::instance().getString(key).value_or(QString()));
    _loadingNote = false;
}

void CourseDetailScreen::_onNoteChanged() {
    if (_loadingNote)
        return;
    // The key is taken at the time of the edit, not of the save, because the episode may have
    // changed by then. Starting a running timer restarts it, so a run of quick edits ends in one
    // save.
    _pendingNoteKey = _getNoteKey();
    _noteSaveTimer.start(noteSaveDelayMs);
}

void CourseDetailScreen::_saveNote() {
    if (_pendingNoteKey.isEmpty())
        return;
    // Takes the key and clears it in one step, so a second call without a new edit returns at the
    // check above.
    const QString key = std::exchange(_pendingNoteKey, QString());
    if (Preferences::instance().setString(key, _noteField->toPlainText()))
        Log::line(u"📝", tag, QStringLiteral("Note saved for episode ") + QString::number(_currentIndex));
}

// Saves at once what the timer would have saved later. An inactive timer means nothing is waiting,
// so it can be called freely before a note is replaced and on destruction.
void CourseDetailScreen::flushNote() {
    if (!_noteSaveTimer.isActive())
        return;
    _noteSaveTimer.stop();
    _saveNote();
}

// ---------------------------------------------------------------------------------------------
// Views

CourseDetailScreen::View CourseDetailScreen::view() const {
    if (_loading && _episodes.isEmpty())
        return View::Loading;
    if (_error)
        return _episodes.isEmpty() ? View::Error : View::ContentWithError;
    if (_episodes.isEmpty())
        return View::Empty;
    return View::Main;
}

// Empty in both error views, otherwise whether the user moved to another episode during this
// visit. Leave turns the empty case into an invalid QVariant, which a caller can tell apart from
// false.
std::optional<bool> CourseDetailScreen::closingResult() const {
    const View v = view();
    if (v == View::Error || v == View::ContentWithError)
        return std::nullopt;
    return _progressChanged;
}

void CourseDetailScreen::leave() {
    Navigator *navigator = Navigator::maybeOf(this);
    if (!navigator)
        return;
    const std::optional<bool> result = closingResult();
    navigator->pop(result ? QVariant(*result) : QVariant());
}

// The button belonging to the current error view. Outside the error views it returns the banner's
// button, which is hidden then.
QPushButton *CourseDetailScreen::retryButton() const {
    return view() == View::Error ? _errorRetry : _bannerRetry;
}

std::optional<QString> CourseDetailScreen::episodeTitle(const QJsonObject &item) {
    const QJsonObject fields = item.value(QStringLiteral("fieldData")).toObject();
    // In order of preference: the second field is used when the first is missing or empty. With
    // neither, refresh puts the translated fallback title in place.
    for (const char *key : {"naglowek-podgladu", "name"}) {
        const std::optional<QString> text = json_fields::anyAsText(fields, QLatin1String(key));
        if (text && !text->isEmpty())
            return text;
    }
    return std::nullopt;
}

QString CourseDetailScreen::plainDescription(const QJsonObject &item) {
    // Static, so the pattern is built on the first call and reused; refresh runs this function
    // twice for the current episode.
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    const QJsonValue value = item.value(QStringLiteral("fieldData")).toObject().value(QStringLiteral("opis-odcinka"));
    // A missing or non-text field gives an empty string, and refresh then hides the toggle.
    if (!value.isString())
        return {};
    return value.toString().remove(tags).trimmed();
}

// The largest 16:9 frame for the given width whose height stays within 58 percent of the window.
// Width 1000 asks for a height of 563; a window 1200 high allows 696, so it stays 1000 x 563. A
// window 900 high allows 522, and the width shrinks with it to 928 x 522. Negative widths count as
// 0.
QSize CourseDetailScreen::videoFrameSize(int width, int windowHeight) {
    width = std::max(width, 0);
    int height = int(std::lround(width * 9.0 / 16.0));
    const int cap = int(std::lround(windowHeight * 0.58));
    if (height > cap) {
        height = cap;
        width = int(std::lround(cap * 16.0 / 9.0));
    }
    return {width, height};
}

// Sets the texts that depend on the language alone. Texts that also depend on the state are set in
// refresh, which calls this first.
void CourseDetailScreen::retranslate() {
    const S &s = S::of(this);
    _emptyText->setText(s.courseNoEpisodes());
    _bannerRetry->setText(s.courseRetry());
    _errorHeading->setText(s.courseLoadingError());
    _errorRetry->setText(s.courseTryAgain());
    _videoErrorHeading->setText(s.courseVideoError());
    _videoErrorText->setText(s.courseVideoFailed());
    _noteField->setPlaceholderText(s.courseNotesHint());
    _backButton->setText(s.courseBack());
    _nextButton->setText(s.courseNext());
}

void CourseDetailScreen::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    // The language is the locale the screen inherits once it stands in the application.
    if (event->type() == QEvent::LocaleChange && _pages)
        refresh();
}

// Redraws the whole screen from its fields and can be called at any time after buildLayout. It
// relies on _currentIndex lying inside _episodes whenever the list is not empty.
void CourseDetailScreen::refresh() {
    retranslate();
    const S &s = S::of(this);
    const View v = view();
    const qsizetype count = _episodes.size();
    const bool errorView = v == View::Error || v == View::ContentWithError;

    _pages->setCurrentWidget(v == View::Loading ? _loadingPage : v == View::Error ? _errorPage : _contentPage);
    _playIcon->setVisible(!errorView);
    _counter->setVisible(!errorView && count > 0);
    // Indexes count from 0 and the display from 1: index 2 of 7 reads 3/7.
    if (count > 0)
        _counter->setText(QString::number(_currentIndex + 1) + u'/' + QString::number(count));
    _banner->setVisible(v == View::ContentWithError);
    _bannerText->setText(_errorMessage.isEmpty() ? s.courseDataProblem() : _errorMessage);
    _errorText->setText(_errorMessage.isEmpty() ? s.courseLoadFailed() : _errorMessage);
    _progressLine->setVisible(v == View::Main || v == View::Empty);
    _progressLine->setValue(count > 0 ? double(_currentIndex + 1) / double(count) : 0);
    _emptyState->setVisible(v == View::Empty);
    _body->setVisible(v != View::Empty);

    // Set before applyBodyLayout, which forces the single column by it. The title's font size, the
    // note height and the video frame below depend on it as well.
    _compact = v == View::ContentWithError;
    applyBodyLayout();
    _progressHeader->setVisible(!_compact);
    // The current episode counts as reached: index 2 of 7 gives 3/7, rounded to 43. The completed
    // flag beside it follows from standing on the last episode, not from the _completed list.
    const int percent = count > 0 ? int(std::lround(double(_currentIndex + 1) / double(count) * 100.0)) : 0;
    _progressHeader->subtitleLabel()->setText(s.courseEpisodeOf(count > 0 ? _currentIndex + 1 : 0, int(count)));
    _progressHeader->setProgress(percent, count > 0 && _currentIndex == count - 1);

    if (count > 0) {
        const QJsonObject &item = _episodes.at(_currentIndex);
        _episodeTitle->setFullText(episodeTitle(item).value_or(s.courseNoTitle()));
        _description->setFullText(plainDescription(item));
        _descriptionFull->setText(plainDescription(item));
    }
    _episodeTitle->setStyleSheet(OrvantaTheme::css(
        QStringLiteral("color: @textPrimary; font-weight: 700; font-size: %1px;").arg(_compact || !_wide ? 18 : 22)));
    _notesHeader->setText(notesTitle);
    _descriptionHeader->setText(_compact ? descriptionTitlePl : s.courseEpisodeDescription());
    _descriptionToggle->setText(_descriptionExpanded ? s.courseHide() : s.courseShowMore());
    _descriptionToggle->setVisible(!_description->fullText().isEmpty());
    _description->setVisible(!_descriptionExpanded);
    _descriptionFull->setVisible(_descriptionExpanded);

    // The error goes first, since a player whose page has failed still exists and would otherwise
    // cover the message.
    if (_videoError)
        _videoStack->setCurrentWidget(_videoErrorState);
    else if (_player)
        _videoStack->setCurrentWidget(_player);
    else
        _videoStack->setCurrentWidget(_videoSpinner);

    const bool canBack = count > 0 && _currentIndex >= 1;
    const bool canNext = count > 0 && _currentIndex < count - 1;
    // An empty action is passed where there is no neighbour: back on the first episode, next on
    // the last, both when the list is empty.
    _backButton->setAction(canBack ? SegmentedPillButton::Action([this] { _onPrev(); })
                                   : SegmentedPillButton::Action());
    _nextButton->setAction(canNext ? SegmentedPillButton::Action([this] { _onNext(); })
                                   : SegmentedPillButton::Action());
    // These two come last, as they depend on the note's font and limits and on the column form
    // chosen by applyBodyLayout.
    updateNoteHeight();
    updateVideoFrame();
}

void CourseDetailScreen::toggleDescription() {
    _descriptionExpanded = !_descriptionExpanded;
    QWidget *card = _description->parentWidget();
    // Read before refresh swaps the labels, because the animation has to start from the height the
    // user sees now.
    const int from = card->height();
    refresh();
    auto *animation = new QPropertyAnimation(card, "maximumHeight", card);
    animation->setDuration(300);
    animation->setEasingCurve(QEasingCurve::InOutCubic);
    animation->setStartValue(from);
    animation->setEndValue(card->sizeHint().height());
    // Lifts the limit again once the animation is done. Otherwise the card would stay capped at
    // this height, and a longer description of the next episode would be cut off.
    connect(animation, &QPropertyAnimation::finished, card, [card] { card->setMaximumHeight(QWIDGETSIZE_MAX); });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

bool CourseDetailScreen::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _descriptionToggle && event->type() == QEvent::MouseButtonRelease) {
        toggleDescription();
        // The release counts as handled and does not go on to the label.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Geometry

void CourseDetailScreen::applyBodyLayout() {
    const int width = this->width();
    const bool wide = !_compact && width >= wideFrom;
    const int padding = width >= widePaddingFrom ? 40 : 24;
    // Worked through: width 1920 has padding 40, content min(1680, 1840) = 1680 and side (1920 -
    // 1680) / 2 = 120. Width 1200 has padding 24, content 1152 and side 24.
    const int contentWidth = std::min(contentMaxWidth, std::max(0, width - 2 * padding));
    const int side = std::max(padding, (width - contentWidth) / 2);
    _wideRow->setContentsMargins(side, 0, side, 0);
    _singleLayout->setContentsMargins(side, 0, side, 0);
    if (wide != _wide) {
        _wide = wide;
        if (wide) {
            // Taken out of the single layout before the scroll areas take them over, so that
            // layout no longer manages widgets living elsewhere.
            _singleLayout->removeWidget(_leftColumn);
            _singleLayout->removeWidget(_rightColumn);
            _leftScroll->setWidget(_leftColumn);
            _rightScroll->setWidget(_rightColumn);
            for (QWidget *column : {_leftColumn, _rightColumn}) {
                column->setAutoFillBackground(false);
                column->show();
            }
        } else {
            // takeWidget hands the column back without deleting it and leaves it without a parent,
            // which also hides it. Adding it to the layout gives it a parent again, and the show
            // calls below make it visible.
            _leftScroll->takeWidget();
            _rightScroll->takeWidget();
            _singleLayout->addWidget(_leftColumn);
            _singleLayout->addWidget(_rightColumn);
            _leftColumn->show();
            _rightColumn->show();
        }
    }
    _body->setCurrentWidget(_wide ? _wideBody : static_cast<QWidget *>(_singleScroll));
    // The 48 are the bar's own margins of 24 on each side. Width 1000 gives 952, and from 1728 on
    // the buttons keep the body's limit of 1680.
    if (QWidget *buttons = _bottomBar->findChild<QWidget *>(QStringLiteral("bottom_buttons")))
        buttons->setFixedWidth(std::max(0, std::min(contentMaxWidth, width - 48)));
}

void CourseDetailScreen::updateVideoFrame() {
    const int padding = 2 * 20;
    // In the wide form the side margins lie outside the scroll areas, so the viewport is already
    // the column's width. In the single form they lie inside the viewport and have to be
    // subtracted: a viewport of 900 with sides of 24 leaves 852, and 812 within the card.
    const int columnWidth = (_wide ? _leftScroll->viewport()->width()
                                   : _singleScroll->viewport()->width() - _singleLayout->contentsMargins().left() -
                                         _singleLayout->contentsMargins().right());
    // The compact card's frame is the full width and 220 high.
    if (_compact)
        _videoFrame->setFixedSize(std::max(0, columnWidth - padding), compactFrameHeight);
    else
        _videoFrame->setFixedSize(videoFrameSize(columnWidth - padding, window() ? window()->height() : height()));
}

// Lets the note field grow with its text between 3 lines and 12, or 4 in the compact view; longer
// notes scroll inside the field. Wrapped lines count, so one long paragraph makes the field taller
// too.
void CourseDetailScreen::updateNoteHeight() {
    const int maxLines = _compact ? 4 : 12;
    const QFontMetrics metrics(_noteField->font());
    int lines = 0;
    for (QTextBlock block = _noteField->document()->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    lines = std::clamp(lines, 3, maxLines);
    const int margins = int(_noteField->document()->documentMargin() * 2) + _noteField->contentsMargins().top() +
                        _noteField->contentsMargins().bottom();
    _noteField->setFixedHeight(lines * metrics.lineSpacing() + margins + 2);
}

void CourseDetailScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Before updateVideoFrame, which reads the _wide flag and the margins set here.
    applyBodyLayout();
    updateVideoFrame();
}

void CourseDetailScreen::keyPressEvent(QKeyEvent *event) {
    // Escape closes the screen just when pressed without modifiers and when the focused child has
    // not used the key itself. Other keys go on to QWidget.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        leave();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
