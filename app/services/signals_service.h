#pragma once

#include "features/signals/signal.h"

#include "core/stream.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>

// A close or delete of a signal that did not happen; the message is what the screens show.
class SignalsServiceError final : public std::runtime_error {
public:
    explicit SignalsServiceError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// The first trader's signals: the closed list once, live lists of active and closed signals with
// their updates, closing, deleting, view marking, and the pips or R figure of a result text.
//
// Reads never fail: they give empty lists, and the live lists keep their last list when a feed or
// a row fails. Close and delete rest on the administrator policies of the back end: one that
// changes no row is a failure (SignalsServiceError), as is any back-end error.
class SignalsService final {
public:
    using ActiveRows = QList<QJsonObject>;
    using Source = std::function<Stream<ActiveRows>()>;

    static SignalsService &instance();

    static inline const QString closeFailedMessage =
        QStringLiteral("Błąd podczas zamykania sygnału: Nie udało się wykonać operacji");
    static inline const QString closeUnknownErrorPrefix =
        QStringLiteral("Wystąpił nieznany błąd podczas zamykania sygnału: ");

    // The sidebar's marker: a new stream of the active signals' marks (id and creation time only,
    // readable signed out), newest first; a failing feed yields an empty list instead of an error. Throttled: the first list at once, then the last of every 2 s.
    Stream<ActiveRows> getActiveRowsStream() const;

    // Closed signals, newest close first, each with its updates. A failed query or an answer that
    // is not a list throws, so that a failure is told from an empty answer (a failed update query
    // still only costs its signal). Signed out, the back end refuses the read (signals are for
    // members).
    static QCoro::Task<QList<Signal>> fetchClosedSignals();

    // Which lines the attaching of updates writes, under which tag ("[SIGNALS_SERVICE]").
    struct UpdatesLog {
        QString tag;
        bool progress = false; // found and replaced, and answers that are no list
        bool errors = false;   // failed queries and update rows
    };
    // Attaches to each signal its updates from `updatesTable`, newest first, one query after
    // another. A signal whose query or rows fail keeps what it had; order and length stay.
    static QCoro::Task<QList<Signal>> attachUpdates(QList<Signal> signalList, QString updatesTable, UpdatesLog log);
    // Shared with the second trader's service: "List", "Map", "Null" or "Other" for the console;
    // rows read by Signal::fromMap (which may throw); the signals that have a closing time.
    static QString answerKind(const QJsonValue &data);
    static QList<Signal> readRows(const QList<QJsonObject> &rows);
    static QList<Signal> withClosingTime(const QList<Signal> &signalList);

    // Live lists, each with a feed of its own: every delivery is the whole filtered list read again,
    // with the updates of each signal attached (one query per signal), one delivery at a time, then
    // throttled to one list per 2 s window. Feed errors and rows that do not read give no emission.
    static Stream<QList<Signal>> getActiveSignalsStream();
    // Closed signals that have a closing time, newest close first.
    static Stream<QList<Signal>> getClosedSignalsStream();
    // Keeps one pair of live lists open for the rest of the process (later calls do nothing), so
    // that the feeds are warm when screens open.
    static void initializeStreams();
    static bool streamsInitialized();

    // Writes the result text ("+25 pips ✅", "0 pips", "-15 pips ❌") and the closing time. Throws
    // SignalsServiceError with closeFailedMessage when the back end refuses or changes no row, with
    // closeUnknownErrorPrefix and the cause on any other failure.
    static QCoro::Task<> closeSignal(QString signalId, double pips);
    // The result text closeSignal writes; a loss keeps its minus sign even when its whole pips are 0.
    static QString closeResultText(double pips);
    // Deletes the signal's updates, then the signal. Throws what the back end raised, or
    // SignalsServiceError when no signal row was deleted.
    static QCoro::Task<> deleteSignal(QString signalId);

    // Views newly recorded for the signed-in user; 0 when signed out, for no ids or on failure.
    static QCoro::Task<int> markSignalsViewed(QStringList signalIds);

    static int parsePipsFromResult(const QString &result);
    static int parseRFromResult(const QString &result);
    // "1,234" loses its thousands separator; any other comma becomes a decimal point.
    static QString _normalizePipsNumberToken(const QString &token);

    // Where the raw active rows and the marker's rows come from (default: the back end's table
    // streams); for tests.
    static void setSource(Source source);
    // The same for the closed rows.
    static void setClosedSource(Source source);
    static void resetSource();

private:
    SignalsService() = default;

    StreamSubscription _warmActive;
    StreamSubscription _warmClosed;
    bool _streamsInitialized = false;
};
