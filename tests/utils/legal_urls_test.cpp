#include "utils/legal_urls.h"

#include <QWidget>

#include "test_support.h"

#include <gtest/gtest.h>

TEST(LegalUrls, PolishPagesForPolishLocalesEnglishForAnyOther) {
    LegalUrls::setSite(QStringLiteral("https://example.test/"));
    EXPECT_EQ(LegalUrls::termsUrl(QLocale("pl_PL")), "https://example.test/pl/terms");
    EXPECT_EQ(LegalUrls::privacyUrl(QLocale("pl")), "https://example.test/pl/privacy");
    EXPECT_EQ(LegalUrls::termsUrl(QLocale("de")), "https://example.test/en/terms");
    EXPECT_EQ(LegalUrls::privacyUrl(QLocale("en_GB")), "https://example.test/en/privacy");

    QWidget screen;
    screen.setLocale(QLocale("pl_PL"));
    EXPECT_EQ(LegalUrls::termsUrlOf(&screen), "https://example.test/pl/terms");
    LegalUrls::setSite(QString());
    EXPECT_TRUE(LegalUrls::termsUrl(QLocale("en")).endsWith("/en/terms"));
}
