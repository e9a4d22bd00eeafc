#pragma once

#include <QString>

class QWidget;

namespace trading_sandbox {

// The broker's refusals are its own English texts (they name the symbol where it matters); the
// screens show them in the app's language. Any other message, an error text passed on, stays as it is.
QString brokerRefusalText(const QWidget *context, const QString &message);

} // namespace trading_sandbox
