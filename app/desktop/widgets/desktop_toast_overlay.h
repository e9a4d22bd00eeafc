#pragma once

#include "services/desktop_notification_service.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class QTimer;

namespace toast_detail {
class DesktopToast;
}

// The layer the desktop shell puts over its whole page: new notifications slide in as small
// cards at the top-right corner, at most three, each for five seconds. A click on a card opens
// the notification; its close mark only removes the card.
class DesktopToastOverlay final : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxToasts = 3;
    static constexpr int lifetimeMs = 5000;
    static constexpr int animationMs = 300;
    static constexpr int toastWidth = 340;
    static constexpr int edgeMargin = 16;
    static constexpr int spacing = 8;

    // Takes `child` (the page under the toasts) over.
    explicit DesktopToastOverlay(QWidget *child, QWidget *parent = nullptr);
    ~DesktopToastOverlay() override;

    using QWidget::show;
    // Shows one toast at the top; a fourth pushes the oldest out at once.
    void show(const DesktopNotification &notification);

    QWidget *child() const { return _child; }
    // The notification ids of the cards shown, newest first.
    QStringList toastIds() const;
    // The card of a notification, or null.
    QWidget *toast(const QString &id) const;
    // The timer that removes the card of a notification, or null.
    QTimer *timerOf(const QString &id) const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct ToastEntry {
        DesktopNotification notification;
        QTimer *timer;
        QPointer<toast_detail::DesktopToast> widget;
    };

    void _dismiss(const QString &id);
    void _open(const DesktopNotification &notification);
    void _layoutToasts();

    QWidget *_child;
    QList<ToastEntry> _toasts; // newest first
};
