#include "features/analyses/trader_analyses_service.h"

#include "core/iso_date_time.h"
#include "core/log.h"
#include "core/stream.h"
#include "supabase/supabase_client.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

#include <exception>
#include <typeinfo>

using supabase::Order;
using supabase::SupabaseClient;

namespace {

const QString kAnalyses = QStringLiteral("trader_analyses");
const QString kSections = QStringLiteral("trader_analysis_sections");
const QString kUpdates = QStringLiteral("trader_analysis_updates");
// What the list and dashboard cards show: every column but the article's texts, which only
// signed-in members read (with the article itself).
const QString kCardColumns = QStringLiteral(
    "id, title, subtitle, visibility, analysis_type, is_published, is_active, is_closed, status, closed_reason, "
    "close_status, close_note, published_at, created_at, updated_at, closed_at, cover_url, tags, author_id, "
    "read_time_min, pin_order, title_en, subtitle_en");

QPointer<SupabaseClient> &overrideClient() {
    static QPointer<SupabaseClient> client;
    return client;
}

void log(const QString &message) {
    Log::print(QStringLiteral("[TRADER_ANALYSES_SERVICE] ") + message);
}

void logFailure(const QString &message) {
    Log::print(QStringLiteral("❌ [TRADER_ANALYSES_SERVICE] ") + message);
}

// What stands in for a stack trace: the kind of the error.
QString errorKind(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(typeid(e).name());
    } catch (...) {
        return QStringLiteral("unknown");
    }
}

QString nowText() {
    return formatIsoDateTime(QDateTime::currentDateTimeUtc());
}

// Sends one write; a failure is logged after `message` and reaches the caller unchanged.
QCoro::Task<> writeLogged(supabase::QueryBuilder query, QString message) {
    std::exception_ptr failure;
    try {
        co_await query.execute();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    logFailure(message + streamErrorMessage(failure));
    std::rethrow_exception(failure);
}

QString compact(const QJsonObject &map) {
    return QString::fromUtf8(QJsonDocument(map).toJson(QJsonDocument::Compact));
}

QString preview(const QString &title) {
    return u'"' + title.left(30) + QStringLiteral("...\"");
}

QString nullable(const std::optional<QString> &text) {
    return text.value_or(QStringLiteral("null"));
}

// Rows and argument maps are built outside the coroutines: GCC mishandles braced lists in them.
QJsonObject newAnalysisPayload(const QString &title, const std::optional<QString> &subtitle, const QString &contentMd,
                               const QString &visibility, const QString &analysisType,
                               const std::optional<QString> &authorId) {
    const QString trimmedSubtitle = subtitle ? subtitle->trimmed() : QString();
    QJsonObject payload;
    payload.insert(QStringLiteral("title"), title.trimmed());
    payload.insert(QStringLiteral("subtitle"),
                   trimmedSubtitle.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(trimmedSubtitle));
    payload.insert(QStringLiteral("content_md"), contentMd.trimmed());
    payload.insert(QStringLiteral("visibility"), visibility);
    payload.insert(QStringLiteral("analysis_type"), analysisType);
    payload.insert(QStringLiteral("is_published"), true);
    payload.insert(QStringLiteral("author_id"), authorId ? QJsonValue(*authorId) : QJsonValue(QJsonValue::Null));
    payload.insert(QStringLiteral("tags"), QJsonArray());
    return payload;
}

QJsonArray sectionDrafts(const QList<TraderAnalysesService::SectionDraft> &sections) {
    QJsonArray drafts;
    for (const TraderAnalysesService::SectionDraft &draft : sections) {
        const QVariant image = draft.value(QStringLiteral("imageUrl"));
        QJsonObject d;
        d.insert(QStringLiteral("title"), draft.value(QStringLiteral("title")).toJsonValue());
        d.insert(QStringLiteral("contentMd"), draft.value(QStringLiteral("contentMd")).toJsonValue());
        d.insert(QStringLiteral("imageUrl"),
                 image.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(image.toString()));
        drafts.append(d);
    }
    return drafts;
}

QJsonObject createArguments(const QString &title, const QJsonObject &payload, const QString &contentMd,
                            const QString &visibility, const QString &analysisType, const QJsonArray &drafts) {
    QJsonObject args;
    args.insert(QStringLiteral("p_title"), title);
    args.insert(QStringLiteral("p_subtitle"), payload.value(QStringLiteral("subtitle")));
    args.insert(QStringLiteral("p_content_md"), contentMd);
    args.insert(QStringLiteral("p_visibility"), visibility);
    args.insert(QStringLiteral("p_analysis_type"), analysisType);
    args.insert(QStringLiteral("p_sections"), drafts);
    return args;
}

QJsonObject sectionPayload(const QString &analysisId, const QString &title, const QString &contentMd,
                           const std::optional<QString> &imageUrl, int displayOrder) {
    QJsonObject row;
    row.insert(QStringLiteral("analysis_id"), analysisId);
    row.insert(QStringLiteral("title"), title.trimmed());
    row.insert(QStringLiteral("content_md"), contentMd.trimmed());
    if (imageUrl && !imageUrl->trimmed().isEmpty())
        row.insert(QStringLiteral("image_url"), imageUrl->trimmed());
    row.insert(QStringLiteral("display_order"), displayOrder);
    return row;
}

QJsonObject addedSectionRow(const QString &analysisId, int position, const QString &title, const QString &contentMd,
                            const std::optional<QString> &imageUrl) {
    QJsonObject row;
    row.insert(QStringLiteral("analysis_id"), analysisId);
    row.insert(QStringLiteral("display_order"), position);
    row.insert(QStringLiteral("title"), title);
    row.insert(QStringLiteral("content_md"), contentMd);
    row.insert(QStringLiteral("image_url"), imageUrl ? QJsonValue(*imageUrl) : QJsonValue(QJsonValue::Null));
    return row;
}

QJsonObject softDelete() {
    QJsonObject changes;
    changes.insert(QStringLiteral("is_active"), false);
    changes.insert(QStringLiteral("updated_at"), nowText());
    return changes;
}

QJsonObject noteRow(const QString &analysisId, const QString &messageMd) {
    QJsonObject row;
    row.insert(QStringLiteral("analysis_id"), analysisId);
    row.insert(QStringLiteral("message_md"), messageMd);
    return row;
}

} // namespace

void TraderAnalysesService::useClient(SupabaseClient *client) {
    overrideClient() = client;
}

SupabaseClient &TraderAnalysesService::_sb() {
    if (SupabaseClient *client = overrideClient().data())
        return *client;
    return SupabaseClient::instance();
}

QCoro::Task<QList<TraderAnalysis>> TraderAnalysesService::fetchActive(std::optional<QString> analysisType,
                                                                      QString language, int limit,
                                                                      std::optional<QString> visibility, int offset) {
    log(QStringLiteral("Fetching active analyses: offset=%1, limit=%2, visibility=%3, analysisType=%4, language=%5")
            .arg(offset)
            .arg(limit)
            .arg(nullable(visibility), nullable(analysisType), language));
    std::exception_ptr failure;
    try {
        auto query = _sb()
                         .from(kAnalyses)
                         .select(kCardColumns)
                         .eq(QStringLiteral("is_published"), true)
                         .eq(QStringLiteral("is_active"), true);
        if (visibility)
            query.eq(QStringLiteral("visibility"), *visibility);
        if (analysisType)
            query.eq(QStringLiteral("analysis_type"), *analysisType);
        if (language == QLatin1String("en")) {
            query.notFilter(QStringLiteral("title_en"), QStringLiteral("is"), QVariant())
                .neq(QStringLiteral("title_en"), QString());
            log(QStringLiteral("EN filter applied: title_en IS NOT NULL AND != \"\""));
        }
        query.order(QStringLiteral("published_at"), Order::Desc).range(offset, offset + limit - 1);
        const supabase::QueryResult result = co_await query.execute();
        QList<TraderAnalysis> analyses;
        for (const QJsonObject &row : result.rows())
            analyses.append(TraderAnalysis::fromJson(row));
        log(QStringLiteral("Fetched %1 active analyses (language: %2)").arg(analyses.size()).arg(language));
        for (qsizetype i = 0; i < std::min<qsizetype>(3, analyses.size()); ++i) {
            const TraderAnalysis &a = analyses.at(i);
            log(QStringLiteral("Post %1: title=%2, titleEn=%3")
                    .arg(i)
                    .arg(preview(a.title), a.titleEn ? preview(*a.titleEn) : QStringLiteral("NULL")));
        }
        co_return analyses;
    } catch (...) {
        failure = std::current_exception();
    }
    logFailure(QStringLiteral("Error fetching active analyses: ") + streamErrorMessage(failure));
    throw supabase::BackendError::of(failure, supabase::BackendError::Source::Database);
}

QCoro::Task<TraderAnalysis> TraderAnalysesService::fetchAnalysisById(QString id) {
    log(QStringLiteral("Fetching basic analysis data for ID: ") + id);
    std::exception_ptr failure;
    try {
        const auto result = co_await _sb().from(kAnalyses).select().eq(QStringLiteral("id"), id).single().execute();
        const TraderAnalysis analysis = TraderAnalysis::fromJson(result.row().value_or(QJsonObject()));
        log(QStringLiteral("Fetched analysis: ") + analysis.title);
        co_return analysis;
    } catch (...) {
        failure = std::current_exception();
    }
    logFailure(QStringLiteral("Error fetching analysis: ") + streamErrorMessage(failure));
    std::rethrow_exception(failure);
}

QCoro::Task<TraderAnalysisDetails> TraderAnalysesService::fetchAnalysisDetails(QString id) {
    log(QStringLiteral("Fetching analysis details for ID: ") + id);
    std::exception_ptr failure;
    try {
        const auto analysisRow =
            co_await _sb().from(kAnalyses).select().eq(QStringLiteral("id"), id).single().execute();
        const auto sectionRows = co_await _sb()
                                     .from(kSections)
                                     .select()
                                     .eq(QStringLiteral("analysis_id"), id)
                                     .order(QStringLiteral("display_order"), Order::Asc)
                                     .execute();
        const auto updateRows = co_await _sb()
                                    .from(kUpdates)
                                    .select()
                                    .eq(QStringLiteral("analysis_id"), id)
                                    .order(QStringLiteral("created_at"), Order::Desc)
                                    .execute();
        TraderAnalysisDetails details{TraderAnalysis::fromJson(analysisRow.row().value_or(QJsonObject())), {}, {}};
        for (const QJsonObject &row : sectionRows.rows())
            details.sections.append(TraderAnalysisSection::fromJson(row));
        for (const QJsonObject &row : updateRows.rows())
            details.updates.append(TraderAnalysisUpdate::fromJson(row));
        log(QStringLiteral("Details loaded: {sections: %1, updates: %2}")
                .arg(details.sections.size())
                .arg(details.updates.size()));
        co_return details;
    } catch (...) {
        failure = std::current_exception();
    }
    log(QStringLiteral("Error fetching analysis details: ") + streamErrorMessage(failure) + u'\n' + errorKind(failure));
    std::rethrow_exception(failure);
}

Stream<QList<TraderAnalysis>> TraderAnalysesService::streamActive() {
    return _sb()
        .from(kAnalyses)
        .stream({QStringLiteral("id")})
        .eq(QStringLiteral("is_published"), true)
        .order(QStringLiteral("published_at"), Order::Desc)
        .stream()
        .map([](const QList<QJsonObject> &rows) {
            // Only the boolean true counts here, unlike the record's own reading of a null.
            QList<TraderAnalysis> analyses;
            for (const QJsonObject &row : rows)
                if (row.value(QStringLiteral("is_active")) == QJsonValue(true))
                    analyses.append(TraderAnalysis::fromJson(row));
            return analyses;
        });
}

Stream<QList<TraderAnalysis>> TraderAnalysesService::streamAllActive() {
    return _sb()
        .from(kAnalyses)
        .stream({QStringLiteral("id")})
        .eq(QStringLiteral("is_active"), true)
        .order(QStringLiteral("published_at"), Order::Desc)
        .stream()
        .map([](const QList<QJsonObject> &rows) {
            QList<TraderAnalysis> analyses;
            for (const QJsonObject &row : rows)
                analyses.append(TraderAnalysis::fromJson(row));
            return analyses;
        });
}

QCoro::Task<TraderAnalysis> TraderAnalysesService::createAnalysis(QString title, std::optional<QString> subtitle,
                                                                  QString contentMd, QString visibility,
                                                                  QString analysisType, QList<SectionDraft> sections) {
    std::exception_ptr failure;
    try {
        const auto session = _sb().auth().currentSession();
        const QJsonObject payload =
            newAnalysisPayload(title, subtitle, contentMd, visibility, analysisType,
                               session ? std::optional<QString>(session->user.id) : std::nullopt);
        log(QStringLiteral("Inserting analysis with payload: ") + compact(payload));
        const QJsonArray drafts = sectionDrafts(sections);
        // One procedure writes the row and its sections, so a failure leaves nothing behind.
        const QJsonObject args = createArguments(title, payload, contentMd, visibility, analysisType, drafts);
        const auto result = co_await _sb().rpc(QStringLiteral("create_trader_analysis"), args).single().execute();
        const TraderAnalysis created = TraderAnalysis::fromJson(result.row().value_or(QJsonObject()));
        log(QStringLiteral("Insert OK: ") + created.id);
        if (!drafts.isEmpty()) {
            log(QStringLiteral("Creating %1 sections for analysis %2").arg(drafts.size()).arg(created.id));
            log(QStringLiteral("All sections created successfully"));
        }
        co_return created;
    } catch (...) {
        failure = std::current_exception();
    }
    log(QStringLiteral("Error creating analysis: ") + streamErrorMessage(failure) + u'\n' + errorKind(failure));
    std::rethrow_exception(failure);
}

QCoro::Task<TraderAnalysisSection> TraderAnalysesService::createSection(QString analysisId, QString title,
                                                                        QString contentMd,
                                                                        std::optional<QString> imageUrl,
                                                                        int displayOrder) {
    std::exception_ptr failure;
    try {
        const QJsonObject row = sectionPayload(analysisId, title, contentMd, imageUrl, displayOrder);
        log(QStringLiteral("Insert section payload: ") + compact(row));
        const auto result = co_await _sb().from(kSections).insert(row).select().single().execute();
        const TraderAnalysisSection section = TraderAnalysisSection::fromJson(result.row().value_or(QJsonObject()));
        log(QStringLiteral("Section created: ") + section.id);
        co_return section;
    } catch (...) {
        failure = std::current_exception();
    }
    log(QStringLiteral("Error creating section: ") + streamErrorMessage(failure));
    std::rethrow_exception(failure);
}

QCoro::Task<> TraderAnalysesService::updateAnalysis(QString id, QJsonObject &changes) {
    const QString now = nowText();
    changes.insert(QStringLiteral("updated_at"), now);
    const QJsonValue publishedAt = changes.value(QStringLiteral("published_at"));
    if (changes.value(QStringLiteral("is_published")) == QJsonValue(true) &&
        (publishedAt.isUndefined() || publishedAt.isNull()))
        changes.insert(QStringLiteral("published_at"), now);
    const QJsonObject sent = changes;
    const supabase::QueryBuilder query = _sb().from(kAnalyses).update(sent).eq(QStringLiteral("id"), id);
    co_await writeLogged(query, QStringLiteral("Error updating analysis: "));
}

QCoro::Task<> TraderAnalysesService::deleteAnalysis(QString id) {
    const supabase::QueryBuilder query = _sb().from(kAnalyses).update(softDelete()).eq(QStringLiteral("id"), id);
    co_await writeLogged(query, QStringLiteral("Error deleting analysis: "));
    Log::print(QStringLiteral("✅ [TRADER_ANALYSES_SERVICE] Analysis deleted: ") + id);
}

Stream<QList<TraderAnalysisSection>> TraderAnalysesService::streamSections(const QString &analysisId) {
    return _sb()
        .from(kSections)
        .stream({QStringLiteral("id")})
        .eq(QStringLiteral("analysis_id"), analysisId)
        .order(QStringLiteral("display_order"), Order::Asc)
        .stream()
        .map([](const QList<QJsonObject> &rows) {
            QList<TraderAnalysisSection> sections;
            for (const QJsonObject &row : rows)
                sections.append(TraderAnalysisSection::fromJson(row));
            return sections;
        });
}

QCoro::Task<> TraderAnalysesService::addSection(QString analysisId, QString title, QString contentMd,
                                                std::optional<QString> imageUrl) {
    std::exception_ptr failure;
    try {
        const auto highest = co_await _sb()
                                 .from(kSections)
                                 .select(QStringLiteral("display_order"))
                                 .eq(QStringLiteral("analysis_id"), analysisId)
                                 .order(QStringLiteral("display_order"), Order::Desc)
                                 .limit(1)
                                 .execute();
        int next = 0;
        if (const auto row = highest.row()) {
            const QJsonValue order = row->value(QStringLiteral("display_order"));
            if (order.isDouble())
                next = static_cast<int>(order.toDouble()) + 1;
        }
        co_await _sb().from(kSections).insert(addedSectionRow(analysisId, next, title, contentMd, imageUrl)).execute();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    logFailure(QStringLiteral("Error adding section: ") + streamErrorMessage(failure));
    std::rethrow_exception(failure);
}

QCoro::Task<> TraderAnalysesService::updateSection(QString sectionId, QJsonObject &changes) {
    changes.insert(QStringLiteral("updated_at"), nowText());
    const QJsonObject sent = changes;
    const supabase::QueryBuilder query = _sb().from(kSections).update(sent).eq(QStringLiteral("id"), sectionId);
    co_await writeLogged(query, QStringLiteral("Error updating section: "));
}

QCoro::Task<> TraderAnalysesService::deleteSection(QString sectionId) {
    const supabase::QueryBuilder query = _sb().from(kSections).remove().eq(QStringLiteral("id"), sectionId);
    co_await writeLogged(query, QStringLiteral("Error deleting section: "));
}

Stream<QList<TraderAnalysisUpdate>> TraderAnalysesService::streamUpdates(const QString &analysisId) {
    return _sb()
        .from(kUpdates)
        .stream({QStringLiteral("id")})
        .eq(QStringLiteral("analysis_id"), analysisId)
        .order(QStringLiteral("updated_at"), Order::Desc)
        .stream()
        .map([](const QList<QJsonObject> &rows) {
            QList<TraderAnalysisUpdate> updates;
            for (const QJsonObject &row : rows)
                updates.append(TraderAnalysisUpdate::fromJson(row));
            return updates;
        });
}

QCoro::Task<> TraderAnalysesService::addUpdate(QString analysisId, QString messageMd) {
    const supabase::QueryBuilder query = _sb().from(kUpdates).insert(noteRow(analysisId, messageMd));
    co_await writeLogged(query, QStringLiteral("Error adding update: "));
}
