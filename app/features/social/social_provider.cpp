#include "features/social/social_provider.h"

#include "features/chat/chat_repository.h"
#include "supabase/supabase_client.h"

#include <stdexcept>

SocialProvider::SocialProvider(supabase::SupabaseClient &client, QObject *parent)
    : ChangeNotifier(parent), _client(&client) {}

SocialProvider::~SocialProvider() = default;

std::shared_ptr<ChatRepository> SocialProvider::chatRepo() {
    if (!_chatRepo && _client)
        _chatRepo = std::make_shared<ChatRepository>(*_client);
    return _chatRepo;
}

QCoro::Task<> SocialProvider::initialize(QString languageCode) {
    return initializeOf(QPointer<SocialProvider>(this), std::move(languageCode));
}

QCoro::Task<> SocialProvider::initializeOf(QPointer<SocialProvider> self, QString languageCode) {
    if (!self)
        co_return;
    self->_languageCode = languageCode;
    self->_error.reset();
    self->notifyListeners();
    try {
        const std::shared_ptr<ChatRepository> repository = self->chatRepo();
        if (!repository)
            throw std::runtime_error("the back-end client is gone");
        co_await repository->fetchRoomsByLanguage(languageCode);
    } catch (const std::exception &e) {
        if (self)
            self->_error = QString::fromUtf8(e.what());
    }
    if (self)
        self->notifyListeners();
}
