#pragma once

#include "core/ordered_json.h"
#include "core/stream.h"
#include "features/admin/trader_type.h"
#include "features/signals/signal.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <optional>

class QPushButton;
class QVBoxLayout;

// Where an administrator publishes and keeps the first trader's signals: live lists of the active
// and the closed ones, adding a signal, a follow-up to an active one, closing and deleting. Every
// write goes straight to the back end, whose policies let only administrators through.
class AdminSignalManagerScreen final : public QWidget {
    Q_OBJECT
public:
    explicit AdminSignalManagerScreen(TraderType trader, QWidget *parent = nullptr);
    ~AdminSignalManagerScreen() override;

    // The add form as typed.
    struct SignalForm {
        QString symbol;
        QString direction = QStringLiteral("BUY");
        QString orderType = QStringLiteral("market");
        QString entryPrice;
        QString stopLoss;
        QStringList takeProfits{QString()};
        QString description;
        QString chartUrl;
        bool isFree = false;
    };
    // The row the add dialog inserts into signals, its keys in the order they are logged.
    static OrderedJson signalRow(const SignalForm &form, bool polish);
    // The second and later take profits that read as numbers ("TP2: 1.0850"), joined with ", ",
    // then a blank line and the description; either part alone when the other is empty.
    static QString composeDescription(const QStringList &takeProfits, const QString &description);
    // A price field as a number: trimmed, commas made dots; nothing when empty or not a number.
    static std::optional<double> priceNumber(const QString &text);
    // Whether a closed card is green: a result "WIN", or one with "+" or "✅" in it.
    static bool isWinningResult(const std::optional<QString> &result);
    // A price as the trader wrote it, with a dot: trimmed, commas made dots ("1,2650" is "1.2650").
    static QString priceDigits(const QString &text);
    // Whether the chart link may be stored: empty, or an http(s) address with a host.
    static bool isChartLink(const QString &text);
    // A price box: the trader's own text, else the number's shortest decimal text (a whole number
    // keeps ".0"), else "N/A".
    static QString priceText(const std::optional<QString> &original, std::optional<double> value);
    // The closing time in the device's local time, to the millisecond.
    static QString closedAtText(const QDateTime &closedAt);

    TraderType trader() const { return _trader; }
    // 0: active signals, 1: closed ones.
    int selectedTab() const { return _selectedTab; }
    void selectTab(int tab);
    bool isSubmitting() const { return _submitting; }

    void openAddDialog();
    void openUpdateDialog(const QString &signalId);

private:
    class AddSignalDialog;
    class UpdateDialog;
    struct Tab {
        std::optional<QList<Signal>> signalList;
        std::optional<QString> error;
        StreamSubscription subscription;
    };

    QWidget *buildTabs();
    // A build of the screen: the shown tab reads its list again (what it shows stays meanwhile).
    void rebuild();
    void renderList();
    QWidget *buildActiveCard(const Signal &signal, QWidget *parent);
    QWidget *buildClosedCard(const Signal &signal, QWidget *parent);
    QWidget *chip(const QString &text, const QColor &colour, bool filled, QWidget *parent);
    QWidget *priceBox(const QString &label, const QString &value, const QColor &colour, QWidget *parent);
    void setSubmitting(bool submitting);

    QCoro::Task<> _addSignal(QPointer<AddSignalDialog> dialog);
    QCoro::Task<> _addSignalUpdate(QString signalId, QPointer<UpdateDialog> dialog);
    QCoro::Task<> openCloseDialog(QString signalId, QString symbol);
    QCoro::Task<> confirmAndDelete(QString signalId, QString symbol);

    const TraderType _trader;
    int _selectedTab = 0;
    bool _submitting = false;
    std::array<Tab, 2> _tabs;
    QPointer<AddSignalDialog> _addDialog;

    std::array<QPushButton *, 2> _tabButtons{};
    QVBoxLayout *_listColumn = nullptr;
    QWidget *_listContent = nullptr;
};
