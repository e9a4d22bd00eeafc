#pragma once

#include <QAbstractButton>
#include <QDateTime>
#include <QPointer>

namespace bell_detail {
class PanelLayer;
}

// The bell entry of the desktop sidebar: the unread badge of the in-app notifications and a
// floating panel beside the bell with their list and the per-category switches. The panel is made
// anew at each opening, so it always opens on the list.
class DesktopNotificationBell final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int panelWidth = 360;
    static constexpr int panelMaxHeight = 520;
    static constexpr int panelGap = 8;

    explicit DesktopNotificationBell(bool collapsed, QWidget *parent = nullptr);
    ~DesktopNotificationBell() override;

    void setCollapsed(bool collapsed);
    bool isCollapsed() const { return _collapsed; }

    bool isPanelShown() const;
    // The panel while it is shown, else null.
    QWidget *panel() const;
    void showPanel();
    void hidePanel();

    // What the badge reads for a number of unread entries: nothing for none, "9+" from ten on.
    static QString badgeText(int unread);
    QString badgeText() const;
    // The age of an entry, each unit cut towards zero: 45s, 12m, 3h, 2d; a time stamp in the
    // future reads as negative seconds.
    static QString timeAgo(const QDateTime &createdAt, const QDateTime &now);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool _collapsed;
    QPointer<bell_detail::PanelLayer> _layer;
};
