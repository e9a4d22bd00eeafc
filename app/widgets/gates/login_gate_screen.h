#pragma once

#include <QCoroTask>
#include <QWidget>

class GateScaffold;

// The request to log in to continue, opened for anonymous users by the notification router.
class LoginGateScreen final : public QWidget {
    Q_OBJECT
public:
    explicit LoginGateScreen(QWidget *parent = nullptr);
    GateScaffold *scaffold() const { return _scaffold; }

protected:
    void changeEvent(QEvent *event) override;

private:
    QCoro::Task<> openLogin();
    void goToMainScreen();
    void retranslate();

    GateScaffold *_scaffold;
};
