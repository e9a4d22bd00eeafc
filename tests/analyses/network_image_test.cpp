// Pictures from the network against a loopback server: a picture, a missing one, a body that is
// no picture, one past the size cap, an answer that never comes; and what the section picture
// and a cover show for each.

#include "fake_http_server.h"

#include "features/signals/analysis_section_image.h"
#include "features/signals/trading_view_snapshot_resolver.h"
#include "widgets/network_image.h"

#include "test_support.h"

#include <QAbstractNetworkCache>
#include <QBuffer>
#include <QNetworkAccessManager>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testing_support::FakeHttpServer;
using testing_support::waitUntil;
using Reply = FakeHttpServer::Reply;
using Request = FakeHttpServer::Request;

namespace {

QByteArray pngBytes(int w = 40, int h = 20) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(0, 207, 255));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A PNG of a header and no pixel data: it claims w x h pixels in a few dozen bytes.
QByteArray pngHeaderOnly(quint32 w, quint32 h) {
    const auto crc = [](const QByteArray &data) {
        quint32 c = 0xFFFFFFFFu;
        for (const char byte : data) {
            c ^= quint8(byte);
            for (int k = 0; k < 8; ++k)
                c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        }
        return c ^ 0xFFFFFFFFu;
    };
    const auto be32 = [](quint32 v) {
        const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        return QByteArray(bytes, 4);
    };
    const QByteArray ihdr = QByteArray("IHDR") + be32(w) + be32(h) + QByteArray("\x08\x02\x00\x00\x00", 5);
    const QByteArray idat("IDAT"); // no pixel data at all
    const QByteArray iend("IEND");
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + be32(13) + ihdr + be32(crc(ihdr)) + be32(0) + idat + be32(crc(idat)) +
           be32(0) + iend + be32(crc(iend));
}

constexpr int sectionBoxHeight = 300;

class NetworkPictures : public ::testing::Test {
protected:
    void SetUp() override {
        NetworkImage::setCacheFolderForTesting(cache.path());
        NetworkImage::setStallTimeoutForTesting(std::chrono::milliseconds(800));
        TradingViewSnapshotResolver::clearCacheForTesting();
        server.setHandler([](const Request &r) -> Reply {
            const QString path = r.path();
            Reply reply;
            if (path.endsWith("/chart.png")) {
                reply.body = pngBytes();
                reply.contentType = "image/png";
                reply.headers.append(qMakePair(QByteArray("Cache-Control"),
                                               QByteArray("max-age=3600"))); // as the gateway's storage sends
            } else if (path.endsWith("/page.png")) {
                reply.body = "<html>not a picture</html>";
                reply.contentType = "text/html";
            } else if (path.endsWith("/huge.png")) {
                reply.body = QByteArray(NetworkImage::maxBytes + 1024, 'x');
                reply.contentType = "image/png";
            } else if (path.endsWith("/giant.png")) {
                reply.body = pngHeaderOnly(20000, 20000);
                reply.contentType = "image/png";
            } else if (path.endsWith("/slow.png")) {
                reply.never = true;
            } else {
                reply.status = 404;
                reply.body = "missing";
            }
            return reply;
        });
    }
    void TearDown() override {
        NetworkImage::setStallTimeoutForTesting(NetworkImage::defaultStallTimeout);
        NetworkImage::setCacheFolderForTesting({});
        TradingViewSnapshotResolver::clearCacheForTesting();
    }
    // Loads the address into a fresh widget and gives the state it ends in.
    NetworkImage::State load(const QUrl &url) {
        NetworkImage image;
        image.setUrl(url);
        waitUntil([&] { return image.state() != NetworkImage::State::Loading; }, 20000);
        return image.state();
    }
    QUrl at(const QString &name) const { return server.url().resolved(QUrl(QStringLiteral("/%1/%2").arg(run, name))); }
    QTemporaryDir cache;
    FakeHttpServer server;
    const QString run = QString::number(QDateTime::currentMSecsSinceEpoch());
};

} // namespace

TEST_F(NetworkPictures, PicturesLoadAndEverythingElseFails) {
    using State = NetworkImage::State;
    EXPECT_EQ(load(at("chart.png")), State::Loaded);
    const int before = int(server.requests().size());
    EXPECT_EQ(load(at("chart.png")), State::Loaded);
    EXPECT_EQ(server.requests().size(), before) << "a picture loaded once comes from the disk cache";

    EXPECT_EQ(load(at("missing.png")), State::Failed) << "404";
    EXPECT_EQ(load(at("page.png")), State::Failed) << "a body that is no picture";
    EXPECT_EQ(load(at("huge.png")), State::Failed) << "past the size cap";
    EXPECT_EQ(load(at("slow.png")), State::Failed) << "an answer that never comes";

    const int sent = int(server.requests().size());
    for (const QString &address : {QStringLiteral("file:///etc/hostname"), QStringLiteral("ftp://127.0.0.1/a.png"),
                                   QStringLiteral("data:image/png;base64,AAAA"), QStringLiteral("/relative.png")}) {
        NetworkImage image;
        image.setUrl(QUrl(address));
        EXPECT_EQ(image.state(), State::Failed) << address.toStdString() << " fails at once";
    }
    EXPECT_EQ(server.requests().size(), sent) << "only http(s) is ever asked for";
}

// A picture is bounded in pixels by its header before it is decoded.
TEST_F(NetworkPictures, APictureOfTooManyPixelsIsRefusedBeforeItIsDecoded) {
    struct Case {
        quint32 width, height;
        bool tooLarge;
    };
    for (const Case c : {Case{6000, 4000, false}, Case{6001, 4000, true}, Case{20000, 20000, true},
                         Case{5000, 4801, true}}) {
        bool tooLarge = false;
        EXPECT_FALSE(NetworkImage::decodeBounded(pngHeaderOnly(c.width, c.height), NetworkImage::maxPixels, &tooLarge))
            << "a header alone is no picture: " << c.width << "x" << c.height;
        EXPECT_EQ(tooLarge, c.tooLarge) << c.width << "x" << c.height;
    }
    const auto small = NetworkImage::decodeBounded(pngBytes(40, 20), NetworkImage::maxPixels);
    ASSERT_TRUE(small.has_value());
    EXPECT_EQ(small->size(), QSize(40, 20));
    bool tooLarge = false;
    EXPECT_FALSE(NetworkImage::decodeBounded(pngBytes(40, 20), 799, &tooLarge));
    EXPECT_TRUE(tooLarge);

    // On screen: the failure box says so, and offers no retry that could only fail again.
    NetworkImage image;
    NetworkImage::FailureBox box;
    box.text = QStringLiteral("Could not load");
    box.buttonText = QStringLiteral("Retry");
    image.setFailureBox(box);
    image.resize(300, 200);
    image.setUrl(at("giant.png"));
    ASSERT_TRUE(waitUntil([&] { return image.state() != NetworkImage::State::Loading; }, 20000));
    EXPECT_EQ(image.state(), NetworkImage::State::Failed);
    EXPECT_TRUE(image.isTooLarge());
    EXPECT_FALSE(image.retryButton()->isVisibleTo(&image));
    QStringList texts;
    for (QLabel *label : image.findChildren<QLabel *>())
        if (label->isVisibleTo(&image))
            texts.append(label->text());
    EXPECT_TRUE(texts.contains("The image is too large to show")) << texts.join(" | ").toStdString();
    testing_support::saveScreenshot(&image, "network_image_too_large");
    // Another picture in the same widget loads as usual, its box as it was.
    image.setUrl(at("chart.png"));
    ASSERT_TRUE(waitUntil([&] { return image.state() == NetworkImage::State::Loaded; }, 20000));
    EXPECT_FALSE(image.isTooLarge());
}

TEST_F(NetworkPictures, ClearingTheCacheForgetsEveryPictureKept) {
    ASSERT_EQ(load(at("chart.png")), NetworkImage::State::Loaded);
    const int before = int(server.requests().size());
    EXPECT_TRUE(NetworkImage::clearCache());
    EXPECT_EQ(NetworkImage::network()->cache()->cacheSize(), 0);
    EXPECT_EQ(load(at("chart.png")), NetworkImage::State::Loaded);
    EXPECT_EQ(server.requests().size(), before + 1) << "the picture is fetched again";
}

TEST_F(NetworkPictures, TheSectionPictureShowsThePictureOrAFailureBoxWithARetry) {
    AnalysisSectionImage good(at("chart.png").toString());
    good.resize(700, sectionBoxHeight);
    good.show();
    ASSERT_TRUE(waitUntil([&] { return good.image()->state() == NetworkImage::State::Loaded; }));
    EXPECT_EQ(good.resolvedUrl(), at("chart.png").toString());
    const QRect shown = good.image()->pictureRect();
    EXPECT_EQ(shown.left(), 0) << "fitted at the left";
    EXPECT_EQ(shown.height(), sectionBoxHeight);
    testing_support::pump(300); // the fade-in
    testing_support::saveScreenshot(&good, "section_picture");

    AnalysisSectionImage missing(at("missing.png").toString());
    missing.resize(700, sectionBoxHeight);
    missing.show();
    ASSERT_TRUE(waitUntil([&] { return missing.image()->state() == NetworkImage::State::Failed; }));
    QPushButton *retry = missing.image()->retryButton();
    EXPECT_TRUE(retry->isVisible());
    testing_support::saveScreenshot(&missing, "section_picture_broken");
    const int asked = server.countRequests(at("missing.png").path());
    retry->click();
    ASSERT_TRUE(waitUntil([&] { return server.countRequests(at("missing.png").path()) == asked + 1; }));
    EXPECT_TRUE(waitUntil([&] { return missing.image()->state() == NetworkImage::State::Failed; }));

    AnalysisSectionImage noAddress(QStringLiteral("ftp://127.0.0.1/chart.png"));
    ASSERT_TRUE(waitUntil([&] { return noAddress.showsNoAddressBox(); }));
    EXPECT_EQ(noAddress.resolvedUrl(), std::nullopt);
}

TEST_F(NetworkPictures, ACoverThatDoesNotLoadStaysEmptyAndALateAnswerForAnOldAddressIsDropped) {
    NetworkImage cover(NetworkImage::Fit::Cover);
    cover.resize(180, 120);
    cover.setUrl(at("slow.png"));
    EXPECT_EQ(cover.state(), NetworkImage::State::Loading);
    cover.setUrl(at("chart.png"));
    ASSERT_TRUE(waitUntil([&] { return cover.state() == NetworkImage::State::Loaded; }));
    EXPECT_EQ(cover.pictureRect(), cover.rect()) << "cropped to fill";
    // The stalled first answer ends later and must not replace the picture.
    testing_support::pump(1200);
    EXPECT_EQ(cover.state(), NetworkImage::State::Loaded);

    NetworkImage failing(NetworkImage::Fit::Cover);
    failing.setShowsBoxes(false);
    failing.resize(180, 120);
    failing.show();
    bool failed = false;
    QObject::connect(&failing, &NetworkImage::stateChanged,
                     [&](NetworkImage::State state) { failed = failed || state == NetworkImage::State::Failed; });
    failing.setUrl(at("page.png"));
    ASSERT_TRUE(waitUntil([&] { return failed; }));
    EXPECT_TRUE(failing.image().isNull());
    EXPECT_FALSE(failing.retryButton()->isVisible()) << "a cover without boxes leaves its place empty";
}
