#pragma once

#include "features/admin/ceo_dashboard_rules.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QScrollArea;
class QTimer;
class QVariantAnimation;
class QVBoxLayout;

// The growth dashboard: the accounts by membership status, the signed-out devices, the devices
// seen today, the soft-deleted accounts, the sign-ups per day and the running total of accounts
// over a chosen range, refreshed every 120 s while it is open. It reads the back end directly and
// checks no role: the server's policies decide what the caller sees. Its texts are Polish but
// for the retry button.
class AdminCeoDashboardScreen final : public QWidget {
    Q_OBJECT
public:
    static constexpr int refreshIntervalMs = 120 * 1000;
    static const QList<int> rangeChoices;

    struct State {
        bool loading = true;
        std::optional<QString> error;
        int anon = 0;
        int free = 0;
        int premium = 0;
        int total = 0;
        int activeToday = 0;
        int deleted = 0;
        QList<ceo_dashboard::UserGrowthData> growth;
        QList<ceo_dashboard::DailySignupData> daily;
        int selectedDays = 30;
        std::optional<QDateTime> lastUpdated;
    };

    explicit AdminCeoDashboardScreen(QWidget *parent = nullptr);
    ~AdminCeoDashboardScreen() override;

    const State &state() const { return _state; }
    QTimer *refreshTimer() const { return _refreshTimer; }
    // As a tap on the range's chip: select it and reload with the loading view.
    void selectRange(int days);

private:
    void _initAnimations();
    QCoro::Task<> _loadAllData(bool showLoading = true);
    void _startAutoRefresh();
    void reload();
    void setState();

    QWidget *_buildSliverAppBar();
    QWidget *buildBody();
    QWidget *_buildTimeRangeSelector(QWidget *parent);
    QWidget *_buildHeroStats(QWidget *parent);
    QWidget *_buildGrowthChart(QWidget *parent);
    QWidget *_buildDailySignupsChart(QWidget *parent);
    QWidget *_buildDistributionPie(QWidget *parent);
    QWidget *_buildDetailedStats(QWidget *parent);
    QWidget *_buildErrorState(QWidget *parent);

    State _state;
    QVariantAnimation *_pulseAnimation = nullptr;
    QVariantAnimation *_countAnimation = nullptr;
    QTimer *_refreshTimer = nullptr;
    QWidget *_updatedLine = nullptr;
    QScrollArea *_scroll = nullptr;
    QPointer<QWidget> _body;
};
