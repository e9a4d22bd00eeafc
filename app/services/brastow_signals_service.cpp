#include "services/brastow_signals_service.h"

#include "core/log.h"
#include "services/signals_service.h"
#include "supabase/supabase_client.h"

#include <QJsonArray>

#include <stdexcept>

using supabase::Order;
using supabase::QueryResult;
using supabase::SupabaseClient;

namespace {

const QString signalsTable = QStringLiteral("brastow_signals");
const QString updatesTable = QStringLiteral("brastow_signals_updates");
const QString tag = QStringLiteral("[BRASTOW_SIGNALS]");

void logLine(const QString &line) {
    Log::print(line);
}

// Raised for the answers the never-failing read turns into an empty list without a line of its own.
class EmptyAnswer final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace

QCoro::Task<QList<Signal>> BrastowSignalsService::fetchClosedSignals() {
    logLine(QStringLiteral("🔄 [BRASTOW_SIGNALS] Fetching closed signals from database..."));
    try {
        // Throws std::logic_error before start-up made the client.
        const QueryResult response = co_await SupabaseClient::instance()
                                         .from(signalsTable)
                                         .select()
                                         .eq(QStringLiteral("is_active"), false)
                                         .order(QStringLiteral("closed_at"), Order::Desc)
                                         .execute();
        const QJsonValue &data = response.data;
        logLine(QStringLiteral("🔄 [BRASTOW_SIGNALS] Raw response type: ") + SignalsService::answerKind(data));
        logLine(QStringLiteral("🔄 [BRASTOW_SIGNALS] Raw response length: ") +
                (data.isArray() ? QString::number(data.toArray().size()) : QStringLiteral("N/A")));
        if (data.isNull() || data.isUndefined()) {
            logLine(QStringLiteral("⚠️ [BRASTOW_SIGNALS] Response is null"));
            throw EmptyAnswer("the closed signals query gave no answer");
        }
        if (!data.isArray())
            throw EmptyAnswer("the closed signals query did not answer a list");
        if (data.toArray().isEmpty()) {
            // No fall-back read here: the filtered answer is the answer.
            logLine(QStringLiteral("⚠️ [BRASTOW_SIGNALS] Response is empty"));
            co_return QList<Signal>();
        }
        const QList<Signal> parsed = SignalsService::readRows(response.rows());
        logLine(QStringLiteral("🔄 [BRASTOW_SIGNALS] Parsed ") + QString::number(parsed.size()) +
                QStringLiteral(" signals from response"));
        QList<Signal> closed = SignalsService::withClosingTime(parsed);
        logLine(QStringLiteral("🔄 [BRASTOW_SIGNALS] Filtered to ") + QString::number(closed.size()) +
                QStringLiteral(" signals with closed_at"));
        const SignalsService::UpdatesLog errorsOnly{tag, false, true};
        closed = co_await SignalsService::attachUpdates(std::move(closed), updatesTable, errorsOnly);
        logLine(QStringLiteral("✅ [BRASTOW_SIGNALS] Returning ") + QString::number(closed.size()) +
                QStringLiteral(" closed signals with updates"));
        co_return closed;
    } catch (const EmptyAnswer &) {
        throw;
    } catch (const std::exception &e) {
        logLine(QStringLiteral("❌ [BRASTOW_SIGNALS] Error fetching closed signals: ") + QString::fromUtf8(e.what()));
        throw;
    }
}

void BrastowSignalsService::initializeStreams() {
    logLine(QStringLiteral("🔍 [BRASTOW_SIGNALS] Initializing streams for brastow_signals table"));
}
