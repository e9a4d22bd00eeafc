#include "engine/method_channel.h"
#include "features/chat/chat_message_parts.h"
#include "host/engine_project.h"
#include "host/register_plugins.h"
#include "plugins/app_links/app_links_plugin.h"
#include "services/url_launcher.h"

#include "test_support.h"

#include <QDesktopServices>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

namespace {

using orvanta::MethodChannel;
using orvanta::MethodResult;

// An engine without a view, for the plug-ins and the messenger alone.
struct EngineDeleter {
    void operator()(OrvantaEngine *engine) const { orvanta_engine_destroy(engine); }
};
using Engine = std::unique_ptr<OrvantaEngine, EngineDeleter>;

Engine engineWithArguments(std::vector<std::string> arguments = {}) {
    return Engine(EngineProject{"data/assets", "", "data/app.so", "", std::move(arguments)}.createEngine());
}

MethodResult call(OrvantaEngine *engine, const char *channel, const QString &method,
                  const QJsonValue &arguments = QJsonValue()) {
    return MethodChannel(orvanta_engine_get_messenger(engine), QString::fromLatin1(channel)).invoke(method, arguments);
}

void expectNotImplemented(const MethodResult &result) {
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.errorCode, QStringLiteral("not_implemented"));
    EXPECT_EQ(result.errorMessage, QStringLiteral("not implemented"));
}

// Takes the place of the desktop's browser and mail program.
class OpenedAddresses final : public QObject {
    Q_OBJECT
public:
    OpenedAddresses() {
        for (const char *scheme : schemes)
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    ~OpenedAddresses() override {
        for (const char *scheme : schemes)
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    static constexpr const char *schemes[] = {"https", "http", "mailto"};
    QList<QUrl> urls;
public Q_SLOTS:
    void open(const QUrl &url) { urls.append(url); }
};

TEST(Messenger, ACallNoHandlerAnswersGetsNotImplemented) {
    Engine engine = engineWithArguments();
    expectNotImplemented(call(engine.get(), "nobody_listens", QStringLiteral("anything")));

    registerAllPlugins(engine.get());
    expectNotImplemented(call(engine.get(), "share", QStringLiteral("share")));
    expectNotImplemented(call(engine.get(), "notifications", QStringLiteral("cancelAll")));
    expectNotImplemented(call(engine.get(), "url_launcher", QStringLiteral("closeWebView")));
}

TEST(Messenger, AReplacedHandlerIsReleasedAndTheNewOneAnswers) {
    Engine engine = engineWithArguments();
    const MethodChannel channel(orvanta_engine_get_messenger(engine.get()), QStringLiteral("echo"));
    auto alive = std::make_shared<int>(0);
    channel.setMethodCallHandler([alive](const QString &, const QJsonValue &) { return MethodResult::success(1); });
    EXPECT_EQ(alive.use_count(), 2);
    channel.setMethodCallHandler([](const QString &method, const QJsonValue &arguments) {
        return method == u"echo" ? MethodResult::success(arguments) : MethodResult::notImplemented();
    });
    EXPECT_EQ(alive.use_count(), 1) << "the first handler was released";
    const MethodResult echoed = channel.invoke(QStringLiteral("echo"), QJsonObject{{"a", 1}});
    ASSERT_TRUE(echoed.ok);
    EXPECT_EQ(echoed.value, QJsonValue(QJsonObject{{"a", 1}}));
    channel.setMethodCallHandler({});
    expectNotImplemented(channel.invoke(QStringLiteral("echo")));
}

TEST(UrlLauncherPlugin, OpensOnlyWebAddressesWithAHostAndMail) {
    Engine engine = engineWithArguments();
    registerAllPlugins(engine.get());
    OpenedAddresses opened;
    const struct {
        const char *url;
        bool opens;
    } cases[] = {
        {"https://orvanta.pl/regulamin", true},
        {"http://orvanta.pl", true},
        {"mailto:pomoc@orvanta.pl", true},
        {"mailto:", false},
        {"http:///no-host", false},
        {"file:///etc/passwd", false},
        {"https:relative", false},
        {"javascript:alert(1)", false},
        {"", false},
    };
    for (const auto &c : cases) {
        const QJsonObject arguments{{"url", QString::fromUtf8(c.url)}};
        const MethodResult can = call(engine.get(), "url_launcher", QStringLiteral("canLaunch"), arguments);
        const MethodResult launched = call(engine.get(), "url_launcher", QStringLiteral("launch"), arguments);
        ASSERT_TRUE(can.ok && launched.ok) << c.url;
        EXPECT_EQ(can.value.toBool(), c.opens) << c.url;
        EXPECT_EQ(launched.value.toBool(), c.opens) << c.url;
    }
    EXPECT_EQ(opened.urls, QList<QUrl>({QUrl(QStringLiteral("https://orvanta.pl/regulamin")),
                                        QUrl(QStringLiteral("http://orvanta.pl")),
                                        QUrl(QStringLiteral("mailto:pomoc@orvanta.pl"))}));
}

// Every address a chat message shows as a link opens through the plug-in when tapped.
TEST(UrlLauncherPlugin, EveryLinkOfAChatMessageOpensThroughIt) {
    Engine engine = engineWithArguments();
    registerAllPlugins(engine.get());
    OpenedAddresses opened;
    const QString text = QStringLiteral("Zobacz http://stara.test/a?b=1 oraz https://nowa.test/ i www.forum.test. "
                                        "Pytania: pomoc@orvanta.pl");
    QLabel *body = chat_parts::linkedBody(text, nullptr);
    const std::unique_ptr<QLabel> owner(body);
    const QList<chat_parts::Link> links = chat_parts::findLinks(text);
    ASSERT_EQ(links.size(), 4);
    for (const chat_parts::Link &link : links)
        Q_EMIT body->linkActivated(link.target.toString(QUrl::FullyEncoded));
    QStringList urls;
    for (const QUrl &url : std::as_const(opened.urls))
        urls.append(url.toString());
    EXPECT_EQ(urls, QStringList({"http://stara.test/a?b=1", "https://nowa.test/", "http://www.forum.test",
                                 "mailto:pomoc@orvanta.pl"}));
}

TEST(UrlLauncherPlugin, TheApplicationsLauncherGoesThroughItWhileAnEngineRuns) {
    OpenedAddresses opened;
    const QUrl address(QStringLiteral("https://orvanta.pl/pomoc"));
    {
        Engine bare = engineWithArguments();
        EXPECT_FALSE(UrlLauncher::launch(address)) << "no plug-in answers on an engine without them";
    }
    Engine engine = engineWithArguments();
    registerAllPlugins(engine.get());
    EXPECT_TRUE(UrlLauncher::launch(address));
    EXPECT_EQ(opened.urls, QList<QUrl>({address}));
}

struct LinkCase {
    const char *name;
    QStringList arguments;
    QString link;
};

class InitialLink : public testing::TestWithParam<LinkCase> {};

TEST_P(InitialLink, IsTheFirstAbsoluteOrvantaOrHttpsAddress) {
    EXPECT_EQ(AppLinksPlugin::initialLink(GetParam().arguments), GetParam().link);
}

INSTANTIATE_TEST_SUITE_P(
    Table, InitialLink,
    testing::Values(LinkCase{"none", {}, ""}, LinkCase{"ownScheme", {"orvanta://signals/42"}, "orvanta://signals/42"},
                    LinkCase{"afterOtherArguments", {"--verbose", "", "orvanta:/course"}, "orvanta:/course"},
                    LinkCase{"recoveryLink",
                             {"https://orvanta.pl/reset#access_token=a&type=recovery"},
                             "https://orvanta.pl/reset#access_token=a&type=recovery"},
                    LinkCase{"firstOfTwo", {"orvanta://first", "orvanta://second"}, "orvanta://first"},
                    LinkCase{"plainHttp", {"http://orvanta.pl"}, ""}, LinkCase{"localFile", {"file:///etc/passwd"}, ""},
                    LinkCase{"relativePath", {"signals/42"}, ""}, LinkCase{"httpsWithoutHost", {"https:signals"}, ""},
                    LinkCase{"otherScheme", {"javascript:alert(1)", "mailto:a@b.pl"}, ""},
                    LinkCase{"notAUrl", {"orvanta://bad host"}, ""}),
    [](const testing::TestParamInfo<LinkCase> &info) { return std::string(info.param.name); });

TEST(AppLinksPlugin, AnswersTheInitialLinkFromTheEnginesArguments) {
    Engine withLink = engineWithArguments({"--flag", "orvanta://signals/7"});
    registerAllPlugins(withLink.get());
    const MethodResult link = call(withLink.get(), "app_links", QStringLiteral("getInitialLink"));
    ASSERT_TRUE(link.ok);
    EXPECT_EQ(link.value.toString(), QStringLiteral("orvanta://signals/7"));
    withLink.reset();

    Engine without = engineWithArguments({"plain"});
    registerAllPlugins(without.get());
    const MethodResult none = call(without.get(), "app_links", QStringLiteral("getInitialLink"));
    ASSERT_TRUE(none.ok);
    EXPECT_TRUE(none.value.isNull());
}

TEST(AppLinksPlugin, LaterLinksWaitForTheListenerAndThenReachItInOrder) {
    Engine engine = engineWithArguments();
    registerAllPlugins(engine.get());
    QStringList received;
    const MethodChannel links(orvanta_engine_get_messenger(engine.get()), QString::fromLatin1(AppLinksPlugin::linksChannel));
    links.setMethodCallHandler([&received](const QString &method, const QJsonValue &arguments) {
        received.append(method + u' ' + arguments.toString());
        return MethodResult::success(true);
    });

    EXPECT_TRUE(AppLinksPlugin::addLink(engine.get(), QStringLiteral("orvanta:///home")));
    EXPECT_FALSE(AppLinksPlugin::addLink(engine.get(), QStringLiteral("file:///etc/passwd")));
    EXPECT_FALSE(AppLinksPlugin::addLink(engine.get(), QStringLiteral("orvanta:///a orvanta:///b")));
    EXPECT_FALSE(AppLinksPlugin::addLink(nullptr, QStringLiteral("orvanta:///home")));
    EXPECT_TRUE(received.isEmpty()) << "nobody listens yet";

    const MethodResult waiting = call(engine.get(), "app_links", QStringLiteral("listen"));
    ASSERT_TRUE(waiting.ok);
    EXPECT_EQ(waiting.value.toArray(), QJsonArray({"orvanta:///home"}));
    EXPECT_TRUE(AppLinksPlugin::addLink(engine.get(), QStringLiteral("https://orvanta.pl/a")));
    EXPECT_EQ(received, QStringList({"link https://orvanta.pl/a"}));

    // The listener went away: links wait again for the next one.
    links.setMethodCallHandler({});
    EXPECT_TRUE(AppLinksPlugin::addLink(engine.get(), QStringLiteral("orvanta:///b")));
    EXPECT_EQ(call(engine.get(), "app_links", QStringLiteral("listen")).value.toArray(), QJsonArray({"orvanta:///b"}));
}

TEST(AppLinksPlugin, KeepsOnlyTheNewestWaitingLinks) {
    Engine engine = engineWithArguments();
    registerAllPlugins(engine.get());
    for (int i = 0; i < AppLinksPlugin::maxWaitingLinks + 4; ++i)
        AppLinksPlugin::addLink(engine.get(), QStringLiteral("orvanta:///n/%1").arg(i));
    const QJsonArray waiting = call(engine.get(), "app_links", QStringLiteral("listen")).value.toArray();
    ASSERT_EQ(waiting.size(), AppLinksPlugin::maxWaitingLinks);
    EXPECT_EQ(waiting.first().toString(), QStringLiteral("orvanta:///n/4"));
}

} // namespace

#include "plugins_test.moc"
