#pragma once

#include "services/version_check_service.h"

#include <QCoroTask>
#include <QDialog>
#include <QUrl>

// Offers the newest version. A forced update cannot be dismissed: no "Later", no closing by
// Escape or the window's close button.
class UpdateDialog final : public QDialog {
    Q_OBJECT
public:
    UpdateDialog(bool forceUpdate, const AppVersion &version, QWidget *parent);

    // Opens the dialog over `context` and completes when it closes.
    static QCoro::Task<> show(QWidget *context, bool forceUpdate, const AppVersion &version);

    // The row's address, else the build's default.
    QString downloadAddress() const;
    bool isForced() const { return _force; }
    // https, no user part or port, on a host of the build's download hosts.
    static bool isAllowedDownloadAddress(const QUrl &url);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void openAppStore();

    bool _force;
    AppVersion _version;
};
