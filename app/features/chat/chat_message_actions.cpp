#include "features/chat/chat_message_actions.h"

#include "features/chat/chat_repository.h"
#include "features/chat/telegram_message_menu.h"
#include "features/social/blocked_users_provider.h"

#include "core/detached.h"
#include "core/log.h"
#include "l10n/s.h"
#include "providers/auth_provider.h"
#include "services/app_log_service.h"
#include "services/content_moderation_service.h"
#include "services/moderation_api.h"
#include "supabase/supabase_client.h"
#include "toolkit/overlays.h"
#include "toolkit/provider.h"
#include "ui/orvanta_theme.h"
#include "ui/plain_label.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonValue>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using supabase::SupabaseClient;

namespace {

using Outcome = ChatMessageActions::Outcome;
using Variant = ChatMessageActions::Variant;
using Action = ChatMessageActions::Action;

// The report reason that reads the same in both languages.
const QString spamText = QStringLiteral("Spam");

std::optional<ChatMessageActions::Backend> &backendOverride() {
    static std::optional<ChatMessageActions::Backend> backend;
    return backend;
}

QString textOf(const std::exception &e) {
    return QString::fromUtf8(e.what());
}

// --- the dialogs ----------------------------------------------------------------------------------

// The dark card every action's dialog is: a white title, a 70 % white line, then its buttons.
QFrame *dialogCard(QWidget *host, const QString &name, const QString &title, const QString &text) {
    auto *card = new QFrame;
    card->setObjectName(name);
    card->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: 16px; }")
                            .arg(name, OrvantaTheme::rgba(OrvantaTheme::card)));
    card->setLocale(host->locale());
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(24, 22, 24, 14);
    column->setSpacing(14);
    column->addWidget(
        plainLabel(title, labelCss(OrvantaTheme::textPrimary, 18, 700), card, QStringLiteral("dialogTitle")));
    if (!text.isEmpty()) {
        QLabel *line = plainLabel(text, labelCss(OrvantaTheme::textSoft, 14), card, QStringLiteral("dialogText"));
        line->setWordWrap(true);
        column->addWidget(line);
    }
    return card;
}

enum class ButtonStyle { Text, Filled };

// A button that closes the dialog with `answer`; an invalid answer is a cancel.
QPushButton *dialogButton(QFrame *card, const QString &name, const QString &text, const QColor &colour,
                          ButtonStyle style, std::optional<QVariant> answer) {
    auto *button = new QPushButton(text, card);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(36);
    if (style == ButtonStyle::Filled)
        button->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 10px;"
                           " padding: 6px 16px; font-size: 14px; font-weight: 600; }")
                .arg(OrvantaTheme::rgba(colour), OrvantaTheme::rgba(OrvantaTheme::textPrimary)));
    else
        button->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: none;"
                                             " padding: 6px 12px; font-size: 14px; font-weight: 600; }"
                                             "QPushButton:hover { background: %2; border-radius: 10px; }")
                                  .arg(OrvantaTheme::rgba(colour), OrvantaTheme::rgba(colour, 0.12)));
    if (answer)
        QObject::connect(button, &QPushButton::clicked, card,
                         [card, value = *answer] { closeBarrierDialog(card, value); });
    return button;
}

QHBoxLayout *buttonRow(QFrame *card) {
    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    row->addStretch();
    static_cast<QVBoxLayout *>(card->layout())->addLayout(row);
    return row;
}

QPushButton *cancelButton(QFrame *card, const S &s) {
    return dialogButton(card, QStringLiteral("dialogCancel"), s.cancel(), OrvantaTheme::textSecondary,
                        ButtonStyle::Text, QVariant());
}

QCoro::Task<QVariant> ask(QWidget *host, QFrame *card) {
    BarrierDialogOptions options;
    options.maxWidth = 420;
    co_return co_await showBarrierDialog(host, card, options);
}

// A confirmation with Cancel and one confirming button; true only when confirmed.
QCoro::Task<bool> confirm(QWidget *host, QString name, QString title, QString text, QString confirmText, QColor colour,
                          ButtonStyle style) {
    const S &s = S::of(host);
    QFrame *card = dialogCard(host, name, title, text);
    QHBoxLayout *row = buttonRow(card);
    row->addWidget(cancelButton(card, s));
    row->addWidget(dialogButton(card, QStringLiteral("dialogConfirm"), confirmText, colour, style, true));
    const QVariant answer = co_await ask(host, card);
    co_return answer.typeId() == QMetaType::Bool &&answer.toBool();
}

void tell(const QPointer<QWidget> &host, Variant variant, Action action, const Outcome &outcome) {
    if (!host)
        return;
    if (outcome.kind != Outcome::Kind::Done)
        Log::print(QStringLiteral("❌ [CHAT_ACTIONS] Action failed: ") +
                   (outcome.error.isEmpty() ? QStringLiteral("refused") : outcome.error));
    const auto snack = ChatMessageActions::outcomeSnack(variant, action, outcome, S::of(host));
    if (!snack)
        return;
    SnackBarOptions options;
    options.background = snack->background;
    SnackBar::show(host, snack->text, options);
}

// Runs a call that answers true or false into an outcome.
template <typename Call> QCoro::Task<Outcome> outcomeOf(const Call &call) {
    Outcome outcome;
    try {
        const bool ok = co_await call();
        outcome.kind = ok ? Outcome::Kind::Done : Outcome::Kind::Refused;
    } catch (const std::exception &e) {
        outcome.kind = Outcome::Kind::Thrown;
        outcome.error = textOf(e);
    }
    co_return outcome;
}

// By reference: every caller awaits it.
QCoro::Task<Outcome> procedure(const ChatMessageActions::Backend &backend, const QString &name,
                               const QJsonObject &args) {
    try {
        const QJsonObject answer = co_await backend.callProcedure(name, args);
        co_return ChatMessageActions::procedureOutcome(answer);
    } catch (const std::exception &e) {
        Outcome outcome;
        outcome.kind = Outcome::Kind::Thrown;
        outcome.error = textOf(e);
        co_return outcome;
    }
}

// --- the live calls -------------------------------------------------------------------------------

QCoro::Task<bool> liveEdit(QString messageId, QString text) {
    if (!SupabaseClient::isInitialized())
        co_return false;
    ChatRepository repository(SupabaseClient::instance());
    co_return co_await repository.editMessage(messageId, text);
}

QCoro::Task<bool> liveDelete(QString messageId) {
    if (!SupabaseClient::isInitialized())
        co_return false;
    ChatRepository repository(SupabaseClient::instance());
    co_return co_await repository.deleteMessage(messageId);
}

QCoro::Task<> liveToggle(QString messageId, QString emoji) {
    if (!SupabaseClient::isInitialized())
        co_return;
    ChatRepository repository(SupabaseClient::instance());
    co_await repository.toggleReaction(messageId, emoji);
}

QCoro::Task<bool> liveBlock(QPointer<BlockedUsersProvider> provider, QString userId) {
    if (provider)
        co_return co_await provider->blockUser(userId);
    co_return co_await ModerationApi::blockUser(userId);
}

QCoro::Task<QJsonObject> liveProcedure(QString name, QJsonObject args) {
    if (!SupabaseClient::isInitialized())
        co_return QJsonObject{{QStringLiteral("success"), false}, {QStringLiteral("error"), QStringLiteral("offline")}};
    const auto result = co_await SupabaseClient::instance().rpc(name, args).execute();
    co_return result.data.toObject();
}

} // namespace

// --- outcomes -------------------------------------------------------------------------------------

std::optional<ChatMessageActions::Snack> ChatMessageActions::outcomeSnack(Variant variant, Action action,
                                                                          const Outcome &outcome, const S &s) {
    const QColor green = OrvantaTheme::secondary;
    const QColor red = OrvantaTheme::error;
    if (outcome.kind == Outcome::Kind::Done) {
        switch (action) {
        case Action::Edit:
            return Snack{s.chatMessageUpdated(), green};
        case Action::Delete:
            return Snack{s.chatMessageDeleted(), green};
        case Action::Report:
            return Snack{s.chatReportSent(), green};
        case Action::Block:
            return Snack{s.chatUserBlocked(), green};
        case Action::AdminDelete:
            return Snack{s.chatArchivedAndDeleted(), green};
        case Action::AdminBlock:
            return Snack{s.chatUserBlockedAndCleared(outcome.deletedMessages), OrvantaTheme::orange};
        }
    }
    const bool thrown = outcome.kind == Outcome::Kind::Thrown;
    const bool administrator = action == Action::AdminDelete || action == Action::AdminBlock;
    // A procedure's refusal says why, as a throw does; a group's edit, delete or block that threw
    // reads as that action's own failure.
    if (administrator || (thrown && (variant == Variant::Bubble || action == Action::Report)))
        return Snack{s.chatActionError(outcome.error), red};
    switch (action) {
    case Action::Edit:
        return Snack{s.chatEditError(), red};
    case Action::Delete:
        return Snack{s.chatDeleteError(), red};
    case Action::Report:
        return Snack{s.chatReportError(), red};
    case Action::Block:
        return Snack{s.chatBlockError(), red};
    default:
        return std::nullopt;
    }
}

ChatMessageActions::Outcome ChatMessageActions::procedureOutcome(const QJsonObject &answer) {
    Outcome outcome;
    const QJsonValue success = answer.value(QStringLiteral("success"));
    if (!success.isBool() || !success.toBool()) {
        outcome.kind = Outcome::Kind::Refused;
        outcome.error = answer.value(QStringLiteral("error")).toString();
        if (outcome.error.isEmpty())
            outcome.error = QStringLiteral("success: false");
        return outcome;
    }
    outcome.deletedMessages = int(answer.value(QStringLiteral("deleted_messages")).toDouble(0));
    return outcome;
}

std::optional<QString> ChatMessageActions::editedText(const QString &fieldText, const QString &body) {
    const QString text = fieldText.trimmed();
    if (text.isEmpty() || text == body)
        return std::nullopt;
    return text;
}

// --- the menu -------------------------------------------------------------------------------------

bool ChatMessageActions::readerIsAdmin(QWidget *context) {
    const auto *auth = Provider::maybeOf<AuthProvider>(context);
    return auth && auth->userProfile && auth->userProfile->isAdmin;
}

ChatMessageActions::Backend ChatMessageActions::Backend::live(QWidget *host) {
    Backend backend;
    backend.editMessage = [](QString id, QString text) {
        return liveEdit(std::move(id), std::move(text));
    };
    backend.deleteMessage = [](QString id) {
        return liveDelete(std::move(id));
    };
    backend.reportMessage = [](QString id, QString body, QString sender, QString reason) {
        return ModerationApi::reportMessage(std::move(id), std::move(body), std::move(sender), std::move(reason));
    };
    QPointer<BlockedUsersProvider> provider = host ? Provider::maybeOf<BlockedUsersProvider>(host) : nullptr;
    backend.blockUser = [provider](QString userId) {
        return liveBlock(provider, std::move(userId));
    };
    backend.callProcedure = [](QString name, QJsonObject args) {
        return liveProcedure(std::move(name), std::move(args));
    };
    backend.toggleReaction = [](QString id, QString emoji) {
        runDetached(liveToggle(std::move(id), std::move(emoji)));
    };
    return backend;
}

void ChatMessageActions::setBackendForTesting(std::optional<Backend> backend) {
    backendOverride() = std::move(backend);
}

ChatMessageActions::Backend ChatMessageActions::backendFor(QWidget *host) {
    return backendOverride() ? *backendOverride() : Backend::live(host);
}

TelegramMessageMenu *ChatMessageActions::openMenu(QWidget *host, Request request, Backend backend) {
    const QPointer<QWidget> guard(host);
    const ChatMessage message = request.message;
    const Variant variant = request.variant;
    const auto later = [guard, variant, message, backend](auto action) {
        return std::function<void()>([guard, variant, message, backend, action] {
            if (guard)
                runDetached(action(guard, variant, message, backend));
        });
    };

    std::function<void()> onCopy;
    if (!message.body.isEmpty())
        onCopy = [guard, message] {
            if (guard)
                copy(guard, message);
        };
    std::function<void()> onEdit, onDelete;
    TelegramMessageMenuExtras extras;
    extras.onReply = request.onReply;
    extras.row = request.row;
    if (request.isMe) {
        onEdit = later(&ChatMessageActions::edit);
        onDelete = later(&ChatMessageActions::remove);
    } else {
        extras.onReport = later(&ChatMessageActions::report);
        extras.onBlock = later(&ChatMessageActions::block);
    }
    // The menu shows the administrator's entries only for others' messages, whatever is given.
    if (request.isAdmin)
        extras.onAdminDelete = later(&ChatMessageActions::adminDelete);
    if (request.isAdmin && !request.isMe)
        extras.onAdminBlock = later(&ChatMessageActions::adminBlock);
    std::function<void(const QString &)> onReaction;
    if (request.onReaction)
        onReaction = [react = request.onReaction](const QString &emoji) {
            react(emoji);
        };
    else
        onReaction = [toggle = backend.toggleReaction, id = message.id](const QString &emoji) {
            if (toggle)
                toggle(id, emoji);
        };
    return showTelegramMessageMenu(host, request.isAdmin, request.isMe, message, onCopy, onDelete, onEdit, onReaction,
                                   request.position, extras);
}

// --- the actions ----------------------------------------------------------------------------------

void ChatMessageActions::copy(QWidget *host, const ChatMessage &message) {
    QGuiApplication::clipboard()->setText(message.body);
    SnackBarOptions options;
    options.background = OrvantaTheme::chatCopyNote;
    options.durationMs = 2000;
    SnackBar::show(host, S::of(host).chatCopied(), options);
}

QCoro::Task<> ChatMessageActions::edit(QPointer<QWidget> host, Variant variant, ChatMessage message, Backend backend) {
    if (!host)
        co_return;
    const S &s = S::of(host);
    QFrame *card = dialogCard(host, QStringLiteral("chatEditDialog"), s.chatEditTitle(), {});
    auto *field = new QPlainTextEdit(message.body, card);
    field->setObjectName(QStringLiteral("chatEditField"));
    field->setPlaceholderText(s.chatEditHint());
    // Up to three lines.
    field->setFixedHeight(field->fontMetrics().lineSpacing() * 3 + 20);
    field->setStyleSheet(
        QStringLiteral("QPlainTextEdit { background: transparent; color: %1; border: 1px solid %2;"
                       " border-radius: 10px; padding: 4px; font-size: 14px; }")
            .arg(OrvantaTheme::rgba(OrvantaTheme::textPrimary), OrvantaTheme::rgba(OrvantaTheme::textPrimary, 0.3)));
    card->layout()->addWidget(field);
    QHBoxLayout *row = buttonRow(card);
    row->addWidget(cancelButton(card, s));
    QPushButton *save = dialogButton(card, QStringLiteral("dialogConfirm"), s.chatSave(), OrvantaTheme::primary,
                                     ButtonStyle::Text, std::nullopt);
    // The answer is the field's text at the moment of saving.
    QObject::connect(save, &QPushButton::clicked, card,
                     [card, field] { closeBarrierDialog(card, field->toPlainText()); });
    row->addWidget(save);
    field->setFocus();
    const QVariant answer = co_await ask(host, card);
    if (!host || answer.typeId() != QMetaType::QString)
        co_return;
    const std::optional<QString> text = editedText(answer.toString(), message.body);
    if (!text)
        co_return;
    // An edit passes the word filter as a send does, with the send's one-language text.
    if (ContentModerationService::isObjectionable(*text)) {
        SnackBar::showError(host, QStringLiteral("Your message violates community rules and was not sent."));
        AppLogService::ModerationDetails details;
        details.messageText = *text;
        details.messageId = message.id;
        runDetached(AppLogService::instance().logModerationEvent(QStringLiteral("ugc_blocked_local"), details));
        co_return;
    }
    const auto call = [&] {
        return backend.editMessage(message.id, *text);
    };
    const Outcome outcome = co_await outcomeOf(call);
    tell(host, variant, Action::Edit, outcome);
}

QCoro::Task<> ChatMessageActions::remove(QPointer<QWidget> host, Variant variant, ChatMessage message,
                                         Backend backend) {
    if (!host)
        co_return;
    const S &s = S::of(host);
    const bool confirmed =
        co_await confirm(host, QStringLiteral("chatDeleteDialog"), s.chatDeleteTitle(), s.chatDeleteQuestion(),
                         s.chatDeleteConfirm(), OrvantaTheme::error, ButtonStyle::Text);
    if (!confirmed || !host)
        co_return;
    const auto call = [&] {
        return backend.deleteMessage(message.id);
    };
    const Outcome outcome = co_await outcomeOf(call);
    tell(host, variant, Action::Delete, outcome);
}

QCoro::Task<> ChatMessageActions::report(QPointer<QWidget> host, Variant variant, ChatMessage message,
                                         Backend backend) {
    if (!host)
        co_return;
    const S &s = S::of(host);
    QFrame *card = dialogCard(host, QStringLiteral("chatReportDialog"), s.chatReportTitle(), s.chatReportQuestion());
    QHBoxLayout *row = buttonRow(card);
    row->addWidget(cancelButton(card, s));
    row->addWidget(dialogButton(card, QStringLiteral("reason_harassment"), s.chatReasonHarassment(),
                                OrvantaTheme::orange, ButtonStyle::Text, QStringLiteral("harassment")));
    row->addWidget(dialogButton(card, QStringLiteral("reason_spam"), spamText, OrvantaTheme::tertiary,
                                ButtonStyle::Text, QStringLiteral("spam")));
    row->addWidget(dialogButton(card, QStringLiteral("reason_other"), s.chatReasonOther(), OrvantaTheme::textSecondary,
                                ButtonStyle::Text, QStringLiteral("other")));
    const QVariant answer = co_await ask(host, card);
    if (!host || answer.typeId() != QMetaType::QString)
        co_return;
    const QString reason = answer.toString();
    const auto call = [&] {
        return backend.reportMessage(message.id, message.body, message.senderUserId, reason);
    };
    const Outcome outcome = co_await outcomeOf(call);
    tell(host, variant, Action::Report, outcome);
}

QCoro::Task<> ChatMessageActions::block(QPointer<QWidget> host, Variant variant, ChatMessage message, Backend backend) {
    if (!host)
        co_return;
    const S &s = S::of(host);
    const bool confirmed =
        co_await confirm(host, QStringLiteral("chatBlockDialog"), s.chatBlockTitle(), s.chatBlockQuestion(),
                         s.chatBlockConfirm(), OrvantaTheme::error, ButtonStyle::Text);
    if (!confirmed || !host)
        co_return;
    const auto call = [&] {
        return backend.blockUser(message.senderUserId);
    };
    const Outcome outcome = co_await outcomeOf(call);
    tell(host, variant, Action::Block, outcome);
}

QCoro::Task<> ChatMessageActions::adminDelete(QPointer<QWidget> host, Variant variant, ChatMessage message,
                                              Backend backend) {
    if (!host)
        co_return;
    const S &s = S::of(host);
    const bool confirmed =
        co_await confirm(host, QStringLiteral("chatAdminDeleteDialog"), s.chatAdminDeleteTitle(),
                         s.chatAdminDeleteQuestion(), s.chatDeleteConfirm(), OrvantaTheme::error, ButtonStyle::Filled);
    if (!confirmed || !host)
        co_return;
    const QJsonObject args{{QStringLiteral("p_message_id"), message.id}, {QStringLiteral("p_report_id"), QJsonValue()}};
    const QString name = QStringLiteral("delete_message_and_archive");
    const Outcome outcome = co_await procedure(backend, name, args);
    tell(host, variant, Action::AdminDelete, outcome);
}

QCoro::Task<> ChatMessageActions::adminBlock(QPointer<QWidget> host, Variant variant, ChatMessage message,
                                             Backend backend) {
    if (!host)
        co_return;
    const S &s = S::of(host);
    const bool confirmed =
        co_await confirm(host, QStringLiteral("chatAdminBlockDialog"), s.chatAdminBlockTitle(),
                         s.chatAdminBlockQuestion(), s.chatBlockConfirm(), OrvantaTheme::orange, ButtonStyle::Filled);
    if (!confirmed || !host)
        co_return;
    const QJsonObject args{{QStringLiteral("p_user_id"), message.senderUserId},
                           {QStringLiteral("p_block_reason"), adminBlockReason},
                           {QStringLiteral("p_report_id"), QJsonValue()}};
    const QString name = QStringLiteral("block_user_and_archive_messages");
    const Outcome outcome = co_await procedure(backend, name, args);
    tell(host, variant, Action::AdminBlock, outcome);
}
