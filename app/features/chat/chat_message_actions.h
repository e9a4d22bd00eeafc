#pragma once

#include "features/chat/chat_message.h"

#include <QColor>
#include <QCoroTask>
#include <QJsonObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class S;
class TelegramMessageMenu;

// What a long press on a chat message offers and what its actions do: copy, reply, react, edit and
// delete one's own message, report and block another member, and the administrators' delete and
// block with archiving. One module for the single bubble and for a message inside a group; the two
// differ only where `Variant` says. Dialogs and snack bars go over the host (the chat screen), and
// an outcome is shown only while the host exists.
class ChatMessageActions final {
public:
    enum class Variant {
        Bubble,  // any thrown failure reads "Error: …"
        Grouped, // only a thrown report reads "Error: …"; other throws read as the action's failure
    };
    enum class Action { Edit, Delete, Report, Block, AdminDelete, AdminBlock };

    static inline const QString adminBlockReason = QStringLiteral("Blokada przez administratora z chatu");

    // How the back end answered an action.
    struct Outcome {
        enum class Kind {
            Done,
            Refused, // false, or a procedure's answer without success
            Thrown,
        };
        Kind kind = Kind::Done;
        QString error;           // thrown: its text; a refused procedure: its "error"
        int deletedMessages = 0; // the administrator's block
    };
    struct Snack {
        QString text;
        QColor background;
    };
    // The snack bar telling an outcome; none for nothing to tell.
    static std::optional<Snack> outcomeSnack(Variant variant, Action action, const Outcome &outcome, const S &s);
    // A procedure's answer: success only for a literal true; the count read as a whole number.
    static Outcome procedureOutcome(const QJsonObject &answer);

    // The calls behind the actions; `live` works over the process-wide client, and blocks go
    // through the app's blocked-users provider above `host` so that the rows follow at once.
    struct Backend {
        std::function<QCoro::Task<bool>(QString messageId, QString text)> editMessage;
        std::function<QCoro::Task<bool>(QString messageId)> deleteMessage;
        std::function<QCoro::Task<bool>(QString messageId, QString body, QString senderId, QString reason)>
            reportMessage;
        std::function<QCoro::Task<bool>(QString userId)> blockUser;
        std::function<QCoro::Task<QJsonObject>(QString procedure, QJsonObject args)> callProcedure;
        std::function<void(QString messageId, QString emoji)> toggleReaction;
        static Backend live(QWidget *host);
    };

    struct Request {
        Variant variant = Variant::Bubble;
        ChatMessage message;
        bool isMe = false;
        bool isAdmin = false;
        std::function<void()> onReply;           // none: no reply entry
        std::function<void(QString)> onReaction; // none: the back end's toggle, not awaited
        QPoint position;                         // the message's top-left corner, global
        QRect row;                               // the message's row, global; empty: the window
    };

    // The administrator flag of the signed-in account above `context`; false without a profile.
    static bool readerIsAdmin(QWidget *context);

    static TelegramMessageMenu *openMenu(QWidget *host, Request request, Backend backend);
    // Replaces Backend::live for menus opened from now on (tests); an empty backend restores it.
    static void setBackendForTesting(std::optional<Backend> backend);
    static Backend backendFor(QWidget *host);

    // The actions as the menu runs them: each opens its dialog over the host, then calls the back
    // end and tells the outcome. Cancelling, or a tap outside the dialog, does nothing.
    static void copy(QWidget *host, const ChatMessage &message);
    static QCoro::Task<> edit(QPointer<QWidget> host, Variant variant, ChatMessage message, Backend backend);
    static QCoro::Task<> remove(QPointer<QWidget> host, Variant variant, ChatMessage message, Backend backend);
    static QCoro::Task<> report(QPointer<QWidget> host, Variant variant, ChatMessage message, Backend backend);
    static QCoro::Task<> block(QPointer<QWidget> host, Variant variant, ChatMessage message, Backend backend);
    static QCoro::Task<> adminDelete(QPointer<QWidget> host, Variant variant, ChatMessage message, Backend backend);
    static QCoro::Task<> adminBlock(QPointer<QWidget> host, Variant variant, ChatMessage message, Backend backend);

    // The text an edit sends: none when it is blank or unchanged.
    static std::optional<QString> editedText(const QString &fieldText, const QString &body);
};
