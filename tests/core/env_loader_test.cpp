#include "core/app_paths.h"
#include "core/dot_env.h"
#include "core/env_loader.h"

#include "test_support.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testing_support::runTask;

namespace {

const QString validKey = QStringLiteral("eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJyb2xlIjoiYW5vbiJ9.c2lnbmF0dXJlLXZhbHVl");

class EnvLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnvLoader::resetForTesting();
        EnvLoader::setBackendDomain(QStringLiteral("supabase.co"));
        EnvLoader::setAllowLoopbackBackend(false);
        AppPaths::setAssetsFolder(_dir.path());
    }
    void TearDown() override {
        AppPaths::setAssetsFolder(QString());
        EnvLoader::resetForTesting();
    }
    void writeEnv(const QString &text) {
        QFile f(_dir.path() + QStringLiteral("/.env"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    }
    // The message initialize() fails with, or empty on success.
    QString initializeError() {
        try {
            runTask(EnvLoader::initialize());
            return {};
        } catch (const EnvError &e) {
            return QString::fromUtf8(e.what());
        }
    }
    QTemporaryDir _dir;
};

} // namespace

TEST_F(EnvLoaderTest, ValidFileLoadsLogsTheUrlPrefixAndNeverTheKey) {
    writeEnv("SUPABASE_URL=https://abcdefghijklmnop.supabase.co\nSUPABASE_ANON_KEY=" + validKey +
             "\nENABLE_PUSH= Yes \nWEBFLOW_API_TOKEN=tok-123456789\n");
    testing_support::LogCapture log;
    EXPECT_EQ(initializeError(), QString());
    EXPECT_TRUE(EnvLoader::isLoaded());
    EXPECT_EQ(log.lines(), (QStringList{"✅ [EnvLoader] RELEASE MODE - Loaded .env file",
                                        "✅ [ENV] Environment validation passed",
                                        "  - SUPABASE_URL: https://abcdefghijklmnop.supab..."}));
    EXPECT_EQ(EnvLoader::getRequired("SUPABASE_ANON_KEY"), validKey);

    // A second initialize neither reloads nor validates again.
    testing_support::LogCapture again;
    EXPECT_EQ(initializeError(), QString());
    EXPECT_TRUE(again.lines().isEmpty());
}

TEST_F(EnvLoaderTest, MissingFileFailsWithTheCriticalMessageAndStaysUnloaded) {
    const QString error = initializeError();
    EXPECT_TRUE(error.startsWith("🚨 CRITICAL SECURITY ERROR 🚨\n\nThe .env file is missing or corrupted in RELEASE mode!\n"));
    // Only what the app reads: the outside services' keys live on the server.
    EXPECT_TRUE(error.contains("Required environment variables:\n- SUPABASE_URL\n- SUPABASE_ANON_KEY\n"
                               "- SUPABASE_FUNCTIONS_BASE\n\nError: "));
    EXPECT_TRUE(error.endsWith('\n'));
    EXPECT_FALSE(EnvLoader::isLoaded());
    try {
        EnvLoader::getRequired("SUPABASE_URL");
        FAIL();
    } catch (const EnvError &e) {
        EXPECT_STREQ(e.what(), "EnvLoader not initialized. Call EnvLoader.initialize() first.");
    }
    EXPECT_FALSE(EnvLoader::getBool("ENABLE_PUSH"));
}

TEST_F(EnvLoaderTest, EmptyFileCountsAsMissing) {
    writeEnv("  \n\n");
    EXPECT_TRUE(initializeError().startsWith("🚨 CRITICAL SECURITY ERROR 🚨"));
    EXPECT_FALSE(EnvLoader::isLoaded());
}

TEST_F(EnvLoaderTest, ValidationFailuresKeepTheValuesReadable) {
    struct Case {
        QString env;
        QString error;
    };
    const QList<Case> cases = {
        {"SUPABASE_ANON_KEY=" + validKey, "Missing required ENV variable: SUPABASE_URL"},
        {"SUPABASE_URL=https://x.supabase.co\nSUPABASE_ANON_KEY=", "Missing required ENV variable: SUPABASE_ANON_KEY"},
        {"SUPABASE_URL=http://x.supabase.co\nSUPABASE_ANON_KEY=" + validKey,
         "Invalid SUPABASE_URL format: http://x.supabase.co"},
        {"SUPABASE_URL=https://evil.example/?supabase.co\nSUPABASE_ANON_KEY=" + validKey,
         "Invalid SUPABASE_URL format: https://evil.example/?supabase.co"},
        {"SUPABASE_URL=https://supabase.co.evil.example\nSUPABASE_ANON_KEY=" + validKey,
         "Invalid SUPABASE_URL format: https://supabase.co.evil.example"},
        {"SUPABASE_URL=http://127.0.0.1:54321\nSUPABASE_ANON_KEY=" + validKey,
         "Invalid SUPABASE_URL format: http://127.0.0.1:54321"},
        {"SUPABASE_URL=https://x.supabase.co\nSUPABASE_ANON_KEY=notajwt", "Invalid SUPABASE_ANON_KEY format"},
    };
    for (const Case &c : cases) {
        EnvLoader::resetForTesting();
        EnvLoader::setAllowLoopbackBackend(false);
        writeEnv(c.env);
        EXPECT_EQ(initializeError(), c.error) << c.env.toStdString();
        EXPECT_TRUE(EnvLoader::isLoaded());
    }
    // The last case's values are still there for start-up to go on with.
    EXPECT_EQ(EnvLoader::getRequired("SUPABASE_URL"), "https://x.supabase.co");
}

TEST_F(EnvLoaderTest, LoopbackBackendPassesOnlyWhereAllowed) {
    writeEnv("SUPABASE_URL=http://127.0.0.1:54321\nSUPABASE_ANON_KEY=" + validKey);
    EnvLoader::setAllowLoopbackBackend(true);
    EXPECT_EQ(initializeError(), QString());
}

TEST_F(EnvLoaderTest, GetRequiredAndGetBool) {
    writeEnv("SUPABASE_URL=https://x.supabase.co\nSUPABASE_ANON_KEY=" + validKey +
             "\nEMPTY=\nA= Yes \nB=enabled\nC=ON\nD=1\nE=0");
    ASSERT_EQ(initializeError(), QString());
    for (const char *key : {"EMPTY", "ABSENT"}) {
        try {
            EnvLoader::getRequired(key);
            FAIL() << key;
        } catch (const EnvError &e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("Required environment variable %1 not found").arg(key));
        }
    }
    const QList<std::pair<const char *, bool>> bools = {{"A", true},  {"B", false}, {"C", true},     {"D", true},
                                                          {"E", false}, {"EMPTY", false}, {"ABSENT", false}};
    for (const auto &[key, expected] : bools)
        EXPECT_EQ(EnvLoader::getBool(key), expected) << key;
}

TEST(DotEnv, ParsesCommentsQuotesExportAndInterpolation) {
    const auto env = DotEnv::parse("# comment\n"
                                   "export A=1\n"
                                   "B = two words # trailing comment\n"
                                   "C='single $A # kept'\n"
                                   "D=\"double $A\\n${B}\"\n"
                                   "E=x=y\n"
                                   "not a pair\n"
                                   "F=hash#inside\r\n");
    EXPECT_EQ(env.value("A"), "1");
    EXPECT_EQ(env.value("B"), "two words");
    EXPECT_EQ(env.value("C"), "single $A # kept");
    EXPECT_EQ(env.value("D"), "double 1\ntwo words");
    EXPECT_EQ(env.value("E"), "x=y");
    EXPECT_EQ(env.value("F"), "hash#inside");
    EXPECT_EQ(env.size(), 6);
}
