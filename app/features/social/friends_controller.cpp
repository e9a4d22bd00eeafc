#include "features/social/friends_controller.h"

#include "features/social/friends_repository.h"


FriendsController::FriendsController(std::unique_ptr<FriendsRepository> repository, QObject *parent)
    : ChangeNotifier(parent), _repository(std::move(repository)) {}

FriendsController::~FriendsController() = default;

QCoro::Task<> FriendsController::initialize() {
    QPointer<FriendsController> self(this);
    auto incoming = loadIncomingOf(self);
    auto friends = loadFriendsOf(self);
    co_await incoming;
    co_await friends;
}

QCoro::Task<> FriendsController::loadFriends() {
    return loadFriendsOf(QPointer<FriendsController>(this));
}

QCoro::Task<> FriendsController::loadIncoming() {
    return loadIncomingOf(QPointer<FriendsController>(this));
}

QCoro::Task<> FriendsController::loadFriendsOf(QPointer<FriendsController> self) {
    if (!self)
        co_return;
    // The repository outlives a controller disposed while its read runs.
    const std::shared_ptr<FriendsRepository> repository = self->_repository;
    try {
        co_await repository->myFriendsIds();
        if (self)
            self->notifyListeners();
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        self->_error = QString::fromUtf8(e.what());
        self->notifyListeners();
    }
}

QCoro::Task<> FriendsController::loadIncomingOf(QPointer<FriendsController> self) {
    if (!self)
        co_return;
    const std::shared_ptr<FriendsRepository> repository = self->_repository;
    self->_error.reset();
    self->notifyListeners();
    try {
        co_await repository->incoming();
    } catch (const std::exception &e) {
        if (self)
            self->_error = QString::fromUtf8(e.what());
    }
    if (self)
        self->notifyListeners();
}
