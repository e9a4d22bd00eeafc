// The chat terms check against a back end that stops answering: a check without an answer opens
// no terms screen (before a send or from the rooms' list) and says that the server cannot be
// reached; an answer "not accepted" still opens them.

#include "fake_http_server.h"

#include "features/chat/chat_terms.h"
#include "features/chat/chat_terms_screen.h"
#include "l10n/s.h"
#include "supabase/reachability.h"
#include "supabase/supabase_client.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"

#include "core/detached.h"
#include "test_support.h"
#include "widgets/server_unreachable_notice.h"

#include <QJsonObject>
#include <QLabel>

#include <gtest/gtest.h>

using supabase::ClientOptions;
using supabase::SupabaseClient;
using testing_support::FakeHttpServer;
using testing_support::runTask;
using testing_support::waitUntil;
using Reply = FakeHttpServer::Reply;
using Request = FakeHttpServer::Request;

namespace {

class ChatTermsDown : public ::testing::Test {
protected:
    void SetUp() override {
        server.setHandler([this](const Request &r) { return answer(r); });
        ClientOptions options;
        options.persistSession = false;
        runTask(SupabaseClient::initialize(server.url().toString(QUrl::StripTrailingSlash), "anon-key-of-the-test",
                                           options));
        runTask(SupabaseClient::instance().auth().signInWithPassword("ann@example.com", "pw"));
        root = std::make_unique<QWidget>();
        root->resize(900, 700);
        root->setLocale(QLocale(QStringLiteral("en")));
        navigator = new Navigator(root.get());
        navigator->resize(root->size());
        page = new QLabel(QStringLiteral("room"));
        navigator->push(page, QStringLiteral("/room"));
        root->show();
    }
    void TearDown() override {
        root.reset();
        SupabaseClient::dispose();
        supabase::Reachability::instance().record(true);
    }

    Reply answer(const Request &r) {
        if (r.path() == "/auth/v1/token")
            return FakeHttpServer::jsonValue(
                200, QJsonObject{{"access_token", "access-token-of-the-test"},
                                 {"refresh_token", "refresh-token-of-the-test"},
                                 {"token_type", "bearer"},
                                 {"expires_in", 3600},
                                 {"user", QJsonObject{{"id", "6f1c2d3e-4b5a-4c6d-8e7f-0a1b2c3d4e5f"},
                                                      {"email", "ann@example.com"}}}});
        if (down) {
            Reply gone;
            gone.drop = true; // no answer at all, as from a stopped back end
            return gone;
        }
        if (r.path() == "/rest/v1/rpc/get_chat_terms_accepted")
            return FakeHttpServer::json(200, accepted ? "true" : "false");
        return FakeHttpServer::json(404, R"({"message":"no such path"})");
    }

    QString snack() const {
        SnackBar *bar = SnackBar::current(root.get());
        return bar ? bar->text() : QString();
    }
    bool termsOpen() const { return root->findChild<ChatTermsScreen *>() != nullptr; }

    FakeHttpServer server;
    std::unique_ptr<QWidget> root;
    Navigator *navigator = nullptr;
    QLabel *page = nullptr;
    bool down = false;
    bool accepted = false;
};

} // namespace

TEST_F(ChatTermsDown, ACheckWithoutAnswerIsNoRefusalAndOpensNoTerms) {
    down = true;
    EXPECT_THROW(runTask(readChatTermsAccepted()), supabase::BackendError);

    EXPECT_FALSE(runTask(ensureChatTermsBeforeSend(page))) << "the send does not go";
    EXPECT_FALSE(termsOpen()) << "the rules are not opened again";
    EXPECT_EQ(navigator->depth(), 1);
    EXPECT_EQ(snack(), ServerUnreachableNotice::message(false));

    EXPECT_FALSE(runTask(ensureChatTermsAccepted(page)));
    EXPECT_FALSE(termsOpen());
}

TEST_F(ChatTermsDown, AnAnswerDecidesAgainOnceTheServerIsBack) {
    down = true;
    EXPECT_FALSE(runTask(ensureChatTermsBeforeSend(page)));
    down = false;
    accepted = true;
    EXPECT_TRUE(runTask(readChatTermsAccepted()));
    EXPECT_TRUE(runTask(ensureChatTermsBeforeSend(page)));
    EXPECT_FALSE(termsOpen());

    // "Not accepted" is an answer: the terms screen opens.
    accepted = false;
    runDetached([](QWidget *context) -> QCoro::Task<> { co_await ensureChatTermsBeforeSend(context); }(page));
    ASSERT_TRUE(waitUntil([&] { return termsOpen(); }));
}
