#pragma once

#include "core/iso_timestamp.h"
#include "features/journal/position_update.h"
#include "features/journal/trading_journal_entry.h"
#include "features/journal/trading_journal_service.h"
#include "supabase/realtime_channel.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <optional>

class QVBoxLayout;

// One trade of the member's journal: its numbers, its notes before and after the trade and the
// timeline of its position updates. The member edits it in place and saves, closes an open trade,
// adds position updates and deletes it. It loads the entry by id and follows it live; it gives no
// result back when it closes.
class JournalEntryDetailScreen final : public QWidget {
    Q_OBJECT
public:
    enum class View { Loading, NotFound, Viewing, Editing };

    // The editable texts of edit mode, each filled from one column and saved under it.
    enum class Buffer {
        Instrument,
        PositionSize,
        EntryPrice,
        SlPrice,
        TpPrice,
        ClosePrice,
        ResultPips,
        NetPnl,
        SetupDescription,
        PreTradeThesis,
        PreTradeEmotions,
        PostTradeEmotionsDescription,
        FinalThoughts,
    };
    // The three values chosen in the dropdowns.
    enum class Choice { TradeType, OrderType, ExitReason };

    friend size_t qHash(Buffer key, size_t seed = 0) noexcept { return ::qHash(int(key), seed); }
    friend size_t qHash(Choice key, size_t seed = 0) noexcept { return ::qHash(int(key), seed); }

    explicit JournalEntryDetailScreen(QString entryId, QWidget *parent = nullptr);
    ~JournalEntryDetailScreen() override;

    QString entryId() const { return _entryId; }
    View view() const;
    const std::optional<TradingJournalEntry> &entry() const { return _entry; }
    const QList<PositionUpdate> &positionUpdates() const { return _positionUpdates; }
    bool isSaving() const { return _isSaving; }
    int loadCount() const { return _loadCount; }
    bool isListening() const { return _entryChannel && _updatesChannel; }
    // Both feeds have joined.
    bool isLive() const {
        return isListening() && _entryChannel->state() == supabase::RealtimeChannel::State::Joined &&
               _updatesChannel->state() == supabase::RealtimeChannel::State::Joined;
    }

    QString buffer(Buffer which) const { return _buffers.value(which); }
    // As the member types into the box of the buffer (marks it edited).
    void editBuffer(Buffer which, const QString &text);
    std::optional<QString> choice(Choice which) const;
    void choose(Choice which, const std::optional<QString> &value);

    // The number as a buffer holds it: shortest form, a whole number with ".0"; empty for none.
    static QString numberText(std::optional<double> value);
    // A price as the view shows it: as the member typed it when that text gives the stored value,
    // else with the digits the instrument is quoted with (never fewer than the stored value has,
    // at least two for an instrument of no known class); "—" for none.
    static QString priceText(std::optional<double> value, const QString &instrument, const QString &typed = {});
    // The 17 columns a save sends, from the buffers and chosen values.
    TradingJournalService::Fields changes(const IsoTimestamp &now) const;

    // The live feeds' handlers, as the channels call them.
    void onEntryUpdated(const QJsonObject &row);
    // The entry shows closed by the member's close still in flight or told failed.
    bool closedByOurClose() const;
    void onUpdateInserted(const QJsonObject &row);
    void onUpdateChanged(const QJsonObject &row);
    void onUpdateDeleted(const QJsonObject &oldRow);

    QCoro::Task<> reload() { return _loadEntryData(); }

private:
    // Loading and live updates.
    QCoro::Task<> _loadEntryData();
    void _setupRealtimeSubscriptions();
    void fillFrom(const TradingJournalEntry &entry, bool onlyUntouched);
    void sortUpdates();
    void takeUpdateRow(const QJsonObject &row, bool changed);

    // Actions.
    QCoro::Task<> _saveChanges();
    QCoro::Task<> _closeTrade();
    QCoro::Task<> _addPositionUpdate();
    QCoro::Task<> _showDeleteConfirmationDialog();
    QCoro::Task<> _deleteEntry();
    void setEditing(bool editing);
    void goBack();

    // Layout.
    void setState();
    void rebuild();
    QWidget *buildTopBar();
    QWidget *buildMainColumn();
    QWidget *buildNumbers();
    QWidget *buildTradeDetails();
    QWidget *buildPreTrade();
    QWidget *buildPostTrade();
    QWidget *buildTimeline();
    QWidget *editField(Buffer which, const QString &objectName, const QString &caption, bool numeric = false,
                       int lines = 1);
    QWidget *editDropdown(Choice which, const QString &objectName, const QString &caption, const QStringList &items);
    QString _getLocalizedStatus(const QString &status) const;

    QString _entryId;
    bool _isLoading = true;
    bool _isSaving = false;
    bool _isEditing = false;
    std::optional<TradingJournalEntry> _entry;
    // The close key of the entry's newest live change, and whether a close of ours was told failed:
    // a close whose answer was lost shows as done when its live change comes.
    QString _liveCloseKey;
    bool _closeToldFailed = false;
    QList<PositionUpdate> _positionUpdates;
    QHash<Buffer, QString> _buffers;
    std::optional<QString> _tradeType;
    std::optional<QString> _orderType;
    std::optional<QString> _exitReason;
    // What the member changed since the last load or save: a live change of the entry leaves these.
    QSet<Buffer> _editedBuffers;
    QSet<Choice> _editedChoices;
    // The price texts of this screen's last save, as typed (prices are stored as numbers).
    QHash<Buffer, QString> _typedPrices;
    QPointer<supabase::RealtimeChannel> _entryChannel;
    QPointer<supabase::RealtimeChannel> _updatesChannel;
    int _loadCount = 0;
    bool _rebuildQueued = false;

    QVBoxLayout *_root;
    QWidget *_content = nullptr;
};
