// A member's chat send, text or photo, through a relay in front of the local back end that holds,
// cuts or slows the answers or stops the back end: one table of faults, each with what the
// database holds afterwards (one row per message the member sent, none in another's name) and what
// the member was told (the failure snack with the text back in the field, or the message shown once).

#include "chat_page_live.h"
#include "tcp_proxy.h"

#include "features/chat/chat_composer.h"
#include "features/chat/chat_room_controller.h"
#include "features/chat/image_upload_service.h"

#include "core/clock.h"
#include "core/detached.h"
#include "supabase/supabase_client.h"
#include "toolkit/overlays.h"

#include <QImage>
#include <QNetworkAccessManager>
#include <QPlainTextEdit>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

using chat_testing::Member;
using supabase::SupabaseClient;
using testing_support::AnswerFault;
using testing_support::pump;
using testing_support::runTask;
using testing_support::TcpProxy;
using testing_support::waitUntil;

namespace {

QCoro::Task<bool> accepted(QWidget *) {
    co_return true;
}

// While a fault stands the client gives up on an answer that has not come for this long; the rest
// of a case runs on the client's own bound, so that a loaded machine fails nothing else.
constexpr int clientBoundMs = 3000;

enum class Told {
    Sent,   // no failure snack, the field stays empty, the room shows the stored message once
    Failed, // the failure snack and the text back in the field; the room shows no copy
};

enum class Write {
    Text,  // the composer's text
    Photo, // a photo with the field's text as its caption
};

struct FaultCase {
    const char *what;
    Write write;
    AnswerFault fault;
    QByteArray match; // requests that get the fault; empty: all of them
    bool stopMidSend; // the back end goes away once the insert was stored, before its answer
    Told toldFirst;
    bool joinedByOther; // another member writes while the send is on its way, and the room refreshes
};

const QByteArray insertLine = "POST /rest/v1/chat_messages";
const QByteArray everyRequest;

// A fault that reaches a photo's upload first fails the upload: nothing is sent, and the member is
// told "Error uploading photo" with the text kept (the composer's own tests); the rows here are
// those where the message's own insert meets the fault.
const FaultCase faultCases[] = {
    {"text: the insert's answer held past the client's bound", Write::Text, AnswerFault::Hold, insertLine, false,
     Told::Sent, false},
    {"text: every answer held past the client's bound", Write::Text, AnswerFault::Hold, everyRequest, false,
     Told::Failed, false},
    {"text: the insert's connection cut as its answer begins", Write::Text, AnswerFault::Cut, insertLine, false,
     Told::Sent, false},
    {"text: every connection cut as its answer begins", Write::Text, AnswerFault::Cut, everyRequest, false,
     Told::Failed, false},
    {"text: the back end stopped after storing the insert, started again", Write::Text, AnswerFault::Hold, insertLine,
     true, Told::Failed, false},
    {"text: every answer slow, another member writing meanwhile", Write::Text, AnswerFault::Slow, everyRequest, false,
     Told::Sent, true},
    {"photo: the insert's answer held past the client's bound", Write::Photo, AnswerFault::Hold, insertLine, false,
     Told::Sent, false},
    {"photo: the insert's connection cut as its answer begins", Write::Photo, AnswerFault::Cut, insertLine, false,
     Told::Sent, false},
    {"photo: the back end stopped after storing the insert, started again", Write::Photo, AnswerFault::Hold, insertLine,
     true, Told::Failed, false},
    {"photo: every answer slow, another member writing meanwhile", Write::Photo, AnswerFault::Slow, everyRequest, false,
     Told::Sent, true},
};

class ChatWriteFaults : public chat_testing::ChatPageWindow {
protected:
    void SetUp() override {
        ChatPageWindow::SetUp();
        if (IsSkipped())
            return;
        const QUrl upstream(env.url);
        proxy = std::make_unique<TcpProxy>(QHostAddress(upstream.host()), quint16(upstream.port()));
        ASSERT_TRUE(proxy->start());
        QUrl viaProxy = upstream;
        viaProxy.setPort(proxy->port());
        // The app's client through the relay, signed in as the member (an earlier test may have
        // left one of its own).
        if (SupabaseClient::isInitialized()) {
            runTask(SupabaseClient::instance().removeAllChannels());
            SupabaseClient::dispose();
        }
        supabase::ClientOptions options;
        options.sessionStorage = std::make_shared<supabase::FileSessionStorage>(dir.filePath("relayed.json"));
        runTask(SupabaseClient::initialize(viaProxy.toString(), env.anonKey, options));
        const QString email = createUser();
        ola.id = runTask(SupabaseClient::instance().auth().signInWithPassword(email, chat_testing::kPassword)).user->id;
        setProfile(ola.id, {{"nickname", unique("ola")}});
        ASSERT_GT(proxy->connectionsSeen(), 0) << "the member's client goes through the relay";
        QImage photo(240, 160, QImage::Format_RGB32);
        photo.fill(QColor(0x16, 0x3A, 0x5F));
        const QString photoPath = dir.filePath("wynik.png");
        photo.save(photoPath);
        ImageUploadService::setPickerForTesting([photoPath](QWidget *) { return photoPath; });
        // The device's clock runs an hour ahead of the server's: an optimistic copy carries its time.
        Clock::setForTesting([] { return QDateTime::currentMSecsSinceEpoch() + 3600 * 1000; });
    }
    void TearDown() override {
        ImageUploadService::setPickerForTesting({});
        Clock::setForTesting(nullptr);
        if (proxy) {
            proxy->setAnswerFault(AnswerFault::None);
            proxy->releaseHeld();
        }
        ChatPageWindow::TearDown();
        proxy.reset();
    }

    QList<QJsonObject> rowsIn(const QString &roomId, const QString &userId) {
        QList<QJsonObject> mine;
        for (const QJsonObject &row : serviceRows("chat_messages", "chat_id", roomId))
            if (row.value("user_id").toString() == userId)
                mine.append(row);
        return mine;
    }

    std::unique_ptr<TcpProxy> proxy;
    Member ola;
};

} // namespace

TEST_F(ChatWriteFaults, EachSendIsStoredOnceAndTheMemberIsToldWhatHappened) {
    for (const FaultCase &c : faultCases) {
        SCOPED_TRACE(c.what);
        const QString roomId = room();
        Member jan = member();
        const QString text = unique("wiadomość");

        auto *page = new QWidget;
        runDetached(chat_testing::pushPage(navigator, page));
        ChatRoomController controller(SupabaseClient::instance(), roomId, ola.id);
        auto *composer = new ChatComposer(controller, roomId, page);
        composer->setTermsCheck(accepted);
        composer->resize(480, 80);
        pump(20);
        runTask(controller.loadInitial());
        ASSERT_EQ(composer->mode(), ChatComposer::Mode::Full);
        SnackBar::hideCurrent(page);

        const int faultedBefore = proxy->faultedRequests();
        SupabaseClient::instance().network()->setTransferTimeout(clientBoundMs);
        proxy->setFaultMatch(c.match);
        proxy->setAnswerFault(c.fault, c.fault == AnswerFault::Slow ? 500 : 0);
        composer->field()->setPlainText(text);
        auto send = [&c](ChatComposer *composer) -> QCoro::Task<> {
            if (c.write == Write::Photo)
                return composer->pickAndSendImage();
            return composer->sendMessage();
        };
        bool done = false;
        runDetached([](QCoro::Task<> sending, bool *done) -> QCoro::Task<> {
            co_await std::move(sending);
            *done = true;
        }(send(composer), &done));
        if (c.stopMidSend) {
            ASSERT_TRUE(waitUntil([&] { return rowsIn(roomId, ola.id).size() == 1; }, 10000));
            proxy->stop();
        }
        if (c.joinedByOther) {
            // While the answer is on its way the copy is the newest on screen, stamped by the
            // device's clock; another member's message and the room's refresh come meanwhile.
            ASSERT_TRUE(waitUntil([&] { return !controller.messages().isEmpty(); }, 5000));
            post(roomId, jan.id, QStringLiteral("od Jana"), QDateTime::currentDateTimeUtc());
            runTask(controller.refreshMessages());
        }
        ASSERT_TRUE(waitUntil([&] { return done; }, 30000));
        pump(50);
        EXPECT_GT(proxy->faultedRequests(), faultedBefore) << "the fault met the send";

        // The first try, as the database holds it and as the member was told.
        // Every fault here comes after the server stored the first try.
        EXPECT_EQ(rowsIn(roomId, ola.id).size(), 1);
        SnackBar *snack = SnackBar::current(page);
        auto shownOnce = [&] {
            int n = 0;
            for (const ChatMessage &m : controller.messages())
                n += m.body == text;
            return n == 1 && !controller.messages().isEmpty();
        };
        if (c.toldFirst == Told::Sent) {
            EXPECT_EQ(snack, nullptr) << (snack ? snack->text().toStdString() : std::string());
            EXPECT_TRUE(composer->field()->toPlainText().isEmpty()) << "no text back for a stored message";
            EXPECT_TRUE(shownOnce());
        } else {
            ASSERT_NE(snack, nullptr);
            EXPECT_TRUE(snack->text().startsWith(QStringLiteral("Błąd wysyłania wiadomości")))
                << snack->text().toStdString();
            EXPECT_EQ(composer->field()->toPlainText(), text) << "the text is offered back";
            for (const ChatMessage &m : controller.messages())
                EXPECT_FALSE(m.id.startsWith(QStringLiteral("temp_"))) << "no copy is left behind";
        }

        // The fault ends; a member told of a failure sends the text again.
        SupabaseClient::instance().network()->setTransferTimeout(0);
        proxy->setAnswerFault(AnswerFault::None);
        proxy->releaseHeld();
        if (c.stopMidSend)
            ASSERT_TRUE(proxy->start(proxy->port()));
        if (c.toldFirst == Told::Failed) {
            SnackBar::hideCurrent(page);
            runTask(send(composer));
            EXPECT_EQ(SnackBar::current(page), nullptr);
            EXPECT_TRUE(composer->field()->toPlainText().isEmpty());
        }
        runTask(controller.refreshMessages());

        const QList<QJsonObject> stored = rowsIn(roomId, ola.id);
        EXPECT_EQ(stored.size(), 1) << "one message, one row";
        EXPECT_TRUE(shownOnce());
        for (const QJsonObject &row : stored)
            EXPECT_EQ(row.value("content").toString(), text);
        if (stored.size() == 1)
            for (const ChatMessage &m : controller.messages())
                if (m.body == text)
                    EXPECT_EQ(m.id, stored.first().value("id").toString()) << "the stored message, no copy";
        // Nothing of the member's in the other member's name, nor the other way round.
        EXPECT_EQ(rowsIn(roomId, jan.id).size(), c.joinedByOther ? 1 : 0);
        if (c.joinedByOther) {
            bool janShown = false;
            for (const ChatMessage &m : controller.messages())
                janShown |= m.body == QStringLiteral("od Jana");
            EXPECT_TRUE(janShown) << "a message written during the send comes with the refresh";
        }

        navigator->pop();
        pump(20);
    }
}

// Only a send that failed as far as the device knows lends its key to the same words sent again:
// the same words sent while the first is still on its way (slow answers), or again after they went,
// are messages of their own.
TEST_F(ChatWriteFaults, TheSameWordsSentAgainAreMessagesOfTheirOwn) {
    const QString roomId = room();
    ChatRoomController controller(SupabaseClient::instance(), roomId, ola.id);
    runTask(controller.loadInitial());
    auto *page = new QWidget;
    runDetached(chat_testing::pushPage(navigator, page));
    proxy->setAnswerFault(AnswerFault::Slow, 300);
    int done = 0;
    auto sending = [](ChatRoomController *room, QWidget *page, int *done) -> QCoro::Task<> {
        const auto result = co_await room->send(QStringLiteral("+1"), page);
        EXPECT_EQ(result.status, ChatRoomController::SendStatus::Sent);
        ++*done;
    };
    runDetached(sending(&controller, page, &done));
    runDetached(sending(&controller, page, &done));
    ASSERT_TRUE(waitUntil([&] { return done == 2; }, 20000));
    EXPECT_EQ(rowsIn(roomId, ola.id).size(), 2) << "two while the first was on its way";
    EXPECT_EQ(runTask(controller.send(QStringLiteral("+1"), page)).status, ChatRoomController::SendStatus::Sent);
    EXPECT_EQ(rowsIn(roomId, ola.id).size(), 3) << "again after they went";
    EXPECT_EQ(controller.messages().size(), 3);
}
