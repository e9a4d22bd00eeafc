#include "features/admin/analysis_manager/domain/analysis_manager_rules.h"

#include <QJsonArray>
#include <QJsonValue>

namespace analysis_manager {

namespace {

QJsonValue trimmedOrNull(const QString &text) {
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(trimmed);
}

std::optional<QString> trimmedOrNone(const QString &text) {
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

std::optional<QString> required(const std::optional<QString> &typed, const QString &message) {
    if (typed.value_or(QString()).trimmed().isEmpty())
        return message;
    return std::nullopt;
}

} // namespace

bool isWide(int width) {
    return width >= wideFrom;
}

PaneLayout paneLayout(int pageWidth, int windowWidth) {
    PaneLayout layout;
    layout.threePanes = isWide(pageWidth);
    layout.cardLook = isWide(windowWidth);
    // Alone, the list takes nearly the whole row between two small margins; beside the others it
    // keeps its own width and the editor and sections share the rest.
    layout.stretches = layout.threePanes ? std::array<int, 5>{0, 0, 1, 1, 0} : std::array<int, 5>{1, 100, 0, 0, 1};
    return layout;
}

QString &textOf(AnalysisForm &form, FormText field) {
    switch (field) {
    case FormText::Title:
        return form.title;
    case FormText::Subtitle:
        return form.subtitle;
    case FormText::Introduction:
        return form.introduction;
    case FormText::CoverUrl:
        return form.coverUrl;
    case FormText::Tags:
        break;
    }
    return form.tags;
}

AnalysisForm formOf(const TraderAnalysis &analysis) {
    AnalysisForm form;
    form.title = analysis.title;
    form.subtitle = analysis.subtitle.value_or(QString());
    form.introduction = analysis.contentMd;
    form.coverUrl = analysis.coverUrl.value_or(QString());
    form.tags = analysis.tags.join(QStringLiteral(", "));
    form.visibility = analysis.visibility;
    form.analysisType = analysis.analysisType;
    form.published = analysis.isPublished;
    return form;
}

QStringList splitTags(const QString &text) {
    QStringList tags;
    for (const QString &piece : text.split(u','))
        if (const QString tag = piece.trimmed(); !tag.isEmpty())
            tags.append(tag);
    return tags;
}

QJsonObject analysisUpdate(const AnalysisForm &form) {
    QJsonObject update;
    update.insert(QStringLiteral("title"), form.title.trimmed());
    update.insert(QStringLiteral("subtitle"), trimmedOrNull(form.subtitle));
    update.insert(QStringLiteral("content_md"), trimmedOrNull(form.introduction));
    update.insert(QStringLiteral("cover_url"), trimmedOrNull(form.coverUrl));
    update.insert(QStringLiteral("tags"), QJsonArray::fromStringList(splitTags(form.tags)));
    update.insert(QStringLiteral("visibility"), form.visibility);
    update.insert(QStringLiteral("is_published"), form.published);
    update.insert(QStringLiteral("analysis_type"), form.analysisType);
    return update;
}

std::optional<QString> saveProblem(const AnalysisForm &form) {
    if (form.title.trimmed().isEmpty())
        return QStringLiteral("Tytuł jest wymagany");
    return std::nullopt;
}

std::optional<QString> titleProblem(const std::optional<QString> &typed) {
    return required(typed, QStringLiteral("Wpisz tytuł"));
}

std::optional<QString> introductionProblem(const std::optional<QString> &typed) {
    return required(typed, QStringLiteral("Wpisz wprowadzenie"));
}

std::optional<QString> draftImage(const QString &typed) {
    return typed.isEmpty() ? std::nullopt : std::optional<QString>(typed);
}

std::optional<QString> incompleteDraft(const QList<SectionDraft> &drafts) {
    for (qsizetype i = 0; i < drafts.size(); ++i)
        if (drafts.at(i).title.trimmed().isEmpty() || drafts.at(i).content.trimmed().isEmpty())
            return QStringLiteral("Sekcja %1: Tytuł i treść są wymagane").arg(i + 1);
    return std::nullopt;
}

QList<TraderAnalysesService::SectionDraft> sectionMaps(const QList<SectionDraft> &drafts) {
    QList<TraderAnalysesService::SectionDraft> maps;
    for (const SectionDraft &draft : drafts) {
        const QString image = draft.imageUrl.value_or(QString()).trimmed();
        TraderAnalysesService::SectionDraft map;
        map.insert(QStringLiteral("title"), draft.title.trimmed());
        map.insert(QStringLiteral("contentMd"), draft.content.trimmed());
        map.insert(QStringLiteral("imageUrl"), image.isEmpty() ? QVariant() : QVariant(image));
        maps.append(map);
    }
    return maps;
}

NewAnalysis newAnalysisOf(const QString &title, const QString &subtitle, const QString &introduction,
                          const QString &visibility, const QString &analysisType, const QList<SectionDraft> &drafts) {
    return NewAnalysis{title.trimmed(), trimmedOrNone(subtitle), introduction, visibility,
                       analysisType,    sectionMaps(drafts)};
}

bool needsPermissionAlert(const CreationFailure &failure) {
    return failure.databaseCode == QStringLiteral("42501");
}

QString creationFailureLine(const CreationFailure &failure) {
    return (failure.databaseCode ? QStringLiteral("Błąd bazy danych: ") : QStringLiteral("Błąd przy dodawaniu: ")) +
           failure.message;
}

SectionFields newSectionOf(const QString &title, const QString &content, const QString &imageUrl) {
    return SectionFields{title.trimmed(), content.trimmed(), trimmedOrNone(imageUrl)};
}

QJsonObject sectionChanges(const QString &title, const QString &content, const QString &imageUrl) {
    QJsonObject changes;
    changes.insert(QStringLiteral("title"), trimmedOrNull(title));
    changes.insert(QStringLiteral("content_md"), trimmedOrNull(content));
    changes.insert(QStringLiteral("image_url"), trimmedOrNull(imageUrl));
    return changes;
}

QString sectionTitleText(const TraderAnalysisSection &section) {
    return section.title.value_or(QStringLiteral("Bez tytułu"));
}

QString contentPreview(const QString &content) {
    return content.size() > 100 ? content.left(100) + QStringLiteral("...") : content;
}

QString updateMessage(const QString &typed) {
    return typed.trimmed();
}

std::optional<QString> updateProblem(const QString &typed) {
    if (updateMessage(typed).isEmpty())
        return QStringLiteral("Wprowadź treść aktualizacji");
    return std::nullopt;
}

QString ageText(const QDateTime &time, const QDateTime &now) {
    const qint64 seconds = time.secsTo(now);
    if (seconds >= 86400)
        return QString::number(seconds / 86400) + QStringLiteral(" dni temu");
    if (seconds >= 3600)
        return QString::number(seconds / 3600) + QStringLiteral(" godzin temu");
    if (seconds < 60)
        return QStringLiteral("Przed chwilą");
    return QString::number(seconds / 60) + QStringLiteral(" minut temu");
}

QString deleteQuestion(const QString &title) {
    return QStringLiteral("Czy na pewno chcesz usunąć wpis \"") + title +
           QStringLiteral("\"?\n\nTa akcja jest nieodwracalna.");
}

QList<Chip> chipsOf(const TraderAnalysis &analysis) {
    QList<Chip> chips;
    chips.append(analysis.analysisType == u"daily" ? Chip::Daily : Chip::Weekly);
    chips.append(analysis.visibility == u"premium" ? Chip::Premium : Chip::Public);
    if (analysis.isPublished)
        chips.append(Chip::Published);
    return chips;
}

BlockView listView(bool loaded, bool failed, bool empty) {
    BlockView view;
    view.errorLine = failed && loaded;
    view.errorAlone = failed && !loaded;
    view.loading = !failed && !loaded;
    view.emptyNote = loaded && empty;
    view.rows = loaded && !empty;
    return view;
}

BlockView blockView(bool loaded, bool failed, bool empty) {
    BlockView view;
    view.errorLine = failed;
    view.loading = !failed && !loaded;
    view.emptyNote = !failed && loaded && empty;
    view.rows = loaded && !empty;
    return view;
}

} // namespace analysis_manager
