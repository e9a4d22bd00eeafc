#include "features/chat/chat_terms.h"

#include "features/chat/chat_terms_screen.h"

#include "core/log.h"
#include "l10n/s.h"
#include "supabase/supabase_client.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "ui/orvanta_theme.h"
#include "widgets/server_unreachable_notice.h"

#include <QPointer>

#include <optional>

using supabase::SupabaseClient;

namespace {

bool someoneSignedIn() {
    if (!SupabaseClient::isInitialized())
        return false;
    const auto user = SupabaseClient::instance().auth().currentUser();
    return user && !user->id.isEmpty();
}

// Only a literal true counts.
QCoro::Task<bool> askAccepted() {
    const auto result = co_await SupabaseClient::instance().rpc(QStringLiteral("get_chat_terms_accepted")).execute();
    co_return result.data.isBool() && result.data.toBool();
}

} // namespace

QCoro::Task<bool> ensureChatTermsAccepted(QWidget *context) {
    const QPointer<QWidget> guard(context);
    if (!someoneSignedIn()) {
        Log::print(QStringLiteral("❌ [CHAT_TERMS] No authenticated user"));
        co_return false;
    }
    bool accepted = false;
    try {
        accepted = co_await askAccepted();
        Log::print(QStringLiteral("✅ [CHAT_TERMS] RPC get_chat_terms_accepted result: ") +
                   (accepted ? QStringLiteral("true") : QStringLiteral("false")));
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("❌ [CHAT_TERMS] RPC get_chat_terms_accepted error: ") + QString::fromUtf8(e.what()));
        // A check that got no answer says nothing about the member: the terms stay closed.
        if (guard)
            showServerUnreachableMessage(guard);
        co_return false;
    }
    if (accepted) {
        Log::print(QStringLiteral("✅ [CHAT_TERMS] User has already accepted terms"));
        co_return true;
    }
    Log::print(QStringLiteral("⚠️ [CHAT_TERMS] User has not accepted terms, showing terms screen"));
    Navigator *navigator = guard ? Navigator::maybeOf(guard) : nullptr;
    if (!navigator)
        co_return false;
    const QVariant result =
        co_await navigator->pushBuilt([] { return new ChatTermsScreen; }, QStringLiteral("/chat-terms"));
    co_return result.typeId() == QMetaType::Bool && result.toBool();
}

QCoro::Task<bool> readChatTermsAccepted() {
    if (!someoneSignedIn())
        co_return false;
    try {
        co_return co_await askAccepted();
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("❌ [CHAT_TERMS] Error checking terms status: ") + QString::fromUtf8(e.what()));
        throw supabase::BackendError::of(std::current_exception(), supabase::BackendError::Source::Database);
    }
}

QCoro::Task<bool> ensureChatTermsBeforeSend(QWidget *context) {
    const QPointer<QWidget> guard(context);
    std::optional<bool> accepted;
    try {
        accepted = co_await readChatTermsAccepted();
    } catch (const supabase::BackendError &) {
    }
    if (accepted.value_or(false))
        co_return true;
    if (!guard)
        co_return false;
    if (!accepted) {
        // The server gave no answer: the member is told so and keeps the text; the rules stay closed.
        showServerUnreachableMessage(guard);
        co_return false;
    }
    showTermsRequiredMessage(guard);
    co_return co_await ensureChatTermsAccepted(guard);
}

void showServerUnreachableMessage(QWidget *context) {
    SnackBar::showError(context, ServerUnreachableNotice::message(context));
}

void showTermsRequiredMessage(QWidget *context) {
    SnackBarOptions options;
    options.background = OrvantaTheme::primary;
    options.foreground = OrvantaTheme::onPrimary;
    SnackBar::show(context, QStringLiteral("ℹ️ Musisz zaakceptować regulamin czatów, aby wysyłać wiadomości"), options);
}
