#pragma once

#include <QCoroTask>
#include <QVariantMap>

// The entry points a mobile messaging service would call for a message that arrives while the
// app is in the background. Nothing registers them on the desktop.
namespace push_bg {

// Reads the push switch (without effect here) and logs that it is disabled.
QCoro::Task<> firebaseMessagingBackgroundHandler(QVariantMap message);
// Does nothing.
QCoro::Task<> backgroundMessageHandler(QVariantMap message);

} // namespace push_bg
