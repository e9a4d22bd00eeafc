// Later links over the per-user local socket: what a second start offers, what the running
// program accepts, and the real program started twice.

#include "host/link_forwarder.h"

#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <future>

using testing_support::pump;
using testing_support::waitUntil;

namespace {

class Forwarding : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        name = dir.filePath(QStringLiteral("links"));
    }

    // The client blocks while it waits for the answer, so it runs beside the event loop.
    bool offer(const QString &link) {
        auto result = std::async(std::launch::async, [this, link] { return LinkForwarder::offer(name, link, 2000); });
        waitUntil([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 10000);
        return result.get();
    }
    // Sends raw bytes and answers what came back ("ok", "no" or nothing).
    QByteArray send(const QByteArray &bytes, bool closeAfterWriting = false) {
        auto result = std::async(std::launch::async, [this, bytes, closeAfterWriting] {
            QLocalSocket socket;
            socket.connectToServer(name);
            if (!socket.waitForConnected(2000))
                return QByteArray("unconnected");
            socket.write(bytes);
            socket.waitForBytesWritten(2000);
            if (closeAfterWriting) {
                socket.disconnectFromServer();
                return QByteArray();
            }
            QByteArray answer;
            while (!answer.contains('\n') && socket.waitForReadyRead(4000))
                answer += socket.readAll();
            return answer.trimmed();
        });
        waitUntil([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 10000);
        pump(50);
        return result.get();
    }

    QTemporaryDir dir;
    QString name;
};

TEST_F(Forwarding, AnOfferedLinkReachesTheRunningProgram) {
    LinkForwarder forwarder(name);
    ASSERT_TRUE(forwarder.listen());
    QSignalSpy received(&forwarder, &LinkForwarder::linkReceived);
    EXPECT_TRUE(offer(QStringLiteral("orvanta:///signal/detail?signalId=5&trader=brastow")));
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received.first().first().toString(), QStringLiteral("orvanta:///signal/detail?signalId=5&trader=brastow"));
    // Only the user may connect.
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
    EXPECT_EQ(QFileInfo(name).permissions() & others, QFile::Permissions());
}

TEST_F(Forwarding, WithoutARunningProgramOrWithAnOversizedLinkTheStartGoesOn) {
    EXPECT_FALSE(offer(QStringLiteral("orvanta:///home")));
    LinkForwarder forwarder(name);
    ASSERT_TRUE(forwarder.listen());
    QSignalSpy received(&forwarder, &LinkForwarder::linkReceived);
    EXPECT_FALSE(offer(QStringLiteral("orvanta:///home?q=") + QString(LinkForwarder::maxMessageBytes, u'a')));
    EXPECT_FALSE(offer(QString()));
    EXPECT_TRUE(received.isEmpty());
}

TEST_F(Forwarding, MessagesThatAreNoSingleLinkAreDropped) {
    LinkForwarder forwarder(name);
    ASSERT_TRUE(forwarder.listen());
    QSignalSpy received(&forwarder, &LinkForwarder::linkReceived);
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"words", "hello\n"},
        {"localFile", "file:///etc/passwd\n"},
        {"plainHttp", "http://orvanta.pl\n"},
        {"twoLinks", "orvanta:///a orvanta:///b\n"},
        {"notUtf8", "orvanta:///\xff\xfe\n"},
        {"oversized", QByteArray("orvanta:///") + QByteArray(LinkForwarder::maxMessageBytes, 'a') + "\n"},
        {"oversizedWithoutLineEnd", QByteArray(LinkForwarder::maxMessageBytes + 10, 'a')},
    };
    for (const auto &c : cases)
        EXPECT_EQ(send(c.bytes), QByteArray("no")) << c.name;
    EXPECT_TRUE(received.isEmpty());

    // A client that hangs up after its link is still heard.
    send("orvanta:///home", true);
    ASSERT_TRUE(waitUntil([&] { return received.size() == 1; }));
    EXPECT_EQ(received.first().first().toString(), QStringLiteral("orvanta:///home"));
}

TEST_F(Forwarding, ASocketLeftBehindIsReplacedButALiveOneIsNot) {
    {
        QFile stale(name);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    }
    LinkForwarder first(name);
    ASSERT_TRUE(first.listen());
    LinkForwarder second(name);
    EXPECT_FALSE(second.listen());
    QSignalSpy received(&first, &LinkForwarder::linkReceived);
    EXPECT_TRUE(offer(QStringLiteral("orvanta:///home")));
    EXPECT_EQ(received.size(), 1);
}

// The real program twice: the second start hands its link over and ends with 0, and the running
// one routes it. Its folders (runtime, data, settings) are the test's own.
TEST_F(Forwarding, TheProgramStartedAgainWithALinkHandsItToTheRunningOne) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
    for (const char *variable : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
        const QString folder = dir.filePath(QString::fromLatin1(variable));
        QDir().mkpath(folder);
        environment.insert(QString::fromLatin1(variable), folder);
    }
    QProcess running;
    running.setProcessEnvironment(environment);
    running.setProcessChannelMode(QProcess::SeparateChannels);
    running.start(QStringLiteral(ORVANTA_APP_PROGRAM), {});
    ASSERT_TRUE(running.waitForStarted());
    const QString socket = dir.filePath(QStringLiteral("orvanta-links"));
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(socket); }, 30000)) << running.readAllStandardError().toStdString();

    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(QStringLiteral(ORVANTA_APP_PROGRAM), {QStringLiteral("orvanta:///macro/calendar")});
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);

    QByteArray log;
    const bool routed = waitUntil(
        [&] {
            log += running.readAllStandardError();
            return log.contains("[NOTIFICATION_ROUTER] Processing deep_link: orvanta:///macro/calendar");
        },
        30000);
    EXPECT_TRUE(routed) << log.toStdString();
    EXPECT_TRUE(log.contains("🔗 Received deep link: orvanta:///macro/calendar"));
    running.terminate();
    if (!running.waitForFinished(10000))
        running.kill();
}

} // namespace
