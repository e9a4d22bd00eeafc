#pragma once

#include "features/analyses/trader_analysis.h"
#include "features/analyses/trader_analysis_section.h"
#include "features/analyses/trader_analysis_update.h"

#include "core/stream.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace supabase {
class SupabaseClient;
}

// An analysis with its sections (by position) and its follow-up notes (newest first).
struct TraderAnalysisDetails {
    TraderAnalysis analysis;
    QList<TraderAnalysisSection> sections;
    QList<TraderAnalysisUpdate> updates;
};

// The only code that talks to the three analysis tables. No state but the back-end client; the
// back end's row policies decide who reads and writes what.
//
// Failures: every operation logs and rethrows its failure; fetchActive's is always a BackendError
// (a row that cannot be read too), so that a failed page is told from an empty one.
class TraderAnalysesService final {
public:
    // A section draft of createAnalysis: "title" and "contentMd" texts, "imageUrl" text or null.
    using SectionDraft = QVariantMap;

    TraderAnalysesService() = delete;

    // Published, active analyses newest first, rows offset .. offset + limit - 1; of one type, or of
    // every type without one; for "en" only those with an English title.
    static QCoro::Task<QList<TraderAnalysis>> fetchActive(std::optional<QString> analysisType, QString language,
                                                          int limit, std::optional<QString> visibility = {},
                                                          int offset = 0);
    // By id, whatever its published and active state (the policies hide what the caller may not see).
    static QCoro::Task<TraderAnalysis> fetchAnalysisById(QString id);
    static QCoro::Task<TraderAnalysisDetails> fetchAnalysisDetails(QString id);

    // The administrators' operations.
    static Stream<QList<TraderAnalysis>> streamActive();
    // Every active analysis, published or not, newest publication first: the administrators'
    // list, from which an unpublished analysis can be published again.
    static Stream<QList<TraderAnalysis>> streamAllActive();
    // The article and its sections (positions 0, 1, 2 ...) in one transaction.
    static QCoro::Task<TraderAnalysis> createAnalysis(QString title, std::optional<QString> subtitle, QString contentMd,
                                                      QString visibility, QString analysisType,
                                                      QList<SectionDraft> sections);
    static QCoro::Task<TraderAnalysisSection> createSection(QString analysisId, QString title, QString contentMd,
                                                            std::optional<QString> imageUrl, int displayOrder);
    // Adds "updated_at" (and "published_at" when publishing without one) to the caller's map,
    // which keeps them.
    static QCoro::Task<> updateAnalysis(QString id, QJsonObject &changes);
    // A soft delete: the row stays, inactive.
    static QCoro::Task<> deleteAnalysis(QString id);
    static Stream<QList<TraderAnalysisSection>> streamSections(const QString &analysisId);
    // After the highest position; a concurrent add at the same position fails on the back end.
    static QCoro::Task<> addSection(QString analysisId, QString title, QString contentMd,
                                    std::optional<QString> imageUrl);
    static QCoro::Task<> updateSection(QString sectionId, QJsonObject &changes);
    static QCoro::Task<> deleteSection(QString sectionId);
    static Stream<QList<TraderAnalysisUpdate>> streamUpdates(const QString &analysisId);
    static QCoro::Task<> addUpdate(QString analysisId, QString messageMd);

    // The client the operations use: the process-wide one unless a test gives its own (null resets).
    static void useClient(supabase::SupabaseClient *client);

private:
    static supabase::SupabaseClient &_sb();
};
