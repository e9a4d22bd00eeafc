// The social page's parts over the scripted back end: the room card's accents and press, the mute
// settings and their dialog, the chat terms gate and screen, the presence count and the friends and
// rooms holders.

#include "social_scripted_backend.h"

#include "features/chat/chat_notifications_modal.h"
#include "features/chat/chat_room_card.h"
#include "features/chat/chat_terms.h"
#include "features/chat/chat_terms_screen.h"
#include "features/social/friends_controller.h"
#include "features/social/friends_repository.h"
#include "features/social/social_provider.h"
#include "services/chat_notifications_service.h"
#include "services/online_presence_service.h"
#include "supabase/backend_error.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "ui/orvanta_theme.h"

#include "core/detached.h"
#include "test_support.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace social_testing;
using testing_support::pump;
using testing_support::runTask;
using testing_support::saveScreenshot;
using testing_support::waitUntil;

namespace {

class SocialParts : public ::testing::Test {
protected:
    void SetUp() override { backend.serve(); }
    void TearDown() override {
        root.reset();
        pump(10);
        OnlinePresenceService::instance().dispose();
        supabase::SupabaseClient::dispose();
    }

    // A window in `language` with a navigator whose first page is a plain label.
    Navigator *window(QSize size, const char *language = "en") {
        root = std::make_unique<QWidget>();
        root->resize(size);
        root->setLocale(QLocale(QString::fromLatin1(language)));
        auto *layout = new QVBoxLayout(root.get());
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(root.get());
        layout->addWidget(navigator);
        navigator->addRoute("/", [](const QVariant &) { return new QLabel("home"); });
        navigator->pushNamed("/");
        root->show();
        pump(20);
        return navigator;
    }

    ChatTermsScreen *termsOnTop() const {
        return navigator && navigator->currentRoute()
                   ? qobject_cast<ChatTermsScreen *>(navigator->currentRoute()->page.data())
                   : nullptr;
    }

    // Starts the gate; the answer lands in `answer` when it completes.
    void startGate(std::optional<bool> &answer) {
        answer.reset();
        auto gate = [](QWidget *context, std::optional<bool> *out) -> QCoro::Task<> {
            *out = co_await ensureChatTermsAccepted(context);
        };
        runDetached(gate(navigator, &answer));
    }

    void scrollToEnd(ChatTermsScreen *screen, int short_ = 0) {
        QScrollBar *bar = screen->scrollArea()->verticalScrollBar();
        bar->setValue(bar->maximum() - short_);
        pump(10);
    }

    SocialBackend backend;
    std::unique_ptr<QWidget> root;
    Navigator *navigator = nullptr;
};

} // namespace

// --- room card ----------------------------------------------------------------------------------

TEST(ChatRoomCardTest, TheAccentFollowsTheFirstMatchingRuleOfTheName) {
    const struct {
        const char *name;
        QColor accent;
    } cases[] = {{"📢 Kanał nadawczy", OrvantaTheme::roomBroadcast},
                 {"📢 Broadcast channel", OrvantaTheme::roomBroadcast},
                 {"OGŁOSZENIA", OrvantaTheme::roomBroadcast},
                 {"💬 Dyskusja Premium", OrvantaTheme::roomPremium},
                 {"💬 Premium Discussion", OrvantaTheme::roomPremium},
                 {"📈 Analizy grupowe", OrvantaTheme::roomAnalysis},
                 {"📈 Group analysis", OrvantaTheme::roomAnalysis},
                 {"💬 Dyskusja FREE", OrvantaTheme::roomDiscussion},
                 {"💬 FREE Discussion", OrvantaTheme::roomDiscussion},
                 {"", OrvantaTheme::primary},
                 {"Wyniki", OrvantaTheme::primary}};
    for (const auto &c : cases) {
        ChatRoomCard card(ChatRoom{"id", QString::fromUtf8(c.name), "group"}, {});
        EXPECT_EQ(card.accent(), c.accent) << c.name;
    }
    EXPECT_EQ(OrvantaTheme::roomBroadcast.rgb(), 0xFFE07850u);
    EXPECT_EQ(OrvantaTheme::roomPremium.rgb(), 0xFF9966CCu);
    EXPECT_EQ(OrvantaTheme::roomAnalysis.rgb(), 0xFF4DA6CCu);
    EXPECT_EQ(OrvantaTheme::roomDiscussion.rgb(), 0xFF4CAF50u);
}

TEST(ChatRoomCardTest, OnlyAReleaseOverTheCardTapsAndAnyReleaseRestoresItsSize) {
    QWidget root;
    root.resize(400, 120);
    int taps = 0;
    auto *card = new ChatRoomCard(ChatRoom{"r1", "💬 Dyskusja FREE", "public"}, [&] { ++taps; }, &root);
    card->setGeometry(10, 10, 380, 68);
    root.show();
    pump(10);

    QTest::mousePress(card, Qt::LeftButton, {}, QPoint(50, 30));
    pump(ChatRoomCard::pressMs + 80);
    EXPECT_TRUE(card->isPressed());
    EXPECT_DOUBLE_EQ(card->scale(), ChatRoomCard::pressedScale);
    QTest::mouseRelease(card, Qt::LeftButton, {}, QPoint(500, 30)); // let go elsewhere: cancelled
    pump(ChatRoomCard::pressMs + 80);
    EXPECT_EQ(taps, 0);
    EXPECT_FALSE(card->isPressed());
    EXPECT_DOUBLE_EQ(card->scale(), 1.0);

    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(50, 30));
    EXPECT_EQ(taps, 1);
}

// --- mute settings ------------------------------------------------------------------------------

TEST_F(SocialParts, MuteReadsKeepAllEightKeysAndApplyRowsByTheirLowerCaseKey) {
    const auto read = [] { return runTask(ChatNotificationsService::getMuteSettings()); };
    auto settings = read(); // signed out: no read at all
    EXPECT_EQ(backend.count("/rest/v1/chat_channel_mute"), 0);
    ASSERT_EQ(settings.size(), 8);

    backend.signIn();
    backend.muteRows = QJsonArray{QJsonObject{{"channel_id", "OGLOSZENIA"}, {"is_muted", true}},
                                  QJsonObject{{"channel_id", "analizy"}, {"is_muted", true}},
                                  QJsonObject{{"channel_id", "nieznany"}, {"is_muted", true}},
                                  QJsonObject{{"channel_id", QJsonValue::Null}, {"is_muted", true}}};
    settings = read();
    QStringList keys;
    QStringList muted;
    for (const auto &[key, isMuted] : settings) {
        keys.append(key);
        if (isMuted)
            muted.append(key);
    }
    EXPECT_EQ(keys, ChatNotificationsService::channelKeys());
    EXPECT_EQ(muted, (QStringList{"ogloszenia", "analizy"}));

    // A flag that is not a flag, or a failed read: every channel reads as not muted.
    backend.muteRows = QJsonArray{QJsonObject{{"channel_id", "wyniki"}, {"is_muted", "yes"}},
                                  QJsonObject{{"channel_id", "analizy"}, {"is_muted", true}}};
    for (bool fails : {false, true}) {
        backend.muteReadFails = fails;
        for (const auto &entry : read())
            EXPECT_FALSE(entry.second) << entry.first.toStdString();
    }

    EXPECT_EQ(ChatNotificationsService::getAvailableChannels().size(), 7);
    EXPECT_FALSE(ChatNotificationsService::getAvailableChannels().contains("wyniki"));
    EXPECT_EQ(ChatNotificationsService::getChannelDisplayName("orvanta_ai_tradingroom"), "🤖 Orvanta AI");
    EXPECT_EQ(ChatNotificationsService::getChannelDisplayName("Inny"), "Inny");
}

TEST_F(SocialParts, AMuteWriteSendsTheLowerCaseKeyAndRaisesItsFailure) {
    EXPECT_THROW(runTask(ChatNotificationsService::updateMuteSetting("analizy", true)), std::exception)
        << "nobody signed in";
    EXPECT_EQ(backend.count("/rest/v1/rpc/upsert_chat_channel_mute"), 0);
    backend.signIn();
    runTask(ChatNotificationsService::updateMuteSetting("Velko_TradingRoom", true));
    const auto bodies = backend.bodiesOf("/rest/v1/rpc/upsert_chat_channel_mute");
    ASSERT_EQ(bodies.size(), 1);
    EXPECT_EQ(bodies[0].value("p_channel_id").toString(), "velko_tradingroom");
    EXPECT_EQ(bodies[0].value("p_user_id").toString(), kUserId);
    EXPECT_TRUE(bodies[0].value("p_is_muted").toBool());
    backend.muteWriteFails = true;
    EXPECT_THROW(runTask(ChatNotificationsService::updateMuteSetting("analizy", false)), std::exception);
}

TEST_F(SocialParts, TheDialogSavesOneSwitchAtATimeAndTurnsAFailedOneBack) {
    backend.signIn();
    backend.muteRows = QJsonArray{QJsonObject{{"channel_id", "community"}, {"is_muted", true}}};
    window(QSize(900, 700));
    auto *modal = new ChatNotificationsModal;
    runDetached([](QWidget *context, QWidget *content) -> QCoro::Task<> {
        co_await showBarrierDialog(context, content);
    }(navigator, modal));
    ASSERT_TRUE(waitUntil([&] { return !modal->isLoading(); }));
    EXPECT_TRUE(modal->switchOf("ogloszenia")->isChecked()) << "no row: notifications on";
    EXPECT_FALSE(modal->switchOf("community")->isChecked());
    EXPECT_EQ(modal->switchOf("wyniki"), nullptr) << "not offered";

    // Off stores muted = true; while the save runs no other switch can change.
    backend.muteWriteDelayMs = 300;
    modal->switchOf("ogloszenia")->click();
    EXPECT_TRUE(modal->isSaving());
    EXPECT_TRUE(modal->isMuted("ogloszenia"));
    EXPECT_EQ(modal->switchOf("analizy"), nullptr) << "a spinner in place of every switch";
    modal->updateSetting("analizy", true);
    ASSERT_TRUE(waitUntil([&] { return !modal->isSaving(); }));
    EXPECT_FALSE(modal->isMuted("analizy"));
    auto bodies = backend.bodiesOf("/rest/v1/rpc/upsert_chat_channel_mute");
    ASSERT_EQ(bodies.size(), 1);
    EXPECT_EQ(bodies[0].value("p_channel_id").toString(), "ogloszenia");
    EXPECT_TRUE(bodies[0].value("p_is_muted").toBool());
    EXPECT_FALSE(modal->switchOf("ogloszenia")->isChecked());

    // A refused save turns the switch back, says so in red and leaves the others alone.
    backend.muteWriteDelayMs = 0;
    backend.muteWriteFails = true;
    modal->switchOf("community")->click();
    ASSERT_TRUE(waitUntil([&] { return !modal->isSaving(); }));
    EXPECT_TRUE(modal->isMuted("community"));
    EXPECT_FALSE(modal->switchOf("community")->isChecked());
    EXPECT_TRUE(modal->isMuted("ogloszenia"));
    SnackBar *bar = SnackBar::current(modal);
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->text().startsWith("Error saving setting: ")) << bar->text().toStdString();
    EXPECT_EQ(bar->background(), SnackBar::errorRed);
}

TEST_F(SocialParts, EverySwitchIsReachableInTheSmallestDialog) {
    backend.signIn();
    for (const char *language : {"pl", "en"}) {
        window(QSize(ChatNotificationsModal::maxWidth, ChatNotificationsModal::maxHeight), language);
        auto *modal = new ChatNotificationsModal(root.get());
        modal->setGeometry(0, 0, ChatNotificationsModal::maxWidth, ChatNotificationsModal::maxHeight);
        modal->show();
        ASSERT_TRUE(waitUntil([&] { return !modal->isLoading(); }));
        pump(20);
        saveScreenshot(modal, QStringLiteral("chat_notifications_modal_%1").arg(QLatin1String(language)));
        QScrollArea *scroll = modal->scrollArea();
        for (const QString &key : ChatNotificationsService::getAvailableChannels()) {
            QAbstractButton *toggle = modal->switchOf(key);
            ASSERT_TRUE(toggle) << key.toStdString();
            scroll->ensureWidgetVisible(toggle);
            pump(5);
            const QRect shown(toggle->mapTo(scroll->viewport(), QPoint(0, 0)), toggle->size());
            EXPECT_TRUE(scroll->viewport()->rect().contains(shown)) << key.toStdString();
        }
        const QString last = ChatNotificationsService::getAvailableChannels().last();
        QTest::mouseClick(modal->switchOf(last), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !modal->isSaving(); }));
        EXPECT_TRUE(modal->isMuted(last));
    }
}

// --- chat terms ---------------------------------------------------------------------------------

TEST_F(SocialParts, TheGateAnswersWithoutAScreenWhenSignedOutOrAccepted) {
    window(QSize(800, 600));
    std::optional<bool> answer;
    startGate(answer);
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(*answer);
    EXPECT_EQ(backend.count("/rest/v1/rpc/get_chat_terms_accepted"), 0);
    EXPECT_FALSE(runTask(readChatTermsAccepted()));

    backend.signIn();
    for (const QJsonValue &notTrue : {QJsonValue(QStringLiteral("true")), QJsonValue(1), QJsonValue()}) {
        backend.termsAnswer = notTrue;
        EXPECT_FALSE(runTask(readChatTermsAccepted())) << "only a literal true counts";
    }
    backend.termsAnswer = true;
    startGate(answer);
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_TRUE(*answer);
    EXPECT_EQ(navigator->depth(), 1) << "no terms screen";
    EXPECT_TRUE(runTask(readChatTermsAccepted()));
    backend.termsCheckFails = true;
    EXPECT_THROW(runTask(readChatTermsAccepted()), supabase::BackendError);
}

TEST_F(SocialParts, TheTermsScreenCloseEndsTheGateAsTheButtonSays) {
    backend.signIn();
    window(QSize(900, 500));
    enum class Close { Reject, Back, Escape, Accept };
    // A failed check opens no terms screen (the chat says the server cannot be reached instead).
    const struct {
        Close close;
        bool expected;
    } cases[] = {{Close::Reject, false}, {Close::Back, false}, {Close::Escape, false}, {Close::Accept, true}};
    for (const auto &c : cases) {
        backend.termsAnswer = false;
        std::optional<bool> answer;
        startGate(answer);
        ASSERT_TRUE(waitUntil([&] { return termsOnTop() != nullptr; }));
        ChatTermsScreen *screen = termsOnTop();
        pump(20);
        EXPECT_FALSE(screen->acceptButton()->isEnabled()) << "not read yet";
        switch (c.close) {
        case Close::Reject:
            screen->rejectButton()->click();
            break;
        case Close::Back:
            screen->backButton()->click();
            break;
        case Close::Escape:
            QTest::keyClick(navigator, Qt::Key_Escape);
            break;
        case Close::Accept:
            scrollToEnd(screen);
            ASSERT_TRUE(screen->acceptButton()->isEnabled());
            screen->acceptButton()->click();
            break;
        }
        ASSERT_TRUE(waitUntil([&] { return answer.has_value(); })) << int(c.close);
        EXPECT_EQ(*answer, c.expected) << int(c.close);
        EXPECT_EQ(navigator->depth(), 1);
    }
    EXPECT_EQ(backend.count("/rest/v1/rpc/set_chat_terms_accepted"), 1);
}

TEST_F(SocialParts, AcceptFollowsTheReadPositionWithin24Pixels) {
    backend.signIn();
    window(QSize(900, 500), "pl");
    std::optional<bool> answer;
    startGate(answer);
    ASSERT_TRUE(waitUntil([&] { return termsOnTop() != nullptr; }));
    ChatTermsScreen *screen = termsOnTop();
    pump(20);
    ASSERT_GT(screen->scrollArea()->verticalScrollBar()->maximum(), 100) << "the text must scroll here";
    scrollToEnd(screen, ChatTermsScreen::readToEndSlack + 1);
    EXPECT_FALSE(screen->acceptButton()->isEnabled());
    scrollToEnd(screen, ChatTermsScreen::readToEndSlack);
    EXPECT_TRUE(screen->acceptButton()->isEnabled());
    screen->scrollArea()->verticalScrollBar()->setValue(0);
    pump(10);
    EXPECT_FALSE(screen->acceptButton()->isEnabled()) << "scrolled back up";
    saveScreenshot(root.get(), "chat_terms_pl_top");
    screen->backButton()->click();
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));

    // A window that shows the whole text offers Accept at once.
    root->resize(1400, 3000);
    startGate(answer);
    ASSERT_TRUE(waitUntil([&] { return termsOnTop() != nullptr; }));
    screen = termsOnTop();
    EXPECT_TRUE(waitUntil([&] { return screen->acceptButton()->isEnabled(); }, 1000));
    EXPECT_EQ(screen->scrollArea()->verticalScrollBar()->maximum(), 0);
    screen->rejectButton()->click();
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
}

TEST_F(SocialParts, AFailedSaveStaysForAnotherTryAndBackDuringASaveOpensNothing) {
    backend.signIn();
    window(QSize(ChatNotificationsModal::maxWidth, ChatNotificationsModal::maxHeight));
    std::optional<bool> answer;
    startGate(answer);
    ASSERT_TRUE(waitUntil([&] { return termsOnTop() != nullptr; }));
    ChatTermsScreen *screen = termsOnTop();
    pump(20);
    saveScreenshot(root.get(), "chat_terms_en_480x520");
    EXPECT_TRUE(screen->findChild<QWidget *>("terms_text")->isVisible());

    backend.termsSaveFails = true;
    scrollToEnd(screen);
    screen->acceptButton()->click();
    ASSERT_TRUE(waitUntil([&] { return screen->errorText().has_value(); }));
    EXPECT_EQ(*screen->errorText(), "Error saving: terms") << "the one English text of the screen";
    EXPECT_FALSE(answer.has_value());
    // The error box lengthens the page once it is laid out, which may come after a scroll: scroll until
    // the end is reached again.
    ASSERT_TRUE(waitUntil([&] {
        scrollToEnd(screen);
        return screen->acceptButton()->isEnabled();
    }));
    saveScreenshot(root.get(), "chat_terms_en_error");

    // The second try, answered late; Back while it runs closes at once with no value.
    backend.termsSaveFails = false;
    backend.termsSaveDelayMs = 300;
    screen->acceptButton()->click();
    EXPECT_TRUE(screen->isBusy());
    EXPECT_FALSE(screen->errorText().has_value()) << "cleared at each attempt";
    EXPECT_FALSE(screen->rejectButton()->isEnabled());
    EXPECT_FALSE(screen->acceptButton()->isEnabled());
    screen->backButton()->click();
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(*answer);
    pump(500); // the save completes at the back end and closes nothing
    EXPECT_EQ(navigator->depth(), 1);
    EXPECT_EQ(backend.count("/rest/v1/rpc/set_chat_terms_accepted"), 2);

    // It was stored: the next attempt passes without the screen.
    startGate(answer);
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_TRUE(*answer);
    EXPECT_EQ(navigator->depth(), 1);
}

TEST(ChatTermsTextTest, TheTextIsPolishAndNamesTheSupportAddressForAppeals) {
    const QString text = ChatTermsScreen::termsMarkdown();
    EXPECT_TRUE(text.startsWith("**Regulamin czatów społeczności ORVANTA**"));
    for (const char *line : {"Pisz uprzejmie i rzeczowo.",
                             "Zgłoszenia są przeglądane nie później niż w 24 h; treści oczywiście szkodliwe usuwamy "
                             "natychmiast.",
                             "Treść zgłaszasz w aplikacji (menu wiadomości → Zgłoś).",
                             "Dane przetwarzamy zgodnie z Polityką prywatności aplikacji."})
        EXPECT_TRUE(text.contains(QString::fromUtf8(line))) << line;
    EXPECT_TRUE(text.contains("napisz w ciągu 7 dni na support@orvanta.pl (podaj nick, datę, zrzut ekranu/ID "
                              "wiadomości)."));
}

// --- presence -----------------------------------------------------------------------------------

TEST_F(SocialParts, PresenceNotifiesOnlyAChangedCountAndKeepsItOnFailure) {
    OnlinePresenceService &presence = OnlinePresenceService::instance();
    int notified = 0;
    QObject context;
    presence.addListener([&] { ++notified; }, &context);
    backend.online = 3;
    runTask(presence.initialize());
    EXPECT_EQ(presence.count(), 3);
    EXPECT_EQ(notified, 1);
    EXPECT_TRUE(presence.isRefreshing());
    runTask(presence.initialize()); // a second opening starts nothing
    EXPECT_EQ(backend.count("/rest/v1/rpc/get_online_count"), 1);

    runTask(presence.fetchOnlineCount());
    EXPECT_EQ(notified, 1) << "unchanged";
    backend.onlineFails = true;
    runTask(presence.fetchOnlineCount());
    EXPECT_EQ(presence.count(), 3);
    EXPECT_EQ(notified, 1);
    backend.onlineFails = false;
    backend.online = 0;
    runTask(presence.fetchOnlineCount());
    EXPECT_EQ(presence.count(), 0);
    EXPECT_EQ(notified, 2);
    presence.dispose();
    EXPECT_FALSE(presence.isRefreshing());
}

// --- friends and rooms holders ------------------------------------------------------------------

TEST_F(SocialParts, FriendsReadsAskNothingSignedOutAndFailAWholeAnswerWithABadRow) {
    FriendsRepository repository(supabase::SupabaseClient::instance());
    EXPECT_TRUE(runTask(repository.myFriendsIds()).isEmpty());
    EXPECT_TRUE(runTask(repository.incoming()).isEmpty());
    EXPECT_EQ(backend.count("/rest/v1/social_friend_invites") + backend.count("/rest/v1/social_friends_v"), 0);

    backend.signIn();
    const QJsonObject good{{"id", "i1"},
                           {"sender_user_id", "u2"},
                           {"receiver_user_id", kUserId},
                           {"sender_display_name", QJsonValue::Null},
                           {"sender_avatar_url", QJsonValue::Null},
                           {"created_at", "2026-12-01T10:00:00Z"},
                           {"status", "pending"}};
    backend.invites = QJsonArray{good, good};
    EXPECT_EQ(runTask(repository.incoming()).size(), 2);
    const auto &query = backend.server.requests().last();
    EXPECT_EQ(query.query("receiver_user_id"), "eq." + kUserId) << "the column the record names";
    EXPECT_EQ(query.query("order"), "created_at.desc");

    QJsonObject noReceiver = good;
    noReceiver.remove("receiver_user_id");
    QJsonObject badTime = good;
    badTime.insert("created_at", "yesterday");
    for (const QJsonObject &bad : {noReceiver, badTime}) {
        backend.invites = QJsonArray{good, bad};
        EXPECT_THROW(runTask(repository.incoming()), supabase::BackendError);
    }

    backend.friends = QJsonArray{QJsonObject{{"friend_id", "u2"}}, QJsonObject{{"friend_id", "u3"}}};
    EXPECT_EQ(runTask(repository.myFriendsIds()), (QStringList{"u2", "u3"}));

    backend.invites = QJsonArray{good, good};
    FriendsController controller(std::make_unique<FriendsRepository>(supabase::SupabaseClient::instance()));
    int notified = 0;
    controller.addListener([&] { ++notified; });
    runTask(controller.initialize());
    EXPECT_EQ(notified, 3) << "the invitations' start and end, the friends' end";
    EXPECT_FALSE(controller.error().has_value());

    // A refused read is the error, not a member without friends or invitations.
    backend.friendsFail = true;
    EXPECT_THROW(runTask(repository.myFriendsIds()), supabase::BackendError);
    EXPECT_THROW(runTask(repository.incoming()), supabase::BackendError);
    runTask(controller.loadFriends());
    EXPECT_TRUE(controller.error().has_value());
    runTask(controller.loadIncoming());
    EXPECT_TRUE(controller.error().has_value());
}

TEST_F(SocialParts, TheRoomsHolderNotifiesTwiceAndKeepsTheFailuresText) {
    SocialProvider provider(supabase::SupabaseClient::instance());
    EXPECT_EQ(provider.languageCode(), "pl");
    QList<std::optional<QString>> errorsSeen;
    provider.addListener([&] { errorsSeen.append(provider.error()); });
    runTask(provider.initialize("en"));
    EXPECT_EQ(errorsSeen.size(), 2);
    EXPECT_EQ(backend.server.requests().last().query("language"), "eq.en");
    EXPECT_FALSE(errorsSeen.last().has_value());

    backend.roomsFail = true;
    errorsSeen.clear();
    runTask(provider.initialize("pl"));
    ASSERT_EQ(errorsSeen.size(), 2);
    EXPECT_FALSE(errorsSeen.first().has_value()) << "cleared at the start";
    ASSERT_TRUE(errorsSeen.last().has_value());
    EXPECT_TRUE(errorsSeen.last()->startsWith("Błąd pobierania pokoi: ")) << errorsSeen.last()->toStdString();
}
