#pragma once

#include <QCoroTask>

class QWidget;

// The chat terms a member accepts once, kept by the back end per member (get_chat_terms_accepted,
// set_chat_terms_accepted); nothing is cached here, every check asks.

// True when the signed-in member accepted the terms, after showing the terms screen on the
// navigator of `context` when they had not (or the check failed). False without a signed-in
// member, and when the screen is rejected or left by its back button.
QCoro::Task<bool> ensureChatTermsAccepted(QWidget *context);
// Whether the signed-in member accepted the terms; false when nobody is signed in or the check fails.
QCoro::Task<bool> hasChatTermsAccepted();
// The reminder before a send: a floating cyan snack bar, Polish in both languages.
void showTermsRequiredMessage(QWidget *context);
