#pragma once

#include "features/chat/chat_message.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

class S;

// One row of the room's message list: a day label, a single message, or a run of one sender's
// messages (oldest first) drawn as one tile.
struct ChatDisplayItem {
    enum class Kind { DayLabel, Single, Group };
    Kind kind = Kind::Single;
    QString label;
    QList<ChatMessage> messages;

    const ChatMessage &first() const { return messages.front(); }
    const ChatMessage &last() const { return messages.back(); }
    bool contains(const QString &messageId) const;
    // Stable across rebuilds while the item stays the same: a group is known by its first message.
    QString key() const;
};

// The message list's rows, newest first, from the controller's messages: consecutive messages of
// one sender fold into a group while they are under 300 s apart and the group spans at most
// 300 s, replies and event cards never join; a label heads every earlier day of the user's time
// zone.
class ChatDisplayList final {
public:
    static constexpr qint64 groupWindowSeconds = 300;
    // The estimates of a jump to an item, instead of measuring the rows.
    static constexpr int dayLabelEstimate = 60;
    static constexpr int itemEstimate = 120;

    using ToLocal = std::function<QDateTime(const QDateTime &)>;

    // `today` is the device's local date; times that are instants go through `toLocal` (the
    // user's zone), local times stay as they are.
    static QList<ChatDisplayItem> build(const QList<ChatMessage> &messages, const S &s, QDate today,
                                        const ToLocal &toLocal);
    // With the user's zone and the device's date.
    static QList<ChatDisplayItem> build(const QList<ChatMessage> &messages, const S &s);

    // Empty for today, "Wczoraj" / "Yesterday", else "d MMM yyyy" in Polish in both languages.
    // Moves a run of messages into `items` as one Single or Group entry; an empty run adds nothing.
    static void appendRun(QList<ChatDisplayItem> &items, QList<ChatMessage> &run);

    static QString formatDaySeparator(QDate day, QDate today, const S &s);
    static bool isSameDay(const QDateTime &a, const QDateTime &b) { return a.date() == b.date(); }
    static QDateTime localTime(const QDateTime &createdAt, const ToLocal &toLocal);

    // The item showing the message, a group included; -1 when none.
    static qsizetype indexOfMessage(const QList<ChatDisplayItem> &items, const QString &messageId);
    static double estimatedOffset(const QList<ChatDisplayItem> &items, qsizetype index);
    // Whether the single message at `index` replies to what the row above it shows.
    static bool hidesReplyQuote(const QList<ChatDisplayItem> &items, qsizetype index);
};
