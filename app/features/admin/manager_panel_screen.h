#pragma once

#include <optional>

#include "features/admin/admin_panel_screen.h"

#include <QCoroTask>
#include <QWidget>

class ProgressRing;
class QLabel;

// The managers' hub: the current user counts with their total, and tiles that open the user
// search, the meeting calendar and the managers' push composer. It checks no role: the back end
// decides what its tools may read and write.
class ManagerPanelScreen final : public QWidget {
    Q_OBJECT
public:
    explicit ManagerPanelScreen(QWidget *parent = nullptr);

    bool isLoading() const { return _isLoading; }
    // Why the last read of the counts failed; none once one answered.
    std::optional<QString> loadError() const { return _loadError; }
    AdminPanelScreen::Counts counts() const { return _counts; }
    int total() const { return _counts.anon + _counts.free + _counts.premium; }

    // The statistics card's refresh button.
    void refresh();

private:
    QCoro::Task<> _loadStatistics();
    QWidget *_buildStatisticsCard(QWidget *parent);
    QWidget *_buildSectionLabel(const QString &text, QWidget *parent);
    QWidget *_buildManagerCard(const QString &name, const QString &title, const QString &subtitle, const QString &icon,
                               const QColor &accent, QWidget *(*make)(), QWidget *parent);
    QLabel *_buildStatItem(const QString &name, const QString &label, const QColor &accent, bool isTotal,
                           QWidget *parent);
    void render();
    void push(QWidget *screen);

    bool _polish;
    bool _isLoading = true;
    AdminPanelScreen::Counts _counts;
    std::optional<QString> _loadError;
    QLabel *_staleNote = nullptr;

    ProgressRing *_ring = nullptr;
    QWidget *_figures = nullptr;
    QLabel *_anon = nullptr;
    QLabel *_free = nullptr;
    QLabel *_premium = nullptr;
    QLabel *_total = nullptr;
};
