#pragma once

#include <QCoroTask>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class AuthProvider;
class DesktopShell;
class TimezoneProvider;

// The application's home ("/main"): hosts the desktop shell and, once per instance after its
// first frame, runs the arrival steps (member-id re-sign-in, masterclass sync, nickname check,
// update check, live-meeting pop-up). Rebuilds the visible view when the user's zone changes.
class MainNavigationScreen final : public QWidget {
    Q_OBJECT
public:
    // What the arrival steps call in other features. Each feature plugs its own in when it lands;
    // until then a step does nothing (the nickname check and the update check are in place).
    struct ArrivalSteps {
        std::function<void(AuthProvider &)> refreshMembershipStatus;
        std::function<void()> initializeMasterclassSync;
        std::function<QCoro::Task<bool>()> isProfileComplete;
        std::function<QCoro::Task<>()> checkAndShowUpdateDialog;
        // Completes when its dialog has closed or there is nothing to show.
        std::function<QCoro::Task<>(QWidget *context, QString viewerStatus)> showEventPopup;
    };
    static ArrivalSteps &arrivalSteps();
    static void resetArrivalSteps();

    static constexpr int updateCheckLimitMs = 5000;
    static constexpr int nicknameSnackBarMs = 5000;
    // The viewer status the meeting pop-up passes on for a signed-in viewer.
    static inline const QString signedInViewerStatus = QStringLiteral("member");

    explicit MainNavigationScreen(int initialIndex = 0, bool openSocialRooms = false, QWidget *parent = nullptr);
    ~MainNavigationScreen() override;

    DesktopShell *shell() const { return _shell; }
    int rebuildCount() const { return _rebuilds; }
    bool arrivalFinished() const { return _arrivalFinished; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> runArrivalSteps();
    void onTimezoneChanged();

    const int _selectedIndex;
    bool _profileCheckStarted = false;
    bool _postFrameScheduled = false;
    bool _arrivalFinished = false;
    int _rebuilds = 0;
    DesktopShell *_shell;
    QPointer<TimezoneProvider> _timezone;
    QMetaObject::Connection _timezoneListener;
};
