#pragma once

#include "core/stream.h"
#include "models/trading_sandbox/account_info.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class DeferredRebuild;
class ProgressRing;
class QLabel;
class QScrollArea;

namespace trading_sandbox {

class TradingApi;

// The sandbox's Settings tab: fixed facts about the demo account and a list of options, each of
// which only says that it is coming. "New Account" asks first and then says the same; nothing is
// ever reset. Its texts follow the app's language.
class SettingsScreen final : public QWidget {
    Q_OBJECT
public:
    // The texts of one language.
    struct Texts;

    explicit SettingsScreen(TradingApi &broker, QWidget *parent = nullptr);
    ~SettingsScreen() override;

    // Every icon the options show.
    static QStringList iconNames();

    const std::optional<AccountInfo> &account() const { return _account; }

protected:
    void changeEvent(QEvent *event) override;

private:
    struct Item {
        QString key;
        QString icon;
        QString Texts::*label;
    };
    struct Section {
        QString key;
        QString Texts::*title;
        QList<Item> items;
    };
    static const QList<Section> &sections();
    const Texts &texts() const;

    void _subscribe();
    QCoro::Task<> _loadAccount();
    void _onItemTapped(const QString &key);
    QCoro::Task<> _confirmReset();
    void _showComingSoon();

    void build();
    QWidget *buildInfoCard(QWidget *parent);
    QWidget *buildSection(const QString &key, QString Texts::*title, const QList<Item> &items, QWidget *parent);
    void rebuild();

    TradingApi &_broker;
    std::optional<AccountInfo> _account;
    StreamSubscription _accountSubscription;
    bool _accountUpdated = false;
    bool _disposed = false;
    std::unique_ptr<DeferredRebuild> _setState;

    ProgressRing *_spinner = nullptr;
    QScrollArea *_content = nullptr;
    QLabel *_currencyValue = nullptr;
    // Labels whose text comes from the language table.
    QList<QPair<QLabel *, QString Texts::*>> _translated;
};

} // namespace trading_sandbox
