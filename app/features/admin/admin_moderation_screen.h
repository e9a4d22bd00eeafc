#pragma once

#include <QColor>
#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QPushButton;
class QStackedLayout;
class QVBoxLayout;
class QLabel;

namespace supabase {
class RealtimeChannel;
class SupabaseClient;
} // namespace supabase

// The administrator's view of the chat's reports and administrative blocks: reports by status,
// each with its actions (delete the message, block the author, close as no violation), and the
// active blocks, which can be lifted. The reports are followed live: an update or a delete of any
// report reloads the segment shown. The back end's policies decide what it may read and change.
class AdminModerationScreen final : public QWidget {
    Q_OBJECT
public:
    explicit AdminModerationScreen(QWidget *parent = nullptr);
    ~AdminModerationScreen() override;

    static inline const QString channelName = QStringLiteral("content_reports_changes");

    // The statuses a segment lists: "new" takes in "reviewing" too, which nothing else would list.
    static QStringList segmentStatuses(const QString &segment);

    static QString _getStatusText(const QString &status, bool polish);
    static QColor _getStatusColor(const QString &status);
    static QString _getReasonText(const QString &reason, bool polish);
    static QString _getReasonIcon(const QString &reason);
    static QColor _getReasonColor(const QString &reason);
    // A stamp as "dd.MM.yyyy HH:mm" of its own fields: one with an offset shows its UTC time, one
    // without stays as written; an unreadable one is shown as it came.
    static QString stampText(const QJsonValue &stamp);

    // A block row with the blocked user's and the administrator's account rows added, each
    // replaced by its placeholder when it could not be read.
    static QJsonObject enrichBlock(QJsonObject block, const std::optional<QJsonObject> &blockedUser,
                                   const std::optional<QJsonObject> &admin);
    // The active blocks, newest first, enriched with two reads per block, one after another.
    static QCoro::Task<QList<QJsonObject>> fetchEnrichedBlocks(supabase::SupabaseClient &client);

    // Of an enriched block: the name shown (first and last name, else the e-mail), the e-mail
    // ("Nieznany email" when absent), the avatar's letter, who blocked and the membership shown.
    static QString blockDisplayName(const QJsonObject &block);
    static QString blockEmail(const QJsonObject &block);
    static QString avatarLetter(const QString &name);
    static QString blockedByText(const QJsonObject &block);
    static QString membershipText(const QJsonObject &block);
    static QString unblockQuestion(const QJsonObject &block, bool polish);

    QString selectedSegment() const { return _selectedSegment; }
    bool isLoading() const { return _isLoading; }
    std::optional<QString> errorText() const { return _error; }
    QList<QJsonObject> reports() const { return _reports; }
    QList<QJsonObject> blocks() const { return _blocks; }
    // Whether the realtime channel has been joined (tests wait for it).
    bool isSubscribed() const { return _subscribed; }

    void selectSegment(const QString &segment);
    void reload();

private:
    void build();
    QWidget *buildSegments();
    void render();
    QWidget *_buildReportCard(const QJsonObject &report, QWidget *parent);
    QWidget *_buildBlockedUserCard(const QJsonObject &block, QWidget *parent);
    QWidget *emptyState(const QString &title, const QString &line, QWidget *parent);

    QCoro::Task<> _loadData();
    QCoro::Task<> _loadReports(int generation);
    QCoro::Task<> _loadBlockedUsers(int generation);
    void _setupRealtimeSubscription();
    void onReportChange(const QString &event, const QJsonObject &payload);

    QCoro::Task<> _showModerationActions(QJsonObject report);
    QCoro::Task<> _showBlockUserConfirmation(QJsonObject report);
    QCoro::Task<> _showDeleteMessageConfirmation(QJsonObject report);
    QCoro::Task<> _showUnblockConfirmation(QJsonObject block);
    QCoro::Task<bool> confirm(QString name, QString title, QString text, QString okLabel, QColor colour);
    QCoro::Task<bool> _updateReportStatus(QString reportId);
    QCoro::Task<> _deleteMessage(QJsonObject report);
    QCoro::Task<> _blockUser(QJsonObject report);
    QCoro::Task<> _markAsNoViolation(QJsonObject report);
    QCoro::Task<> _unblockUser(QJsonObject block);

    QString t(const char *pl, const char *en) const;
    void say(const QString &text, const QColor &colour, int durationMs = 4000);

    bool _polish;
    QString _selectedSegment = QStringLiteral("new");
    QList<QJsonObject> _reports;
    QList<QJsonObject> _blocks;
    bool _isLoading = true;
    std::optional<QString> _error;
    // Only the newest load changes the state, so a slow older one cannot bring back a stale list.
    int _loadGeneration = 0;
    QPointer<supabase::RealtimeChannel> _channel;
    bool _subscribed = false;

    QList<QPushButton *> _segments;
    QStackedLayout *_body = nullptr;
    QLabel *_errorText = nullptr;
    QVBoxLayout *_listColumn = nullptr;
    QWidget *_listContent = nullptr;
};
