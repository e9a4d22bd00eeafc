#include "services/push_token_service.h"

#include "test_support.h"

#include <gtest/gtest.h>

using testing_support::LogCapture;
using testing_support::runTask;

TEST(PushTokenService, ALanguageUpdateWithoutRegistrationIsSkipped) {
    PushTokenService &service = PushTokenService::instance();
    ASSERT_FALSE(service.isInitialized());
    LogCapture log;
    EXPECT_FALSE(runTask(service.updateLanguage(QStringLiteral("en"))));
    EXPECT_EQ(log.lines(), QStringList{"[PUSH] Service not initialized or no token, skipping language update"});
}
