// Chart links resolved against a fake chart-sharing site on 127.0.0.1: its snapshot pages, its
// snapshot images and pages that misbehave.
#include "features/signals/trading_view_snapshot_resolver.h"

#include "fake_http_server.h"
#include "test_support.h"

#include <gtest/gtest.h>

using testing_support::FakeHttpServer;
using testing_support::runTask;

namespace {

FakeHttpServer::Reply html(int status, const QByteArray &body) {
    FakeHttpServer::Reply reply;
    reply.status = status;
    reply.body = body;
    reply.contentType = "text/html";
    return reply;
}

class SnapshotResolver : public ::testing::Test {
protected:
    void SetUp() override {
        // The fake site is both the chart site (its host holds the domain) and its image host.
        TradingViewSnapshotResolver::setSiteForTesting(QStringLiteral("127.0.0.1"), site.url().toString());
        TradingViewSnapshotResolver::clearCacheForTesting();
        site.setHandler([this](const FakeHttpServer::Request &r) { return answer(r); });
    }
    void TearDown() override {
        TradingViewSnapshotResolver::setSiteForTesting(std::nullopt, std::nullopt);
        TradingViewSnapshotResolver::setTimeoutsForTesting(std::nullopt, std::nullopt);
        TradingViewSnapshotResolver::clearCacheForTesting();
    }

    FakeHttpServer::Reply answer(const FakeHttpServer::Request &r) {
        if (r.method == "HEAD")
            return html(r.path().startsWith(QStringLiteral("/snapshots/")) ? headStatus : 405, {});
        const auto page = pages.constFind(r.path());
        if (page == pages.constEnd())
            return html(404, "<html>not here</html>");
        return page.value();
    }

    std::optional<QString> resolve(const QString &pathOrLink, bool force = false) {
        const QString link = pathOrLink.startsWith(u'/') ? site.url().toString() + pathOrLink : pathOrLink;
        return runTask(TradingViewSnapshotResolver::resolveImageUrl(link, force));
    }
    QString at(const QString &path) const { return site.url().toString() + path; }

    FakeHttpServer site;
    int headStatus = 404;
    QHash<QString, FakeHttpServer::Reply> pages;
};

} // namespace

TEST_F(SnapshotResolver, ADirectImageLinkIsItsOwnImageWithoutARequest) {
    EXPECT_EQ(resolve(QStringLiteral("/charts/eurusd.png")), at(QStringLiteral("/charts/eurusd.png")));
    EXPECT_EQ(resolve(QStringLiteral("/charts/eurusd.webp")), at(QStringLiteral("/charts/eurusd.webp")));
    EXPECT_TRUE(site.requests().isEmpty());

    // The ending is case-sensitive: .PNG is read as a page.
    pages.insert(QStringLiteral("/charts/EURUSD.PNG"),
                 html(200, R"(<meta property="og:image" content="https://img.example/a.png">)"));
    EXPECT_EQ(resolve(QStringLiteral("/charts/EURUSD.PNG")), QStringLiteral("https://img.example/a.png"));
    EXPECT_EQ(site.countRequests(QStringLiteral("/charts/EURUSD.PNG")), 1);
}

TEST_F(SnapshotResolver, ASnapshotPageIsGuessedAsItsImageWhenTheHeadCheckAnswers200) {
    headStatus = 200;
    EXPECT_EQ(resolve(QStringLiteral("/x/AbC12/")), at(QStringLiteral("/snapshots/a/AbC12.png")));
    ASSERT_EQ(site.requests().size(), 1);
    const auto &head = site.requests().first();
    EXPECT_EQ(head.method, "HEAD");
    EXPECT_TRUE(head.header("User-Agent").contains("iPhone"));
    EXPECT_EQ(head.header("Accept-Language"), "pl-PL,pl;q=0.9,en-US;q=0.8,en;q=0.7");
    EXPECT_EQ(head.header("Cache-Control"), "no-cache");

    // Answered from the cache; with force the requests are made again.
    EXPECT_EQ(resolve(QStringLiteral("/x/AbC12/")), at(QStringLiteral("/snapshots/a/AbC12.png")));
    EXPECT_EQ(site.requests().size(), 1);
    EXPECT_EQ(resolve(QStringLiteral("/x/AbC12/"), true), at(QStringLiteral("/snapshots/a/AbC12.png")));
    EXPECT_EQ(site.requests().size(), 2);
}

TEST_F(SnapshotResolver, AMissingGuessFallsBackToThePageTags) {
    headStatus = 404;
    pages.insert(QStringLiteral("/x/Zz9/"),
                 html(200, R"(<head><meta property="og:image" content="https://img.example/z.png"></head>)"));
    EXPECT_EQ(resolve(QStringLiteral("/x/Zz9/")), QStringLiteral("https://img.example/z.png"));
    EXPECT_EQ(site.countRequests(QStringLiteral("/snapshots/z/Zz9.png")), 1);
    EXPECT_EQ(site.countRequests(QStringLiteral("/x/Zz9/")), 1);
}

TEST_F(SnapshotResolver, PagesGiveTheirOgOrTwitterImageInTheWrittenOrderOnly) {
    struct Case {
        const char *name;
        QByteArray page;
        std::optional<QString> image;
    };
    const QList<Case> cases = {
        {"og", R"(<META PROPERTY="og:image" data-x="1" CONTENT="https://img.example/og.png?a=1&amp;b=2">)",
         QStringLiteral("https://img.example/og.png?a=1&amp;b=2")},
        {"og before twitter",
         R"(<meta name="twitter:image" content="https://img.example/tw.png"><meta property="og:image" content="https://img.example/og.png">)",
         QStringLiteral("https://img.example/og.png")},
        {"twitter only", R"(<meta name="twitter:image" content="https://img.example/tw.png">)",
         QStringLiteral("https://img.example/tw.png")},
        {"content first", R"(<meta content="https://img.example/og.png" property="og:image">)", std::nullopt},
        {"single quotes", R"(<meta property='og:image' content='https://img.example/og.png'>)", std::nullopt},
        {"not http", R"html(<meta property="og:image" content="javascript:alert(1)">)html", std::nullopt},
        {"not http, twitter http",
         R"(<meta property="og:image" content="file:///etc/passwd"><meta name="twitter:image" content="https://img.example/tw.png">)",
         QStringLiteral("https://img.example/tw.png")},
        {"content in the next tag", R"(<meta property="og:image"><meta content="https://img.example/og.png">)",
         std::nullopt},
        {"no tags", "<html><body>chart</body></html>", std::nullopt},
    };
    for (const Case &c : cases) {
        const QString path = QStringLiteral("/page/") + QLatin1String(c.name).toString().replace(u' ', u'-');
        pages.insert(path, html(200, c.page));
        EXPECT_EQ(resolve(path), c.image) << c.name;
    }
}

TEST_F(SnapshotResolver, OneRedirectIsFollowedToAnHttpAddressOnly) {
    FakeHttpServer::Reply moved = html(302, {});
    moved.headers.append({QByteArray("Location"), QByteArray("/final")});
    pages.insert(QStringLiteral("/moved"), moved);
    pages.insert(QStringLiteral("/final"),
                 html(200, R"(<meta property="og:image" content="https://img.example/f.png">)"));
    EXPECT_EQ(resolve(QStringLiteral("/moved")), QStringLiteral("https://img.example/f.png"));

    // One hop only: a redirect to a redirect finds no tag.
    FakeHttpServer::Reply twice = html(301, {});
    twice.headers.append({QByteArray("Location"), at(QStringLiteral("/moved")).toUtf8()});
    pages.insert(QStringLiteral("/twice"), twice);
    EXPECT_EQ(resolve(QStringLiteral("/twice")), std::nullopt);

    FakeHttpServer::Reply elsewhere = html(302, {});
    elsewhere.headers.append({QByteArray("Location"), QByteArray("ftp://127.0.0.1/final")});
    pages.insert(QStringLiteral("/ftp"), elsewhere);
    EXPECT_EQ(resolve(QStringLiteral("/ftp")), std::nullopt);
}

TEST_F(SnapshotResolver, FailuresGiveNoneAndAreNotCached) {
    pages.insert(QStringLiteral("/broken"),
                 html(500, R"(<meta property="og:image" content="https://img.example/b.png">)"));
    EXPECT_EQ(resolve(QStringLiteral("/broken")), std::nullopt) << "only a 200 page is read";
    pages.insert(QStringLiteral("/broken"),
                 html(200, R"(<meta property="og:image" content="https://img.example/b.png">)"));
    EXPECT_EQ(resolve(QStringLiteral("/broken")), QStringLiteral("https://img.example/b.png")) << "tried again";

    // Links that are no http(s) address make no request.
    for (const QString &link : {QStringLiteral("ftp://127.0.0.1/x/AbC12/"), QStringLiteral("https:///x/AbC12/"),
                                QStringLiteral("not a link"), QString()})
        EXPECT_EQ(resolve(link), std::nullopt) << link.toStdString();
    EXPECT_EQ(site.countRequests(QStringLiteral("/x/AbC12/")), 0);
}

TEST_F(SnapshotResolver, ASlowPageOrADownSiteGivesNone) {
    TradingViewSnapshotResolver::setTimeoutsForTesting(std::chrono::milliseconds(300), std::chrono::milliseconds(300));
    FakeHttpServer::Reply never;
    never.never = true;
    pages.insert(QStringLiteral("/slow"), never);
    EXPECT_EQ(resolve(QStringLiteral("/slow")), std::nullopt);

    QString downLink;
    {
        FakeHttpServer gone;
        downLink = gone.url().toString() + QStringLiteral("/x/AbC12/");
    }
    EXPECT_EQ(resolve(downLink), std::nullopt);
}

TEST_F(SnapshotResolver, APageIsReadUpToTwoMebibytes) {
    const QByteArray padding(TradingViewSnapshotResolver::maxPageBytes, ' ');
    pages.insert(QStringLiteral("/early"),
                 html(200, R"(<meta property="og:image" content="https://img.example/e.png">)" + padding));
    pages.insert(QStringLiteral("/late"),
                 html(200, padding + R"(<meta property="og:image" content="https://img.example/l.png">)"));
    EXPECT_EQ(resolve(QStringLiteral("/early")), QStringLiteral("https://img.example/e.png"));
    EXPECT_EQ(resolve(QStringLiteral("/late")), std::nullopt);
}
