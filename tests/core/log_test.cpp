#include "core/log.h"

#include "test_support.h"

#include <gtest/gtest.h>

TEST(Log, LinesCarryEmojiAndTag) {
    testing_support::LogCapture capture;
    Log::line(u"✅", u"[CACHE]", QStringLiteral("ready"));
    ASSERT_EQ(capture.lines().size(), 1);
    EXPECT_EQ(capture.lines().first(), QStringLiteral("✅ [CACHE] ready"));
}

TEST(Log, SecretsAndTokensNeverReachALine) {
    testing_support::LogCapture capture;
    const QString secret = QStringLiteral("sup3r-s3cret-value");
    Log::addSecret(secret);
    Log::addSecret(QStringLiteral("short")); // too short to redact safely
    const QString jwt = QStringLiteral("eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.c2lnbmF0dXJlLXZhbHVl");
    Log::print("key=" + secret + " token=" + jwt + " short");
    const QString line = capture.lines().first();
    EXPECT_FALSE(line.contains(secret));
    EXPECT_FALSE(line.contains(QStringLiteral("eyJhbGciOiJIUzI1NiJ9")));
    EXPECT_TRUE(line.contains(QStringLiteral("short")));
    Log::removeSecret(secret);
}
