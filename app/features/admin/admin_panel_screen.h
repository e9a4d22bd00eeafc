#pragma once

#include "features/auth/user_profile.h"

#include <QColor>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

// The administrator's entry into the back office: a header, the application statistics tile and
// four sections of tiles, each pushing one back-office screen. Anyone but an administrator sees a
// no-access view. It follows the account: a change of the profile switches between the two at once.
// Its texts are Polish only.
//
// This is the only role check in front of the screens it opens; the server decides what they may
// read and write.
class AdminPanelScreen final : public QWidget {
    Q_OBJECT
public:
    explicit AdminPanelScreen(QWidget *parent = nullptr);
    ~AdminPanelScreen() override;

    // Only a profile whose administrator flag is exactly true opens the hub.
    static bool admits(const std::optional<auth::UserProfile> &profile);

    // The three counts of the statistics tile.
    struct Counts {
        int anon = 0;
        int free = 0;
        int premium = 0;
        bool operator==(const Counts &) const = default;
    };
    // The counts of get_total_users_count's first row (a decimal cut towards zero, a missing or
    // null field 0); nothing for an answer that is not a non-empty list.
    static std::optional<Counts> countsFromAnswer(const QJsonValue &answer);

    bool showsHub() const { return _hub != nullptr; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct AdminItem {
        QString title;
        QString subtitle;
        QString icon;
        QColor accent;
        std::function<QWidget *()> screen;
    };
    struct AdminSection {
        QString title;
        QList<AdminItem> items;
    };

    void refresh();
    QWidget *buildHub();
    QWidget *buildNoAccess();
    QList<AdminSection> _getSections() const;
    QWidget *_buildAdminCard(const AdminItem &item, QWidget *parent);
    void push(QWidget *screen);

    QWidget *_hub = nullptr;
    QWidget *_noAccess = nullptr;
    bool _listening = false;
};
