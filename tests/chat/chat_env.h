#pragma once

#include "features/chat/social_constants.h"

// The chat's account lists as the environment file gives them, for a test's lifetime.

#include "core/app_paths.h"
#include "core/env_loader.h"

#include "test_support.h"

#include <QFile>
#include <QTemporaryDir>

namespace chat_testing {

class ChatListsEnv final {
public:
    explicit ChatListsEnv(const QByteArray &lines) {
        QFile env(_dir.filePath(".env"));
        if (env.open(QIODevice::WriteOnly))
            env.write(lines);
        env.close();
        AppPaths::setAssetsFolder(_dir.path());
        EnvLoader::resetForTesting();
        try {
            testing_support::runTask(EnvLoader::initialize());
        } catch (const EnvError &) {
            // the back-end keys are not needed; the values stay readable
        }
    }
    ~ChatListsEnv() {
        AppPaths::setAssetsFolder(QString());
        EnvLoader::resetForTesting();
    }

private:
    QTemporaryDir _dir;
};

// The chat's roles as the server would have told them, for the object's lifetime.
class ChatRolesScope final {
public:
    explicit ChatRolesScope(SocialConstants::Roles roles) { SocialConstants::setRoles(std::move(roles)); }
    ~ChatRolesScope() { SocialConstants::setRoles({}); }
};

} // namespace chat_testing
