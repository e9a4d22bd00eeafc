#pragma once

#include "features/market/scheduled_event.h"

#include <QColor>
#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QResizeEvent;
class QStackedLayout;
class QVBoxLayout;

// The managers' calendar of live meetings: every row of scheduled_events, live ones first, with
// the editor sheet to create or edit one, the live switch and delete. No role check of its own:
// the back end lets managers and administrators through. The list is read when the screen opens
// and after each of its own writes; a meeting's status is taken when the list is built.
class EventManagementScreen final : public QWidget {
    Q_OBJECT
public:
    explicit EventManagementScreen(QWidget *parent = nullptr);
    ~EventManagementScreen() override;

    enum class Status { Live, Finished, Upcoming };
    // The meeting's state as members see it (ScheduledEvent::stateAt).
    static Status statusOf(const ScheduledEvent &event, const QDateTime &now);
    // Live meetings first, then by start, earliest first.
    static QList<ScheduledEvent> sortedForList(QList<ScheduledEvent> events, const QDateTime &now);

    struct AudienceBadge {
        QString label;
        QColor colour;
    };
    static AudienceBadge audienceBadge(const QStringList &audience);
    // The start on the device's clock, "dd.MM.yyyy HH:mm".
    static QString startText(const QDateTime &start);

    // The editor sheet's form. The date and time are the device's wall clock.
    struct MeetingForm {
        QString title;
        QString description;
        QString meetingLink;
        QString eventType = QStringLiteral("zoom");
        QStringList audience{QStringLiteral("ANON"), QStringLiteral("FREE"), QStringLiteral("PREMIUM")};
        QDate date;
        QTime time{18, 0};
        int durationMinutes = 60;
        int unlockMinutesBefore = 15;
    };
    // A new meeting: the date a day after `now`, 18:00, Zoom, an hour, the link 15 minutes ahead,
    // everyone invited.
    static MeetingForm newMeetingForm(const QDateTime &now);
    static MeetingForm formOf(const ScheduledEvent &event);
    // The form's start as a local date-time, seconds zero.
    static QDateTime startOf(const MeetingForm &form);
    // An instant as the table stores it: UTC, milliseconds, "Z".
    static QString utcText(const QDateTime &instant);
    // The columns an edit writes (created_by and is_live_now untouched).
    static QJsonObject updateValues(const MeetingForm &form);

    // The "Everyone" switch: on (all three) gives PREMIUM alone, anything else all three.
    static QStringList toggledEveryone(const QStringList &audience);
    // A chip: removes its level when present, appends it when absent; the list is never left
    // empty by PREMIUM (it stays), the others may empty it (and the save then refuses).
    static QStringList toggledChip(const QStringList &audience, const QString &level);
    // Empty, or https with a host, as the back end requires of links members open.
    static bool isAcceptedLink(const QString &link);
    // The form's messages: the title's (a title of blanks counts as none), the link's, the
    // audience's, the start's.
    struct FormErrors {
        std::optional<QString> title;
        std::optional<QString> link;
        std::optional<QString> audience;
        std::optional<QString> start;
        bool any() const { return title || link || audience || start; }
    };
    // A start that has already passed counts too, unless it is the one an edited meeting has stored.
    static FormErrors validate(const MeetingForm &form, bool polish, const QDateTime &now,
                               const std::optional<QDateTime> &storedStart = std::nullopt);

    bool isLoading() const { return _isLoading; }
    // Why the last read failed; none after a read that answered.
    std::optional<QString> loadError() const { return _loadError; }
    QList<ScheduledEvent> events() const { return _events; }

    // Reads the list again.
    void reload();
    // The editor sheet for a new meeting (none) or for `event`.
    void _showCreateEventDialog(std::optional<ScheduledEvent> event = std::nullopt);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    class CreateEventSheet;

    QCoro::Task<> _loadEvents();
    QCoro::Task<> _toggleLive(ScheduledEvent event);
    QCoro::Task<> _deleteEvent(ScheduledEvent event);
    QCoro::Task<> openSheet(std::optional<ScheduledEvent> event);
    QCoro::Task<bool> confirm(QString name, QString title, QString text, QString confirmLabel, QColor colour);

    void render();
    QWidget *_buildEmptyState(QWidget *parent);
    QWidget *_buildEventCard(const ScheduledEvent &event, const QDateTime &now, QWidget *parent);

    bool _isLoading = true;
    QList<ScheduledEvent> _events;
    std::optional<QString> _loadError;
    // Only the newest read replaces the list, so a slow older one cannot bring back what a write changed.
    int _loadGeneration = 0;

    QStackedLayout *_body = nullptr;
    QVBoxLayout *_listColumn = nullptr;
    QWidget *_listContent = nullptr;
    QWidget *_empty = nullptr;
    QLabel *_errorText = nullptr;
    QPushButton *_fab = nullptr;
};
