#pragma once

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

class QAbstractButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

// The content of the social page's notification dialog: one switch per chat channel, on while the
// channel's notifications arrive. The settings are read anew each time it opens; one switch is
// saved at a time, and a failed save turns its switch back.
class ChatNotificationsModal final : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxWidth = 480;
    static constexpr int maxHeight = 520;

    explicit ChatNotificationsModal(QWidget *parent = nullptr);

    bool isLoading() const { return _loading; }
    bool isSaving() const { return _saving; }
    // A channel without a stored setting is not muted.
    bool isMuted(const QString &channelKey) const { return _settings.value(channelKey, false); }
    // The switch of a channel's row (null while loading or saving).
    QAbstractButton *switchOf(const QString &channelKey) const;
    QScrollArea *scrollArea() const { return _scroll; }
    // As large as the dialog allows; the rows scroll inside it.
    QSize sizeHint() const override { return {maxWidth, maxHeight}; }

    // What turning a channel's switch does: `muted` is the switch's new position turned round.
    void updateSetting(const QString &channelKey, bool muted);

Q_SIGNALS:
    void loaded();
    void saved();

private:
    static QCoro::Task<> loadSettings(QPointer<ChatNotificationsModal> self);
    static QCoro::Task<> saveSetting(QPointer<ChatNotificationsModal> self, QString channelKey, bool muted);
    QWidget *buildHeader();
    void rebuildRows();

    QHash<QString, bool> _settings;
    bool _loading = true;
    bool _saving = false;
    QStackedWidget *_stack;
    QScrollArea *_scroll;
    QWidget *_rows = nullptr;
    QVBoxLayout *_rowsLayout = nullptr;
    QHash<QString, QAbstractButton *> _switches;
};
