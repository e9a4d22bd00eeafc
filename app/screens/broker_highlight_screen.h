#pragma once

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QStackedLayout;
class QVariantAnimation;
class ProgressRing;

// The partner broker Vantage: the benefits of an account opened through the service's link, the
// partner code to copy, the account-opening link, the first trader's contacts, the current bonus
// (read once from broker_highlight) and a risk note. Reached through the route "/broker-highlight".
class BrokerHighlightScreen final : public QWidget {
    Q_OBJECT
public:
    explicit BrokerHighlightScreen(QWidget *parent = nullptr);

    bool isLoading() const { return _loading; }
    std::optional<QString> bonusText() const { return _bonusText; }
    qreal accountButtonScale() const;

    // The built-in settings the screen shows.
    static QString partnerCode();
    static QString accountUrl();
    static QString instagramHandle();
    static QString instagramUrl();
    static QString telegramHandle();
    static QString telegramUrl();

private:
    class AccountButton;

    QCoro::Task<> _loadBonus();
    void copyCode();
    QWidget *_buildHeadline(QWidget *parent);
    QWidget *_buildCopyCapsule(QWidget *parent);
    QWidget *_buildBenefitsList(QWidget *parent);
    QWidget *_buildBonusBox(QWidget *parent);
    QWidget *_buildContacts(QWidget *parent);
    QWidget *_buildRiskNote(QWidget *parent);
    void showBonus();
    QString t(const char *pl, const char *en) const;

    bool _polish;
    bool _loading = true;
    std::optional<QString> _bonusText;
    QStackedLayout *_bonusStack = nullptr;
    QLabel *_bonusLabel = nullptr;
    AccountButton *_accountButton = nullptr;
};
