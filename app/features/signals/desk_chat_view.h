#pragma once

#include <QWidget>

class ChatMessageList;
class QStackedWidget;
class TradingRoomReplay;

// The signals tab's replay of a trading room in place of its table: the room's messages from the
// newest at the bottom upwards, at most 700 px wide, as chat bubbles that keep their reactions,
// links, pictures and options (the AI persona's room in the persona's own bubble), and the
// delay's note under them. Ending a scroll near the oldest message reads the page before it.
class DeskChatView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxWidth = 700;
    static constexpr double olderLoadDistance = 200;

    enum class View { Loading, Empty, Messages };

    explicit DeskChatView(TradingRoomReplay *replay, QWidget *parent = nullptr);

    View view() const;
    ChatMessageList *messageList() const { return _list; }

private:
    void refresh();
    QWidget *buildRow(qsizetype index, QWidget *parent);
    void onSettled(double offset);

    TradingRoomReplay *_replay;
    QStackedWidget *_stack = nullptr;
    ChatMessageList *_list = nullptr;
    QString _shownRoom;
};
