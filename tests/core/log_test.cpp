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

TEST(Log, NamedTokenValuesAreMaskedInLinksAndLoggedMaps) {
    const struct {
        const char *line;
        const char *expected;
    } cases[] = {
        {"https://h.supabase.co/auth/v1/verify?token=abc123&type=recovery",
         "https://h.supabase.co/auth/v1/verify?token=[redacted]&type=recovery"},
        {"link: orvanta:///x?type=recovery&token=abc123", "link: orvanta:///x?type=recovery&token=[redacted]"},
        {"https://h/#access_token=aaa&refresh_token=bbb&expires_in=3600",
         "https://h/#access_token=[redacted]&refresh_token=[redacted]&expires_in=3600"},
        {R"(Data: {"deep_link":"https://h/v?token=abc&x=1","token":"s3cr\"et","refresh_token":42})",
         R"(Data: {"deep_link":"https://h/v?token=[redacted]&x=1","token":"[redacted]","refresh_token":"[redacted]"})"},
        {R"({"access_token": "aaa", "type": "recovery"})", R"({"access_token": "[redacted]", "type": "recovery"})"},
        // Other names and plain words stay as they are.
        {"csrf_token=abc tokens=3 token: provided", "csrf_token=abc tokens=3 token: provided"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Log::redact(QString::fromUtf8(c.line)), QString::fromUtf8(c.expected)) << c.line;
}
