/*
 * Shows the posts of one trading room and lets an admin write, edit and delete them. initFeed()
 * builds the widgets; the first show binds the app's language to a room, which starts a load, a
 * realtime subscription and a refresh timer. Results land in fields such as _messages and
 * _isLoading, and setState() has rebuild() carry them into the widgets. Network work runs in
 * detached coroutines that may outlive the widget, so they hold a QPointer and test it after
 * waiting. They also remember the room they began with, so that late results of another room are
 * dropped.
 */
#include "features/analyses/feeds/trading_room_feed.h"

#include "features/analyses/feeds/feed_post_list.h"
#include "features/chat/telegram_message_menu.h"

#include "core/clock.h"
#include "core/detached.h"
#include "core/log.h"
#include "core/stream.h"
#include "features/auth/user_profile.h"
#include "l10n/s.h"
#include "providers/auth_provider.h"
#include "providers/locale_provider.h"
#include "services/timezone_service.h"
#include "supabase/realtime_channel.h"
#include "supabase/supabase_client.h"
#include "toolkit/overlays.h"
#include "toolkit/provider.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "ui/painted_glow.h"
#include "ui/plain_label.h"
#include "widgets/progress_ring.h"

#include <QClipboard>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

using supabase::Order;
using supabase::PostgresChangeEvent;
using supabase::PostgresChangePayload;
using supabase::QueryResult;
using supabase::SupabaseClient;

namespace {

// Reads go through the view, while inserts, updates, deletes and the realtime filter name the
// table. A column therefore has to be right in both.
const QString kView = QStringLiteral("chat_messages_v");
const QString kTable = QStringLiteral("chat_messages");
const BilingualText kCancel{"Anuluj", "Cancel"};

// A failure whose text is the one the user reads after the feed's prefix.
class FeedFailure final : public std::runtime_error {
public:
    // Thrown inside the coroutines to reach the same catch block as a back-end error. The text
    // travels as UTF-8 in the runtime_error.
    explicit FeedFailure(const QString &text) : std::runtime_error(text.toStdString()) {}
};

// Takes an exception_ptr because the callers catch everything, not just types derived from
// std::exception.
QString reasonOf(std::exception_ptr error) {
    return streamErrorMessage(error);
}

// The order in which _messages is kept. The sort is stable, so posts with the same time do not
// change places from one load to the next.
void sortOldestFirst(QList<ChatMessage> &posts) {
    std::stable_sort(posts.begin(), posts.end(),
                     [](const ChatMessage &a, const ChatMessage &b) { return a.createdAt < b.createdAt; });
}

// Enter sends; Shift+Enter breaks the line.
class SendOnEnter final : public QObject {
public:
    // The parent is the editor being watched, so the filter is destroyed along with it.
    SendOnEnter(QObject *parent, std::function<void()> send) : QObject(parent), _send(std::move(send)) {}

protected:
    // Returning true swallows the key, as otherwise the editor would also insert a line break.
    // Enter on the keypad counts too, and Shift is the one modifier that prevents sending.
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                !(key->modifiers() & Qt::ShiftModifier)) {
                _send();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> _send;
};

// The accent is put in for %1 first, and the names with an @ are left for OrvantaTheme::css() to
// replace.
QString darkDialogCss(const QColor &accent) {
    return OrvantaTheme::css(
        QStringLiteral("QDialog { background: @surface; }"
                       "QPlainTextEdit { background: @screenBackground; color: @textPrimary;"
                       " border: 1px solid %1; border-radius: 12px; padding: 8px;"
                       " font-size: 14px; }"
                       "QPushButton#dialog_cancel { background: transparent; color: @textSecondary;"
                       " border: none; padding: 8px 14px; font-size: 14px; }")
            .arg(OrvantaTheme::hex(accent)));
}

// An invalid fill leaves the button without a style of its own, so the dialog's rule for
// dialog_cancel applies to it. The text colour is then not used either.
QPushButton *dialogButton(QWidget *parent, const QString &name, const QString &text, const QColor &fill,
                          const QColor &textColour) {
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    if (fill.isValid())
        button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none;"
                                             " border-radius: 10px; padding: 8px 16px; font-size: 14px;"
                                             " font-weight: 600; }")
                                  .arg(OrvantaTheme::hex(fill), OrvantaTheme::hex(textColour)));
    return button;
}

} // namespace

// Construction --------------------------------------------------------------------------------

TradingRoomFeed::TradingRoomFeed(TradingRoomFeedConfig config, QWidget *parent)
    : QWidget(parent), _config(std::move(config)), _setState(this, [this] { rebuild(); }) {
    // A starting value until bindLanguage() picks the room at the first show.
    _chatId = _config.rooms.polish;
    setAttribute(Qt::WA_StyledBackground);
    // Without a client the repository stays null, which _toggleReaction() checks before using it.
    if (SupabaseClient::isInitialized())
        _chatRepository = std::make_unique<ChatRepository>(SupabaseClient::instance());
    // The timer is only set up here. bindLanguage() starts it once a room is known, and each tick
    // then reloads the whole window of posts.
    _refreshTimer = new QTimer(this);
    _refreshTimer->setObjectName(QStringLiteral("feed_refresh_timer"));
    _refreshTimer->setInterval(refreshMs);
    connect(_refreshTimer, &QTimer::timeout, this, [this] { runDetached(_loadMessages()); });
}

// Coroutines still waiting are not cancelled here. They find their QPointer null when they resume
// and leave without touching the feed.
TradingRoomFeed::~TradingRoomFeed() {
    _refreshTimer->stop();
    unsubscribeChannel();
}

// To be called once, from the constructor of the concrete class, so that its overrides are already
// in force. rebuild() comes last because it writes to labels, stacks and buttons that the build
// methods create.
void TradingRoomFeed::initFeed() {
    setStyleSheet(
        OrvantaTheme::css(QStringLiteral("TradingRoomFeed, QWidget#feed_panel { background: @shellBackground; }")));
    setObjectName(QStringLiteral("feed_panel"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    // The stretch gives the chat view all the height the header leaves.
    column->addWidget(wrapChatView(buildChatView()), 1);
    rebuild();
}

QWidget *TradingRoomFeed::buildHeader() {
    return buildTitleBar();
}

// Creates the labels without text. rebuild() fills them, so a change of language needs no new bar.
QWidget *TradingRoomFeed::buildTitleBar() {
    const QColor accent = _config.accent;
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("feed_title_bar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("QWidget#feed_title_bar { background: %1; border-bottom: 1px solid %2; }")
                           .arg(OrvantaTheme::hex(OrvantaTheme::screenBackground), OrvantaTheme::rgba(accent, 0.2)));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(20, 14, 20, 14);
    row->setSpacing(12);
    auto *tile = new QLabel(bar);
    tile->setFixedSize(40, 40);
    tile->setAlignment(Qt::AlignCenter);
    tile->setPixmap(Icons::pixmap(QStringLiteral("analytics"), 22, accent));
    tile->setStyleSheet(QStringLiteral("background: %1; border-radius: 12px;").arg(OrvantaTheme::rgba(accent, 0.15)));
    row->addWidget(tile);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    _headerTitle =
        plainLabel(QString(), labelCss(OrvantaTheme::textPrimary, 18, 700), bar, QStringLiteral("feed_title"));
    _headerSubtitle = plainLabel(QString(), labelCss(OrvantaTheme::withAlpha(OrvantaTheme::textPrimary, 153), 13), bar,
                                 QStringLiteral("feed_subtitle"));
    titles->addWidget(_headerTitle);
    titles->addWidget(_headerSubtitle);
    row->addLayout(titles, 1);

    // The pill is always on and does nothing.
    auto *pill = new QWidget(bar);
    pill->setObjectName(QStringLiteral("feed_live_pill"));
    pill->setAttribute(Qt::WA_StyledBackground);
    pill->setStyleSheet(
        QStringLiteral("QWidget#feed_live_pill { background: %1; border: 1px solid %2; border-radius: 12px; }")
            .arg(OrvantaTheme::rgba(OrvantaTheme::neonGreen, 0.12), OrvantaTheme::rgba(OrvantaTheme::neonGreen, 0.4)));
    auto *pillRow = new QHBoxLayout(pill);
    pillRow->setContentsMargins(10, 4, 10, 4);
    pillRow->setSpacing(6);
    auto *dot = new QLabel(pill);
    dot->setFixedSize(8, 8);
    // A radius of 4 on a square of 8 makes a full circle.
    dot->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 4px;").arg(OrvantaTheme::hex(OrvantaTheme::neonGreen)));
    auto *glow = new GlowUnderlay(dot, 4);
    glow->setLook({OrvantaTheme::withAlpha(OrvantaTheme::neonGreen, 160), 6, 0});
    pillRow->addWidget(dot);
    pillRow->addWidget(plainLabel(QStringLiteral("LIVE"), labelCss(OrvantaTheme::neonGreen, 11, 700), pill));
    row->addWidget(pill, 0, Qt::AlignVCenter);
    return bar;
}

// Nests two stacks: the outer one switches between spinner and content, the inner one between
// posts and empty state. The input bar lies outside both, so it keeps its place while posts are
// loading.
QWidget *TradingRoomFeed::buildChatView() {
    auto *view = new QWidget(this);
    view->setObjectName(QStringLiteral("feed_chat_view"));
    auto *column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // rebuild() selects pages by number, so the order of adding matters: the spinner page must be
    // 0 and the content page 1.
    _body = new QStackedWidget(view);
    auto *spinnerPage = new QWidget(_body);
    auto *spinnerColumn = new QVBoxLayout(spinnerPage);
    auto *spinner = new ProgressRing(32, spinnerPage);
    spinner->setObjectName(QStringLiteral("feed_spinner"));
    spinner->setColour(_config.accent);
    spinnerColumn->addWidget(spinner, 0, Qt::AlignCenter);
    _body->addWidget(spinnerPage);

    auto *content = new QWidget(_body);
    auto *contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    contentColumn->setSpacing(0);
    // A subclass may return null here, and the posts then take the whole content page.
    _abovePosts = buildAbovePosts();
    if (_abovePosts)
        contentColumn->addWidget(_abovePosts);
    // Here too the order is fixed: the list is page 0 and the empty state page 1.
    _postsOrEmpty = new QStackedWidget(content);
    _list = new feeds::PostList(this, _postsOrEmpty);
    _postsOrEmpty->addWidget(_list);
    _postsOrEmpty->addWidget(buildEmptyState());
    contentColumn->addWidget(_postsOrEmpty, 1);
    _body->addWidget(content);
    column->addWidget(_body, 1);

    _inputBar = buildMessageInput();
    column->addWidget(_inputBar);
    return view;
}

QWidget *TradingRoomFeed::buildEmptyState() {
    // It scrolls, so that a section above it may leave it little height.
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("feed_empty_state"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // Has no parent at first; setWidget() at the end passes ownership to the scroll area.
    auto *page = new QWidget;
    page->setStyleSheet(QStringLiteral("background: transparent;"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(10);
    // This stretch and the one after the subtitle share the spare height equally and so centre the
    // tile and texts vertically.
    column->addStretch();
    auto *tile = new QLabel(page);
    tile->setFixedSize(80, 80);
    tile->setAlignment(Qt::AlignCenter);
    tile->setPixmap(Icons::pixmap(QStringLiteral("analytics"), 40, _config.accent));
    tile->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 40px;").arg(OrvantaTheme::rgba(_config.accent, 0.12)));
    column->addWidget(tile, 0, Qt::AlignHCenter);
    _emptyTitle = plainLabel(QString(), labelCss(OrvantaTheme::withAlpha(OrvantaTheme::textPrimary, 178), 18, 600),
                             page, QStringLiteral("feed_empty_title"));
    _emptyTitle->setAlignment(Qt::AlignCenter);
    _emptySubtitle = plainLabel(QString(), labelCss(OrvantaTheme::withAlpha(OrvantaTheme::textPrimary, 102), 14), page,
                                QStringLiteral("feed_empty_subtitle"));
    _emptySubtitle->setAlignment(Qt::AlignCenter);
    _emptySubtitle->setWordWrap(true);
    column->addWidget(_emptyTitle);
    column->addWidget(_emptySubtitle);
    column->addStretch();
    scroll->setWidget(page);
    return scroll;
}

// Built for every user, whatever their rights, because the profile may arrive or change later.
// rebuild() shows or hides the bar according to isAdmin().
QWidget *TradingRoomFeed::buildMessageInput() {
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("feed_input_bar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(
        QStringLiteral("QWidget#feed_input_bar { background: %1; border-top: 1px solid %2; }")
            .arg(OrvantaTheme::hex(OrvantaTheme::screenBackground), OrvantaTheme::rgba(_config.accent, 0.2)));
    auto *column = new QVBoxLayout(bar);
    column->setContentsMargins(16, 10, 16, 12);
    column->setSpacing(8);

    // Visible only while a picture is selected; refreshInputBar() fills the thumbnail and switches
    // the strip.
    _pickedStrip = new QWidget(bar);
    _pickedStrip->setObjectName(QStringLiteral("feed_picked_strip"));
    auto *strip = new QHBoxLayout(_pickedStrip);
    strip->setContentsMargins(0, 0, 0, 0);
    strip->setSpacing(10);
    _pickedThumb = new QLabel(_pickedStrip);
    _pickedThumb->setFixedSize(60, 60);
    _pickedThumb->setObjectName(QStringLiteral("feed_picked_thumb"));
    strip->addWidget(_pickedThumb);
    _pickedLabel = plainLabel(QString(), labelCss(OrvantaTheme::textSecondary, 13), _pickedStrip,
                              QStringLiteral("feed_picked_label"));
    strip->addWidget(_pickedLabel, 1);
    auto *clear = new QPushButton(_pickedStrip);
    clear->setObjectName(QStringLiteral("feed_picked_clear"));
    clear->setIcon(Icons::icon(QStringLiteral("close"), OrvantaTheme::error));
    clear->setFixedSize(32, 32);
    clear->setCursor(Qt::PointingHandCursor);
    clear->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; border-radius: 16px; }")
                             .arg(OrvantaTheme::rgba(OrvantaTheme::error, 0.15)));
    // An empty optional removes the selection, and the state change that follows hides the strip.
    connect(clear, &QPushButton::clicked, this, [this] { setSelectedImage(std::nullopt); });
    strip->addWidget(clear);
    column->addWidget(_pickedStrip);

    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    _pictureButton = new QPushButton(bar);
    _pictureButton->setObjectName(QStringLiteral("feed_pick_picture"));
    _pictureButton->setIcon(Icons::icon(QStringLiteral("image"), _config.accent, OrvantaTheme::textDisabled));
    _pictureButton->setIconSize(QSize(24, 24));
    _pictureButton->setFixedSize(44, 44);
    _pictureButton->setCursor(Qt::PointingHandCursor);
    _pictureButton->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; border-radius: 22px; }")
                                      .arg(OrvantaTheme::rgba(_config.accent, 0.1)));
    connect(_pictureButton, &QPushButton::clicked, this, [this] { _pickImage(); });
    row->addWidget(_pictureButton, 0, Qt::AlignBottom);

    _messageController = new QPlainTextEdit(bar);
    _messageController->setObjectName(QStringLiteral("feed_message_input"));
    _messageController->setFixedHeight(64);
    _messageController->setStyleSheet(
        OrvantaTheme::css(
            QStringLiteral("QPlainTextEdit { background: @surface; color: @textPrimary; border: 1px solid %1;"
                           " border-radius: 14px; padding: 6px 10px; font-size: 14px; }"))
            .arg(OrvantaTheme::rgba(_config.accent, 0.25)));
    // Enter starts the same coroutine as the send button. Disabling the button does not stop the
    // key, so the guard against a second send sits in _sendMessage() itself.
    _messageController->installEventFilter(
        new SendOnEnter(_messageController, [this] { runDetached(_sendMessage()); }));
    row->addWidget(_messageController, 1);

    _sendButton = new QPushButton(bar);
    _sendButton->setObjectName(QStringLiteral("feed_send"));
    _sendButton->setIcon(Icons::icon(QStringLiteral("send"), OrvantaTheme::onPrimary, OrvantaTheme::onPrimary));
    _sendButton->setIconSize(QSize(22, 22));
    _sendButton->setFixedSize(48, 48);
    _sendButton->setCursor(Qt::PointingHandCursor);
    _sendButton->setStyleSheet(
        QStringLiteral("QPushButton { border: none; border-radius: 24px;"
                       " background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 %1, stop:1 %2); }")
            .arg(OrvantaTheme::hex(_config.accent), OrvantaTheme::hex(_config.gradientEnd)));
    connect(_sendButton, &QPushButton::clicked, this, [this] { runDetached(_sendMessage()); });
    // A layout on the button centres the spinner over it. refreshInputBar() takes the icon away
    // while the spinner shows, so they do not overlap.
    auto *spinnerRow = new QHBoxLayout(_sendButton);
    spinnerRow->setContentsMargins(0, 0, 0, 0);
    auto *spinner = new ProgressRing(18, _sendButton);
    spinner->setColour(OrvantaTheme::textPrimary);
    spinner->setObjectName(QStringLiteral("feed_send_spinner"));
    spinnerRow->addWidget(spinner, 0, Qt::AlignCenter);
    _sendSpinner = spinner;
    row->addWidget(_sendButton, 0, Qt::AlignBottom);
    column->addLayout(row);
    return bar;
}

// Language and state ---------------------------------------------------------------------------

bool TradingRoomFeed::isPolish() const {
    // The language of the string table, which is asked for separately from the room's
    // _languageCode. Subtitles may follow either one, depending on the config.
    return S::of(this).isPolish();
}

QString TradingRoomFeed::text(const BilingualText &t) const {
    return t.of(isPolish());
}

void TradingRoomFeed::log(const QString &line) const {
    Log::print(_config.tag + u' ' + line);
}

// Without a provider or a loaded profile the answer is false, so the input bar stays hidden until
// a profile says otherwise. This only decides what is shown; the row policies decide whether a
// change is accepted.
bool TradingRoomFeed::isAdmin() const {
    const auto *auth = Provider::maybeOf<AuthProvider>(this);
    return auth && auth->userProfile && auth->userProfile->isAdmin;
}

// Empty when there is no auth provider, so a caller must handle having no user.
std::optional<QString> TradingRoomFeed::currentUserId() const {
    const auto *auth = Provider::maybeOf<AuthProvider>(this);
    return auth ? auth->supabaseUserId() : std::nullopt;
}

void TradingRoomFeed::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // The provider is looked for at each show until it is found. The flag then keeps later shows
    // from adding a second listener, which would rebuild the feed twice for each change.
    if (!_listeningToAuth) {
        if (auto *auth = Provider::maybeOf<AuthProvider>(this)) {
            _listeningToAuth = true;
            auth->addListener([this] { setState(); }, this);
        }
    }
    // Costs little on repeated shows, since it returns early when the language is the one already
    // bound.
    bindLanguage();
}

void TradingRoomFeed::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    // Before the first bind a locale change is ignored, as the first show reads the language
    // anyway. The extra setState() is needed because bindLanguage() returns early for an unchanged
    // code, while texts from the string table may still have to be refreshed.
    if (event->type() == QEvent::LocaleChange && _initialized) {
        bindLanguage();
        setState();
    }
}

// Ties the feed to the room of the effective language. Going from "pl" to "en" swaps the room id,
// drops the old channel and posts, then loads, subscribes and restarts the timer for the English
// room.
void TradingRoomFeed::bindLanguage() {
    const QString code = LocaleProvider::effectiveLanguageCode(this);
    // _initialized is tested too, so that the first bind is never skipped, whatever value
    // _languageCode starts with.
    if (_initialized && _languageCode == code)
        return;
    const QString room = _config.rooms.forLanguage(code);
    log(QStringLiteral("Language: ") + code + QStringLiteral(", ChatId: ") + room);
    // Both must be set before the load and the subscription start: those copy _chatId at their
    // beginning and compare with it later to recognise an outdated result.
    _languageCode = code;
    _chatId = room;
    if (_initialized) {
        // Must come before _subscribeToRealtime(), which overwrites _realtimeChannel and asks for
        // a channel of the same name again.
        unsubscribeChannel();
        // Takes the old room's posts off the screen at once, without waiting for the new load.
        _messages.clear();
        setState();
    }
    runDetached(_loadMessages());
    _subscribeToRealtime();
    onRoomBound();
    _startAutoRefresh();
    // Set last, because the lines above use it to tell a first bind from a later one.
    _initialized = true;
}

// Writes the whole state into the widgets and changes none of it, so it may run any number of
// times. It needs the widgets from initFeed().
void TradingRoomFeed::rebuild() {
    const S &s = S::of(this);
    const bool byRoom = _config.subtitlesByRoomLanguage;
    const bool roomPolish = _languageCode != u"en";
    // The labels exist only if buildTitleBar() made them, so a header of another kind is left
    // alone.
    if (_headerTitle) {
        _headerTitle->setText(text(_config.texts.headerTitle));
        _headerSubtitle->setText(byRoom ? _config.texts.headerSubtitle.of(roomPolish)
                                        : text(_config.texts.headerSubtitle));
    }
    _emptyTitle->setText(s.feedNoAnalyses());
    _emptySubtitle->setText(byRoom ? _config.texts.emptySubtitle.of(roomPolish) : text(_config.texts.emptySubtitle));
    // The spinner page shows until the first load has succeeded or failed.
    _body->setCurrentIndex(_isLoading ? 0 : 1);
    _postsOrEmpty->setCurrentIndex(_messages.isEmpty() ? 1 : 0);
    // Passes the posts newest first, the order setPosts() expects.
    _list->setPosts(_getMessages());
    _messageController->setPlaceholderText(text(_config.texts.inputHint));
    _pickedLabel->setText(text(_config.texts.pickedPicture));
    _inputBar->setVisible(isAdmin());
    refreshInputBar();
    // Comes last, so a subclass sees the base widgets already up to date.
    rebuildExtras();
}

// Kept apart from rebuild() so that _sendMessage() can lock the bar at once. A send blocks the
// send button, but the picture button is blocked only while a picture is being uploaded.
void TradingRoomFeed::refreshInputBar() {
    const bool busy = _isSending || _isUploadingImage;
    _pictureButton->setEnabled(!_isUploadingImage);
    _sendButton->setEnabled(!busy);
    _sendButton->setIcon(busy ? QIcon() : Icons::icon(QStringLiteral("send"), OrvantaTheme::onPrimary));
    _sendSpinner->setVisible(busy);
    _pickedStrip->setVisible(_selectedImage.has_value());
    if (_selectedImage) {
        QPixmap thumb;
        // The picture is scaled until it covers 60 by 60, then the middle is cut out. A picture of
        // 1200 by 800 becomes 90 by 60, and the cut begins at x = (90 - 60) / 2 = 15 and y = 0.
        thumb.loadFromData(_selectedImage->bytes);
        // Cropped to fill, the middle kept.
        const QPixmap filled = thumb.scaled(60, 60, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        _pickedThumb->setPixmap(filled.copy((filled.width() - 60) / 2, (filled.height() - 60) / 2, 60, 60));
    }
}

// Sorts a copy, because _messages itself stays oldest first. Posts with equal times keep their
// stored order here as well.
QList<ChatMessage> TradingRoomFeed::_getMessages() const {
    QList<ChatMessage> copy = _messages;
    std::stable_sort(copy.begin(), copy.end(),
                     [](const ChatMessage &a, const ChatMessage &b) { return a.createdAt > b.createdAt; });
    return copy;
}

// Returns one label for each post, at the same index, and an empty one where no separator belongs.
// A day's label goes to its oldest post, which stands topmost of that day in a list growing
// upwards. With today as 10 May, posts of 10, 10 and 9 May give an empty label, "today" and
// "yesterday".
QStringList TradingRoomFeed::separatorLabels(const QList<QDateTime> &newestFirst, const QDate &today, const S &s,
                                             const QLocale &locale) {
    QList<QDate> days;
    days.reserve(newestFirst.size());
    // The date is taken after the change to the user's zone, because that can move a post to
    // another day: 23:30 UTC is 01:30 of the next day at UTC+2.
    for (const QDateTime &t : newestFirst)
        days.append(TimezoneService::toUserTimezone(t).date());
    QStringList labels;
    const qsizetype n = days.size();
    for (qsizetype i = 0; i < n; ++i) {
        // The last index is tested first, so at(i + 1) never reads past the end. The very last
        // post thus gets a label in any case.
        if (i != n - 1 && days.at(i + 1) == days.at(i)) {
            labels.append(QString());
            continue;
        }
        const QDate &day = days.at(i);
        if (day == today)
            labels.append(s.feedToday());
        else if (day == today.addDays(-1))
            labels.append(s.feedYesterday());
        else
            labels.append(locale.toString(day, QStringLiteral("d MMMM yyyy")));
    }
    return labels;
}

// Takes the first letter of the first two words: "trading room team" gives "TR" and "support"
// gives "S". A name that is missing or made only of spaces gives the fallback, and repeated spaces
// produce no empty words.
QString TradingRoomFeed::initials(const std::optional<QString> &displayName, const QString &fallback) {
    const QStringList words = displayName.value_or(QString()).split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty())
        return fallback;
    QString out = words.at(0).left(1).toUpper();
    if (words.size() > 1)
        out += words.at(1).left(1).toUpper();
    return out;
}

// Loading ---------------------------------------------------------------------------------------

QCoro::Task<> TradingRoomFeed::_loadMessages() {
    // The widget may be destroyed while the query runs, so after the wait it is reached only
    // through this pointer.
    const QPointer<TradingRoomFeed> self(this);
    // The room at the start of the load. By the time the rows arrive, _chatId may already name
    // another one, which applyLoad() checks.
    const QString forChat = _chatId;
    try {
        // Thrown and not simply returned, so that the catch block ends the spinner.
        if (!SupabaseClient::isInitialized())
            throw std::runtime_error("the back-end client is not ready");
        // Descending order with a limit selects the newest posts of the room; ascending order
        // would keep the oldest ones instead. The rows are then turned round to the oldest-first
        // order of _messages.
        const QueryResult result = co_await SupabaseClient::instance()
                                       .from(kView)
                                       .select()
                                       .eq(QStringLiteral("chat_id"), forChat)
                                       .order(QStringLiteral("created_at"), Order::Desc)
                                       .limit(windowSize)
                                       .execute();
        QList<ChatMessage> posts;
        for (const QJsonObject &row : result.rows())
            posts.append(ChatMessage::fromMap(row));
        sortOldestFirst(posts);
        if (self)
            self->applyLoad(forChat, std::move(posts));
    } catch (...) {
        const QString reason = reasonOf(std::current_exception());
        if (self) {
            self->log(QStringLiteral("Error loading messages: ") + reason);
            // A failed load also ends the spinner. Posts already held stay on screen, and the next
            // tick of the timer tries again.
            self->_isLoading = false;
            self->setState();
        }
    }
}

void TradingRoomFeed::applyLoad(const QString &forChat, QList<ChatMessage> posts) {
    // A load for the room before a change of language would show the other language's posts.
    if (forChat != _chatId) {
        log(QStringLiteral("Dropped a load of the previous room"));
        return;
    }
    // The window is replaced as a whole, not merged, which is how edits and deletions made
    // elsewhere reach the screen.
    _messages = std::move(posts);
    _isLoading = false;
    setState();
    // Only the first successful load moves the view to the newest post. Later reloads leave the
    // reader in place.
    if (_scrollOnFirstLoad) {
        _scrollOnFirstLoad = false;
        _scrollToBottom();
    }
}

// Listens for inserts in the bound room only. Changes to existing posts come with the next reload.
void TradingRoomFeed::_subscribeToRealtime() {
    if (!SupabaseClient::isInitialized())
        return;
    SupabaseClient &client = SupabaseClient::instance();
    auto *channel = client.channel(_config.channelName);
    const QPointer<TradingRoomFeed> self(this);
    const QString forChat = _chatId;
    // The handler is attached before subscribe(), so it is in place when the first event arrives.
    channel->onPostgresChanges(PostgresChangeEvent::Insert, QStringLiteral("public"), kTable,
                               QStringLiteral("chat_id=eq.") + forChat,
                               [self, forChat](const PostgresChangePayload &payload) {
                                   // An event of the former room can still be delivered after a
                                   // change of language and is dropped here.
                                   if (!self || self->_chatId != forChat)
                                       return;
                                   const QString id = payload.newRecord.value(QStringLiteral("id")).toString();
                                   if (id.isEmpty()) {
                                       self->log(QStringLiteral("RT error: an insert without an id"));
                                       return;
                                   }
                                   // Only the id is taken from the payload, which is a row of the
                                   // table. The post itself is read from the view, like those of a
                                   // normal load.
                                   runDetached(self->_handleInserted(id));
                               });
    _realtimeChannel = channel;
    channel->subscribe();
}

// Clears the pointer after asking for removal, so a second call does nothing. The removal runs
// detached and does not need the feed, so the destructor can start it too.
void TradingRoomFeed::unsubscribeChannel() {
    if (!_realtimeChannel || !SupabaseClient::isInitialized())
        return;
    runDetached(SupabaseClient::instance().removeChannel(_realtimeChannel.data()));
    _realtimeChannel = nullptr;
}

// The id is taken by value, because the coroutine goes on after the caller's string is gone.
QCoro::Task<> TradingRoomFeed::_handleInserted(QString id) {
    const QPointer<TradingRoomFeed> self(this);
    const QString forChat = _chatId;
    try {
        const QueryResult result =
            co_await SupabaseClient::instance().from(kView).select().eq(QStringLiteral("id"), id).single().execute();
        const ChatMessage post = ChatMessage::fromMap(result.row().value_or(QJsonObject{}));
        // Three cases end here: the feed is gone, the room changed during the fetch, or the row
        // belongs to a different room.
        if (!self || self->_chatId != forChat || post.chatId != forChat)
            co_return;
        // A timer reload, or the reload after the user's own send, may have brought this post
        // already. Without the test it would appear twice.
        const bool held = std::any_of(self->_messages.cbegin(), self->_messages.cend(),
                                      [&](const ChatMessage &m) { return m.id == post.id; });
        if (held)
            co_return;
        // Sorted after appending, since two fetches may finish in the other order than their posts
        // were written. The list may grow past windowSize this way until the next load replaces
        // it.
        self->_messages.append(post);
        sortOldestFirst(self->_messages);
        self->setState();
    } catch (...) {
        const QString reason = reasonOf(std::current_exception());
        // The failure is only logged, without a notice to the reader; a later reload can still
        // bring the post.
        if (self)
            self->log(QStringLiteral("Error fetching new message: ") + reason);
    }
}

// Starting anew gives a full interval from the latest bind, which has just begun a load of its
// own.
void TradingRoomFeed::_startAutoRefresh() {
    _refreshTimer->stop();
    _refreshTimer->start();
}

// Waits for one turn of the event loop, so that pending work on the new posts can go first. The
// list may be destroyed in the meantime, hence the guarded pointer.
void TradingRoomFeed::_scrollToBottom() {
    QTimer::singleShot(0, _list, [list = QPointer<feeds::PostList>(_list)] {
        if (list)
            list->animateToNewest();
    });
}

// Reactions and the menu -------------------------------------------------------------------------

QCoro::Task<> TradingRoomFeed::_toggleReaction(QString postId, QString emoji) {
    const QPointer<TradingRoomFeed> self(this);
    try {
        // No repository means there was no client at construction, and the tap is then ignored.
        if (!_chatRepository)
            co_return;
        const bool toggled = co_await _chatRepository->toggleReaction(postId, emoji);
        if (!self || !toggled)
            co_return;
        // Reads the posts again to show the new reaction. This is skipped when the repository
        // reports that nothing was toggled.
        co_await self->_loadMessages();
    } catch (...) {
        const QString reason = reasonOf(std::current_exception());
        if (self)
            self->log(QStringLiteral("Error toggling reaction: ") + reason);
    }
}

// Collects the actions for one post. Copy stays an empty function when the post has no text, and
// delete and edit stay empty for anyone who is not an admin. The callbacks test the feed again
// because they run later, when the user chooses.
QWidget *TradingRoomFeed::_showTelegramMenu(const ChatMessage &post, const QPoint &position, bool admin) {
    const QPointer<TradingRoomFeed> self(this);
    std::function<void()> onCopy;
    if (!post.body.isEmpty())
        onCopy = [self, body = post.body] {
            // The text is held by value, so copying works even if the feed is gone; only the
            // notice needs it.
            QGuiApplication::clipboard()->setText(body);
            if (self)
                self->showSuccess(S::of(self).feedCopied());
        };
    std::function<void()> onDelete, onEdit;
    if (admin) {
        // Captures a copy of the post, because the reference passed in need not live until the
        // user chooses.
        onDelete = [self, post] {
            if (self)
                self->_showDeleteConfirmationDialog(post);
        };
        onEdit = [self, post] {
            if (self)
                self->_showEditMessageDialog(post);
        };
    }
    auto onReaction = [self, id = post.id](const QString &emoji) {
        if (self)
            runDetached(self->_toggleReaction(id, emoji));
    };
    return showTelegramMessageMenu(this, admin, admin, post, onCopy, onDelete, onEdit, onReaction, position);
}

// Posting ---------------------------------------------------------------------------------------

void TradingRoomFeed::showSuccess(const QString &message) {
    SnackBarOptions options;
    options.background = _config.accent;
    options.foreground = OrvantaTheme::onPrimary;
    SnackBar::show(this, message, options);
}

void TradingRoomFeed::showFailure(const QString &message) {
    SnackBarOptions options;
    options.background = SnackBar::errorRed;
    SnackBar::show(this, message, options);
}

// Joins the reason directly to the text, so a text used with failuresCarryReason has to bring its
// own separator at the end.
QString TradingRoomFeed::failureText(const BilingualText &t, const QString &reason) const {
    return _config.texts.failuresCarryReason ? text(t) + reason : text(t);
}

void TradingRoomFeed::_pickImage() {
    try {
        ImageUploadService::Encoding encoding;
        encoding.maxWidth = pictureMaxWidth;
        encoding.maxHeight = 0;
        encoding.quality = pictureQuality;
        auto picked = ImageUploadService::pickImage(this, encoding);
        // Closing the picker without a choice keeps the picture selected before.
        if (picked)
            setSelectedImage(std::move(picked));
    } catch (...) {
        const QString reason = reasonOf(std::current_exception());
        log(QStringLiteral("Error picking image: ") + reason);
        showFailure(failureText(_config.texts.pickFailed, reason));
    }
}

// Used both to set and to clear the picture, so the strip is refreshed the same way in either
// case.
void TradingRoomFeed::setSelectedImage(std::optional<ImageUploadService::PickedImage> image) {
    _selectedImage = std::move(image);
    setState();
}

// Sends the text, the picture or both to the bound room, then reloads and scrolls to the new post.
// It returns at once when there is nothing to send or a send is still running.
QCoro::Task<> TradingRoomFeed::_sendMessage() {
    const QString body = _messageController->toPlainText().trimmed();
    const bool withPicture = _selectedImage.has_value();
    if ((body.isEmpty() && !withPicture) || _isSending || _isUploadingImage)
        co_return;
    // Set before the first wait, so a second Enter or click during the send is turned away by the
    // guard above.
    _isSending = true;
    _isUploadingImage = withPicture;
    refreshInputBar();
    const QPointer<TradingRoomFeed> self(this);
    // The post goes to the room in which it was sent, even if the language changes during the
    // upload.
    const QString chatId = _chatId;
    // A copy of its own, so clearing or replacing the selection during the upload does not change
    // what is sent.
    const std::optional<ImageUploadService::PickedImage> picture = _selectedImage;
    try {
        if (!SupabaseClient::isInitialized())
            throw FeedFailure(QStringLiteral("User not authenticated"));
        SupabaseClient &client = SupabaseClient::instance();
        const auto user = client.auth().currentUser();
        if (!user)
            throw FeedFailure(QStringLiteral("User not authenticated"));
        std::optional<QString> address;
        if (picture) {
            log(QStringLiteral("Uploading image..."));
            // The upload has to finish before the insert, because the row stores the picture's
            // address.
            address =
                co_await ImageUploadService::uploadImage(client, *picture, QStringLiteral("chat_images/") + chatId);
            if (!self)
                co_return;
            // Posting without the picture would lose it, or post an empty body.
            if (!address)
                throw FeedFailure(S::of(self).feedUploadFailed());
            self->log(QStringLiteral("Image uploaded: ") + *address);
        }
        // A post with a picture and no text gets a camera sign as its content, so the column is
        // not left empty.
        QJsonObject row{{QStringLiteral("chat_id"), chatId},
                        {QStringLiteral("user_id"), user->id},
                        {QStringLiteral("content"), body.isEmpty() ? QStringLiteral("📷") : body}};
        if (address)
            row.insert(QStringLiteral("image_url"), *address);
        co_await client.from(kTable).insert(row).execute();
        if (!self)
            co_return;
        // Cleared only after the insert has succeeded. On a failure the text and picture stay in
        // the bar and can be sent again.
        self->_messageController->clear();
        self->_selectedImage.reset();
        self->setState();
        // Shows the post without waiting for the realtime event. _loadMessages() catches its own
        // errors, so a failed reload is not reported as a failed send.
        co_await self->_loadMessages();
        if (self)
            self->_scrollToBottom();
    } catch (...) {
        const QString reason = reasonOf(std::current_exception());
        if (self) {
            self->log(QStringLiteral("Error sending message: ") + reason);
            self->showFailure(S::of(self).feedSendError(reason));
        }
    }
    // Success and failure both pass here, so the bar is unlocked either way. The early returns
    // after the flags were set happen only when the feed no longer exists.
    if (self) {
        self->_isSending = false;
        self->_isUploadingImage = false;
        self->refreshInputBar();
        self->setState();
    }
}

// Lets an admin change the text of a post. The dialog deletes itself on closing, and saving hands
// just the post's id and the new text to _updateMessage().
void TradingRoomFeed::_showEditMessageDialog(const ChatMessage &post) {
    auto *dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("feed_edit_dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setStyleSheet(darkDialogCss(_config.accent));
    dialog->setMinimumWidth(460);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(22, 20, 22, 16);
    column->setSpacing(14);
    column->addWidget(plainLabel(text(_config.texts.editTitle), labelCss(OrvantaTheme::textPrimary, 18, 700), dialog));
    auto *field = new QPlainTextEdit(post.body, dialog);
    field->setObjectName(QStringLiteral("feed_edit_field"));
    field->setPlaceholderText(text(_config.texts.editHint));
    field->setMinimumHeight(120);
    column->addWidget(field);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    // The invalid colours leave the look of this button to the dialog's style sheet.
    auto *cancel = dialogButton(dialog, QStringLiteral("dialog_cancel"), text(kCancel), {}, {});
    auto *save = dialogButton(dialog, QStringLiteral("feed_edit_save"), S::of(this).feedSave(), _config.accent,
                              OrvantaTheme::onPrimary);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    const QPointer<TradingRoomFeed> self(this);
    connect(save, &QPushButton::clicked, dialog, [self, dialog, field, id = post.id] {
        // Read before accept(), which closes the dialog and so starts its deletion together with
        // the field.
        const QString edited = field->toPlainText();
        dialog->accept();
        if (self)
            runDetached(self->_updateMessage(id, edited));
    });
    // Returns at once, unlike exec(), so no nested event loop runs while the dialog is open. The
    // outcome arrives through the button's signal.
    dialog->open();
}

// A text that is empty after trimming is not saved, and the post stays as it was. Both arguments
// are taken by value, since the coroutine outlives the click that started it.
QCoro::Task<> TradingRoomFeed::_updateMessage(QString postId, QString newText) {
    const QString body = newText.trimmed();
    if (body.isEmpty() || !SupabaseClient::isInitialized())
        co_return;
    // The view shows "body" before "content", so both change; a stored time carries its zone.
    const QJsonObject values{{QStringLiteral("content"), body},
                             {QStringLiteral("body"), body},
                             {QStringLiteral("is_edited"), true},
                             {QStringLiteral("edited_at"), Clock::now().toUTC().toString(Qt::ISODateWithMs)}};
    supabase::QueryBuilder query = SupabaseClient::instance().from(kTable);
    // Asks for the ids of the changed rows. changePost() relies on them to tell a real change from
    // one that matched nothing.
    query.update(values).eq(QStringLiteral("id"), postId).select(QStringLiteral("id"));
    co_await changePost(std::move(query), _config.texts.edited, _config.texts.editFailed,
                        QStringLiteral("Error updating message: "));
}

// Asks before deleting. The button keeps only the post's id, so a reload while the dialog is open
// does no harm to it.
void TradingRoomFeed::_showDeleteConfirmationDialog(const ChatMessage &post) {
    auto *dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("feed_delete_dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setStyleSheet(darkDialogCss(_config.accent));
    dialog->setMinimumWidth(420);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(22, 20, 22, 16);
    column->setSpacing(12);
    column->addWidget(
        plainLabel(text(_config.texts.deleteTitle), labelCss(OrvantaTheme::textPrimary, 18, 700), dialog));
    column->addWidget(
        plainLabel(text(_config.texts.deleteQuestion), labelCss(OrvantaTheme::textSecondary, 14), dialog));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = dialogButton(dialog, QStringLiteral("dialog_cancel"), text(kCancel), {}, {});
    auto *remove = dialogButton(dialog, QStringLiteral("feed_delete_confirm"), text(_config.texts.deleteButton),
                                OrvantaTheme::error, OrvantaTheme::textPrimary);
    buttons->addWidget(cancel);
    buttons->addWidget(remove);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    const QPointer<TradingRoomFeed> self(this);
    connect(remove, &QPushButton::clicked, dialog, [self, dialog, id = post.id] {
        // Closes the dialog first; the deletion then runs on its own and reports through a notice
        // of the feed.
        dialog->accept();
        if (self)
            runDetached(self->_deleteMessage(id));
    });
    dialog->open();
}

QCoro::Task<> TradingRoomFeed::_deleteMessage(QString postId) {
    if (!SupabaseClient::isInitialized())
        co_return;
    supabase::QueryBuilder query = SupabaseClient::instance().from(kTable);
    // Requests the ids of the deleted rows, for the same count in changePost() as after an edit.
    query.remove().eq(QStringLiteral("id"), postId).select(QStringLiteral("id"));
    co_await changePost(std::move(query), _config.texts.deleted, _config.texts.deleteFailed,
                        QStringLiteral("Error deleting message: "));
}

// Common end of editing and deleting: runs the query, checks that a row changed, reloads and shows
// the result. The arguments are taken by value, so they live in the coroutine while it waits. The
// query must ask for the changed rows back, because an empty answer counts as a failure.
QCoro::Task<> TradingRoomFeed::changePost(supabase::QueryBuilder query, BilingualText done, BilingualText failed,
                                          QString failureLog) {
    const QPointer<TradingRoomFeed> self(this);
    try {
        const QueryResult result = co_await query.execute();
        if (!self)
            co_return;
        // The row policies refuse by changing nothing.
        if (result.rows().isEmpty())
            throw FeedFailure(S::of(self).feedNothingChanged());
        // Reloads before the notice, so the change is normally on screen when success is reported.
        // A failed reload is handled inside _loadMessages() and does not turn the success into a
        // failure.
        co_await self->_loadMessages();
        if (self)
            self->showSuccess(self->text(done));
    } catch (...) {
        const QString reason = reasonOf(std::current_exception());
        if (self) {
            // The log always gets the reason, while the notice carries it only if the config's
            // texts ask for it.
            self->log(failureLog + reason);
            self->showFailure(self->failureText(failed, reason));
        }
    }
}
