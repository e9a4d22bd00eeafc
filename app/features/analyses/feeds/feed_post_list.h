#pragma once

#include "features/chat/chat_message.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QString>

class QPropertyAnimation;
class QVBoxLayout;
class TradingRoomFeed;

namespace feeds {

class PostItem;

// The posts of a feed laid out from the bottom: the newest post sits at the bottom edge and older
// ones follow upwards. Items are built on demand, the newest first, a batch more whenever the
// reader nears the oldest built one; only built cards hold a reaction stream. A new window of
// posts keeps the cards whose post has not changed, and the reader's distance from the bottom.
class PostList final : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int batchSize = 12;

    PostList(TradingRoomFeed *feed, QWidget *parent);
    ~PostList() override;

    // Newest first.
    void setPosts(const QList<ChatMessage> &newestFirst);
    // Animates to the newest post in 300 ms.
    void animateToNewest();

    int builtCount() const { return _built; }
    int postCount() const { return int(_posts.size()); }

private:
    void buildMore();
    void layOut();
    void keepDistanceFromBottom(int min, int max);

    TradingRoomFeed *_feed;
    QWidget *_page;
    QVBoxLayout *_column;
    QList<ChatMessage> _posts;
    QStringList _separators;
    QHash<QString, PostItem *> _items; // by post id
    int _built = 0;
    int _fromBottom = 0;
    bool _adjusting = false;
    QPointer<QPropertyAnimation> _animation;
};

} // namespace feeds
