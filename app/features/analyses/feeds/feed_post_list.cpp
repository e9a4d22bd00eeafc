/*
 * A scrolling list of trading-room posts with the newest at the bottom, building cards in batches
 * as the reader nears the top. setPosts takes the posts newest first, works out the day labels and
 * calls layOut, which reuses the items whose content is unchanged. The reader's place is kept as a
 * distance from the bottom, while _adjusting and _animation mark scroll steps that are not the
 * reader's. Each PostItem pairs a day separator with a PostCard, which follows its own reactions
 * and passes taps and menu requests back to the feed.
 */
#include "features/analyses/feeds/feed_post_list.h"

#include "features/analyses/feeds/trading_room_feed.h"
#include "features/chat/reaction_count.h"

#include "core/detached.h"
#include "core/stream.h"
#include "l10n/s.h"
#include "services/timezone_service.h"
#include "ui/flow_layout.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "ui/plain_label.h"
#include "widgets/network_image.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace feeds {

namespace {

constexpr int kLongPressMs = 500;
// Older posts are built when the reader comes this close to the top.
constexpr int kBuildMoreWithin = 200;

// A line that fades from clear into the accent (or out of it).
class FadingLine final : public QWidget {
public:
    // With fadeIn the clear end is at the left, without it at the right, so two lines around a
    // label are strongest next to it.
    FadingLine(const QColor &accent, bool fadeIn, QWidget *parent) : QWidget(parent), _accent(accent), _in(fadeIn) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        QLinearGradient g(0, 0, width(), 0);
        const QColor clear = OrvantaTheme::withAlpha(_accent, 0);
        const QColor solid = OrvantaTheme::withAlpha(_accent, 110);
        g.setColorAt(0, _in ? clear : solid);
        g.setColorAt(1, _in ? solid : clear);
        p.fillRect(rect(), g);
    }

private:
    QColor _accent;
    bool _in;
};

// A round picture with an accent ring: the author's avatar when it loads, else initials, or the
// robot of the AI persona.
class Avatar final : public QWidget {
public:
    Avatar(const QColor &accent, QWidget *parent) : QWidget(parent), _accent(accent) { setFixedSize(40, 40); }

    void showInitials(const QString &initials) {
        _initials = initials;
        update();
    }
    void showRobot() {
        _robot = true;
        update();
    }
    // The NetworkImage child serves only as a loader: it has no size, and paintEvent draws the
    // image instead. The signal is connected before setUrl so that a state reported at once is not
    // missed. Any state other than Loaded leaves what the avatar showed before.
    void load(const QString &address) {
        _loader = new NetworkImage(this);
        _loader->setShowsBoxes(false);
        _loader->setFixedSize(0, 0);
        connect(_loader, &NetworkImage::stateChanged, this, [this](NetworkImage::State state) {
            if (state == NetworkImage::State::Loaded) {
                _picture = _loader->image();
                update();
            }
        });
        _loader->setUrl(QUrl(address));
    }

protected:
    // A loaded picture wins over the robot, and the robot over the initials. In the 40 px square
    // the ring is 38 px wide and the circle for the content 34 px.
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF ring = QRectF(rect()).adjusted(1, 1, -1, -1);
        const QRectF inner = ring.adjusted(2, 2, -2, -2);
        p.setPen(QPen(OrvantaTheme::withAlpha(_accent, 150), 1.5));
        p.setBrush(OrvantaTheme::cardDeep);
        p.drawEllipse(ring);
        if (!_picture.isNull()) {
            QPainterPath clip;
            clip.addEllipse(inner);
            p.setClipPath(clip);
            // Expanding fills the circle whatever the picture's shape: 200 by 100 becomes 68 by
            // 34, and the clip set above cuts off what lies outside.
            const QImage scaled =
                _picture.scaled(inner.size().toSize(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            p.drawImage(inner.topLeft(), scaled);
            return;
        }
        if (_robot) {
            Icons::paint(p, QStringLiteral("smart_toy"), inner.adjusted(6, 6, -6, -6), _accent);
            return;
        }
        QFont font = p.font();
        font.setPixelSize(15);
        font.setBold(true);
        p.setFont(font);
        p.setPen(_accent);
        p.drawText(inner, Qt::AlignCenter, _initials);
    }

private:
    QColor _accent;
    QString _initials;
    bool _robot = false;
    QImage _picture;
    NetworkImage *_loader = nullptr;
};

// One post: author row, body, picture and reactions. A long press (or a right click) opens the
// message menu.
class PostCard final : public QFrame {
public:
    // The rows are built once here, and later only the reaction chips and a loaded avatar change.
    // Whatever else of the post is shown must therefore be part of cardKey, or a change to it
    // would not appear. The feed is used at once and must not be null.
    PostCard(TradingRoomFeed *feed, const ChatMessage &post, QWidget *parent)
        : QFrame(parent), _feed(feed), _post(post) {
        const TradingRoomFeedConfig &config = feed->config();
        const QColor accent = config.accent;
        setObjectName(QStringLiteral("feed_post_card"));
        setProperty("postId", post.id);
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet(
            QStringLiteral("QFrame#feed_post_card { background: %1; border: 1px solid %2; border-radius: 16px; }")
                .arg(OrvantaTheme::hex(OrvantaTheme::deskSurface), OrvantaTheme::rgba(accent, 0.18)));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);

        auto *head = new QHBoxLayout;
        head->setContentsMargins(16, 14, 16, 10);
        head->setSpacing(12);
        auto *avatar = new Avatar(accent, this);
        avatar->setObjectName(QStringLiteral("feed_post_avatar"));
        if (config.botAuthor) {
            avatar->showRobot();
        } else {
            avatar->showInitials(TradingRoomFeed::initials(post.senderDisplayName, config.defaultInitial));
            if (post.senderAvatarUrl && !post.senderAvatarUrl->isEmpty())
                avatar->load(*post.senderAvatarUrl);
        }
        head->addWidget(avatar, 0, Qt::AlignTop);

        auto *names = new QVBoxLayout;
        names->setSpacing(3);
        auto *nameRow = new QHBoxLayout;
        nameRow->setSpacing(8);
        const QString author =
            config.botAuthor ? QStringLiteral("ORVANTA AI") : post.senderDisplayName.value_or(config.defaultAuthor);
        nameRow->addWidget(
            plainLabel(author, labelCss(OrvantaTheme::textPrimary, 15, 700), this, QStringLiteral("feed_post_author")));
        nameRow->addWidget(badge(config));
        nameRow->addStretch();
        names->addLayout(nameRow);
        // A time already marked as local is shown as it stands, since converting it again could
        // shift it twice. Others, such as UTC times, are converted to the user's time zone.
        const QDateTime shown = post.createdAt.timeSpec() == Qt::LocalTime
                                    ? post.createdAt
                                    : TimezoneService::toUserTimezone(post.createdAt);
        names->addWidget(plainLabel(shown.toString(QStringLiteral("HH:mm")), labelCss(OrvantaTheme::textMuted, 12),
                                    this, QStringLiteral("feed_post_time")));
        head->addLayout(names, 1);
        if (post.viewsCount > 0) {
            auto *eye = new QLabel(this);
            eye->setObjectName(QStringLiteral("feed_post_views_icon"));
            eye->setPixmap(Icons::pixmap(QStringLiteral("visibility"), 16, OrvantaTheme::textMuted));
            head->addWidget(eye, 0, Qt::AlignTop);
            head->addWidget(plainLabel(QString::number(post.viewsCount), labelCss(OrvantaTheme::textMuted, 12), this,
                                       QStringLiteral("feed_post_views")),
                            0, Qt::AlignTop);
        }
        column->addLayout(head);

        auto *body = plainLabel(post.body, labelCss(OrvantaTheme::textBody, 15) + u"line-height: 150%;", this,
                                QStringLiteral("feed_post_body"));
        // With text interaction on, the label would take mouse presses for itself, and a long
        // press on the body would not reach the card.
        body->setTextInteractionFlags(Qt::NoTextInteraction);
        body->setWordWrap(true);
        body->setContentsMargins(16, 0, 16, 12);
        column->addWidget(body);

        if (post.hasImage()) {
            auto *picture = new NetworkImage(NetworkImage::Fit::Width, this);
            picture->setObjectName(QStringLiteral("feed_post_picture"));
            picture->setBoxHeight(200);
            picture->setSpinnerColour(accent);
            NetworkImage::FailureBox failure;
            failure.height = 100;
            failure.icon = QStringLiteral("error");
            failure.iconColour = OrvantaTheme::error;
            failure.showsRetry = false;
            picture->setFailureBox(failure);
            picture->setUrl(QUrl(*post.imageUrl));
            column->addWidget(picture);
        }

        _reactionsHost = new QWidget(this);
        _reactionsHost->setObjectName(QStringLiteral("feed_post_reactions"));
        _reactions = new FlowLayout(_reactionsHost, 8, 4);
        _reactions->setContentsMargins(16, 10, 16, 12);
        _reactionsHost->hide();
        column->addWidget(_reactionsHost);

        // Without a repository the reaction row stays hidden. The counts are stored so that
        // showReactions can redraw the chips without a new event; a stream error is dropped and
        // leaves the last chips in place.
        if (ChatRepository *repository = feed->chatRepository())
            _subscription = repository->watchReactionsWithInitial(post.id).listen(
                [this](const QList<ReactionCount> &counts) {
                    _counts = counts;
                    showReactions();
                },
                [](std::exception_ptr) {});

        _longPress.setSingleShot(true);
        _longPress.setInterval(kLongPressMs);
        connect(&_longPress, &QTimer::timeout, this, [this] { openMenu(_pressAt); });
    }

    const ChatMessage &post() const { return _post; }

    // The chips again, for a change of the signed-in user.
    void showReactions() {
        // Taking an item from a layout does not delete its widget, so both are deleted here;
        // otherwise the old chips would stay beside the new ones.
        while (QLayoutItem *item = _reactions->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        _reactionsHost->setVisible(!_counts.isEmpty());
        const std::optional<QString> me = _feed->currentUserId();
        const QColor accent = _feed->config().accent;
        for (const ReactionCount &count : _counts) {
            const bool mine = me && count.hasUserReacted(*me);
            auto *chip = new QPushButton(_reactionsHost);
            chip->setObjectName(QStringLiteral("feed_reaction_chip"));
            chip->setProperty("emoji", count.emoji);
            chip->setProperty("mine", mine);
            chip->setCursor(Qt::PointingHandCursor);
            // A count of 3 shows the emoji, a blank and "3"; a count of zero shows the emoji
            // alone.
            chip->setText(count.count > 0 ? count.emoji + u' ' + QString::number(count.count) : count.emoji);
            chip->setStyleSheet(
                QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 14px;"
                               " padding: 4px 10px; color: %3; font-size: 13px; font-weight: 600; }")
                    .arg(mine ? OrvantaTheme::rgba(accent, 0.2) : OrvantaTheme::rgba(OrvantaTheme::textPrimary, 0.05),
                         mine ? OrvantaTheme::rgba(accent, 0.4) : OrvantaTheme::rgba(accent, 0.1),
                         mine ? OrvantaTheme::hex(accent) : OrvantaTheme::rgba(OrvantaTheme::textPrimary, 0.7)));
            const QPointer<TradingRoomFeed> feed(_feed);
            connect(chip, &QPushButton::clicked, this, [feed, id = _post.id, emoji = count.emoji] {
                if (feed)
                    runDetached(feed->_toggleReaction(id, emoji));
            });
            _reactions->addWidget(chip);
        }
    }

protected:
    void mousePressEvent(QMouseEvent *event) override {
        if (event->button() == Qt::LeftButton) {
            // The event is gone by the time the timer fires, so the menu's place is kept in global
            // coordinates.
            _pressAt = event->globalPosition().toPoint();
            _longPress.start();
        }
        QFrame::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        _longPress.stop();
        QFrame::mouseReleaseEvent(event);
    }
    void contextMenuEvent(QContextMenuEvent *event) override { openMenu(event->globalPos()); }

private:
    QWidget *badge(const TradingRoomFeedConfig &config) {
        auto *pill = new QWidget(this);
        pill->setObjectName(QStringLiteral("feed_post_badge"));
        pill->setAttribute(Qt::WA_StyledBackground);
        pill->setStyleSheet(QStringLiteral("QWidget#feed_post_badge { background: %1; border-radius: 8px; }")
                                .arg(OrvantaTheme::rgba(config.accent, 0.15)));
        auto *row = new QHBoxLayout(pill);
        row->setContentsMargins(7, 2, 7, 2);
        row->setSpacing(4);
        auto *icon = new QLabel(pill);
        icon->setPixmap(Icons::pixmap(config.botAuthor ? QStringLiteral("smart_toy") : QStringLiteral("verified"), 12,
                                      config.accent));
        row->addWidget(icon);
        row->addWidget(plainLabel(config.badge, labelCss(config.accent, 11, 700), pill));
        return pill;
    }

    void openMenu(const QPoint &at) {
        // A right click while the left button is held would otherwise open the menu and let the
        // running timer open it a second time.
        _longPress.stop();
        _feed->_showTelegramMenu(_post, at, _feed->isAdmin());
    }

    TradingRoomFeed *_feed;
    ChatMessage _post;
    QWidget *_reactionsHost;
    FlowLayout *_reactions;
    QList<ReactionCount> _counts;
    StreamSubscription _subscription;
    QTimer _longPress;
    QPoint _pressAt;
};

// The key under which a card is kept: a changed post needs a new card.
QString cardKey(const ChatMessage &post) {
    // The U+001F between the parts keeps neighbours apart: without it, body "ab" with picture "c"
    // would give the same key as "a" with "bc". A missing value and an empty one count as equal.
    // One more view changes the key and so builds a new card, while reactions are left out because
    // the card follows them through its own subscription.
    return post.id + u'\x1f' + post.body + u'\x1f' + post.imageUrl.value_or(QString()) + u'\x1f' +
           post.senderDisplayName.value_or(QString()) + u'\x1f' + post.senderAvatarUrl.value_or(QString()) + u'\x1f' +
           QString::number(post.viewsCount) + u'\x1f' + post.createdAt.toString(Qt::ISODateWithMs);
}

} // namespace

// A post with the day separator above it when it needs one.
class PostItem final : public QWidget {
public:
    PostItem(TradingRoomFeed *feed, const ChatMessage &post, QWidget *parent) : QWidget(parent), key(cardKey(post)) {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 16);
        column->setSpacing(0);
        const QColor accent = feed->config().accent;
        _separator = new QWidget(this);
        _separator->setObjectName(QStringLiteral("feed_day_separator"));
        auto *row = new QHBoxLayout(_separator);
        row->setContentsMargins(0, 16, 0, 16);
        row->setSpacing(16);
        row->addWidget(new FadingLine(accent, true, _separator), 1);
        _label = plainLabel(QString(), labelCss(accent, 12, 500), _separator, QStringLiteral("feed_day_label"));
        row->addWidget(_label);
        row->addWidget(new FadingLine(accent, false, _separator), 1);
        column->addWidget(_separator);
        card = new PostCard(feed, post, this);
        column->addWidget(card);
    }

    // The label is not part of the key, as it comes from the whole list and today's date; a kept
    // item just gets new text. An empty label hides the whole row with its margins.
    void setSeparator(const QString &label) {
        _separator->setVisible(!label.isEmpty());
        _label->setText(label);
    }

    const QString key;
    PostCard *card;

private:
    QWidget *_separator;
    QLabel *_label;
};

PostList::PostList(TradingRoomFeed *feed, QWidget *parent) : QScrollArea(parent), _feed(feed) {
    setObjectName(QStringLiteral("feed_post_list"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    _page = new QWidget;
    _page->setObjectName(QStringLiteral("feed_post_page"));
    _page->setStyleSheet(QStringLiteral("QWidget#feed_post_page { background: transparent; }"));
    _column = new QVBoxLayout(_page);
    _column->setContentsMargins(16, 16, 16, 0);
    _column->setSpacing(0);
    // The stretch stays at index 0 and takes up spare height, so a few posts sit at the bottom of
    // a tall view. layOut relies on it being there and removes only what follows it.
    _column->addStretch();
    setWidget(_page);
    QScrollBar *bar = verticalScrollBar();
    connect(bar, &QScrollBar::rangeChanged, this, &PostList::keepDistanceFromBottom);
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
        // Steps of the way to the newest post are not the reader's place.
        if (_adjusting || _animation)
            return;
        // At value 700 of a maximum of 1000 this stores 300, which keepDistanceFromBottom restores
        // when the range changes.
        _fromBottom = bar->maximum() - value;
        // Building at once would change the range while the scroll bar is still reporting its
        // value, so it waits for the event loop. Several such calls may be queued, which is why
        // buildMore checks the bounds again.
        if (value < kBuildMoreWithin && _built < _posts.size())
            QTimer::singleShot(0, this, [this] { buildMore(); });
    });
}

PostList::~PostList() = default;

// Keeps the same posts in view when the content grows at the top: with _fromBottom at 300, a
// maximum rising from 1000 to 1600 moves the value from 700 to 1300. At 0 the list stays on the
// newest post.
void PostList::keepDistanceFromBottom(int, int max) {
    // On the way to the newest post, the way ends at the new bottom (a list laid out only now, or
    // cards arriving meanwhile, move it).
    if (_animation) {
        _animation->setEndValue(max);
        return;
    }
    // setValue emits valueChanged before it returns, and the flag keeps that handler from
    // overwriting _fromBottom. If the range is too short for a moment, the value is clamped but
    // the distance survives for the next range.
    _adjusting = true;
    verticalScrollBar()->setValue(max - _fromBottom);
    _adjusting = false;
}

// Compares the new list with the shown one by length, day labels and card keys, and rebuilds
// nothing when they agree. The labels are compared as well because a new day or another language
// can change them while the posts stay the same.
void PostList::setPosts(const QList<ChatMessage> &newestFirst) {
    QList<QDateTime> times;
    times.reserve(newestFirst.size());
    for (const ChatMessage &post : newestFirst)
        times.append(post.createdAt);
    const S &s = S::of(this);
    const QStringList separators = TradingRoomFeed::separatorLabels(times, TimezoneService::now().date(), s, locale());
    // The length is checked before the loop, so the loop reads _posts only at indexes it has.
    bool same = newestFirst.size() == _posts.size() && separators == _separators;
    for (qsizetype i = 0; same && i < newestFirst.size(); ++i)
        same = cardKey(newestFirst.at(i)) == cardKey(_posts.at(i));
    if (same) {
        // The signed-in user may have changed: the highlighted chips follow.
        for (PostItem *item : std::as_const(_items))
            item->card->showReactions();
        return;
    }
    _posts = newestFirst;
    _separators = separators;
    // Posts the reader has scrolled up to stay built: the count falls below its earlier value or
    // batchSize only when the list is shorter. A list cut to 2 posts gives 2, an empty one 0.
    _built = std::min<int>(std::max(_built, batchSize), int(_posts.size()));
    layOut();
}

void PostList::buildMore() {
    if (_built >= _posts.size())
        return;
    _built = std::min<int>(_built + batchSize, int(_posts.size()));
    layOut();
}

// Brings the column in line with the first _built posts. Items move by id from _items to kept, so
// what is left in _items afterwards belongs to posts that are gone or lie outside the built part.
void PostList::layOut() {
    QHash<QString, PostItem *> kept;
    QList<PostItem *> order; // newest first
    for (int i = 0; i < _built; ++i) {
        const ChatMessage &post = _posts.at(i);
        PostItem *item = _items.take(post.id);
        if (item && item->key != cardKey(post)) {
            // Deleting later lets the item finish an event of its own that may have led here;
            // hiding takes it off the page at once.
            item->deleteLater();
            item->hide();
            item = nullptr;
        }
        if (!item)
            item = new PostItem(_feed, post, _page);
        item->setSeparator(_separators.value(i));
        kept.insert(post.id, item);
        order.append(item);
    }
    for (PostItem *gone : std::as_const(_items)) {
        gone->hide();
        gone->deleteLater();
    }
    _items = kept;
    // Below the stretch, oldest at the top.
    while (_column->count() > 1)
        delete _column->takeAt(1);
    // order is newest first, so it is walked backwards. The loop above deleted only the layout
    // items; the widgets belong to _page and are put back here.
    for (auto it = order.crbegin(); it != order.crend(); ++it) {
        _column->addWidget(*it);
        (*it)->show();
    }
}

void PostList::animateToNewest() {
    QScrollBar *bar = verticalScrollBar();
    _fromBottom = 0;
    // A run stopped halfway does not emit finished, so its handler cannot clear _animation for the
    // run that replaces it.
    if (_animation)
        _animation->stop();
    auto *animation = new QPropertyAnimation(bar, "value", this);
    animation->setDuration(300);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setStartValue(bar->value());
    animation->setEndValue(bar->maximum());
    // Set before start, because starting can move the bar at once and both scroll-bar handlers
    // check _animation.
    _animation = animation;
    connect(animation, &QPropertyAnimation::finished, this, [this, bar] {
        // Cleared first, so that later range changes keep the distance again instead of moving an
        // animation's end. The jump to the maximum then settles the bar at the bottom as it is
        // now.
        _animation.clear();
        _fromBottom = 0;
        _adjusting = true;
        bar->setValue(bar->maximum());
        _adjusting = false;
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace feeds
