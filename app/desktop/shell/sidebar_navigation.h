#pragma once

#include <QList>
#include <QWidget>

#include <functional>

class DesktopNotificationBell;
class QLabel;
class QPushButton;
class QVariantAnimation;
class QVBoxLayout;

namespace shell_detail {
class SidebarItem;
}

// The vertical navigation bar of the main screen. It keeps nothing of its own: the shell hands it
// the selection, the collapsed flag and the user's rights, and hears every tap through callbacks.
class SidebarNavigation final : public QWidget {
    Q_OBJECT
public:
    static constexpr int expandedWidth = 210;
    static constexpr int collapsedWidth = 64;
    static constexpr int widthAnimationMs = 200;

    SidebarNavigation(std::function<void(int)> onItemSelected, std::function<void()> onToggleCollapse,
                      QWidget *parent = nullptr);
    ~SidebarNavigation() override;

    void setState(int selectedIndex, bool collapsed, bool administrator, bool heatMapVisible);

    int selectedIndex() const { return _selectedIndex; }
    bool isCollapsed() const { return _collapsed; }
    // Indexes of the entries shown, top to bottom (the profile entry last).
    QList<int> entryIndexes() const;
    // The entry that selects `index`, or null when not shown.
    QWidget *entry(int index) const;
    bool isHighlighted(int index) const;
    bool showsLiveDot() const;
    QPushButton *collapseButton() const { return _collapseButton; }
    QLabel *brandName() const { return _brandName; }
    DesktopNotificationBell *notificationBell() const { return _bell; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void rebuildEntries();
    void applyCollapsed(bool animate);

    std::function<void(int)> _onItemSelected;
    std::function<void()> _onToggleCollapse;
    int _selectedIndex = 0;
    bool _collapsed = false;
    bool _administrator = false;
    bool _heatMapVisible = false;
    bool _built = false;

    QLabel *_logo;
    QLabel *_brandName;
    QVBoxLayout *_entriesLayout;
    QList<shell_detail::SidebarItem *> _entries;
    DesktopNotificationBell *_bell;
    shell_detail::SidebarItem *_profileEntry;
    QPushButton *_collapseButton;
    QVariantAnimation *_widthAnimation;
};
