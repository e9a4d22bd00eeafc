#include "features/admin/analysis_manager/data/analysis_manager_data.h"

#include "core/log.h"
#include "features/admin/back_office.h"
#include "features/analyses/trader_analyses_service.h"
#include "supabase/backend_error.h"

#include <typeinfo>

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

QCoro::Task<WriteFailure> saveAnalysis(QString id, QJsonObject update) {
    WriteFailure failure;
    try {
        co_await TraderAnalysesService::updateAnalysis(id, update);
    } catch (const std::exception &e) {
        failure = back_office::failureText(e);
    }
    co_return failure;
}

QCoro::Task<WriteFailure> deleteAnalysis(QString id) {
    WriteFailure failure;
    try {
        co_await TraderAnalysesService::deleteAnalysis(id);
    } catch (const std::exception &e) {
        failure = back_office::failureText(e);
    }
    co_return failure;
}

QCoro::Task<WriteFailure> addSection(QString analysisId, SectionFields section) {
    WriteFailure failure;
    try {
        co_await TraderAnalysesService::addSection(analysisId, section.title, section.content, section.imageUrl);
    } catch (const std::exception &e) {
        failure = back_office::failureText(e);
    }
    co_return failure;
}

QCoro::Task<WriteFailure> updateSection(QString sectionId, QJsonObject changes) {
    WriteFailure failure;
    try {
        co_await TraderAnalysesService::updateSection(sectionId, changes);
    } catch (const std::exception &e) {
        failure = back_office::failureText(e);
    }
    co_return failure;
}

QCoro::Task<WriteFailure> deleteSection(QString sectionId) {
    WriteFailure failure;
    try {
        co_await TraderAnalysesService::deleteSection(sectionId);
    } catch (const std::exception &e) {
        failure = back_office::failureText(e);
    }
    co_return failure;
}

QCoro::Task<WriteFailure> addUpdate(QString analysisId, QString message) {
    WriteFailure failure;
    try {
        co_await TraderAnalysesService::addUpdate(analysisId, message);
    } catch (const std::exception &e) {
        failure = back_office::failureText(e);
    }
    co_return failure;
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
