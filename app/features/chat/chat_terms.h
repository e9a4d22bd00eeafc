#pragma once

#include <QCoroTask>

class QWidget;

// The chat terms a member accepts once, kept by the back end per member (get_chat_terms_accepted,
// set_chat_terms_accepted); nothing is cached here, every check asks.

// True when the signed-in member accepted the terms, after showing the terms screen on the
// navigator of `context` when they had not. False without a signed-in member, when the screen is
// rejected or left by its back button, and when the check failed (which says so and opens nothing).
QCoro::Task<bool> ensureChatTermsAccepted(QWidget *context);
// Whether the signed-in member accepted the terms; false when nobody is signed in. Throws
// BackendError when the check gets no answer, which says nothing about the member.
QCoro::Task<bool> readChatTermsAccepted();
// The check before a send: true at once when accepted; after a failed check the red snack bar
// and false; otherwise the reminder, then the terms screen as ensureChatTermsAccepted shows it.
QCoro::Task<bool> ensureChatTermsBeforeSend(QWidget *context);
// The red snack bar of a check or send that got no answer, in the app's language.
void showServerUnreachableMessage(QWidget *context);
// The reminder before a send: a floating cyan snack bar, Polish in both languages.
void showTermsRequiredMessage(QWidget *context);
