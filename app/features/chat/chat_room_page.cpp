#include "features/chat/chat_room_page.h"

#include "features/chat/chat_composer.h"
#include "features/chat/chat_message_actions.h"
#include "features/chat/chat_message_bubble.h"
#include "features/chat/chat_message_list.h"
#include "features/chat/chat_repository.h"
#include "features/chat/chat_room_controller.h"
#include "features/chat/chat_room_info.h"
#include "features/chat/day_separator.h"
#include "features/chat/doodle_grid.h"
#include "features/chat/grouped_message_tile.h"
#include "features/chat/social_constants.h"
#include "features/chat/watermarked_image.h"
#include "features/social/blocked_users_provider.h"
#include "features/social/profiles_repository.h"

#include "core/detached.h"
#include "core/log.h"
#include "desktop/shell/shell_views.h"
#include "l10n/s.h"
#include "supabase/supabase_client.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "toolkit/provider.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "ui/plain_label.h"
#include "widgets/clamped_label.h"
#include "widgets/skeleton_loader.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>

using supabase::SupabaseClient;

namespace {

// Texts of the room page that are the same in both languages.
const QString communitySubtitle = QStringLiteral("Orvanta Community");
const QString emptyTitle = QStringLiteral("No messages yet");
const QString emptyHint = QStringLiteral("Start the conversation!");

QCoro::Task<> markViewed(QPointer<SupabaseClient> client, QStringList ids) {
    if (!client)
        co_return;
    ChatRepository repository(*client);
    co_await repository.markMessagesViewed(ids);
}

// --- the doodle pattern ---------------------------------------------------------------------------

void drawShape(QPainter &p, int shape, double s, const QPen &stroke, const QBrush &fill) {
    QPainterPath path;
    switch (shape) {
    case 0: // heart
        path.moveTo(0, 0.3 * s);
        path.cubicTo(-0.4 * s, -0.2 * s, -0.4 * s, 0.4 * s, 0, 0.8 * s);
        path.cubicTo(0.4 * s, 0.4 * s, 0.4 * s, -0.2 * s, 0, 0.3 * s);
        break;
    case 1: // star
        for (int i = 0; i < 10; ++i) {
            const double angle = i * std::numbers::pi / 5 - std::numbers::pi / 2;
            const double r = (i % 2 == 0 ? 0.5 : 0.2) * s;
            const QPointF point(r * std::cos(angle), r * std::sin(angle));
            i == 0 ? path.moveTo(point) : path.lineTo(point);
        }
        path.closeSubpath();
        break;
    case 2:
        path.addEllipse(QPointF(0, 0), 0.4 * s, 0.4 * s);
        break;
    case 3: // diamond
        path.moveTo(0, -0.5 * s);
        path.lineTo(0.3 * s, 0);
        path.lineTo(0, 0.5 * s);
        path.lineTo(-0.3 * s, 0);
        path.closeSubpath();
        break;
    case 4: // flower
        for (int i = 0; i < 5; ++i) {
            QTransform turn;
            turn.rotate(72.0 * i);
            QPainterPath petal;
            petal.addEllipse(QRectF(-0.125 * s, -0.5 * s, 0.25 * s, 0.4 * s));
            path.addPath(turn.map(petal));
        }
        break;
    default: // dots
        for (double x : {-0.2, 0.0, 0.2})
            path.addEllipse(QPointF(x * s, 0), 0.1 * s, 0.1 * s);
        p.fillPath(path, fill);
        return;
    }
    p.strokePath(path, stroke);
}

class ClickableArea final : public QWidget {
public:
    ClickableArea(std::function<void()> onTap, QWidget *parent) : QWidget(parent), _onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
            _onTap();
    }

private:
    std::function<void()> _onTap;
};

} // namespace

QImage chatDoodlePattern(QSize size) {
    static QSize cachedSize;
    static QImage cached;
    if (size != cachedSize || cached.isNull()) {
        cached = doodle_grid::paint(size, 6, &drawShape);
        cachedSize = size;
    }
    return cached;
}

// --- construction ---------------------------------------------------------------------------------

ChatRoomPage::ChatRoomPage(QString chatId, QString chatName, QWidget *parent)
    : ChatRoomPage(SupabaseClient::instance(), std::move(chatId), std::move(chatName), parent) {}

ChatRoomPage::ChatRoomPage(SupabaseClient &client, QString chatId, QString chatName, QWidget *parent)
    : QWidget(parent), _client(&client), _chatId(std::move(chatId)), _chatName(std::move(chatName)) {
    setObjectName(QStringLiteral("chatRoomPage"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("QWidget#chatRoomPage { background: %1; }")
                      .arg(OrvantaTheme::rgba(OrvantaTheme::shellBackground)));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildHeader();
    buildBody();
    updateView();
    connect(this, &ChatRoomPage::roomInfoRequested, this,
            [this] { runDetached(ChatRoomInfo::showChatInfo(QPointer<ChatRoomPage>(this))); });
    // The opening check runs once, after the page is on its navigator.
    QTimer::singleShot(0, this, [this] { runDetached(checkProfileAndInitialize()); });
}

ChatRoomPage::~ChatRoomPage() {
    if (_refreshTimer)
        _refreshTimer->stop();
    if (_controller)
        _controller->setScrollView(nullptr);
}

void ChatRoomPage::buildHeader() {
    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("chatRoomHeader"));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(12);

    auto *back = new QPushButton(Icons::icon(QStringLiteral("arrow_back"), OrvantaTheme::textPrimary), {}, header);
    back->setObjectName(QStringLiteral("chatBack"));
    back->setFixedSize(36, 36);
    back->setCursor(Qt::PointingHandCursor);
    back->setStyleSheet(QStringLiteral("QPushButton#chatBack { background: transparent; border: 1px solid %1;"
                                       " border-radius: 10px; }")
                            .arg(OrvantaTheme::rgba(OrvantaTheme::deskBorder)));
    connect(back, &QPushButton::clicked, this, [this] {
        if (Navigator *navigator = Navigator::maybeOf(this))
            navigator->maybePop();
    });
    row->addWidget(back);

    auto *logo = new QLabel(header);
    logo->setFixedSize(28, 28);
    logo->setAlignment(Qt::AlignCenter);
    logo->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 8px;").arg(OrvantaTheme::rgba(OrvantaTheme::secondary, 0.15)));
    QImage mark = WatermarkedImage::whiteMark(18, devicePixelRatioF());
    {
        QPainter tint(&mark);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(mark.rect(), OrvantaTheme::secondary);
    }
    logo->setPixmap(QPixmap::fromImage(mark));
    row->addWidget(logo);

    auto *titles = new ClickableArea([this] { Q_EMIT roomInfoRequested(); }, header);
    auto *titleColumn = new QVBoxLayout(titles);
    titleColumn->setContentsMargins(0, 0, 0, 0);
    titleColumn->setSpacing(0);
    auto *name = new ClampedLabel(1, titles);
    name->setObjectName(QStringLiteral("chatRoomName"));
    name->setStyleSheet(labelCss(OrvantaTheme::textPrimary, 16, 700));
    name->setFullText(_chatName);
    titleColumn->addWidget(name);
    titleColumn->addWidget(plainLabel(communitySubtitle, labelCss(OrvantaTheme::textSecondary, 12), titles,
                                      QStringLiteral("chatRoomSubtitle")));
    row->addWidget(titles, 1);
    layout()->addWidget(header);

    auto *divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setAttribute(Qt::WA_StyledBackground, true);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(OrvantaTheme::rgba(OrvantaTheme::deskBorder)));
    layout()->addWidget(divider);
}

void ChatRoomPage::buildBody() {
    _failedBox = new QWidget(this);
    _failedBox->setObjectName(QStringLiteral("chatLoadFailed"));
    _failedBox->setAttribute(Qt::WA_StyledBackground, true);
    _failedBox->setStyleSheet(
        QStringLiteral("QWidget#chatLoadFailed { background: %1; border: 1px solid %2;"
                       " border-radius: 12px; }")
            .arg(OrvantaTheme::rgba(OrvantaTheme::error, 0.1), OrvantaTheme::rgba(OrvantaTheme::error, 0.6)));
    auto *failedRow = new QHBoxLayout(_failedBox);
    failedRow->setContentsMargins(14, 12, 14, 12);
    auto *failedIcon = new QLabel(_failedBox);
    failedIcon->setPixmap(Icons::pixmap(QStringLiteral("error_outline"), 20, OrvantaTheme::error));
    failedRow->addWidget(failedIcon);
    failedRow->addWidget(plainLabel(S::of(this).chatLoadFailed(), labelCss(OrvantaTheme::errorText, 14), _failedBox),
                         1);
    auto *failedFrame = new QWidget(this);
    auto *failedOuter = new QHBoxLayout(failedFrame);
    failedOuter->setContentsMargins(16, 12, 16, 0);
    failedOuter->addWidget(_failedBox);
    layout()->addWidget(failedFrame);
    failedFrame->setVisible(false);
    _failedBox->setProperty("frame", QVariant::fromValue<QObject *>(failedFrame));

    _stack = new QStackedWidget(this);
    auto *progressPage = new QWidget;
    auto *progressColumn = new QVBoxLayout(progressPage);
    auto *progress = new QProgressBar(progressPage);
    progress->setObjectName(QStringLiteral("chatProgress"));
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedSize(120, 4);
    progressColumn->addStretch();
    progressColumn->addWidget(progress, 0, Qt::AlignCenter);
    progressColumn->addStretch();
    _stack->addWidget(progressPage);

    // The message area: a centred column at most 860 px wide.
    auto *areaPage = new QWidget;
    auto *areaRow = new QHBoxLayout(areaPage);
    areaRow->setContentsMargins(0, 0, 0, 0);
    areaRow->addStretch(0);
    QWidget *area = buildMessageArea();
    area->setMaximumWidth(maxAreaWidth);
    areaRow->addWidget(area, 1);
    areaRow->addStretch(0);
    _stack->addWidget(areaPage);
    layout()->addWidget(_stack);
    static_cast<QVBoxLayout *>(layout())->setStretchFactor(_stack, 1);
}

QWidget *ChatRoomPage::buildMessageArea() {
    auto *area = new QWidget;
    area->setObjectName(QStringLiteral("chatMessageArea"));
    auto *column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The gradient, the doodles, the messages and the scroll button over them.
    _messageStack = new DoodleBackground(&chatDoodlePattern, area);
    _messageStack->setObjectName(QStringLiteral("roomBackground"));
    auto *stackColumn = new QVBoxLayout(_messageStack);
    stackColumn->setContentsMargins(0, 0, 0, 0);
    _content = new QStackedWidget(_messageStack);
    _content->addWidget(buildSkeleton());
    _content->addWidget(buildEmptyState());
    _list = new ChatMessageList([this](const QList<ChatDisplayItem> &items, qsizetype index,
                                       QWidget *parent) { return buildRow(items, index, parent); },
                                _content);
    _content->addWidget(_list);
    stackColumn->addWidget(_content);
    connect(_list, &ChatMessageList::scrolled, this, &ChatRoomPage::onScrolled);
    connect(_list, &ChatMessageList::settled, this, &ChatRoomPage::onSettled);

    _scrollButton = new QPushButton(Icons::icon(QStringLiteral("keyboard_arrow_down"), OrvantaTheme::textPrimary), {},
                                    _messageStack);
    _scrollButton->setObjectName(QStringLiteral("scrollToBottom"));
    _scrollButton->setFixedSize(42, 42);
    _scrollButton->setIconSize(QSize(24, 24));
    _scrollButton->setCursor(Qt::PointingHandCursor);
    _scrollButton->setStyleSheet(
        QStringLiteral("QPushButton#scrollToBottom { background: %1; border: 1px solid %2;"
                       " border-radius: 21px; }")
            .arg(OrvantaTheme::rgba(OrvantaTheme::deskRaised), OrvantaTheme::rgba(OrvantaTheme::primary, 0.4)));
    _scrollButton->hide();
    connect(_scrollButton, &QPushButton::clicked, this, [this] {
        if (_list->isAttached())
            _list->animateTo(0, 300);
        _showScrollToBottom = false;
        _scrollButton->hide();
    });
    _messageStack->installEventFilter(this);
    column->addWidget(_messageStack, 1);

    _composerArea = new QWidget(area);
    _composerArea->setObjectName(QStringLiteral("composerArea"));
    auto *composerColumn = new QVBoxLayout(_composerArea);
    composerColumn->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_composerArea);
    return area;
}

QWidget *ChatRoomPage::buildSkeleton() {
    // Five placeholder messages, the bottom one on the reader's side.
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("chatSkeleton"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    column->addStretch();
    for (int i = 4; i >= 0; --i) {
        const bool own = i % 2 == 0;
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        auto *avatar = new SkeletonLoader(36, 36, page, 18);
        auto *box = new QFrame(page);
        box->setObjectName(QStringLiteral("skeletonBox"));
        box->setStyleSheet(
            QStringLiteral("QFrame#skeletonBox { background: %1; border-radius: 16px; }")
                .arg(OrvantaTheme::rgba(own ? OrvantaTheme::chatOwnBubble : OrvantaTheme::chatOtherBubble)));
        auto *bars = new QVBoxLayout(box);
        bars->setContentsMargins(12, 10, 12, 10);
        bars->setSpacing(6);
        if (!own)
            bars->addWidget(new SkeletonLoader(80, 12, box));
        bars->addWidget(new SkeletonLoader(200, 16, box));
        bars->addWidget(new SkeletonLoader(150, 16, box));
        bars->addWidget(new SkeletonLoader(60, 10, box));
        if (own) {
            row->addStretch();
            row->addWidget(box);
            row->addWidget(avatar, 0, Qt::AlignBottom);
        } else {
            row->addWidget(avatar, 0, Qt::AlignBottom);
            row->addWidget(box);
            row->addStretch();
        }
        column->addLayout(row);
    }
    return page;
}

QWidget *ChatRoomPage::buildEmptyState() {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("chatEmpty"));
    auto *column = new QVBoxLayout(page);
    column->addStretch();
    auto *circle = new QLabel(page);
    circle->setFixedSize(88, 88);
    circle->setAlignment(Qt::AlignCenter);
    circle->setPixmap(Icons::pixmap(QStringLiteral("chat_bubble_outline"), 40, OrvantaTheme::primary));
    circle->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 44px;").arg(OrvantaTheme::rgba(OrvantaTheme::primary, 0.1)));
    column->addWidget(circle, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    column->addWidget(
        plainLabel(emptyTitle, labelCss(OrvantaTheme::textPrimary, 18, 700), page, QStringLiteral("emptyTitle")), 0,
        Qt::AlignHCenter);
    column->addWidget(
        plainLabel(emptyHint, labelCss(OrvantaTheme::textSecondary, 14), page, QStringLiteral("emptyHint")), 0,
        Qt::AlignHCenter);
    column->addStretch();
    return page;
}

QWidget *ChatRoomPage::buildLoginBar() {
    auto *bar = new QPushButton(Icons::icon(QStringLiteral("login"), OrvantaTheme::primary),
                                S::of(this).chatLoginToJoin(), _composerArea);
    bar->setObjectName(QStringLiteral("chatLoginBar"));
    bar->setCursor(Qt::PointingHandCursor);
    bar->setMinimumHeight(52);
    bar->setStyleSheet(QStringLiteral("QPushButton#chatLoginBar { background: %1; color: %2; border: none;"
                                      " border-top: 1px solid %3; font-size: 14px; font-weight: 600; }")
                           .arg(OrvantaTheme::rgba(OrvantaTheme::deskSurface),
                                OrvantaTheme::rgba(OrvantaTheme::primary),
                                OrvantaTheme::rgba(OrvantaTheme::deskBorder)));
    connect(bar, &QPushButton::clicked, this, [this] {
        if (Navigator *navigator = Navigator::maybeOf(this))
            navigator->pushNamed(QStringLiteral("/profile-gate"));
    });
    return bar;
}

QWidget *ChatRoomPage::buildBlockedPlaceholder(QWidget *parent) {
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("blockedPlaceholder"));
    auto *outer = new QHBoxLayout(row);
    outer->setContentsMargins(0, 0, 0, 12);
    auto *box = new QFrame(row);
    box->setObjectName(QStringLiteral("blockedBox"));
    box->setStyleSheet(QStringLiteral("QFrame#blockedBox { background: %1; border-radius: 12px; }")
                           .arg(OrvantaTheme::rgba(OrvantaTheme::chatOtherBubble, 0.8)));
    auto *line = new QHBoxLayout(box);
    line->setContentsMargins(12, 10, 12, 10);
    auto *icon = new QLabel(box);
    icon->setPixmap(Icons::pixmap(QStringLiteral("block"), 16, OrvantaTheme::textDisabled));
    line->addWidget(icon);
    QLabel *text = plainLabel(S::of(this).chatBlockedMessage(), labelCss(OrvantaTheme::textDisabled, 13), box,
                              QStringLiteral("blockedText"));
    text->setStyleSheet(text->styleSheet() + QStringLiteral(" font-style: italic;"));
    line->addWidget(text);
    outer->addWidget(box);
    outer->addStretch();
    return row;
}

bool ChatRoomPage::quotesBlockedMember(const ChatMessage &message, const QString &userId) const {
    if (!message.replyToMessageId || !_blocked)
        return false;
    // The quoted sender as the message carries it; else the quoted message among the loaded ones.
    QString sender = message.replyToUserId.value_or(QString());
    if (sender.isEmpty() && _controller)
        for (const ChatMessage &m : _controller->messages())
            if (m.id == *message.replyToMessageId)
                sender = m.senderUserId;
    return !sender.isEmpty() && sender != userId && _blocked->isUserBlocked(sender);
}

QWidget *ChatRoomPage::buildRow(const QList<ChatDisplayItem> &items, qsizetype index, QWidget *parent) {
    const ChatDisplayItem &item = items.at(index);
    if (item.kind == ChatDisplayItem::Kind::DayLabel)
        return new DaySeparator(item.label, parent);
    const QString userId = _controller ? _controller->currentUserId() : QString();
    const ChatMessage &first = item.first();
    const bool isMe = !userId.isEmpty() && first.senderUserId == userId;
    if (!isMe && _blocked && _blocked->isUserBlocked(first.senderUserId))
        return buildBlockedPlaceholder(parent);

    QPointer<ChatRoomPage> self(this);
    if (item.kind == ChatDisplayItem::Kind::Group) {
        GroupedMessageTile::Options options;
        options.currentUserId = userId;
        options.chatId = _chatId;
        options.client = _client;
        options.onSwipeReply = [self](const QString &id) {
            if (self)
                self->setReplyingTo(id);
        };
        options.onLongPress = [self, isMe](const ChatMessage &message, QPoint at) {
            if (self)
                self->showGroupedMessageMenu(message, isMe, at);
        };
        return new GroupedMessageTile(item.messages, options, parent);
    }
    ChatMessageBubble::Options options;
    options.isMe = isMe;
    options.chatId = _chatId;
    options.currentUserId = userId;
    options.client = _client;
    options.actionsHost = this;
    options.hideReplyQuote = ChatDisplayList::hidesReplyQuote(items, index);
    options.quotesBlockedMember = quotesBlockedMember(first, userId);
    const QString id = first.id;
    options.onReply = [self, id] {
        if (self)
            self->setReplyingTo(id);
    };
    options.onReplyTap = [self](const QString &target) {
        if (self)
            self->scrollToMessageById(target);
    };
    return new ChatMessageBubble(first, options, parent);
}

// --- opening and loading --------------------------------------------------------------------------

QCoro::Task<> ChatRoomPage::checkProfileAndInitialize() {
    QPointer<ChatRoomPage> self(this);
    QPointer<SupabaseClient> client = _client;
    if (!client)
        co_return;
    const auto user = client->auth().currentUser();
    const bool broadcast = SocialConstants::isBroadcastRoom(_chatId);
    if (!user) {
        if (broadcast) {
            // Who carries a badge, as the server lists them.
            co_await SocialConstants::loadRoles(*client);
            if (!self || !client)
                co_return;
            createController(QString());
            co_await initializeChat();
            if (self)
                Q_EMIT self->opened();
            co_return;
        }
        // Only the broadcast rooms are open to readers who are not signed in.
        Navigator *navigator = leave();
        if (navigator)
            navigator->pushNamed(QStringLiteral("/profile-gate"));
        co_return;
    }
    bool complete = false;
    try {
        ProfilesRepository profiles(*client);
        complete = co_await profiles.isProfileComplete();
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        Log::print(QStringLiteral("❌ [CHAT_ROOM] Opening check failed: %1").arg(QString::fromUtf8(e.what())));
        _checkFailed = true;
        updateView();
        Q_EMIT opened();
        co_return;
    }
    if (!self)
        co_return;
    if (!complete) {
        const QString text = S::of(this).chatSetNickname();
        if (Navigator *navigator = leave()) {
            SnackBar::show(navigator, text);
            navigator->push(shell_views::buildProfileScreen(true));
        }
        co_return;
    }
    // Who may post here and who carries a badge, as the server lists them.
    co_await SocialConstants::loadRoles(*client);
    if (!self || !client)
        co_return;
    createController(user->id);
    co_await initializeChat();
    if (self)
        Q_EMIT self->opened();
}

Navigator *ChatRoomPage::leave() {
    Q_EMIT opened();
    Navigator *navigator = Navigator::maybeOf(this);
    if (!navigator)
        return nullptr;
    // Only this page's own route goes; the page is gone once this returns.
    const RouteInfo *current = navigator->currentRoute();
    if (current && current->page == this)
        navigator->pop();
    return navigator;
}

void ChatRoomPage::createController(const QString &userId) {
    _controller = std::make_unique<ChatRoomController>(*_client, _chatId, userId);
    _controller->setScrollView(_list);
    connect(_controller.get(), &ChangeNotifier::changed, this, &ChatRoomPage::controllerChanged);
    if (userId.isEmpty()) {
        _composerArea->layout()->addWidget(buildLoginBar());
    } else {
        _composer = new ChatComposer(*_controller, _chatId, _composerArea);
        _composer->setReplyingTo(_replyingToMessageId);
        _composerArea->layout()->addWidget(_composer);
    }
    controllerChanged();
}

QCoro::Task<> ChatRoomPage::initializeChat() {
    if (!_controller)
        co_return;
    QPointer<ChatRoomPage> self(this);
    ChatRoomController *controller = _controller.get();
    co_await controller->loadInitial();
    if (!self || _controller.get() != controller)
        co_return;
    try {
        controller->attachRealtime();
    } catch (const std::exception &) {
        controller->attachStream();
    }
    startAutoRefresh();
    if (_client && _client->auth().currentUser())
        markVisibleMessagesAsViewed();
}

void ChatRoomPage::startAutoRefresh() {
    delete _refreshTimer;
    _refreshTimer = new QTimer(this);
    _refreshTimer->setInterval(refreshIntervalMs);
    connect(_refreshTimer, &QTimer::timeout, this, [this] {
        if (_controller)
            runDetached(_controller->refreshMessages());
    });
    _refreshTimer->start();
}

void ChatRoomPage::markVisibleMessagesAsViewed() {
    if (!_controller || _controller->messages().isEmpty())
        return;
    QStringList ids;
    const QList<ChatMessage> &messages = _controller->messages();
    for (qsizetype i = 0; i < messages.size() && i < viewMarkCount; ++i)
        if (!messages.at(i).id.startsWith(QLatin1String("temp_")))
            ids.append(messages.at(i).id);
    if (!ids.isEmpty())
        runDetached(markViewed(_client, ids));
}

void ChatRoomPage::controllerChanged() {
    if (!_controller)
        return;
    // One derivation per change: every row reads from it.
    _list->setItems(ChatDisplayList::build(_controller->messages(), S::of(this)));
    ++_displayListBuilds;
    updateView();
}

ChatRoomPage::View ChatRoomPage::view() const {
    if (!_controller)
        return _checkFailed ? View::Failed : View::Checking;
    // Loading with nothing to show yet is the progress indicator, never the empty room.
    if (_controller->isLoading())
        return _controller->messages().isEmpty() ? View::Checking : View::Skeleton;
    return _controller->messages().isEmpty() ? View::Empty : View::Messages;
}

void ChatRoomPage::updateView() {
    if (auto *frame = qobject_cast<QWidget *>(_failedBox->property("frame").value<QObject *>()))
        frame->setVisible(_checkFailed);
    switch (view()) {
    case View::Checking:
        _stack->setCurrentIndex(0);
        break;
    case View::Failed:
        _stack->setVisible(false);
        break;
    case View::Skeleton:
        _stack->setCurrentIndex(1);
        _content->setCurrentIndex(0);
        break;
    case View::Empty:
        _stack->setCurrentIndex(1);
        _content->setCurrentIndex(1);
        break;
    case View::Messages:
        _stack->setCurrentIndex(1);
        _content->setCurrentIndex(2);
        break;
    }
    _scrollButton->setVisible(_showScrollToBottom && view() == View::Messages);
    placeScrollButton();
}

bool ChatRoomPage::showsLoginBar() const {
    return _composerArea->findChild<QWidget *>(QStringLiteral("chatLoginBar")) != nullptr;
}

// --- scrolling ------------------------------------------------------------------------------------

void ChatRoomPage::onScrolled(double offset) {
    const bool show = offset > scrollButtonThreshold;
    if (show == _showScrollToBottom)
        return;
    _showScrollToBottom = show;
    _scrollButton->setVisible(show);
    placeScrollButton();
}

void ChatRoomPage::onSettled(double offset) {
    if (!_controller || offset < _list->maxOffset() - olderLoadDistance)
        return;
    runDetached(_controller->loadOlderMessages());
    markVisibleMessagesAsViewed();
}

void ChatRoomPage::placeScrollButton() {
    _scrollButton->move(_messageStack->width() - 16 - _scrollButton->width(),
                        _messageStack->height() - 16 - _scrollButton->height());
    _scrollButton->raise();
}

bool ChatRoomPage::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _messageStack && event->type() == QEvent::Resize)
        placeScrollButton();
    return QWidget::eventFilter(watched, event);
}

void ChatRoomPage::scrollToMessageById(const QString &messageId) {
    if (!_controller)
        return;
    const QList<ChatDisplayItem> &items = _list->items();
    const qsizetype index = ChatDisplayList::indexOfMessage(items, messageId);
    if (index >= 0 && _list->isAttached()) {
        _list->animateTo(_list->offsetOf(index), 400);
        return;
    }
    SnackBarOptions options;
    options.durationMs = 2000;
    SnackBar::show(this, S::of(this).chatMessageNotLoaded(), options);
}

void ChatRoomPage::scrollToMessage(const ChatMessage &message) {
    scrollToMessageById(message.id);
}

void ChatRoomPage::setReplyingTo(std::optional<QString> messageId) {
    // The composer holds the reply once it exists: it clears it when sending.
    if (_composer)
        _composer->setReplyingTo(std::move(messageId));
    else
        _replyingToMessageId = std::move(messageId);
}

const std::optional<QString> &ChatRoomPage::replyingToMessageId() const {
    return _composer ? _composer->replyingToMessageId() : _replyingToMessageId;
}

TelegramMessageMenu *ChatRoomPage::showGroupedMessageMenu(const ChatMessage &message, bool isMe, QPoint position) {
    QPointer<ChatRoomPage> self(this);
    ChatMessageActions::Request request;
    request.variant = ChatMessageActions::Variant::Grouped;
    request.message = message;
    request.isMe = isMe;
    request.isAdmin = ChatMessageActions::readerIsAdmin(this);
    request.onReply = [self, id = message.id] {
        if (self)
            self->setReplyingTo(id);
    };
    request.position = position;
    return ChatMessageActions::openMenu(this, std::move(request), ChatMessageActions::backendFor(this));
}

void ChatRoomPage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (_started)
        return;
    _started = true;
    // After the first frame: the member's blocks, which the rows follow.
    QTimer::singleShot(0, this, [this] {
        _blocked = Provider::maybeOf<BlockedUsersProvider>(this);
        if (!_blocked)
            return;
        connect(_blocked, &ChangeNotifier::changed, this, [this] { _list->rebuildRows(); });
        _list->rebuildRows();
        runDetached(_blocked->loadBlockedUsers());
    });
}
