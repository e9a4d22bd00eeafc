#pragma once

#include "toolkit/change_notifier.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class FriendsRepository;

// Loads the member's friends and incoming invitations, keeping none of them yet: listeners hear
// that a load started and ended, and `error` holds the text of the last failure.
class FriendsController final : public ChangeNotifier {
    Q_OBJECT
public:
    explicit FriendsController(std::unique_ptr<FriendsRepository> repository, QObject *parent = nullptr);
    ~FriendsController() override;

    const std::optional<QString> &error() const { return _error; }

    // Both loads side by side; completes when both ended.
    QCoro::Task<> initialize();
    QCoro::Task<> loadFriends();
    QCoro::Task<> loadIncoming();

private:
    static QCoro::Task<> loadFriendsOf(QPointer<FriendsController> self);
    static QCoro::Task<> loadIncomingOf(QPointer<FriendsController> self);

    std::shared_ptr<FriendsRepository> _repository;
    std::optional<QString> _error;
};
