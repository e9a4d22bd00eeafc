#pragma once

#include "features/chat/chat_message.h"

#include <QImage>
#include <QWidget>

class ChatMessageList;
class PullToRefresh;
class QStackedWidget;
class TradingRoomReplay;

// The doodles behind the history screen's replay: a 70-px grid of circles, diamonds, dot triplets
// and squares, jittered and turned by a generator seeded with 42, so every paint is the same. Kept
// as one image per size.
QImage historyReplayPattern(QSize size);

// The history screen's read-only replay of a trading room: skeletons while the first page is read,
// its failure with "Try again", the empty room, or the messages grouped by sender and day over the
// patterned background, newest at the bottom; a pull reads the first page again, ending a scroll
// near the oldest message reads the page before it. The bubbles take no pointer input.
class HistoryReplayView final : public QWidget {
    Q_OBJECT
public:
    static constexpr double olderLoadDistance = 100;

    enum class View { Loading, Error, Empty, Messages };

    explicit HistoryReplayView(TradingRoomReplay *replay, QWidget *parent = nullptr);

    View view() const;
    ChatMessageList *messageList() const { return _list; }
    PullToRefresh *pullToRefresh() const { return _pull; }

private:
    void refresh();
    QWidget *buildRow(qsizetype index, QWidget *parent);
    QWidget *_buildReadOnlyBubble(const ChatMessage &message, bool first, bool last, QWidget *parent);
    QWidget *buildSkeleton();
    QWidget *buildErrorPage();
    QWidget *buildEmptyPage();
    QWidget *_buildBottomRibbon();
    void onSettled(double offset);

    TradingRoomReplay *_replay;
    QStackedWidget *_stack = nullptr;
    ChatMessageList *_list = nullptr;
    PullToRefresh *_pull = nullptr;
    quint64 _shownGeneration = 0;
};
