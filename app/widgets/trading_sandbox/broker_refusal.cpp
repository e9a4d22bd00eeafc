#include "widgets/trading_sandbox/broker_refusal.h"

#include "l10n/s.h"

namespace trading_sandbox {

std::optional<QString> brokerRefusalText(const QWidget *context, const OrderResult &result) {
    if (!result.refusal)
        return result.message;
    const S &s = S::of(context);
    const QString &symbol = result.refusal->symbol;
    switch (result.refusal->code) {
    case OrderRefusal::Code::symbolNotAvailable:
        return s.sandboxSymbolNotAvailable(symbol);
    case OrderRefusal::Code::volumeNotPositive:
        return s.sandboxVolumeMustBePositive();
    case OrderRefusal::Code::noQuoteYet:
        return s.sandboxNoQuoteYet(symbol);
    case OrderRefusal::Code::positionNotFound:
        return s.sandboxPositionNotFound();
    case OrderRefusal::Code::pendingOrderNotFound:
        return s.sandboxPendingOrderNotFound();
    }
    return result.message;
}

} // namespace trading_sandbox
