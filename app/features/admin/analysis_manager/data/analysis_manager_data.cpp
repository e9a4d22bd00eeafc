#include "features/admin/analysis_manager/data/analysis_manager_data.h"

#include "core/log.h"
#include "features/admin/back_office.h"
#include "features/analyses/trader_analyses_service.h"
#include "supabase/backend_error.h"

#include <typeinfo>
#include <utility>

namespace analysis_manager {

namespace {

QString kindOf(const std::exception &error) {
    return QString::fromUtf8(typeid(error).name());
}

} // namespace

QString failureTextOf(std::exception_ptr error) {
    return back_office::failureText(error);
}

Stream<QList<TraderAnalysis>> allAnalyses() {
    return TraderAnalysesService::streamAllActive();
}

Stream<QList<TraderAnalysisSection>> sectionsOf(const QString &analysisId) {
    return TraderAnalysesService::streamSections(analysisId);
}

Stream<QList<TraderAnalysisUpdate>> updatesOf(const QString &analysisId) {
    return TraderAnalysesService::streamUpdates(analysisId);
}

namespace {

// A write's failure as the page shows it; none when the write went through.
QCoro::Task<WriteFailure> failureOf(QCoro::Task<> write) {
    try {
        co_await std::move(write);
    } catch (const std::exception &e) {
        co_return back_office::failureText(e);
    }
    co_return std::nullopt;
}

} // namespace

// Each awaits its write here, so the arguments the service holds by reference outlive it; the task is
// named before it is awaited (GCC ends temporaries of an awaited expression too early).
QCoro::Task<WriteFailure> saveAnalysis(QString id, QJsonObject update) {
    QCoro::Task<WriteFailure> written = failureOf(TraderAnalysesService::updateAnalysis(id, update));
    co_return co_await std::move(written);
}

QCoro::Task<WriteFailure> deleteAnalysis(QString id) {
    QCoro::Task<WriteFailure> written = failureOf(TraderAnalysesService::deleteAnalysis(id));
    co_return co_await std::move(written);
}

QCoro::Task<WriteFailure> addSection(QString analysisId, SectionFields section) {
    QCoro::Task<WriteFailure> written =
        failureOf(TraderAnalysesService::addSection(analysisId, section.title, section.content, section.imageUrl));
    co_return co_await std::move(written);
}

QCoro::Task<WriteFailure> updateSection(QString sectionId, QJsonObject changes) {
    QCoro::Task<WriteFailure> written = failureOf(TraderAnalysesService::updateSection(sectionId, changes));
    co_return co_await std::move(written);
}

QCoro::Task<WriteFailure> deleteSection(QString sectionId) {
    QCoro::Task<WriteFailure> written = failureOf(TraderAnalysesService::deleteSection(sectionId));
    co_return co_await std::move(written);
}

QCoro::Task<WriteFailure> addUpdate(QString analysisId, QString message) {
    QCoro::Task<WriteFailure> written = failureOf(TraderAnalysesService::addUpdate(analysisId, message));
    co_return co_await std::move(written);
}

QCoro::Task<Creation> createAnalysis(NewAnalysis analysis) {
    Creation creation;
    try {
        creation.created = co_await TraderAnalysesService::createAnalysis(analysis.title, analysis.subtitle,
                                                                          analysis.introduction, analysis.visibility,
                                                                          analysis.analysisType, analysis.sections);
    } catch (const supabase::BackendError &e) {
        // No answer at all is a failure of the request, not an error the database reported.
        if (e.isNetworkError()) {
            creation.failure.message = back_office::failureText(e);
            Log::print(QStringLiteral("Add analysis failed: ") + QString::fromUtf8(e.what()) + u'\n' + kindOf(e));
        } else {
            creation.failure.databaseCode = e.code();
            creation.failure.message = e.message();
        }
    } catch (const std::exception &e) {
        creation.failure.message = back_office::failureText(e);
        Log::print(QStringLiteral("Add analysis failed: ") + creation.failure.message + u'\n' + kindOf(e));
    }
    co_return creation;
}

} // namespace analysis_manager
