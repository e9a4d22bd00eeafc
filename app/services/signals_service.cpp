#include "services/signals_service.h"

#include "core/clock.h"
#include "core/detached.h"
#include "core/error_text.h"
#include "core/log.h"
#include "supabase/supabase_client.h"
#include "utils/stream_throttle.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <cmath>
#include <memory>
#include <optional>
#include <typeinfo>

using supabase::BackendError;
using supabase::Order;
using supabase::QueryResult;
using supabase::SupabaseClient;

namespace {

const QString signalsTable = QStringLiteral("signals");
const QString updatesTable = QStringLiteral("signals_updates");
const SignalsService::UpdatesLog verboseLog{QStringLiteral("[SIGNALS_SERVICE]"), true, true};

void logLine(const QString &line) {
    Log::print(line);
}

SupabaseClient &client() {
    return SupabaseClient::instance(); // throws std::logic_error before start-up made it
}

Stream<SignalsService::ActiveRows> failedFeed() {
    StreamController<SignalsService::ActiveRows> failed;
    failed.addError(std::logic_error("Supabase client is not initialized."));
    return failed.stream();
}

// The realtime table stream of the active or closed rows: the whole list at once and again after
// each change (a row that leaves the filter is told too).
Stream<SignalsService::ActiveRows> backendFeed(bool active) {
    if (!SupabaseClient::isInitialized())
        return failedFeed();
    return client()
        .from(signalsTable)
        .stream({QStringLiteral("id")})
        .eq(QStringLiteral("is_active"), active)
        .order(active ? QStringLiteral("created_at") : QStringLiteral("closed_at"), Order::Desc);
}

Stream<SignalsService::ActiveRows> activeFeed() {
    return backendFeed(true);
}

Stream<SignalsService::ActiveRows> closedFeed() {
    return backendFeed(false);
}

// The marker's feed: the ids and times of the active signals, which guests may read too (the
// signals themselves are for members).
Stream<SignalsService::ActiveRows> markFeed() {
    if (!SupabaseClient::isInitialized())
        return failedFeed();
    return client()
        .from(QStringLiteral("active_signal_marks"))
        .stream({QStringLiteral("id")})
        .order(QStringLiteral("created_at"), Order::Desc);
}

SignalsService::Source &activeSource() {
    static SignalsService::Source current = activeFeed;
    return current;
}

SignalsService::Source &closedSource() {
    static SignalsService::Source current = closedFeed;
    return current;
}

SignalsService::Source &markSource() {
    static SignalsService::Source current = markFeed;
    return current;
}

// One live list: deliveries of the feed wait in a queue and are read one after another.
struct LiveList {
    StreamController<QList<Signal>> out;
    StreamSubscription upstream;
    QList<SignalsService::ActiveRows> waiting;
    bool closedOnly = false;
    bool busy = false;
    bool open = true;
};

// One delivery as a list to emit, or none when a row does not read.
QCoro::Task<std::optional<QList<Signal>>> readDelivery(SignalsService::ActiveRows rows, bool closedOnly) {
    try {
        QList<Signal> signalList = SignalsService::readRows(rows);
        if (closedOnly)
            signalList = SignalsService::withClosingTime(signalList);
        co_return co_await SignalsService::attachUpdates(std::move(signalList), updatesTable, {});
    } catch (const std::exception &e) {
        logLine(QStringLiteral("⚠️ [SIGNALS_SERVICE] Live list delivery dropped: ") + errorText(e));
        co_return std::nullopt;
    }
}

QCoro::Task<> drain(std::weak_ptr<LiveList> weak) {
    for (;;) {
        SignalsService::ActiveRows rows;
        bool closedOnly = false;
        {
            const auto list = weak.lock();
            if (!list || !list->open)
                co_return;
            if (list->waiting.isEmpty()) {
                list->busy = false;
                co_return;
            }
            rows = list->waiting.takeFirst();
            closedOnly = list->closedOnly;
        }
        const std::optional<QList<Signal>> signalList = co_await readDelivery(std::move(rows), closedOnly);
        const auto list = weak.lock();
        if (!list || !list->open)
            co_return;
        if (signalList)
            list->out.add(*signalList);
    }
}

Stream<QList<Signal>> liveList(Stream<SignalsService::ActiveRows> feed, bool closedOnly) {
    auto list = std::make_shared<LiveList>();
    list->closedOnly = closedOnly;
    std::weak_ptr<LiveList> weak = list;
    // Until listened, the hook owns the list; then the feed's listener does, until cancelled.
    list->out.setOnListen([list, feed] {
        std::weak_ptr<LiveList> weak = list;
        list->upstream = feed.listen(
            [list, weak](const SignalsService::ActiveRows &rows) {
                list->waiting.append(rows);
                if (list->busy)
                    return;
                list->busy = true;
                runDetached(drain(weak));
            },
            [](std::exception_ptr error) {
                logLine(QStringLiteral("⚠️ [SIGNALS_SERVICE] Live list feed failed: ") + streamErrorMessage(error));
            });
    });
    list->out.setOnCancel([weak] {
        if (const auto l = weak.lock()) {
            l->open = false;
            l->waiting.clear();
            l->upstream.cancel();
        }
    });
    return StreamThrottle::throttle(list->out.stream());
}

} // namespace

SignalsService &SignalsService::instance() {
    static SignalsService service;
    return service;
}

Stream<SignalsService::ActiveRows> SignalsService::getActiveRowsStream() const {
    // Errors of the feed become an empty list.
    struct Guard {
        StreamController<ActiveRows> out;
        StreamSubscription upstream;
    };
    auto guard = std::make_shared<Guard>();
    std::weak_ptr<Guard> weak = guard;
    Stream<ActiveRows> raw = markSource()();
    guard->out.setOnListen([guard, raw] {
        guard->upstream = raw.listen([guard](const ActiveRows &rows) { guard->out.add(rows); },
                                     [guard](std::exception_ptr error) {
                                         Log::print(QStringLiteral("⚠️ [SIGNALS] Active signals feed failed: ") +
                                                    streamErrorMessage(error));
                                         guard->out.add({});
                                     },
                                     [guard] { guard->out.close(); });
    });
    guard->out.setOnCancel([weak] {
        if (auto g = weak.lock())
            g->upstream.cancel();
    });
    return StreamThrottle::throttle(guard->out.stream());
}

QCoro::Task<QList<Signal>> SignalsService::fetchClosedSignals() {
    logLine(QStringLiteral("🔄 [SIGNALS_SERVICE] Fetching closed signals from database..."));
    try {
        const QueryResult response = co_await client()
                                         .from(signalsTable)
                                         .select()
                                         .eq(QStringLiteral("is_active"), false)
                                         .order(QStringLiteral("closed_at"), Order::Desc)
                                         .execute();
        const QJsonValue &data = response.data;
        logLine(QStringLiteral("🔄 [SIGNALS_SERVICE] Raw response type: ") + answerKind(data));
        logLine(QStringLiteral("🔄 [SIGNALS_SERVICE] Raw response length: ") +
                (data.isArray() ? QString::number(data.toArray().size()) : QStringLiteral("N/A")));
        if (data.isNull() || data.isUndefined()) {
            logLine(QStringLiteral("⚠️ [SIGNALS_SERVICE] Response is null"));
            throw std::runtime_error("the closed signals query gave no answer");
        }
        if (data.isArray() && data.toArray().isEmpty()) {
            logLine(QStringLiteral("⚠️ [SIGNALS_SERVICE] Response is empty, trying fallback..."));
            const QueryResult all = co_await client().from(signalsTable).select().execute();
            if (!all.data.isArray())
                throw std::runtime_error("the signals query did not answer a list");
            QList<Signal> closed;
            for (const QJsonValue &value : all.data.toArray()) {
                const QJsonObject row = value.toObject();
                const QJsonValue flag = row.value(QStringLiteral("is_active"));
                const bool inactive = (flag.isBool() && !flag.toBool()) || (flag.isDouble() && flag.toDouble() == 0) ||
                                      (flag.isString() && flag.toString() == QLatin1String("false"));
                if (!inactive)
                    continue;
                const Signal s = Signal::fromMap(row);
                if (s.closedAt)
                    closed.append(s);
            }
            logLine(QStringLiteral("🔄 [SIGNALS_SERVICE] Fallback: Filtered to ") + QString::number(closed.size()) +
                    QStringLiteral(" signals with closed_at"));
            closed = co_await attachUpdates(std::move(closed), updatesTable, {});
            logLine(QStringLiteral("✅ [SIGNALS_SERVICE] Fallback: Returning ") + QString::number(closed.size()) +
                    QStringLiteral(" closed signals"));
            co_return closed;
        }
        if (!data.isArray()) {
            logLine(QStringLiteral("⚠️ [SIGNALS_SERVICE] Response is not a List"));
            throw std::runtime_error("the closed signals query did not answer a list");
        }
        const QList<Signal> parsed = readRows(response.rows());
        logLine(QStringLiteral("🔄 [SIGNALS_SERVICE] Parsed ") + QString::number(parsed.size()) +
                QStringLiteral(" signals from response"));
        QList<Signal> closed = withClosingTime(parsed);
        logLine(QStringLiteral("🔄 [SIGNALS_SERVICE] Filtered to ") + QString::number(closed.size()) +
                QStringLiteral(" signals with closed_at"));
        closed = co_await attachUpdates(std::move(closed), updatesTable, verboseLog);
        logLine(QStringLiteral("✅ [SIGNALS_SERVICE] Returning ") + QString::number(closed.size()) +
                QStringLiteral(" closed signals with updates"));
        co_return closed;
    } catch (const std::exception &e) {
        logLine(QStringLiteral("❌ [SIGNALS_SERVICE] Error in getClosedSignals: ") + errorText(e));
        throw;
    }
}

QCoro::Task<QList<Signal>> SignalsService::attachUpdates(QList<Signal> signalList, QString table, UpdatesLog log) {
    const QString prefix = QStringLiteral(" ") + log.tag + QStringLiteral(" Signal ");
    for (qsizetype i = 0; i < signalList.size(); ++i) {
        const QString id = signalList.at(i).id;
        try {
            const QueryResult answer = co_await client()
                                           .from(table)
                                           .select()
                                           .eq(QStringLiteral("signal_id"), id)
                                           .order(QStringLiteral("timestamp"), Order::Desc)
                                           .execute();
            if (!answer.data.isArray()) {
                if (log.progress)
                    logLine(QStringLiteral("⚠️") + prefix + id +
                            QStringLiteral(": No updates found or updatesResponse is null"));
                continue;
            }
            QList<SignalUpdate> updates;
            for (const QJsonValue &row : answer.data.toArray()) {
                if (!row.isObject())
                    throw SignalFormatError("an update row is not an object");
                updates.append(SignalUpdate::fromMap(row.toObject()));
            }
            if (log.progress)
                logLine(QStringLiteral("🔄") + prefix + id + QStringLiteral(": Found ") +
                        QString::number(updates.size()) + QStringLiteral(" updates"));
            signalList[i].updates = updates;
            if (log.progress)
                logLine(QStringLiteral("✅") + prefix + id + QStringLiteral(": Updated with ") +
                        QString::number(updates.size()) + QStringLiteral(" updates"));
        } catch (const std::exception &e) {
            if (log.errors)
                logLine(QStringLiteral("❌ ") + log.tag + QStringLiteral(" Error fetching updates for signal ") + id +
                        QStringLiteral(": ") + errorText(e));
        }
    }
    co_return signalList;
}

QString SignalsService::answerKind(const QJsonValue &data) {
    return data.isArray()    ? QStringLiteral("List")
           : data.isObject() ? QStringLiteral("Map")
           : data.isNull()   ? QStringLiteral("Null")
                             : QStringLiteral("Other");
}

QList<Signal> SignalsService::readRows(const QList<QJsonObject> &rows) {
    QList<Signal> signalList;
    signalList.reserve(rows.size());
    for (const QJsonObject &row : rows)
        signalList.append(Signal::fromMap(row));
    return signalList;
}

QList<Signal> SignalsService::withClosingTime(const QList<Signal> &signalList) {
    QList<Signal> kept;
    for (const Signal &s : signalList)
        if (s.closedAt)
            kept.append(s);
    return kept;
}

Stream<QList<Signal>> SignalsService::getActiveSignalsStream() {
    return liveList(activeSource()(), false);
}

Stream<QList<Signal>> SignalsService::getClosedSignalsStream() {
    return liveList(closedSource()(), true);
}

void SignalsService::initializeStreams() {
    SignalsService &service = instance();
    if (service._streamsInitialized)
        return;
    service._streamsInitialized = true;
    service._warmActive = getActiveSignalsStream().listen([](const QList<Signal> &) {}, [](std::exception_ptr) {});
    service._warmClosed = getClosedSignalsStream().listen([](const QList<Signal> &) {}, [](std::exception_ptr) {});
    // Released while the application still exists, not by the static destructors after it.
    qAddPostRoutine([] {
        SignalsService &s = instance();
        s._warmActive.cancel();
        s._warmClosed.cancel();
    });
}

bool SignalsService::streamsInitialized() {
    return instance()._streamsInitialized;
}

QString SignalsService::closeResultText(double pips) {
    if (!std::isfinite(pips) || pips == 0)
        return QStringLiteral("0 pips");
    const QString whole = QString::number(std::abs(std::trunc(pips)), 'f', 0);
    if (pips > 0)
        return QStringLiteral("+") + whole + QStringLiteral(" pips ✅");
    return QStringLiteral("-") + whole + QStringLiteral(" pips ❌");
}

QCoro::Task<> SignalsService::closeSignal(QString signalId, double pips) {
    const QString result = closeResultText(pips);
    const QString now = Clock::now().toUTC().toString(Qt::ISODateWithMs);
    const QJsonObject payload{{QStringLiteral("is_active"), false},
                              {QStringLiteral("result"), result},
                              {QStringLiteral("closed_at"), now},
                              {QStringLiteral("updated_at"), now}};
    logLine(QStringLiteral("📡 [SIGNALS_SERVICE] Closing signal: ") + signalId);
    logLine(QStringLiteral("📡 [SIGNALS_SERVICE] Result: ") + result);
    logLine(QStringLiteral("📡 [SIGNALS_SERVICE] Update data: ") +
            QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact)));
    std::optional<QString> failure;
    try {
        // The row asked back tells a refused close (no row changed) from a done one.
        const QueryResult answer = co_await client()
                                       .from(signalsTable)
                                       .update(payload)
                                       .eq(QStringLiteral("id"), signalId)
                                       .select(QStringLiteral("id"))
                                       .execute();
        if (answer.status >= 400 || answer.rows().isEmpty())
            failure = closeFailedMessage;
    } catch (const BackendError &e) {
        failure = e.status() >= 400 ? closeFailedMessage : closeUnknownErrorPrefix + errorText(e);
    } catch (const std::exception &e) {
        const QString text = errorText(e);
        failure =
            text.contains(QStringLiteral("Błąd podczas zamykania sygnału")) ? text : closeUnknownErrorPrefix + text;
    }
    if (failure)
        throw SignalsServiceError(*failure);
    logLine(QStringLiteral("✅ [SIGNALS_SERVICE] Signal closed successfully: ") + signalId);
}

QCoro::Task<> SignalsService::deleteSignal(QString signalId) {
    try {
        co_await client().from(updatesTable).remove().eq(QStringLiteral("signal_id"), signalId).execute();
        const QueryResult deleted = co_await client()
                                        .from(signalsTable)
                                        .remove()
                                        .eq(QStringLiteral("id"), signalId)
                                        .select(QStringLiteral("id"))
                                        .execute();
        if (deleted.rows().isEmpty())
            throw SignalsServiceError(QStringLiteral("Nie udało się usunąć sygnału: brak uprawnień lub sygnał ") +
                                      signalId + QStringLiteral(" nie istnieje"));
        logLine(QStringLiteral("✅ [SIGNALS_SERVICE] Signal ") + signalId + QStringLiteral(" deleted successfully"));
    } catch (const std::exception &e) {
        logLine(QStringLiteral("❌ [SIGNALS_SERVICE] Error deleting signal ") + signalId + QStringLiteral(": ") +
                errorText(e));
        throw;
    }
}

QCoro::Task<int> SignalsService::markSignalsViewed(QStringList signalIds) {
    try {
        std::optional<supabase::User> user;
        if (SupabaseClient::isInitialized())
            user = client().auth().currentUser();
        if (!user) {
            logLine(QStringLiteral("👁️ [SIGNAL_VIEWS] No user logged in - skipping"));
            co_return 0;
        }
        if (signalIds.isEmpty()) {
            logLine(QStringLiteral("👁️ [SIGNAL_VIEWS] No signal IDs provided - skipping"));
            co_return 0;
        }
        logLine(QStringLiteral("👁️ [SIGNAL_VIEWS] Marking ") + QString::number(signalIds.size()) +
                QStringLiteral(" signals as viewed"));
        logLine(QStringLiteral("👁️ [SIGNAL_VIEWS] Signal IDs: [") + signalIds.join(QStringLiteral(", ")) +
                QStringLiteral("]"));
        logLine(QStringLiteral("👁️ [SIGNAL_VIEWS] User ID: ") + user->id);
        const QJsonObject params{{QStringLiteral("p_signal_ids"), QJsonArray::fromStringList(signalIds)},
                                 {QStringLiteral("p_user_id"), user->id}};
        const QueryResult answer = co_await client().rpc(QStringLiteral("mark_signals_viewed"), params).execute();
        logLine(QStringLiteral("👁️ [SIGNAL_VIEWS] RPC result: ") +
                (answer.data.isNull() ? QStringLiteral("null") : answer.data.toVariant().toString()));
        int inserted = 0;
        if (answer.data.isDouble() && answer.data.toDouble() == std::trunc(answer.data.toDouble()))
            inserted = answer.data.toInt();
        else if (!answer.data.isNull() && !answer.data.isUndefined())
            throw std::runtime_error("mark_signals_viewed answered something other than an integer");
        logLine(QStringLiteral("👁️ [SIGNAL_VIEWS] ✅ Inserted ") + QString::number(inserted) +
                QStringLiteral(" new views"));
        co_return inserted;
    } catch (const std::exception &e) {
        logLine(QStringLiteral("👁️ [SIGNAL_VIEWS] ❌ Error: ") + errorText(e));
        logLine(QStringLiteral("👁️ [SIGNAL_VIEWS] ❌ Stack: ") + QString::fromLatin1(typeid(e).name()));
        co_return 0;
    }
}

QString SignalsService::_normalizePipsNumberToken(const QString &token) {
    if (!token.contains(u','))
        return token;
    static const QRegularExpression thousands(QStringLiteral("^[-+]?\\d{1,3}(,\\d{3})+$"));
    QString normalized = token;
    if (thousands.match(token).hasMatch())
        return normalized.remove(u',');
    return normalized.replace(u',', u'.');
}

int SignalsService::parsePipsFromResult(const QString &result) {
    if (result.isEmpty())
        return 0;
    QString text = result;
    text.replace(QChar(0x2212), u'-').replace(QChar(0x2013), u'-');
    static const QRegularExpression pips(QStringLiteral("([-+]?\\s*\\d+(?:[.,]\\d+)*)\\s*pips\\b"),
                                         QRegularExpression::CaseInsensitiveOption);
    if (const QRegularExpressionMatch m = pips.match(text); m.hasMatch()) {
        static const QRegularExpression blanks(QStringLiteral("\\s"));
        const QString number = _normalizePipsNumberToken(m.captured(1).remove(blanks));
        bool ok = false;
        const double value = number.toDouble(&ok);
        if (ok && std::isfinite(value) && std::abs(value) < 2147483647.0)
            return static_cast<int>(std::round(value)); // halves away from zero
    }
    static const QRegularExpression word(QStringLiteral("\\bpips\\b"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression spaces(QStringLiteral("\\s"));
    QString rest = text;
    rest.remove(word).remove(QStringLiteral("✅")).remove(QStringLiteral("❌")).remove(spaces);
    rest = rest.trimmed();
    if (rest == QLatin1String("0"))
        return 0;
    bool ok = false;
    if (const int whole = rest.toInt(&ok); ok)
        return whole;
    static const QRegularExpression digits(QStringLiteral("[-+]?\\d+"));
    if (const QRegularExpressionMatch m = digits.match(rest); m.hasMatch()) {
        const int first = m.captured(0).toInt(&ok);
        if (ok)
            return first;
    }
    return 0;
}

int SignalsService::parseRFromResult(const QString &result) {
    if (result.isEmpty())
        return 0;
    if (result.contains(QLatin1String("pips")))
        return parsePipsFromResult(result);
    QString kept;
    for (const QChar c : result)
        if ((c >= u'0' && c <= u'9') || c == u'+' || c == u'-')
            kept.append(c);
    bool ok = false;
    const int value = kept.toInt(&ok);
    return ok ? value : 0;
}

void SignalsService::setSource(Source source) {
    markSource() = source;
    activeSource() = std::move(source);
}

void SignalsService::setClosedSource(Source source) {
    closedSource() = std::move(source);
}

void SignalsService::resetSource() {
    activeSource() = activeFeed;
    closedSource() = closedFeed;
    markSource() = markFeed;
}
