// Sign-up, referrals and the password reset by code against the local back end, on the
// process-wide client as the application uses it (sign-ups get a session at once here).
#include "signup_backend.h"

#include "core/preferences.h"
#include "services/push_token_sync.h"

#include <QUuid>

using namespace signup_test;
using supabase::SupabaseClient;
using testing_support::runTask;

namespace {

class SignUpBackend : public testing_support::LiveBackend {
protected:
    void SetUp() override {
        LiveBackend::SetUp();
        if (IsSkipped())
            return;
        initProcessClient(env.url, env.anonKey);
        runTask(SupabaseClient::instance().auth().signOut());
        AuthProvider::referralWaitUnitMs = 20;
    }
    void TearDown() override {
        if (SupabaseClient::isInitialized())
            runTask(SupabaseClient::instance().auth().signOut());
        AuthProvider::referralWaitUnitMs = 500;
    }
    AuthResult signUp(const QString &email, const std::optional<QString> &code = std::nullopt) {
        return runTask(auth.signUpWithEmailPassword(email, "Anna", "Nowak", strongPassword, code));
    }
    QJsonObject applyCode(supabase::SupabaseClient &client, const QString &code) {
        return runTask(client.rpc("apply_referral_code", QJsonObject{{"p_code", code}}).execute()).data.toObject();
    }

    testing_support::TemporaryPreferences prefs;
    AuthProvider auth;
};

} // namespace

TEST_F(SignUpBackend, SignUpWithASessionSignsTheMemberIn) {
    const QString email = signup_test::freshEmail("signup");
    const AuthResult result = signUp(email);
    ASSERT_TRUE(result.success) << result.message.value_or("").toStdString();
    EXPECT_FALSE(result.message);
    const auto user = SupabaseClient::instance().auth().currentUser();
    ASSERT_TRUE(user);
    EXPECT_TRUE(auth.isLoggedIn());
    EXPECT_EQ(auth.memberId, "mem_" + user->id.left(8));
    ASSERT_TRUE(auth.userProfile);
    EXPECT_EQ(auth.userProfile->firstName, "Anna");
    EXPECT_FALSE(auth._isAuthenticating);
    const auto row = accountRow(env, user->id);
    ASSERT_TRUE(row);
    EXPECT_EQ((*row)["email"].toString(), email.toLower());
    EXPECT_EQ((*row)["last_name"].toString(), "Nowak");
    const auto profile =
        runTask(SupabaseClient::instance().from("user_profiles").select("user_id").eq("user_id", user->id).execute())
            .rows();
    EXPECT_EQ(profile.size(), 1) << "the community profile exists";
}

TEST_F(SignUpBackend, ASignUpWithASessionTakesOverThisInstallationsPushRecord) {
    const QString installation = QUuid::createUuid().toString(QUuid::WithoutBraces);
    Preferences::instance().setString(PushTokenSync::deviceIdKey, installation);
    auto service = serviceClient(env);
    const QString token = "push-" + installation;
    runTask(service->from("push_tokens")
                .insert(QJsonObject{{"device_id", installation}, {"device_token", token}, {"is_active", true}})
                .execute());

    testing_support::LogCapture log;
    ASSERT_TRUE(signUp(signup_test::freshEmail("signup-push")).success);
    const auto row =
        runTask(service->from("push_tokens").select("user_id").eq("device_token", token).single().execute());
    EXPECT_EQ(row.row().value_or(QJsonObject()).value("user_id"), SupabaseClient::instance().auth().currentUser()->id);
    EXPECT_TRUE(log.contains("✅ [AUTH_PROVIDER] Push tokens migration completed after signup"));
}

TEST_F(SignUpBackend, RefusalsComeAsEnglishSentences) {
    const QString email = signup_test::freshEmail("twice");
    ASSERT_TRUE(signUp(email).success);
    runTask(SupabaseClient::instance().auth().signOut());
    const AuthResult again = signUp(email);
    EXPECT_FALSE(again.success);
    EXPECT_TRUE(again.isAuthError);
    EXPECT_EQ(again.message, "A user with this email already exists. Log in or use a different address.");

    const AuthResult shortPassword =
        runTask(auth.signUpWithEmailPassword(signup_test::freshEmail("weak"), "A", "B", "Ab1!", std::nullopt));
    EXPECT_EQ(shortPassword.message, AuthProvider::weakPasswordMessage());
}

TEST_F(SignUpBackend, AReferralCodeIsRecordedOnceForTheNewMember) {
    const auto referrer = otherMember(env, dir);
    const QString code = uniqueCode("REF");
    createReferralCode(env, code, referrer.id);

    ASSERT_TRUE(signUp(signup_test::freshEmail("referred"), "  " + code.toLower() + " ").success);
    const QString me = SupabaseClient::instance().auth().currentUser()->id;
    const auto row = accountRow(env, me);
    EXPECT_EQ((*row)["referred_by_code"].toString(), code);
    EXPECT_EQ((*row)["referred_by_user_id"].toString(), referrer.id);
    const auto referrals = referralRows(env, me);
    ASSERT_EQ(referrals.size(), 1);
    EXPECT_EQ(referrals[0]["referrer_id"].toString(), referrer.id);
    EXPECT_FALSE(SupabaseClient::instance().auth().currentUser()->userMetadata.contains("pending_referral_code"))
        << "an applied code leaves the metadata";

    // A second attribution is ignored.
    const auto other = otherMember(env, dir);
    const QString otherCode = uniqueCode("OTH");
    createReferralCode(env, otherCode, other.id);
    const QJsonObject second = applyCode(SupabaseClient::instance(), otherCode);
    EXPECT_FALSE(second["success"].toBool());
    EXPECT_EQ(second["reason"].toString(), "already_referred");
    EXPECT_EQ((*accountRow(env, me))["referred_by_user_id"].toString(), referrer.id);
    EXPECT_EQ(referralRows(env, me).size(), 1);
}

// A code that did not exist yet at sign-up waits in the metadata; the profile read by member id
// (a member-id sign-in, an avatar re-read) applies it once it does.
TEST_F(SignUpBackend, AWaitingReferralCodeIsAppliedByTheMemberIdRead) {
    const auto referrer = otherMember(env, dir);
    const QString code = uniqueCode("LATE");
    ASSERT_TRUE(signUp(signup_test::freshEmail("late"), code).success);
    const QString me = SupabaseClient::instance().auth().currentUser()->id;
    ASSERT_TRUE(SupabaseClient::instance().auth().currentUser()->userMetadata.contains("pending_referral_code"));
    ASSERT_TRUE((*accountRow(env, me))["referred_by_code"].toString().isEmpty());

    createReferralCode(env, code, referrer.id);
    runTask(auth.fetchProfileFromUsersAuth(*auth.memberId));
    EXPECT_EQ((*accountRow(env, me))["referred_by_code"].toString(), code);
    EXPECT_EQ((*accountRow(env, me))["referred_by_user_id"].toString(), referrer.id);
    EXPECT_FALSE(SupabaseClient::instance().auth().currentUser()->userMetadata.contains("pending_referral_code"));
    ASSERT_TRUE(auth.userProfile);
    EXPECT_EQ(auth.userProfile->firstName, "Anna");
}

TEST_F(SignUpBackend, NobodyRefersThemselvesOrWritesReferralsDirectly) {
    const auto owner = otherMember(env, dir);
    const QString code = uniqueCode("OWN");
    createReferralCode(env, code, owner.id);
    const QJsonObject self = applyCode(*owner.client, code);
    EXPECT_EQ(self["reason"].toString(), "self_referral");
    EXPECT_TRUE((*accountRow(env, owner.id))["referred_by_code"].isNull());
    EXPECT_TRUE(referralRows(env, owner.id).isEmpty());

    const auto member = otherMember(env, dir);
    const QJsonObject forged{{"referrer_id", owner.id}, {"referred_id", member.id}, {"referral_code", code}};
    EXPECT_THROW(runTask(member.client->from("referrals").insert(forged).execute()), supabase::BackendError);
    runTask(member.client->from("users_auth")
                .update(QJsonObject{{"referred_by_code", code}, {"referred_by_user_id", owner.id}})
                .eq("id", member.id)
                .execute());
    EXPECT_TRUE((*accountRow(env, member.id))["referred_by_code"].isNull()) << "the referral columns are the server's";
    EXPECT_EQ(applyCode(*member.client, "NO-SUCH-CODE")["reason"].toString(), "unknown_code");
}

TEST_F(SignUpBackend, ReferralCodesCanBeLookedUpOneAtATimeOnly) {
    const auto owner = otherMember(env, dir);
    const QString code = uniqueCode("LKP");
    createReferralCode(env, code, owner.id);
    EXPECT_EQ(
        runTask(owner.client->from("referral_codes").select("code,user_id").eq("code", code).execute()).rows().size(),
        1);
    EXPECT_THROW(runTask(owner.client->from("referral_codes").select("code,user_id").limit(5).execute()),
                 supabase::BackendError);
    EXPECT_THROW(runTask(owner.client->from("referral_codes").select("code").like("code", "%").execute()),
                 supabase::BackendError);
}

TEST_F(SignUpBackend, RegistrationCleanupIsNotOpenToAnonymousCallers) {
    auto anonymous = runTask(SupabaseClient::create(env.url, env.anonKey, [] {
        supabase::ClientOptions o;
        o.persistSession = false;
        return o;
    }()));
    const QJsonObject params{{"target_email", signup_test::freshEmail("victim")}};
    EXPECT_THROW(runTask(anonymous->rpc("cleanup_registration_blockers", params).execute()), supabase::BackendError);
    const auto member = otherMember(env, dir);
    EXPECT_THROW(runTask(member.client->rpc("cleanup_registration_blockers", params).execute()), supabase::BackendError)
        << "not for another address";
    const QJsonObject own{{"target_email", member.email}};
    const auto result = runTask(member.client->rpc("cleanup_registration_blockers", own).execute());
    EXPECT_TRUE(result.rows().isEmpty()) << "an account with its identity is no blocker";
    EXPECT_TRUE(accountRow(env, member.id));
}

TEST_F(SignUpBackend, ForgotPasswordCodeFromTheOutboxSetsTheNewPassword) {
    const auto member = otherMember(env, dir);
    const AuthResult sent = runTask(auth.sendPasswordResetOtp("  " + member.email + " "));
    ASSERT_TRUE(sent.success) << sent.message.value_or("").toStdString();
    const QString code = latestResetCode(env, member.email);
    ASSERT_EQ(code.size(), 6);
    EXPECT_TRUE(runTask(auth.verifyPasswordResetOtp(member.email, code)).success);

    const AuthResult weak = runTask(auth.resetPasswordWithOtp(member.email, code, "Short1!"));
    EXPECT_FALSE(weak.success);
    EXPECT_TRUE(weak.message->contains("at least 9 characters"));

    const QString newPassword = QStringLiteral("Fresh-start7?");
    const AuthResult reset = runTask(auth.resetPasswordWithOtp(member.email, code, newPassword));
    ASSERT_TRUE(reset.success) << reset.message.value_or("").toStdString();
    EXPECT_FALSE(runTask(auth.resetPasswordWithOtp(member.email, code, "Again-start7?")).success) << "single use";
    EXPECT_THROW(runTask(member.client->auth().refreshSession()), supabase::BackendError)
        << "the member's other sessions end";
    EXPECT_THROW(runTask(SupabaseClient::instance().auth().signInWithPassword(member.email, strongPassword)),
                 supabase::BackendError);
    EXPECT_TRUE(runTask(SupabaseClient::instance().auth().signInWithPassword(member.email, newPassword)).session);
}

TEST_F(SignUpBackend, FiveWrongCodesLockTheCode) {
    const auto member = otherMember(env, dir);
    ASSERT_TRUE(runTask(auth.sendPasswordResetOtp(member.email)).success);
    const QString code = latestResetCode(env, member.email);
    const QString wrong = code == u"000000" ? QStringLiteral("111111") : QStringLiteral("000000");
    for (int i = 0; i < 5; ++i) {
        const AuthResult r = runTask(auth.verifyPasswordResetOtp(member.email, wrong));
        EXPECT_FALSE(r.success);
        EXPECT_TRUE(r.isAuthError);
    }
    const AuthResult locked = runTask(auth.verifyPasswordResetOtp(member.email, code));
    EXPECT_FALSE(locked.success) << "the right code no longer counts";
    EXPECT_FALSE(runTask(auth.resetPasswordWithOtp(member.email, code, "Fresh-start7?")).success);

    ASSERT_TRUE(runTask(auth.sendPasswordResetOtp(member.email)).success);
    EXPECT_TRUE(runTask(auth.verifyPasswordResetOtp(member.email, latestResetCode(env, member.email))).success)
        << "a new code works";
}

TEST_F(SignUpBackend, UnknownAddressesGetTheSameAnswers) {
    const auto member = otherMember(env, dir);
    const QString unknown = signup_test::freshEmail("nobody");
    const AuthResult known = runTask(auth.sendPasswordResetOtp(member.email));
    const AuthResult stranger = runTask(auth.sendPasswordResetOtp(unknown));
    EXPECT_EQ(known.success, stranger.success);
    EXPECT_EQ(known.message, stranger.message);
    EXPECT_TRUE(outbox(env, unknown).isEmpty());
    EXPECT_EQ(runTask(auth.verifyPasswordResetOtp(unknown, "123456")).message,
              runTask(auth.verifyPasswordResetOtp(member.email, "12345x")).message);
}

TEST_F(SignUpBackend, CodeRequestsAreRateLimited) {
    const auto member = otherMember(env, dir);
    int refused = 0;
    for (int i = 0; i < 8 && !refused; ++i)
        if (!runTask(auth.sendPasswordResetOtp(member.email)).success)
            refused = i + 1;
    EXPECT_EQ(refused, 6) << "five codes per quarter of an hour";
}
