#pragma once

#include "services/timezone_service.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>

#include <optional>

class QLineEdit;
class QListWidget;
class QStackedLayout;

// Lets the member choose the zone in which the whole application shows times, or go back to the
// device's zone. Every choice saves, confirms in a snack bar and closes the screen.
class TimezoneSettingsScreen final : public QWidget {
    Q_OBJECT
public:
    explicit TimezoneSettingsScreen(QWidget *parent = nullptr);
    ~TimezoneSettingsScreen() override;

    QCoro::Task<> selectTimezone(std::optional<QString> zone);

    bool isLoading() const { return _loading; }
    // The names of the zones the list shows now (the device option not included).
    QStringList shownZoneNames() const;
    std::optional<QString> selectedZone() const { return _selected; }
    QLineEdit *searchField() const { return _search; }
    // Rows the list shows, the device option included.
    int visibleRowCount() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    QCoro::Task<> loadSelectedTimezone();
    void loadAllTimezones();
    void filterTimezones();
    void rebuildList();
    void retranslate();

    std::optional<QString> _selected;
    bool _loading = true;
    QList<TimezoneRow> _allTimezones;
    QList<TimezoneRow> _shownTimezones;
    QStackedLayout *_views;
    QWidget *_content;
    QLineEdit *_search;
    QListWidget *_list;
    class QLabel *_infoText;
    class PremiumScreenHeader *_header;
};
