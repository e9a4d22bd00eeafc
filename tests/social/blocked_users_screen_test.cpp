// The blocked-users screen over the scripted back end: its rows with and without a profile and a
// picture, the empty state, and what an unblock does when it works, fails or is cancelled, with
// screenshots.

#include "social_scripted_backend.h"

#include "features/social/blocked_users_provider.h"
#include "features/social/blocked_users_screen.h"

#include "core/detached.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "toolkit/provider.h"
#include "ui/orvanta_theme.h"
#include "widgets/network_image.h"

#include "test_support.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace social_testing;
using testing_support::pump;
using testing_support::saveScreenshot;
using testing_support::waitUntil;

namespace {

const QString kWithPicture = QStringLiteral("b1000000-0000-4000-8000-000000000001");
const QString kNoPicture = QStringLiteral("b1000000-0000-4000-8000-000000000002");
const QString kNoProfile = QStringLiteral("b1000000-0000-4000-8000-000000000003");
const QString kBlankPicture = QStringLiteral("b1000000-0000-4000-8000-000000000004");

QByteArray avatarPng() {
    QImage image(96, 96, QImage::Format_RGB32);
    image.fill(QColor(0x2E, 0x7D, 0x32));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data();
}

class BlockedUsersScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        NetworkImage::setCacheFolderForTesting(cache.path());
        backend.serve();
        backend.server.setHandler([this](const Request &r) { return answer(r); });
        backend.signIn();
    }
    void TearDown() override {
        root.reset();
        pump(10);
        NetworkImage::setCacheFolderForTesting({});
        QLocale::setDefault(QLocale(QLocale::English));
        supabase::SupabaseClient::dispose();
    }

    Reply answer(const Request &r) {
        const QString path = r.path();
        if (path == "/rest/v1/user_blocks" && r.method == "GET") {
            QJsonArray rows;
            for (const QString &id : blockedIds)
                rows.append(QJsonObject{{"blocked_user_id", id}});
            return json(200, rows);
        }
        if (path == "/rest/v1/user_blocks" && r.method == "DELETE") {
            if (unblockFails)
                return refusal();
            // Answers the removed rows, as the service does when they are asked for.
            const QString id = r.query("blocked_user_id").mid(3);
            QJsonArray removed;
            if (blockedIds.removeAll(id) > 0)
                removed.append(QJsonObject{{"blocked_user_id", id}});
            return json(200, removed);
        }
        if (path == "/rest/v1/community_profiles")
            return json(200, profiles);
        if (path == "/rest/v1/member_avatars")
            return avatarsFail ? refusal() : json(200, avatars);
        if (path == "/storage/v1/object/public/avatars/ola.png") {
            Reply reply;
            reply.body = avatarPng();
            reply.contentType = "image/png";
            return reply;
        }
        return backend.answer(r);
    }

    // The screen pushed on a navigator in a window in `language`, loaded.
    BlockedUsersScreen *open(const char *language = "en") {
        root = std::make_unique<QWidget>();
        root->resize(480, 640);
        root->setLocale(QLocale(QString::fromLatin1(language)));
        // A screen builds its texts before it is placed under the window, as the app's default.
        QLocale::setDefault(QLocale(QString::fromLatin1(language)));
        auto *scope = new ProviderScope(root.get());
        scope->provideValue<BlockedUsersProvider>(&provider);
        auto *layout = new QVBoxLayout(root.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto *navigator = new Navigator(root.get());
        layout->addWidget(navigator);
        navigator->addRoute("/", [](const QVariant &) { return new QLabel("settings"); });
        navigator->pushNamed("/");
        root->show();
        auto *screen = new BlockedUsersScreen;
        bool loaded = false;
        QObject::connect(screen, &BlockedUsersScreen::loaded, screen, [&] { loaded = true; });
        runDetached([](Navigator *n, QWidget *page) -> QCoro::Task<> {
            co_await n->push(page);
        }(navigator, screen));
        EXPECT_TRUE(waitUntil([&] { return loaded; }));
        pump(20);
        return screen;
    }

    static QString textOf(QWidget *tile, const char *name) {
        auto *label = tile ? tile->findChild<QLabel *>(name) : nullptr;
        return label ? label->text() : QStringLiteral("<none>");
    }

    // Clicks a tile's button and then one of the dialog's; answers when the unblock has ended.
    void unblock(BlockedUsersScreen *screen, const QString &userId, const char *dialogButton) {
        QWidget *tile = screen->tileOf(userId);
        ASSERT_TRUE(tile);
        QTest::mouseClick(tile->findChild<QPushButton *>("blockedUserUnblock"), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return currentBarrierDialog(screen) != nullptr; }));
        auto *button = currentBarrierDialog(screen)->findChild<QPushButton *>(dialogButton);
        ASSERT_TRUE(button);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    testing_support::TemporaryPreferences prefs;
    QTemporaryDir cache;
    SocialBackend backend;
    BlockedUsersProvider provider;
    std::unique_ptr<QWidget> root;
    QStringList blockedIds{kWithPicture, kNoPicture, kNoProfile, kBlankPicture};
    QJsonArray profiles{QJsonObject{{"user_id", kWithPicture}, {"nickname", "ola_fx"}},
                        QJsonObject{{"user_id", kNoPicture}, {"nickname", "tomek"}},
                        QJsonObject{{"user_id", kBlankPicture}, {"nickname", "   "}}};
    QJsonArray avatars;
    bool unblockFails = false;
    bool avatarsFail = false;
};

} // namespace

TEST(BlockedUsersRows, ProfilesAndAvatarsPerIdInTheProvidersOrder) {
    social::UserProfile ola;
    ola.nickname = QStringLiteral("ola_fx");
    social::UserProfile blank;
    blank.nickname = QStringLiteral("  ");
    const ProfilesRepository::ById<social::UserProfile> profiles{{"b", std::nullopt}, {"a", ola}, {"c", blank}};
    const ProfilesRepository::ById<QString> avatars{
        {"a", QStringLiteral("http://127.0.0.1/a.png")}, {"b", QStringLiteral("   ")}, {"c", std::nullopt}};
    const auto rows = BlockedUsersScreen::rowsFor({"a", "b", "c", "d"}, profiles, avatars);
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0], (BlockedUserInfo{"a", "ola_fx", "http://127.0.0.1/a.png", "ola_fx"}));
    EXPECT_EQ(rows[1], (BlockedUserInfo{"b", std::nullopt, std::nullopt, std::nullopt})); // blank address: none
    EXPECT_EQ(rows[2], (BlockedUserInfo{"c", std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_EQ(rows[3], (BlockedUserInfo{"d", std::nullopt, std::nullopt, std::nullopt})); // absent from both reads
}

TEST_F(BlockedUsersScreenTest, RowsWithAndWithoutProfileAndPicture) {
    const QString picture = backend.server.url().toString(QUrl::StripTrailingSlash) +
                            QStringLiteral("/storage/v1/object/public/avatars/ola.png");
    avatars = QJsonArray{QJsonObject{{"id", kWithPicture}, {"avatar_url", picture}},
                         QJsonObject{{"id", kBlankPicture}, {"avatar_url", "   "}}};
    for (const char *language : {"en", "pl"}) {
        const bool polish = QByteArray(language) == "pl";
        BlockedUsersScreen *screen = open(language);
        ASSERT_EQ(screen->rows().size(), 4);
        EXPECT_EQ(screen->rows().at(0).userId, kWithPicture);

        QWidget *ola = screen->tileOf(kWithPicture);
        EXPECT_EQ(textOf(ola, "blockedUserName"), QStringLiteral("ola_fx"));
        EXPECT_EQ(textOf(ola, "blockedUserNickname"), QStringLiteral("@ola_fx"));
        EXPECT_TRUE(waitUntil([&] {
            return ola->findChild<QWidget *>("blockedUserAvatar")->property("avatarState").toString() == "picture";
        }));
        QWidget *tomek = screen->tileOf(kNoPicture);
        EXPECT_EQ(textOf(tomek, "blockedUserNickname"), QStringLiteral("@tomek"));
        EXPECT_EQ(tomek->findChild<QWidget *>("blockedUserAvatar")->property("avatarState").toString(), "none");
        for (const QString &id : {kNoProfile, kBlankPicture}) {
            QWidget *tile = screen->tileOf(id);
            EXPECT_EQ(textOf(tile, "blockedUserName"), polish ? u"Użytkownik" : u"User");
            EXPECT_EQ(textOf(tile, "blockedUserNickname"), QStringLiteral("<none>"));
            EXPECT_EQ(tile->findChild<QWidget *>("blockedUserAvatar")->property("avatarState").toString(), "none");
        }
        EXPECT_EQ(ola->findChild<QPushButton *>("blockedUserUnblock")->text(), polish ? u"Odblokuj" : u"Unblock");
        pump(100);
        saveScreenshot(root.get(), QStringLiteral("blocked_users_rows_") + language);
    }
}

TEST_F(BlockedUsersScreenTest, AFailedAvatarReadCostsTheRowsOnlyTheirPictures) {
    avatars = QJsonArray{QJsonObject{{"id", kWithPicture}, {"avatar_url", "https://cdn.example/ola.png"}}};
    avatarsFail = true;
    BlockedUsersScreen *screen = open();
    ASSERT_EQ(screen->rows().size(), 4);
    QWidget *ola = screen->tileOf(kWithPicture);
    EXPECT_EQ(textOf(ola, "blockedUserName"), QStringLiteral("ola_fx"));
    EXPECT_EQ(ola->findChild<QWidget *>("blockedUserAvatar")->property("avatarState").toString(), "none");
}

TEST_F(BlockedUsersScreenTest, EmptyStateInBothLanguages) {
    blockedIds.clear();
    for (const char *language : {"en", "pl"}) {
        BlockedUsersScreen *screen = open(language);
        EXPECT_TRUE(screen->rows().isEmpty());
        auto *title = screen->findChild<QLabel *>("blockedUsersEmptyTitle");
        ASSERT_TRUE(title && title->isVisible());
        const bool polish = QByteArray(language) == "pl";
        EXPECT_EQ(title->text(), polish ? u"Brak zablokowanych użytkowników" : u"No blocked users");
        EXPECT_EQ(screen->findChild<QLabel *>("blockedUsersEmptyText")->text(),
                  polish ? u"Gdy zablokujesz kogoś, pojawi się tutaj. Możesz odblokować użytkowników w każdej "
                           u"chwili."
                         : u"When you block someone, they will appear here. You can unblock users at any time.");
        // No ids: no profile or avatar reads.
        EXPECT_EQ(backend.count("/rest/v1/community_profiles"), 0);
        saveScreenshot(root.get(), QStringLiteral("blocked_users_empty_") + language);
    }
}

TEST_F(BlockedUsersScreenTest, UnblockCancelledFailedAndDone) {
    BlockedUsersScreen *screen = open();
    bool finished = false;
    QObject::connect(screen, &BlockedUsersScreen::unblockFinished, screen, [&] { finished = true; });

    unblock(screen, kNoPicture, "unblockCancel");
    pump(50);
    EXPECT_FALSE(finished);
    EXPECT_EQ(screen->rows().size(), 4);
    for (const Request &r : backend.server.requests())
        EXPECT_NE(r.method, "DELETE");

    unblockFails = true;
    unblock(screen, kNoPicture, "unblockConfirm");
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_TRUE(screen->tileOf(kNoPicture));
    ASSERT_TRUE(SnackBar::current(screen));
    EXPECT_EQ(SnackBar::current(screen)->text(), QStringLiteral("Failed to unblock user"));
    EXPECT_EQ(SnackBar::current(screen)->background(), OrvantaTheme::error);

    finished = false;
    unblockFails = false;
    unblock(screen, kNoPicture, "unblockConfirm");
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    pump(20);
    EXPECT_FALSE(screen->tileOf(kNoPicture));
    EXPECT_EQ(screen->rows().size(), 3);
    EXPECT_FALSE(provider.isUserBlocked(kNoPicture));
    EXPECT_EQ(SnackBar::current(screen)->text(), QStringLiteral("User has been unblocked"));
    EXPECT_EQ(SnackBar::current(screen)->background(), OrvantaTheme::secondary);
}
