#pragma once

#include "features/traders/mock_trader_repository.h"

#include <QString>
#include <QWidget>

#include <optional>

class QStackedWidget;

// The hub of any trader of the built-in directory, by id: a header with the trader's handle and
// three tabs (signals, how-to, info). Its texts are Polish whatever the application's language.
// An id no built-in trader has shows "Nie znaleziono tradera".
class TraderHubScreen final : public QWidget {
    Q_OBJECT
public:
    explicit TraderHubScreen(QString traderId, QWidget *parent = nullptr);
    ~TraderHubScreen() override;

    const QString &traderId() const { return _traderId; }
    bool isLoading() const { return _isLoading; }
    const std::optional<TraderProfile> &trader() const { return _trader; }

private:
    static QCoro::Task<> _loadTrader(QPointer<TraderHubScreen> self);
    QWidget *_deskHeader(const QString &title);
    void render();

    QString _traderId;
    MockTraderRepository _repository;
    std::optional<TraderProfile> _trader;
    bool _isLoading = true;
    QStackedWidget *_views;
};
