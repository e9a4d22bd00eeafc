#pragma once

#include "features/chat/chat_message.h"

#include <QColor>
#include <QDateTime>
#include <QFrame>
#include <QJsonObject>
#include <QString>

#include <optional>

class QLabel;
class S;
class QPushButton;
class QTimer;

// What an event message's metadata says about its live meeting, read the same way on every use.
// A duration or lead that is a number but not whole is cut to its whole part; any other value
// takes the default.
struct EventCardInfo {
    QString title;     // "Spotkanie" when absent
    QString eventType; // lower case, "zoom" when absent
    QString description;
    std::optional<QDateTime> scheduledAt; // an unreadable start counts as none
    int durationMinutes = 60;
    int unlockMinutesBefore = 15;
    QString meetingLink;

    static EventCardInfo fromMetadata(const QJsonObject &metadata);

    QString icon() const;
    QColor colour() const;
};

// Where a meeting stands at one moment, and the texts that follow from it.
struct EventCardPhase {
    bool isLive = false;
    bool isEnded = false;
    bool isLinkActive = false; // strictly after start - lead and strictly before the end
    qint64 remainingSeconds = 0;

    static EventCardPhase at(const EventCardInfo &info, const QDateTime &now);

    QString countdownText(const S &s) const;
    QString buttonText(const EventCardInfo &info) const;
    bool isButtonEnabled(const EventCardInfo &info) const {
        return !isEnded && isLinkActive && !info.meetingLink.isEmpty();
    }
};

// A chat message of type "event" drawn as its meeting's card: kind, title, description, start,
// a countdown that changes every second and the join button. Times are the device's local time.
class EventChatCard final : public QFrame {
    Q_OBJECT
public:
    explicit EventChatCard(const ChatMessage &message, QWidget *parent = nullptr);

    const EventCardInfo &info() const { return _info; }
    const EventCardPhase &phase() const { return _phase; }
    QString countdownText() const;
    QString startText() const;
    QPushButton *joinButton() const { return _button; }

    // Reads the clock again (the card's timer does this every second).
    void tick();

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refresh();
    void launchMeeting();

    EventCardInfo _info;
    EventCardPhase _phase;
    QTimer *_timer;
    QLabel *_countdown;
    QLabel *_start;
    QPushButton *_button;
};
