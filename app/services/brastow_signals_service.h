#pragma once

#include "features/signals/signal.h"

#include <QCoroTask>
#include <QList>

// The second trader's signals, kept in twin tables of their own (brastow_signals and
// brastow_signals_updates, the row form of the first trader's). The application only reads them.
class BrastowSignalsService final {
public:
    BrastowSignalsService() = delete;

    // Closed signals that have a closing time, newest close first, each with its updates. A failed
    // query, an answer that is not a list or a row that does not read throws, so that a failure is
    // told from an empty answer. A failed update query still only costs its signal the updates.
    static QCoro::Task<QList<Signal>> fetchClosedSignals();

    // Writes one console line; the second trader's hub calls it when it starts.
    static void initializeStreams();
};
