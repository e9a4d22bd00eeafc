#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

// The guided tour after the intro slides: walks the dashboard, Blog, Education and Social views,
// shows an introduction card for each and highlights the sections they mark, one at a time. One
// service per run; the completion is remembered in the preferences store.
class OnboardingCoachService final {
public:
    static inline const QString completedKey = QStringLiteral("onboarding_completed_v1");

    OnboardingCoachService(QWidget *context, std::function<void(int)> onTabChange);

    // The whole tour; completes once the completion dialog is open, or at once after a skip.
    QCoro::Task<> run();
    bool isSkipped() const { return _skipped; }

    // Whether the intro slides or the tour are on screen (or being started): pop-ups of their own
    // wait for the end rather than cover them. A scope marks the run.
    static bool isRunning() { return _running > 0; }
    struct RunningScope {
        RunningScope() { ++_running; }
        ~RunningScope() { --_running; }
        RunningScope(const RunningScope &) = delete;
        RunningScope &operator=(const RunningScope &) = delete;
    };

    static QCoro::Task<bool> isCompleted();
    static QCoro::Task<> markCompleted();
    static QCoro::Task<> reset();

private:
    struct Target {
        QString key;
        QString title;
        QString description;
    };
    struct Tab;

    QCoro::Task<> runTab(const Tab &tab);
    QCoro::Task<> showTabIntro(const Tab &tab);
    QCoro::Task<> showForTab(const QList<Target> &targets);
    QCoro::Task<> nextFrame();
    QCoro::Task<> waitForFrames();
    void debugTargets(const QString &label, const QList<Target> &targets) const;
    QList<Target> mountedTargets(const QList<Target> &targets) const;
    void showCompletionDialog();

    static inline int _running = 0;

    QPointer<QWidget> _context;
    std::function<void(int)> _onTabChange;
    bool _skipped = false;
};
