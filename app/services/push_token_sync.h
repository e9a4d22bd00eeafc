#pragma once

#include <QCoroTask>

// Asks the back end to repair the signed-in member's push tokens. Never throws.
class PushTokenSync final {
public:
    static PushTokenSync &instance();
    QCoro::Task<> verifyAndFixTokens();

private:
    PushTokenSync() = default;
};
