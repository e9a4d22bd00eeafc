#pragma once

#include "features/admin/analysis_manager/domain/analysis_manager_rules.h"

#include "core/stream.h"
#include "features/analyses/trader_analysis.h"
#include "features/analyses/trader_analysis_section.h"
#include "features/analyses/trader_analysis_update.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

// The analysis manager's reads and writes: the live lists it shows and every write it makes, each
// failure turned into the text the page shows.
namespace analysis_manager {

QString failureTextOf(std::exception_ptr error);

// One live list: its last delivery and the text of its last failure (a delivery clears it).
// `changed` runs after each; stopping or listening again forgets both.
template <typename T> class LiveList final {
public:
    LiveList() = default;
    // Its handlers hold its address.
    LiveList(const LiveList &) = delete;
    LiveList &operator=(const LiveList &) = delete;

    void listen(Stream<QList<T>> stream, std::function<void()> changed) {
        stop();
        _subscription = stream.listen(
            [this, changed](const QList<T> &rows) {
                _rows = rows;
                _error.reset();
                changed();
            },
            [this, changed](std::exception_ptr error) {
                _error = failureTextOf(error);
                changed();
            });
    }
    void stop() {
        _subscription.cancel();
        _rows.reset();
        _error.reset();
    }

    const std::optional<QList<T>> &rows() const { return _rows; }
    const std::optional<QString> &error() const { return _error; }
    bool loaded() const { return _rows.has_value(); }
    bool failed() const { return _error.has_value(); }
    bool empty() const { return _rows && _rows->isEmpty(); }

private:
    std::optional<QList<T>> _rows;
    std::optional<QString> _error;
    // Last, so that it is cancelled before the values its handlers write go.
    StreamSubscription _subscription;
};

// Every active analysis, published or not, newest publication first.
Stream<QList<TraderAnalysis>> allAnalyses();
Stream<QList<TraderAnalysisSection>> sectionsOf(const QString &analysisId);
Stream<QList<TraderAnalysisUpdate>> updatesOf(const QString &analysisId);

// A write's outcome: the failure's text, none once it is stored.
using WriteFailure = std::optional<QString>;

QCoro::Task<WriteFailure> saveAnalysis(QString id, QJsonObject update);
QCoro::Task<WriteFailure> deleteAnalysis(QString id);
QCoro::Task<WriteFailure> addSection(QString analysisId, SectionFields section);
QCoro::Task<WriteFailure> updateSection(QString sectionId, QJsonObject changes);
QCoro::Task<WriteFailure> deleteSection(QString sectionId);
QCoro::Task<WriteFailure> addUpdate(QString analysisId, QString message);

// The analysis with its sections, or how the creation failed (logged unless the database refused it).
struct Creation {
    std::optional<TraderAnalysis> created;
    CreationFailure failure;
};
QCoro::Task<Creation> createAnalysis(NewAnalysis analysis);

} // namespace analysis_manager
