#include "services/url_launcher.h"
#include "services/version_check_service.h"
#include "widgets/update_dialog.h"

#include "test_support.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

TEST(VersionCheck, ComparesThreeNumericPartsThenTheBuild) {
    struct Case {
        QString local;
        QString localBuild;
        QString latest;
        int latestBuild;
        bool needed;
    };
    const QList<Case> cases = {
        {"1.4.1", "342", "1.4.1", 343, true},  {"1.4.1", "342", "1.4.1", 342, false},
        {"1.10.0", "1", "1.9.9", 99, false},   {"1.4", "1", "1.4.0", 2, true},
        {"1.4.1.7", "5", "1.4.1", 6, true},    {"1.4.1.7", "5", "1.4.1", 5, false},
        {"2.0.0", "", "1.9.9", 500, false},    {"1.0.0", "x", "1.0.0", 1, true},
        {"1.2.3", "9", "1.3", 0, true},
    };
    for (const Case &c : cases) {
        AppVersion latest;
        latest.latestVersion = c.latest;
        latest.buildNumber = c.latestBuild;
        EXPECT_EQ(VersionCheckService::isUpdateNeeded({c.local, c.localBuild}, latest), c.needed)
            << c.local.toStdString() << "+" << c.localBuild.toStdString() << " vs " << c.latest.toStdString();
    }
    AppVersion beta;
    beta.latestVersion = "1.5.0-beta";
    EXPECT_THROW(VersionCheckService::isUpdateNeeded({"1.4.0", "1"}, beta), std::invalid_argument);
}

TEST(VersionCheck, LocalVersionAndRowReading) {
    EXPECT_EQ(LocalVersion::fromProductVersion("1.4.2+17").version, "1.4.2");
    EXPECT_EQ(LocalVersion::fromProductVersion("1.4.2+17").buildNumber, "17");
    EXPECT_EQ(LocalVersion::fromProductVersion("1.4.2").buildNumber, "");
    const AppVersion empty = AppVersion::fromJson({});
    EXPECT_EQ(empty.latestVersion, "1.0.0");
    EXPECT_EQ(empty.buildNumber, 0);
    EXPECT_FALSE(empty.forceUpdate);
    EXPECT_FALSE(empty.downloadUrl);
    EXPECT_THROW(AppVersion::fromJson({{"build_number", "12"}}), std::invalid_argument);
    EXPECT_THROW(AppVersion::fromJson({{"force_update", 1}}), std::invalid_argument);
}

TEST(UpdateDialog, ForcedUpdateCannotBeDismissed) {
    QWidget window;
    window.resize(800, 600);
    window.show();
    AppVersion v;
    v.latestVersion = "2.0.0";
    auto *forced = new UpdateDialog(true, v, &window);
    forced->open();
    EXPECT_EQ(forced->findChild<QPushButton *>("update_later"), nullptr);
    QTest::keyClick(forced, Qt::Key_Escape);
    EXPECT_TRUE(forced->isVisible());
    EXPECT_FALSE(forced->close());
    QTest::mouseClick(&window, Qt::LeftButton);
    EXPECT_TRUE(forced->isVisible());
    testing_support::saveScreenshot(forced, "update_dialog_forced");

    auto *optional = new UpdateDialog(false, v, &window);
    optional->open();
    ASSERT_NE(optional->findChild<QPushButton *>("update_later"), nullptr);
    QTest::mouseClick(&window, Qt::LeftButton);
    EXPECT_FALSE(optional->isVisible()) << "a tap outside closes an optional update";
    forced->done(0);
}

TEST(UpdateDialog, OpensTheRowsAddressOrTheDefaultAndOnlyOverHttps) {
    QList<QUrl> opened;
    UrlLauncher::setOpenerForTesting([&](const QUrl &u) {
        opened << u;
        return true;
    });
    QWidget window;
    AppVersion v;
    v.downloadUrl = "";
    UpdateDialog defaultAddress(false, v, &window);
    EXPECT_TRUE(defaultAddress.downloadAddress().startsWith("https://"));
    QTest::mouseClick(defaultAddress.findChild<QPushButton *>("update_download"), Qt::LeftButton);
    v.downloadUrl = "file:///etc/passwd";
    UpdateDialog unsafe(false, v, &window);
    testing_support::LogCapture log;
    QTest::mouseClick(unsafe.findChild<QPushButton *>("update_download"), Qt::LeftButton);
    EXPECT_TRUE(log.contains("⚠️ [UPDATE_DIALOG] Cannot launch URL: file:///etc/passwd"));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().toString(), defaultAddress.downloadAddress());
    UrlLauncher::setOpenerForTesting({});
}

TEST(UpdateDialog, OpensOnlyAddressesOnTheBuildsDownloadHosts) {
    QList<QUrl> opened;
    UrlLauncher::setOpenerForTesting([&](const QUrl &u) {
        opened << u;
        return true;
    });
    QWidget window;
    const struct {
        const char *address;
        bool opens;
    } cases[] = {
        {"https://orvanta.pl/download/orvanta-2.0.zip", true},
        {"https://ORVANTA.pl/download/x.msix", true},
        {"https://evil.example/orvanta.zip", false},
        {"https://orvanta.pl.evil.example/x.zip", false},
        {"https://user@orvanta.pl/x.zip", false},
        {"https://orvanta.pl:8443/x.zip", false},
        {"http://orvanta.pl/x.zip", false},
    };
    for (const auto &c : cases) {
        opened.clear();
        AppVersion v;
        v.downloadUrl = QString::fromUtf8(c.address);
        UpdateDialog dialog(false, v, &window);
        testing_support::LogCapture log;
        QTest::mouseClick(dialog.findChild<QPushButton *>("update_download"), Qt::LeftButton);
        EXPECT_EQ(opened.size(), c.opens ? 1 : 0) << c.address;
        if (!c.opens)
            EXPECT_TRUE(log.contains("⚠️ [UPDATE_DIALOG]")) << c.address;
    }
    UrlLauncher::setOpenerForTesting({});
}
