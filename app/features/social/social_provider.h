#pragma once

#include "toolkit/change_notifier.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class ChatRepository;

namespace supabase {
class SupabaseClient;
}

// Reads the chat rooms of a language, keeping none of them yet: listeners hear that the read
// started and ended, and `error` holds the failure's text ("Błąd pobierania pokoi: " and the cause).
class SocialProvider final : public ChangeNotifier {
    Q_OBJECT
public:
    explicit SocialProvider(supabase::SupabaseClient &client, QObject *parent = nullptr);
    ~SocialProvider() override;

    const std::optional<QString> &error() const { return _error; }
    const QString &languageCode() const { return _languageCode; }

    QCoro::Task<> initialize(QString languageCode);

private:
    static QCoro::Task<> initializeOf(QPointer<SocialProvider> self, QString languageCode);
    std::shared_ptr<ChatRepository> chatRepo();

    QPointer<supabase::SupabaseClient> _client;
    std::optional<QString> _error;
    QString _languageCode = QStringLiteral("pl");
    std::shared_ptr<ChatRepository> _chatRepo;
};

// The root's profile state holder, provided at the root and built on its first read once the
// back-end client exists: nothing sets its error and it has no operations.
class ProfileController final : public ChangeNotifier {
    Q_OBJECT
public:
    using ChangeNotifier::ChangeNotifier;

    const std::optional<QString> &error() const { return _error; }

private:
    std::optional<QString> _error;
};
