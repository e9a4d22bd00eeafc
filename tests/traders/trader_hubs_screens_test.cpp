// The trader hubs over a scripted back end on 127.0.0.1 (empty trading rooms, the traders' profiles
// and avatars): the first trader's sign-in gate and its surviving tab, the profile card's fallbacks
// and newest answer, the contact cards, the second trader's guest guard and how-to pictures with
// the viewer, the AI persona's hub and the generic hub's states. Screenshots in both languages.

#include "fake_http_server.h"

#include "features/analyses/feeds/brastow_analyses_chat.h"
#include "features/analyses/feeds/orvanta_ai_analyses_chat.h"
#include "features/analyses/feeds/velko_analyses_chat.h"
#include "features/traders/hubs/trader_how_to_view.h"
#include "features/traders/hubs/trader_hub_brastow_screen.h"
#include "features/traders/hubs/trader_hub_orvanta_ai_screen.h"
#include "features/traders/hubs/trader_hub_parts.h"
#include "features/traders/hubs/trader_hub_screen.h"
#include "features/traders/hubs/trader_hub_velko_screen.h"
#include "features/traders/trader_hub_config.h"

#include "core/app_paths.h"
#include "core/env_loader.h"
#include "providers/auth_provider.h"
#include "services/signals_service.h"
#include "services/url_launcher.h"
#include "supabase/supabase_client.h"
#include "toolkit/navigator.h"
#include "toolkit/provider.h"
#include "widgets/gates/gate_overlay.h"

#include "test_support.h"

#include <QBuffer>
#include <QCoroTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

using namespace trader_hubs;
using supabase::ClientOptions;
using supabase::SupabaseClient;
using testing_support::FakeHttpServer;
using testing_support::pump;
using testing_support::runTask;
using testing_support::saveScreenshot;
using testing_support::waitUntil;
using Reply = FakeHttpServer::Reply;
using Request = FakeHttpServer::Request;

namespace {

const QString kUserId = QStringLiteral("6f1c2d3e-4b5a-4c6d-8e7f-0a1b2c3d4e5f");

QImage picture(int width, int height, const QColor &fill) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(fill);
    QPainter painter(&image);
    painter.setPen(QPen(QColor(0, 207, 255), 8));
    painter.drawLine(20, height - 30, width - 20, 30);
    return image;
}

QByteArray png(const QImage &image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A live feed that never changes: the first trader's feed listens to the signal lists.
struct QuietSignals {
    std::vector<std::shared_ptr<StreamController<SignalsService::ActiveRows>>> made;
    SignalsService::Source source() {
        return [this] {
            auto controller = std::make_shared<StreamController<SignalsService::ActiveRows>>(false);
            controller->add({});
            made.push_back(controller);
            return controller->stream();
        };
    }
};

class TraderHubs : public ::testing::Test {
protected:
    void SetUp() override {
        server.setHandler([this](const Request &r) { return answer(r); });
        // The application's settings: the back end, and the first trader's contact addresses (one
        // that is not https, which the launcher must refuse).
        AppPaths::setAssetsFolder(assets.path());
        QDir(assets.path()).mkpath("images");
        picture(1200, 675, QColor(13, 17, 23)).save(assets.path() + "/images/instrukcja1.png");
        picture(900, 900, QColor(30, 20, 10)).save(assets.path() + "/images/instrukcja2.png");
        QFile env(assets.path() + "/.env");
        env.open(QIODevice::WriteOnly);
        env.write(QStringLiteral("SUPABASE_URL=%1\nSUPABASE_ANON_KEY=anon-key-of-the-test\n"
                                 "ORVANTA_TRADER_VELKO_PROFILE_URL=https://instagram.demo.orvanta.test/velkofxor\n"
                                 "ORVANTA_TRADER_VELKO_TELEGRAM_URL=https://telegram.demo.orvanta.test/velkofxor\n"
                                 "ORVANTA_TRADER_VELKO_PHONE=+48 500 000 000\n"
                                 "ORVANTA_TRADER_VELKO_WHATSAPP_URL=http://whatsapp.demo.orvanta.test/48500000000\n"
                                 "ORVANTA_TRADER_BRASTOW_PROFILE_URL=https://instagram.demo.orvanta.test/brastow\n")
                      .arg(server.url().toString(QUrl::StripTrailingSlash))
                      .toUtf8());
        env.close();
        EnvLoader::resetForTesting();
        EnvLoader::setAllowLoopbackBackend(true);
        try {
            runTask(EnvLoader::initialize());
        } catch (const EnvError &) {
            // Values stay readable after a failed check.
        }
        ClientOptions options;
        options.persistSession = false;
        runTask(SupabaseClient::initialize(server.url().toString(QUrl::StripTrailingSlash), "anon-key-of-the-test",
                                           options));
        SignalsService::setSource(active.source());
        SignalsService::setClosedSource(closed.source());
        UrlLauncher::setOpenerForTesting([this](const QUrl &url) {
            launched.append(url.toString());
            return true;
        });
    }
    void TearDown() override {
        root.reset();
        pump(20);
        UrlLauncher::setOpenerForTesting({});
        SignalsService::resetSource();
        runTask(SupabaseClient::instance().removeAllChannels());
        SupabaseClient::dispose();
        EnvLoader::resetForTesting();
        AppPaths::setAssetsFolder(QString());
    }

    Reply answer(const Request &r) {
        const QString path = r.path();
        if (path == "/auth/v1/token")
            return FakeHttpServer::jsonValue(
                200, QJsonObject{{"access_token", "access-token-of-the-test"},
                                 {"refresh_token", "refresh-token-of-the-test"},
                                 {"token_type", "bearer"},
                                 {"expires_in", 3600},
                                 {"user", QJsonObject{{"id", kUserId}, {"email", "ann@example.com"}}}});
        if (path == "/auth/v1/logout")
            return FakeHttpServer::json(204, QByteArray());
        if (path == "/rest/v1/community_profiles") {
            const QString id = r.query("user_id").mid(3);
            if (failProfiles)
                return FakeHttpServer::jsonValue(500, QJsonObject{{"message", "database down"}});
            if (!profiles.contains(id))
                return FakeHttpServer::jsonValue(200, QJsonArray());
            return FakeHttpServer::jsonValue(200, QJsonArray{profiles.value(id)});
        }
        if (path.startsWith("/storage/v1/object/public/user-avatars/")) {
            if (!avatarsServed)
                return FakeHttpServer::jsonValue(404, QJsonObject{{"message", "not found"}});
            return Reply{200, png(picture(120, 120, QColor(0, 87, 255))), "image/png"};
        }
        if (path.startsWith("/rest/v1/"))
            return FakeHttpServer::jsonValue(200, QJsonArray());
        return FakeHttpServer::jsonValue(404, QJsonObject{{"message", "no such path"}});
    }

    static QJsonObject profileRow(const QString &userId, const QString &nickname, const QJsonObject &extra = {}) {
        QJsonObject row{{"user_id", userId},
                        {"member_id", QJsonValue()},
                        {"nickname", nickname},
                        {"bio", QJsonValue()},
                        {"instruments", QJsonArray()},
                        {"sessions", QJsonArray()},
                        {"strategy", QJsonValue()},
                        {"visibility", true},
                        {"country_code", QJsonValue()},
                        {"updated_at", "2026-03-10T15:00:00Z"}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            row.insert(it.key(), it.value());
        return row;
    }

    void signIn() {
        runTask(SupabaseClient::instance().auth().signInWithPassword("ann@example.com", "pw"));
        auth.notifyListeners();
        pump(20);
    }
    void signOut() {
        runTask(SupabaseClient::instance().auth().signOut());
        auth.notifyListeners();
        pump(20);
    }

    // The screen pushed over a first page of a navigator, as the routes push it.
    template <typename Screen> Screen *open(Screen *screen, const char *language, QSize size = QSize(900, 820)) {
        root = std::make_unique<QWidget>();
        root->resize(size);
        root->setLocale(QLocale(QString::fromLatin1(language)));
        auto *scope = new ProviderScope(root.get());
        scope->provideValue<AuthProvider>(&auth);
        auto *layout = new QVBoxLayout(root.get());
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(root.get());
        navigator->addRoute(QStringLiteral("/profile-gate"), [](const QVariant &) { return new QLabel("gate"); });
        layout->addWidget(navigator);
        root->show();
        navigator->push(new QLabel("home"), QStringLiteral("/home"));
        navigator->push(screen, QStringLiteral("/hub"));
        pump(60);
        return screen;
    }
    void switchLanguage(const char *language) {
        root->setLocale(QLocale(QString::fromLatin1(language)));
        pump(40);
    }
    template <typename T = QLabel> T *named(const QString &name, QWidget *in = nullptr) const {
        return (in ? in : root.get())->findChild<T *>(name);
    }
    QStringList texts(const QString &name, QWidget *in) const {
        QStringList out;
        for (QLabel *label : in->findChildren<QLabel *>(name))
            out << label->text();
        return out;
    }
    static void clickCentre(QWidget *w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

    testing_support::TemporaryPreferences prefs;
    QTemporaryDir assets;
    FakeHttpServer server;
    AuthProvider auth;
    QuietSignals active, closed;
    std::unique_ptr<QWidget> root;
    Navigator *navigator = nullptr;
    QHash<QString, QJsonObject> profiles;
    bool failProfiles = false;
    bool avatarsServed = true;
    QStringList launched;
};

} // namespace

TEST_F(TraderHubs, TheFirstTradersHubAsksAGuestToSignInAndKeepsItsTabAcrossSessions) {
    auto *hub = open(new TraderHubVelkoScreen, "pl");
    ASSERT_TRUE(hub->showsLoginPrompt());
    EXPECT_EQ(named("prompt_title", hub)->text(), QStringLiteral("Zaloguj się, aby kontynuować"));
    EXPECT_EQ(hub->tabBar(), nullptr);
    saveScreenshot(root.get(), "trader_hub_velko_prompt_pl");
    switchLanguage("en");
    EXPECT_EQ(named("prompt_title", hub)->text(), QStringLiteral("Log in to continue"));
    saveScreenshot(root.get(), "trader_hub_velko_prompt_en");

    // The button opens the gate; back without signing in, the prompt is still there.
    named<QPushButton>("prompt_login", hub)->click();
    ASSERT_TRUE(waitUntil([&] { return navigator->currentRoute()->name == "/profile-gate"; }));
    navigator->pop();
    pump(20);
    EXPECT_TRUE(hub->showsLoginPrompt());

    signIn();
    ASSERT_FALSE(hub->showsLoginPrompt());
    EXPECT_EQ(hub->currentTab(), 0);
    ASSERT_NE(hub->feed(), nullptr);
    EXPECT_EQ(hub->bodies()->currentWidget(), hub->feed());
    const QPointer<VelkoAnalysesChat> firstFeed = hub->feed();

    // Other tabs leave the feed alive, and each change asks for the profile again.
    const int asked = hub->profileCard()->requests();
    hub->tabBar()->setCurrentIndex(2);
    hub->tabBar()->setCurrentIndex(1);
    EXPECT_EQ(hub->profileCard()->requests(), asked + 2);
    EXPECT_EQ(hub->feed(), firstFeed.data());
    hub->tabBar()->setCurrentIndex(2);

    // Signing out shows the prompt at once and disposes the bodies; signing in again shows the tab
    // that was selected, with a feed of its own.
    signOut();
    EXPECT_TRUE(hub->showsLoginPrompt());
    pump(20);
    EXPECT_TRUE(firstFeed.isNull());
    signIn();
    ASSERT_FALSE(hub->showsLoginPrompt());
    EXPECT_EQ(hub->currentTab(), 2);
    EXPECT_EQ(hub->tabBar()->currentIndex(), 2);
    EXPECT_EQ(hub->bodies()->currentIndex(), 2);
    EXPECT_NE(hub->feed(), nullptr);
}

// The feed's switch answers the pointer as the window delivers it (a press, then a release, both to
// the window) and the keyboard: each button shows its view.
TEST_F(TraderHubs, TheFeedsChatAndSignalsButtonsAnswerThePointerAndTheKeyboard) {
    auto *hub = open(new TraderHubVelkoScreen, "pl");
    signIn();
    ASSERT_NE(hub->feed(), nullptr);
    VelkoAnalysesChat *feed = hub->feed();
    QWidget *signalsButton = feed->signalsButton();
    auto *chatButton = feed->findChild<QPushButton *>("feed_chat_button");
    ASSERT_NE(chatButton, nullptr);
    ASSERT_TRUE(waitUntil([&] { return signalsButton->isVisible() && !signalsButton->size().isEmpty(); }));
    const auto clickThroughWindow = [&](QWidget *target) {
        QWindow *window = root->windowHandle();
        const QPoint at = target->mapTo(root.get(), target->rect().center());
        QTest::mousePress(window, Qt::LeftButton, {}, at);
        QTest::mouseRelease(window, Qt::LeftButton, {}, at);
        pump(20);
    };
    EXPECT_TRUE(feed->showsChat());
    clickThroughWindow(signalsButton);
    EXPECT_FALSE(feed->showsChat()) << "Signals shows the signals";
    EXPECT_TRUE(named<QWidget>("feed_signals_view", hub)->isVisible());
    clickThroughWindow(chatButton);
    EXPECT_TRUE(feed->showsChat()) << "Chat shows the posts again";
    saveScreenshot(root.get(), "trader_hub_velko_chat_pl");

    // From the keyboard: both take the focus by Tab and answer Space and Enter.
    EXPECT_TRUE(signalsButton->focusPolicy() & Qt::TabFocus);
    signalsButton->setFocus(Qt::TabFocusReason);
    QTest::keyClick(signalsButton, Qt::Key_Return);
    pump(20);
    EXPECT_FALSE(feed->showsChat());
    saveScreenshot(root.get(), "trader_hub_velko_signals_pl");
    switchLanguage("en");
    saveScreenshot(root.get(), "trader_hub_velko_signals_en");
    chatButton->setFocus(Qt::TabFocusReason);
    QTest::keyClick(chatButton, Qt::Key_Space);
    pump(20);
    EXPECT_TRUE(feed->showsChat());
}

TEST_F(TraderHubs, AContactWithoutAnAddressIsNotShown) {
    QWidget page;
    auto *column = new QVBoxLayout(&page);
    const struct {
        const char *address;
        bool shown;
    } cases[] = {{"https://telegram.demo.orvanta.test/velkofxor", true}, {"", false}};
    QList<ContactCard *> cards;
    for (const auto &c : cases) {
        cards << new ContactCard(QStringLiteral("Telegram"), QStringLiteral("send"), telegramColours(),
                                 QStringLiteral("@velkofxor"), QUrl(QString::fromUtf8(c.address)), &page);
        column->addWidget(cards.back());
    }
    page.show();
    pump(10);
    for (qsizetype i = 0; i < cards.size(); ++i)
        EXPECT_EQ(cards.at(i)->isVisible(), cases[i].shown) << cases[i].address;
}

TEST_F(TraderHubs, TheFirstTradersInfoTabShowsHisProfileAndOpensOnlySecureContacts) {
    profiles.insert(TraderHubConfig::demoVelkoUserId, profileRow(TraderHubConfig::demoVelkoUserId, "VelkoFXOR",
                                                                 {{"bio", "Opcje klasyczne i futures."},
                                                                  {"instruments", QJsonArray{"Indeksy", "Forex"}},
                                                                  {"sessions", QJsonArray{"Londyn", "Nowy Jork"}},
                                                                  {"strategy", "Price Action + Opcje/Futures"}}));
    signIn();
    auto *hub = open(new TraderHubVelkoScreen, "en");
    saveScreenshot(root.get(), "trader_hub_velko_feed_en");
    hub->tabBar()->setCurrentIndex(2);
    TraderProfileCard *card = hub->profileCard();
    ASSERT_TRUE(waitUntil([&] { return card->profile().has_value() && card->avatar()->showsPicture(); }));
    pump(200); // the picture's fade
    EXPECT_EQ(named("profile_name", card)->text(), QStringLiteral("VelkoFXOR"));
    EXPECT_EQ(named("profile_handle", card)->text(), QStringLiteral("@VelkoFXOR"));
    EXPECT_EQ(texts("hub_chip", card), (QStringList{"Indices", "Forex", "London", "New York"}));
    EXPECT_EQ(named("profile_strategy", card)->text(), QStringLiteral("Price Action + Options/Futures"));
    EXPECT_TRUE(named("about_bio", hub)->text().startsWith("Velko Dorvik – CEO ORVANTA\nI have been"));
    saveScreenshot(root.get(), "trader_hub_velko_info_en");

    QStringList values;
    for (ContactCard *contact : hub->findChildren<ContactCard *>()) {
        values << contact->findChild<QLabel *>("contact_value")->text();
        clickCentre(contact);
    }
    EXPECT_EQ(values, (QStringList{"@velkofxor", "@velkofxor", "+48 500 000 000"}));
    // The phone messenger's address is not https: the launcher refuses it, silently.
    EXPECT_EQ(launched, (QStringList{"https://instagram.demo.orvanta.test/velkofxor",
                                     "https://telegram.demo.orvanta.test/velkofxor"}));

    switchLanguage("pl");
    EXPECT_EQ(texts("hub_chip", card), (QStringList{"Indeksy", "Forex", "Londyn", "Nowy Jork"}));
    EXPECT_EQ(named("profile_strategy", card)->text(), QStringLiteral("Price Action + Opcje/Futures"));
    EXPECT_TRUE(named("about_bio", hub)
                    ->text()
                    .endsWith("„Trust the process\" odzwierciedla moje podejście do rynku i biznesu."));
    saveScreenshot(root.get(), "trader_hub_velko_info_pl");
    hub->tabBar()->setCurrentIndex(1);
    EXPECT_EQ(named("rules_heading", hub)->text(), QStringLiteral("Zasady handlu Velka Dorvika"));
    EXPECT_EQ(texts("rules_section_title", hub),
              (QStringList{"Filozofia", "Styl handlu", "Proces decyzyjny", "Dyscyplina i konsekwencja"}));
    EXPECT_EQ(texts("rules_line", hub).size(), 13);
    saveScreenshot(root.get(), "trader_hub_velko_rules_pl");
    switchLanguage("en");
    EXPECT_EQ(named("rules_heading", hub)->text(), QStringLiteral("Velko Dorvik's trading rules"));
    saveScreenshot(root.get(), "trader_hub_velko_rules_en");
}

TEST_F(TraderHubs, TheProfileCardFallsBackWhenTheProfileIsMissingOrTheReadFails) {
    avatarsServed = false;
    signIn();
    for (const bool failing : {false, true}) {
        failProfiles = failing;
        testing_support::LogCapture log;
        auto *hub = open(new TraderHubVelkoScreen, "pl");
        hub->tabBar()->setCurrentIndex(2);
        TraderProfileCard *card = hub->profileCard();
        ASSERT_TRUE(waitUntil([&] { return server.countRequests("/rest/v1/community_profiles") > 0; }));
        pump(100);
        EXPECT_EQ(named("profile_name", card)->text(), QStringLiteral("Velko")) << failing;
        EXPECT_EQ(named("profile_handle", card)->text(), QStringLiteral("@velkofxor")) << failing;
        EXPECT_EQ(card->avatar()->fallback(), QStringLiteral("V"));
        EXPECT_FALSE(card->avatar()->showsPicture());
        EXPECT_TRUE(named<QWidget>("profile_details", card)->isHidden()) << failing;
        if (failing)
            EXPECT_TRUE(log.contains("❌ [PROFILES] Error fetching profile: "));
    }
}

TEST_F(TraderHubs, TheProfileCardFollowsItsNewestRequestAndKeepsWhatItShowsMeanwhile) {
    QList<std::pair<int, QString>> answers{{150, "first"}, {10, "second"}, {80, "third"}};
    int call = 0;
    const TraderProfileCard::Loader loader = [&]() -> QCoro::Task<std::optional<social::UserProfile>> {
        const auto [delay, nickname] = answers.at(call++);
        co_await QCoro::sleepFor(std::chrono::milliseconds(delay));
        social::UserProfile p;
        p.userId = "u";
        p.nickname = nickname;
        co_return p;
    };
    root = std::make_unique<QWidget>();
    auto *card = new TraderProfileCard(ProfileCardKind::Velko, QUrl(), loader, root.get());
    card->request();
    card->request();
    pump(250);
    EXPECT_EQ(named("profile_name", card)->text(), QStringLiteral("second"));
    card->request();
    pump(20);
    EXPECT_EQ(named("profile_name", card)->text(), QStringLiteral("second")) << "kept while the read runs";
    pump(150);
    EXPECT_EQ(named("profile_name", card)->text(), QStringLiteral("third"));
}

TEST_F(TraderHubs, TheSecondTradersHowToAnswersAGuestWithThePromptAndShowsAMemberItsPictures) {
    testing_support::LogCapture log;
    auto *hub = open(new TraderHubBrastowScreen, "pl");
    EXPECT_TRUE(log.contains("🔍 [BRASTOW_SIGNALS] Initializing streams for brastow_signals table"));
    EXPECT_EQ(named("hub_title", hub)->text(), QStringLiteral("Brastow"));
    saveScreenshot(root.get(), "trader_hub_brastow_feed_pl");

    hub->tabBar()->setCurrentIndex(1);
    pump(50);
    EXPECT_EQ(hub->currentTab(), 0);
    EXPECT_EQ(hub->bodies()->currentIndex(), 0);
    GateOverlay *prompt = GateOverlay::current(hub);
    ASSERT_NE(prompt, nullptr);
    saveScreenshot(root.get(), "trader_hub_brastow_guest_prompt_pl");
    prompt->close();
    pump(400);

    // Info opens for a guest; the card reads the trader's profile.
    profiles.insert(TraderHubConfig::demoBrastowUserId, profileRow(TraderHubConfig::demoBrastowUserId, "Brastow",
                                                                   {{"bio", "Moją pasją jest głoszenie dobra."},
                                                                    {"instruments", QJsonArray{"Towary"}},
                                                                    {"strategy", "Tajne przez Poufne"}}));
    hub->tabBar()->setCurrentIndex(2);
    EXPECT_EQ(hub->bodies()->currentIndex(), 2);
    TraderProfileCard *card = hub->profileCard();
    ASSERT_TRUE(waitUntil([&] { return card->profile().has_value(); })) << log.lines().join("\n").toStdString();
    EXPECT_EQ(named("profile_bio", card)->text(), QStringLiteral("Moją pasją jest głoszenie dobra."));
    EXPECT_EQ(named("profile_strategy", card)->text(), QStringLiteral("Tajne przez Poufne"));
    saveScreenshot(root.get(), "trader_hub_brastow_info_pl");
    switchLanguage("en");
    EXPECT_TRUE(named("profile_bio", card)->text().startsWith("My passion is proclaiming good"));
    EXPECT_EQ(named("profile_strategy", card)->text(), QStringLiteral("Top Secret"));
    EXPECT_TRUE(named("about_bio", hub)->text().startsWith("Brastow – A professional trader with over 7 years"));
    saveScreenshot(root.get(), "trader_hub_brastow_info_en");
    clickCentre(hub->findChild<ContactCard *>());
    EXPECT_EQ(launched, (QStringList{"https://instagram.demo.orvanta.test/brastow"}));

    // Signed in, the how-to tab opens with both pictures; a tap opens the viewer.
    const int asked = card->requests();
    signIn();
    EXPECT_EQ(card->requests(), asked + 1) << "a sign-in asks for the profile again";
    hub->tabBar()->setCurrentIndex(1);
    EXPECT_EQ(hub->bodies()->currentIndex(), 1);
    ASSERT_TRUE(waitUntil([&] { return hub->findChildren<HowToPicture *>("howto_asset_picture").size() == 2; }));
    EXPECT_NE(named("howto_warning", hub)->text().indexOf("WARNING"), -1);
    saveScreenshot(root.get(), "trader_hub_brastow_howto_en");
    switchLanguage("pl");
    ASSERT_TRUE(waitUntil([&] { return hub->findChildren<HowToPicture *>("howto_asset_picture").size() == 2; }));
    pump(50);
    saveScreenshot(root.get(), "trader_hub_brastow_howto_pl");

    HowToPicture *first = hub->findChildren<HowToPicture *>("howto_asset_picture").first();
    EXPECT_NE(first->findChild<QLabel *>("howto_zoom_badge"), nullptr);
    InstructionViewer *viewer = nullptr;
    QObject::connect(first, &HowToPicture::opened, [&](QWidget *w) { viewer = static_cast<InstructionViewer *>(w); });
    clickCentre(first);
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->title(), QStringLiteral("Instrukcja"));
    EXPECT_EQ(viewer->view()->state(), ZoomView::State::Loading);
    EXPECT_EQ(viewer->view()->loadedFraction(), 0.0);
    ASSERT_TRUE(waitUntil([&] { return viewer->view()->state() == ZoomView::State::Loaded; }));
    pump(30);
    saveScreenshot(root.get(), "trader_hub_viewer_pl");
}

TEST_F(TraderHubs, TheViewerZoomsBetweenFittedAndTwiceTheCoveringScale) {
    // 1200 × 675 inside 800 × 600: fitted at 800/1200, covering at 600/675.
    root = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(root.get());
    layout->setContentsMargins(0, 0, 0, 0);
    auto *viewer = new InstructionViewer("assets/images/instrukcja1.png", false, root.get());
    layout->addWidget(viewer);
    root->resize(800, 600 + 54);
    root->show();
    ASSERT_TRUE(waitUntil([&] { return viewer->view()->state() == ZoomView::State::Loaded; }));
    ZoomView *view = viewer->view();
    view->setFixedSize(800, 600);
    pump(20);
    EXPECT_EQ(viewer->title(), QStringLiteral("Instructions"));
    EXPECT_DOUBLE_EQ(view->scale(), 800.0 / 1200);
    EXPECT_DOUBLE_EQ(view->fitScale(), 800.0 / 1200);
    EXPECT_DOUBLE_EQ(view->maxScale(), 2 * 600.0 / 675);
    view->zoomBy(100, QPointF(400, 300));
    EXPECT_DOUBLE_EQ(view->scale(), view->maxScale());
    view->zoomBy(0.001, QPointF(10, 10));
    EXPECT_DOUBLE_EQ(view->scale(), view->fitScale());
    saveScreenshot(root.get(), "trader_hub_viewer_en");

    auto *broken = new InstructionViewer("assets/images/missing.png", false);
    broken->resize(600, 400);
    broken->show();
    ASSERT_TRUE(waitUntil([&] { return broken->view()->state() == ZoomView::State::Failed; }));
    EXPECT_EQ(texts("howto_box_text", broken), (QStringList{"Cannot load image"}));
    EXPECT_EQ(texts("howto_box_address", broken), (QStringList{"assets/images/missing.png"}));
    delete broken;
}

TEST_F(TraderHubs, PicturesOutsideTheAssetsAreNeverFetched) {
    const QString web = server.url().toString(QUrl::StripTrailingSlash) + "/charts/web.png";
    for (const bool polish : {true, false}) {
        root = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(root.get());
        layout->addWidget(
            new HowToMarkdownView("## Tytuł\n\n![web](" + web +
                                      ")\n\n![brak](assets/images/missing.png)\n\n![ok](assets/images/instrukcja2.png)",
                                  polish, root.get()));
        root->resize(700, 1400);
        root->show();
        pump(50);
        auto *network = named<QWidget>("howto_network_picture");
        ASSERT_NE(network, nullptr);
        EXPECT_EQ(texts("howto_box_text", network), QStringList{polish ? "Obrazek sieciowy" : "Network image"});
        EXPECT_EQ(texts("howto_box_address", network), QStringList{web});
        auto *missing = named<QWidget>("howto_picture_error");
        ASSERT_NE(missing, nullptr);
        EXPECT_EQ(texts("howto_box_text", missing),
                  QStringList{polish ? QString::fromUtf8("Nie można załadować obrazka") : "Cannot load image"});
        EXPECT_EQ(root->findChildren<HowToPicture *>("howto_asset_picture").size(), 1);
        if (polish)
            saveScreenshot(root.get(), "trader_hub_howto_pictures_pl");
    }
    pump(100);
    EXPECT_EQ(server.countRequests("/charts/web.png"), 0);
}

TEST_F(TraderHubs, TheAiPersonasHubIsAHeaderOverItsFeedForEveryone) {
    for (const char *language : {"pl", "en"}) {
        auto *hub = open(new TraderHubOrvantaAiScreen, language);
        EXPECT_EQ(named("hub_title", hub)->text(), QStringLiteral("Orvanta AI"));
        ASSERT_NE(hub->feed(), nullptr);
        EXPECT_EQ(hub->findChild<QTabBar *>(), nullptr);
        // The feed takes the width up to 800 px, centred, whatever its posts need.
        const int expected = std::min(800, hub->width());
        EXPECT_EQ(hub->feed()->width(), expected);
        EXPECT_EQ(hub->feed()->mapTo(hub, QPoint(0, 0)).x(), (hub->width() - expected) / 2);
        saveScreenshot(root.get(), QStringLiteral("trader_hub_ai_") + language);
    }
}

TEST_F(TraderHubs, TheGenericHubLoadsFindsOrMissesItsTrader) {
    auto *hub = open(new TraderHubScreen("trader_ai"), "en");
    // Before the first turn of the loop it shows the loading state.
    auto *loading = new TraderHubScreen("trader_ai");
    EXPECT_TRUE(loading->isLoading());
    EXPECT_NE(loading->findChild<QWidget *>("hub_loading"), nullptr);
    EXPECT_EQ(loading->findChild<QLabel *>("hub_title")->text(), QStringLiteral("Trader Hub"));
    delete loading;

    ASSERT_TRUE(waitUntil([&] { return !hub->isLoading(); }));
    pump(30);
    EXPECT_EQ(named("hub_title", hub)->text(), QStringLiteral("OrvantaAI"));
    auto *tabs = hub->findChild<QTabBar *>();
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("Sygnały")) << "Polish in an English application";
    EXPECT_EQ(named("signals_empty_title", hub)->text(), QStringLiteral("Brak aktywnych sygnałów"));
    saveScreenshot(root.get(), "trader_hub_generic_signals");
    named<QPushButton>("signals_closed", hub)->click();
    ASSERT_TRUE(waitUntil([&] {
        return named("signals_empty_title", hub) &&
               named("signals_empty_title", hub)->text() == "Brak zamkniętych sygnałów";
    }));
    EXPECT_EQ(named<QPushButton>("signals_add", hub), nullptr);

    tabs->setCurrentIndex(1);
    pump(30);
    EXPECT_NE(named<QWidget>("howto_placeholder", hub), nullptr);
    EXPECT_EQ(texts(QString(), named<QWidget>("howto_placeholder", hub)).contains("Brak instrukcji"), true);
    saveScreenshot(root.get(), "trader_hub_generic_howto");
    tabs->setCurrentIndex(2);
    pump(30);
    EXPECT_EQ(named("profile_name", hub)->text(), QStringLiteral("Orvanta AI"));
    EXPECT_EQ(named("contact_value", hub)->text(), QStringLiteral("@OrvantaAI"));
    EXPECT_TRUE(named("about_bio", hub)->text().startsWith("Sztuczna inteligencja Orvanta"));
    saveScreenshot(root.get(), "trader_hub_generic_info");
    // Only the second trader's info tab reads a community profile.
    EXPECT_EQ(server.countRequests("/rest/v1/community_profiles"), 0);

    auto *missing = open(new TraderHubScreen("velko"), "pl");
    ASSERT_TRUE(waitUntil([&] { return !missing->isLoading(); }));
    pump(30);
    EXPECT_EQ(named("hub_title", missing)->text(), QStringLiteral("Trader Hub"));
    EXPECT_EQ(named("hub_not_found", missing)->text(), QStringLiteral("Nie znaleziono tradera"));
    EXPECT_EQ(missing->findChild<QTabBar *>(), nullptr);
    saveScreenshot(root.get(), "trader_hub_generic_missing");

    auto *brastow = open(new TraderHubScreen("trader_pemrin"), "en");
    ASSERT_TRUE(waitUntil([&] { return server.countRequests("/rest/v1/community_profiles") == 1; }));
    brastow->findChild<QTabBar *>()->setCurrentIndex(1);
    pump(50);
    // The Polish how-to with its two pictures, even in English.
    EXPECT_EQ(brastow->findChildren<HowToPicture *>("howto_asset_picture").size(), 2);
    EXPECT_NE(named("howto_warning", brastow)->text().indexOf("UWAGA"), -1);
}
