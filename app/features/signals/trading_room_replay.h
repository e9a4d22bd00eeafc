#pragma once

#include "features/chat/chat_message.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

// What one trading-room replay shows: the chosen room, its messages at least a day old (newest
// first, older pages appended at the end) and the reading of its pages through
// DelayedProofService.
//
// Loads never overlap into what is shown: every choice and every first page takes a new
// generation, and an answer that comes back for an earlier one is dropped; an older page is read
// only while none is being read, so it is appended once.
class TradingRoomReplay final : public QObject {
    Q_OBJECT
public:
    explicit TradingRoomReplay(QObject *parent = nullptr);

    // The slot key ("velko", "brast", "orvanta") or none, and the room it reads.
    const std::optional<QString> &selected() const { return _selected; }
    const QString &roomId() const { return _roomId; }
    const QList<ChatMessage> &messages() const { return _messages; }
    bool isLoading() const { return _loading; }
    bool hasMore() const { return _hasMore; }
    bool isLoadingOlder() const { return _olderInFlight; }
    // The text of the last failed first page.
    const std::optional<QString> &error() const { return _error; }
    quint64 generation() const { return _generation; }

    // Chooses a room (a slot key and its room id) or none; an answer still on its way for the
    // previous choice is dropped. Reads nothing: the caller starts the first page.
    void select(std::optional<QString> key, QString roomId = {});
    // The chosen room's newest page; replaces what is shown.
    QCoro::Task<> loadFirstPage();
    // The page before the oldest shown message; nothing while one is read, after a short page or
    // with nothing shown.
    QCoro::Task<> loadOlderPage();

    // The cursor of a page further back: the message's time in UTC, ISO-8601 with milliseconds.
    static QString cursorOf(const ChatMessage &oldest);
    // A page as full as the service gives means another may follow.
    static bool pageHasMore(qsizetype pageLength);

Q_SIGNALS:
    void changed();

private:
    std::optional<QString> _selected;
    QString _roomId;
    QList<ChatMessage> _messages;
    bool _loading = false;
    bool _hasMore = true;
    bool _olderInFlight = false;
    std::optional<QString> _error;
    quint64 _generation = 0;
};
