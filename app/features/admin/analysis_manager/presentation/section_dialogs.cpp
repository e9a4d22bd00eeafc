#include "features/admin/analysis_manager/presentation/section_dialogs.h"

#include "core/detached.h"
#include "features/admin/analysis_manager/data/analysis_manager_data.h"
#include "features/admin/analysis_manager/presentation/analysis_manager_kit.h"
#include "features/admin/back_office.h"
#include "l10n/s.h"
#include "toolkit/overlays.h"
#include "ui/orvanta_theme.h"
#include "ui/plain_label.h"
#include "widgets/desk_field.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace analysis_manager {

namespace {

using Theme = OrvantaTheme;

// The add and edit alert: three fields and two buttons; `confirm` names the second button.
struct SectionAlert {
    QWidget *box;
    DeskField *title;
    DeskField *content;
    DeskField *image;
    QPushButton *confirm;
};

SectionAlert sectionAlert(QWidget *page, const QString &title, const QString &confirm) {
    const S &s = S::of(page);
    QWidget *box = dialogBox(QStringLiteral("sectionDialog"), page);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(22, 20, 22, 16);
    column->setSpacing(10);
    column->addWidget(heading(title, box, 18));
    SectionAlert alert{
        box, DeskField::text(QStringLiteral("sectionHeadingField"), QStringLiteral("Nagłówek"), {}, 1, box),
        DeskField::text(QStringLiteral("sectionContentField"), QStringLiteral("Treść (Markdown)"), {}, 4, box),
        DeskField::text(QStringLiteral("sectionImageField"), QStringLiteral("URL obrazu (opcjonalnie)"), {}, 1, box),
        nullptr};
    column->addWidget(alert.title);
    column->addWidget(alert.content);
    column->addWidget(alert.image);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel =
        managerButton(s.cancel(), QStringLiteral("sectionDialogCancel"), textButtonCss(Theme::deskTextGrey), box);
    QObject::connect(cancel, &QPushButton::clicked, box, [box] { closeBarrierDialog(box); });
    alert.confirm = managerButton(confirm, QStringLiteral("sectionDialogConfirm"),
                                  filledButtonCss(managerCyan, Theme::onPrimary), box);
    buttons->addWidget(cancel);
    buttons->addWidget(alert.confirm);
    column->addLayout(buttons);
    return alert;
}

BarrierDialogOptions alertOptions() {
    BarrierDialogOptions options;
    options.maxWidth = 520;
    return options;
}

// The outcome on the page: the failure, or the success line once the dialog is closed.
void report(QWidget *page, QWidget *box, const WriteFailure &failure, const QString &success) {
    if (failure) {
        back_office::showFailure(page, S::of(page).backOfficeError(*failure));
        return;
    }
    if (box)
        closeBarrierDialog(box);
    back_office::showSuccess(page, success);
}

QCoro::Task<> addSectionFrom(QPointer<QWidget> page, QPointer<QWidget> box, QString analysisId, SectionFields section) {
    const WriteFailure failure = co_await addSection(analysisId, section);
    if (page)
        report(page, box, failure, QStringLiteral("Sekcja została dodana"));
}

QCoro::Task<> updateSectionFrom(QPointer<QWidget> page, QPointer<QWidget> box, QString id, QJsonObject changes) {
    const WriteFailure failure = co_await updateSection(id, changes);
    if (page)
        report(page, box, failure, QStringLiteral("Sekcja została zaktualizowana"));
}

} // namespace

QCoro::Task<> showAddSectionDialog(QWidget *page, QString analysisId) {
    const SectionAlert alert = sectionAlert(page, QStringLiteral("Dodaj sekcję"), S::of(page).analysisManagerAdd());
    QPointer<QWidget> box(alert.box);
    QPointer<QWidget> guarded(page);
    QObject::connect(alert.confirm, &QPushButton::clicked, alert.box, [guarded, box, alert, analysisId] {
        runDetached(addSectionFrom(guarded, box, analysisId,
                                   newSectionOf(alert.title->text(), alert.content->text(), alert.image->text())));
    });
    co_await showBarrierDialog(page, alert.box, alertOptions());
}

QCoro::Task<> showEditSectionDialog(QWidget *page, TraderAnalysisSection section) {
    const SectionAlert alert = sectionAlert(page, QStringLiteral("Edytuj sekcję"), S::of(page).analysisManagerSave());
    alert.title->setText(section.title.value_or(QString()));
    alert.content->setText(section.contentMd.value_or(QString()));
    alert.image->setText(section.imageUrl.value_or(QString()));
    QPointer<QWidget> box(alert.box);
    QPointer<QWidget> guarded(page);
    const QString id = section.id;
    QObject::connect(alert.confirm, &QPushButton::clicked, alert.box, [guarded, box, alert, id] {
        runDetached(updateSectionFrom(guarded, box, id,
                                      sectionChanges(alert.title->text(), alert.content->text(), alert.image->text())));
    });
    co_await showBarrierDialog(page, alert.box, alertOptions());
}

QCoro::Task<> confirmSectionDelete(QWidget *page, QString sectionId) {
    QPointer<QWidget> guarded(page);
    const S &s = S::of(page);
    QWidget *box = dialogBox(QStringLiteral("sectionDeleteDialog"), page);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(22, 20, 22, 16);
    column->setSpacing(12);
    column->addWidget(heading(QStringLiteral("Usuń sekcję"), box, 18));
    column->addWidget(
        plainLabel(QStringLiteral("Czy na pewno chcesz usunąć tę sekcję?"), labelCss(Theme::deskText, 14), box));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *no =
        managerButton(s.cancel(), QStringLiteral("sectionDeleteCancel"), textButtonCss(Theme::deskTextGrey), box);
    QObject::connect(no, &QPushButton::clicked, box, [box] { closeBarrierDialog(box, false); });
    auto *yes = managerButton(s.analysisManagerDelete(), QStringLiteral("sectionDeleteConfirm"),
                              filledButtonCss(back_office::failureRed, Qt::white), box);
    QObject::connect(yes, &QPushButton::clicked, box, [box] { closeBarrierDialog(box, true); });
    buttons->addWidget(no);
    buttons->addWidget(yes);
    column->addLayout(buttons);
    const QVariant answer = co_await showBarrierDialog(page, box, alertOptions());
    if (!guarded || !answer.toBool())
        co_return;
    const WriteFailure failure = co_await deleteSection(sectionId);
    if (!guarded)
        co_return;
    if (failure)
        back_office::showFailure(guarded, S::of(guarded).backOfficeError(*failure));
    else
        back_office::showSuccess(guarded, QStringLiteral("Sekcja została usunięta"));
}

} // namespace analysis_manager
