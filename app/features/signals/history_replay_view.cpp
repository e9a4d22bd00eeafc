/*
 * Draws a trading room's replay read-only, as one of four stacked pages (skeleton, error, empty,
 * messages) above a ribbon with the delay's note. The state lives in the TradingRoomReplay: its
 * changed signal leads to refresh(), which asks view() for the page and hands the list freshly
 * built display items. The list calls back into buildRow() for its rows. Requests go the other
 * way, from the retry button, the pull gesture and onSettled() to the replay's load methods.
 */
#include "features/signals/history_replay_view.h"

#include "features/chat/chat_message_bubble.h"
#include "features/chat/chat_message_list.h"
#include "features/chat/day_separator.h"
#include "features/chat/doodle_grid.h"
#include "features/signals/replay_display_list.h"
#include "features/signals/trading_room_replay.h"

#include "core/detached.h"
#include "l10n/s.h"
#include "providers/auth_provider.h"
#include "supabase/supabase_client.h"
#include "toolkit/provider.h"
#include "toolkit/pull_to_refresh.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "ui/plain_label.h"
#include "widgets/skeleton_loader.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

const QString personaSlot = QStringLiteral("orvanta");

// A column of a group's bubbles (or one bubble) whose height follows the width.
class BubbleColumn final : public QWidget {
public:
    explicit BubbleColumn(QWidget *parent) : QWidget(parent) {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
    }
    bool hasHeightForWidth() const override { return true; }
    // Adds up the bubbles' heights at this width with the 2 px gaps between them, so text that
    // wraps onto more lines makes the column taller.
    int heightForWidth(int width) const override { return layout()->totalHeightForWidth(width); }
};

// Circles, diamonds and squares outlined, dot triplets filled.
void drawShape(QPainter &p, int shape, double s, const QPen &stroke, const QBrush &fill) {
    // Shapes are drawn around the origin, so the painter has to be moved to the spot beforehand.
    // For s = 20 the circle has a radius of 8, the diamond reaches 10 each way, the dots of radius
    // 3 sit at -6, 0 and 6, and the square measures 12 a side.
    switch (shape) {
    case 0:
        p.setPen(stroke);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(0, 0), s * 0.4, s * 0.4);
        break;
    case 1: {
        const QPointF diamond[] = {{0, -s / 2}, {s / 2, 0}, {0, s / 2}, {-s / 2, 0}};
        p.setPen(stroke);
        p.setBrush(Qt::NoBrush);
        p.drawPolygon(diamond, 4);
        break;
    }
    case 2:
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        for (double at : {-0.3, 0.0, 0.3})
            p.drawEllipse(QPointF(at * s, 0), s * 0.15, s * 0.15);
        break;
    default:
        p.setPen(stroke);
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(-s * 0.3, -s * 0.3, s * 0.6, s * 0.6));
        break;
    }
}

} // namespace

QImage historyReplayPattern(QSize size) {
    static QSize cachedSize;
    static QImage cached;
    // Holds the image for one size only: asking again for the same size returns it, and another
    // size paints it anew. The skeleton and the messages page share it.
    if (size != cachedSize || cached.isNull()) {
        cached = doodle_grid::paint(size, 4, &drawShape);
        cachedSize = size;
    }
    return cached;
}

HistoryReplayView::HistoryReplayView(TradingRoomReplay *replay, QWidget *parent) : QWidget(parent), _replay(replay) {
    setObjectName(QStringLiteral("history_replay"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _stack = new QStackedWidget(this);
    // The pages are added in the order skeleton, error, empty, messages, because refresh() uses
    // the View value as the page index. A new page or View value has to keep the two in step.
    _stack->addWidget(buildSkeleton());
    _stack->addWidget(buildErrorPage());
    _stack->addWidget(buildEmptyPage());

    auto *background = new DoodleBackground(&historyReplayPattern, _stack);
    background->setObjectName(QStringLiteral("replayBackground"));
    auto *inner = new QVBoxLayout(background);
    inner->setContentsMargins(0, 0, 0, 12); // with the list's own 12 px: 24 at the bottom
    _list = new ChatMessageList([this](const QList<ChatDisplayItem> &, qsizetype index,
                                       QWidget *rowParent) { return buildRow(index, rowParent); },
                                background);
    _list->setObjectName(QStringLiteral("history_replay_list"));
    inner->addWidget(_list);
    _stack->addWidget(background);
    column->addWidget(_stack, 1);
    column->addWidget(_buildBottomRibbon());

    _pull = new PullToRefresh(_list, [this] { return _replay->loadFirstPage(); });
    _pull->setColour(OrvantaTheme::primary);
    connect(_list, &ChatMessageList::settled, this, &HistoryReplayView::onSettled);
    connect(_replay, &TradingRoomReplay::changed, this, &HistoryReplayView::refresh);
    refresh();
}

HistoryReplayView::View HistoryReplayView::view() const {
    // Loading comes first, then an error, so messages the replay still holds are not shown while
    // either is set.
    if (_replay->isLoading())
        return View::Loading;
    if (_replay->error())
        return View::Error;
    return _replay->messages().isEmpty() ? View::Empty : View::Messages;
}

void HistoryReplayView::refresh() {
    const View now = view();
    _stack->setCurrentIndex(int(now));
    if (now == View::Error)
        if (auto *text = findChild<QLabel *>(QStringLiteral("history_replay_error_text")))
            text->setText(_replay->error().value_or(QString()));
    // A new generation without messages empties the list and returns to offset 0, the end with the
    // newest message, so the earlier rows and position do not come back later. If the new
    // generation already has messages, setItems() below replaces the rows instead.
    if (_shownGeneration != _replay->generation() && now != View::Messages) {
        _list->setItems({});
        _list->jumpTo(0);
    }
    _shownGeneration = _replay->generation();
    if (now != View::Messages)
        return;
    // The items are built from all messages each time, so a newly read older page needs no merging
    // here.
    _list->setItems(
        ReplayDisplayList::build(_replay->messages(), ReplayDisplayList::deviceClock(), locale(), S::of(this)));
}

QWidget *HistoryReplayView::buildRow(qsizetype index, QWidget *parent) {
    const ChatDisplayItem &item = _list->items().at(index);
    if (item.kind == ChatDisplayItem::Kind::DayLabel)
        return new DaySeparator(item.label, parent);
    auto *column = new BubbleColumn(parent);
    column->setObjectName(item.kind == ChatDisplayItem::Kind::Group ? QStringLiteral("history_replay_group")
                                                                    : QStringLiteral("history_replay_single"));
    const qsizetype count = item.messages.size();
    // A message alone gets both flags; in a group of three the first bubble gets only the first
    // flag, the middle one neither and the third only the last flag.
    for (qsizetype i = 0; i < count; ++i)
        column->layout()->addWidget(_buildReadOnlyBubble(item.messages.at(i), i == 0, i == count - 1, column));
    return column;
}

QWidget *HistoryReplayView::_buildReadOnlyBubble(const ChatMessage &message, bool first, bool last, QWidget *parent) {
    const auto *auth = Provider::maybeOf<AuthProvider>(this);
    ChatMessageBubble::Options options;
    options.isMe = false;
    options.isFirstInGroup = first;
    options.isLastInGroup = last;
    // selected() is an optional, and one without a value compares unequal to any string, so with
    // no room selected this is false.
    options.isAiPersona = _replay->selected() == personaSlot;
    // Without an AuthProvider, or without a user id in it, the id is an empty string.
    options.currentUserId = auth ? auth->supabaseUserId().value_or(QString()) : QString();
    options.client = supabase::SupabaseClient::isInitialized() ? &supabase::SupabaseClient::instance() : nullptr;
    auto *bubble = new ChatMessageBubble(message, options, parent);
    // Read-only: no tap, press, swipe or reaction reaches it; the wheel still scrolls the list.
    bubble->setAttribute(Qt::WA_TransparentForMouseEvents);
    return bubble;
}

QWidget *HistoryReplayView::buildSkeleton() {
    // Made without a parent, since the stack takes ownership when the constructor adds the page;
    // the same holds for the error and empty pages.
    auto *page = new DoodleBackground(&historyReplayPattern);
    page->setObjectName(QStringLiteral("history_replay_skeleton"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    for (int i = 0; i < 6; ++i)
        column->addWidget(new SkeletonCard(page));
    column->addStretch();
    return page;
}

QWidget *HistoryReplayView::buildErrorPage() {
    const S &s = S::of(this);
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("history_replay_error"));
    auto *column = new QVBoxLayout(page);
    column->setSpacing(12);
    column->addStretch();
    column->addWidget(Icons::label(QStringLiteral("error_outline"), 48, OrvantaTheme::error, page), 0,
                      Qt::AlignHCenter);
    // Stays blank until refresh() finds it by this object name and sets the replay's error text.
    QLabel *text = plainLabel(QString(), labelCss(OrvantaTheme::textSecondary, 14), page,
                              QStringLiteral("history_replay_error_text"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    auto *retry = new QPushButton(s.chatTryAgain(), page);
    retry->setObjectName(QStringLiteral("history_replay_retry"));
    retry->setCursor(Qt::PointingHandCursor);
    retry->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 12px;"
                       " padding: 10px 20px; font-size: 14px; font-weight: 600; }")
            .arg(OrvantaTheme::hex(OrvantaTheme::primary), OrvantaTheme::hex(OrvantaTheme::onPrimary)));
    connect(retry, &QPushButton::clicked, this, [this] { runDetached(_replay->loadFirstPage()); });
    column->addWidget(retry, 0, Qt::AlignHCenter);
    column->addStretch();
    return page;
}

QWidget *HistoryReplayView::buildEmptyPage() {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("history_replay_empty"));
    auto *column = new QVBoxLayout(page);
    column->setSpacing(12);
    column->addStretch();
    column->addWidget(Icons::label(QStringLiteral("chat_bubble_outline"), 48, OrvantaTheme::textDisabled, page), 0,
                      Qt::AlignHCenter);
    QLabel *text = plainLabel(S::of(this).replayEmptyRoom(), labelCss(OrvantaTheme::textSecondary, 15), page,
                              QStringLiteral("history_replay_empty_text"));
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    column->addStretch();
    return page;
}

QWidget *HistoryReplayView::_buildBottomRibbon() {
    // The ribbon sits below the stack and not in a page, so the note remains visible while
    // loading, on an error and in an empty room.
    auto *ribbon = new QFrame(this);
    ribbon->setObjectName(QStringLiteral("history_replay_ribbon"));
    ribbon->setStyleSheet(
        OrvantaTheme::css(QStringLiteral("QFrame#history_replay_ribbon { background: @deskSurface; border: none;"
                                         " border-top: 1px solid @deskBorder; }")));
    auto *row = new QHBoxLayout(ribbon);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(8);
    row->addStretch();
    row->addWidget(Icons::label(QStringLiteral("schedule"), 16, OrvantaTheme::primary, ribbon));
    row->addWidget(plainLabel(S::of(this).replayDelayNotice(), labelCss(OrvantaTheme::textSecondary, 13), ribbon,
                              QStringLiteral("history_replay_notice")));
    row->addStretch();
    return ribbon;
}

void HistoryReplayView::onSettled(double offset) {
    // Offsets grow towards the oldest message. If the distance is 200 and maxOffset() is 1500, a
    // scroll ending at 1300 or beyond asks for older messages and one ending at 1299 does not.
    // When maxOffset() is below the distance the limit is negative, so a scroll settling at offset
    // 0 asks as well.
    if (offset >= _list->maxOffset() - olderLoadDistance)
        runDetached(_replay->loadOlderPage());
}
