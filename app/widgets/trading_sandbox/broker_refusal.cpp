#include "widgets/trading_sandbox/broker_refusal.h"

#include "l10n/s.h"

#include <QRegularExpression>

namespace trading_sandbox {

QString brokerRefusalText(const QWidget *context, const QString &message) {
    const S &s = S::of(context);
    if (message == u"Position not found")
        return s.sandboxPositionNotFound();
    if (message == u"Pending order not found")
        return s.sandboxPendingOrderNotFound();
    if (message == u"Volume must be positive")
        return s.sandboxVolumeMustBePositive();
    // Symbols are capitals and digits, as the catalogue writes them.
    static const QRegularExpression noQuote(QStringLiteral("^No quote for ([A-Z0-9]+) yet$"));
    static const QRegularExpression notAvailable(QStringLiteral("^Symbol ([A-Z0-9]+) is not available$"));
    if (const QRegularExpressionMatch m = noQuote.match(message); m.hasMatch())
        return s.sandboxNoQuoteYet(m.captured(1));
    if (const QRegularExpressionMatch m = notAvailable.match(message); m.hasMatch())
        return s.sandboxSymbolNotAvailable(m.captured(1));
    return message;
}

} // namespace trading_sandbox
