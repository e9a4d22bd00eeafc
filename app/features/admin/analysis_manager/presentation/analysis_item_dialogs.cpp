// The item menu of the analysis list and the dialogs it opens: the edit dialog, the delete
// question, and the permissions alert of a refused creation.
#include "features/admin/admin_trader_analysis_manager_screen.h"

#include "core/detached.h"
#include "features/admin/analysis_manager/data/analysis_manager_data.h"
#include "features/admin/analysis_manager/presentation/analysis_manager_kit.h"
#include "features/admin/back_office.h"
#include "l10n/s.h"
#include "toolkit/overlays.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "ui/plain_label.h"
#include "widgets/desk_field.h"
#include "widgets/progress_ring.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace analysis_manager {
namespace {

using Theme = OrvantaTheme;

// One entry of the item menu: an icon, a title over a subtitle; a press closes the sheet with `value`.
void addSheetEntry(QWidget *sheet, QVBoxLayout *column, const QString &name, const QString &icon, const QColor &colour,
                   const QString &title, const QString &subtitle, const QString &value) {
    auto *b = new QPushButton(sheet);
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; border-radius: 12px;"
                                    " min-height: 60px; }"
                                    "QPushButton:hover { background: %1; }")
                         .arg(Theme::hex(Theme::deskRaised)));
    auto *row = new QHBoxLayout(b);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(14);
    row->addWidget(Icons::label(icon, 24, colour, b));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(plainLabel(title, labelCss(Theme::deskTextBright, 15, 700), b));
    texts->addWidget(plainLabel(subtitle, labelCss(Theme::deskTextGrey, 12), b));
    row->addLayout(texts, 1);
    for (QWidget *child : b->findChildren<QWidget *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    QObject::connect(b, &QPushButton::clicked, sheet, [sheet, value] { closeBottomSheet(sheet, value); });
    column->addWidget(b);
}

QWidget *actionsSheet(const S &s) {
    auto *sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("analysisActionsSheet"));
    sheet->setAttribute(Qt::WA_StyledBackground);
    sheet->setStyleSheet(QStringLiteral("QWidget#analysisActionsSheet { background: %1; border-top-left-radius: 20px;"
                                        " border-top-right-radius: 20px; }")
                             .arg(Theme::hex(Theme::deskSurface)));
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(20, 10, 20, 20);
    column->setSpacing(6);
    auto *grab = new QFrame(sheet);
    grab->setFixedSize(40, 4);
    grab->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;").arg(Theme::hex(Theme::textDisabled)));
    column->addWidget(grab, 0, Qt::AlignHCenter);
    column->addSpacing(8);
    addSheetEntry(sheet, column, QStringLiteral("analysisEditAction"), QStringLiteral("edit"), publicBlue,
                  QStringLiteral("Edytuj wpis"), s.analysisManagerEditSubtitle(), QStringLiteral("edit"));
    addSheetEntry(sheet, column, QStringLiteral("analysisDeleteAction"), QStringLiteral("delete"),
                  back_office::failureRed, QStringLiteral("Usuń wpis"), s.analysisManagerDeleteSubtitle(),
                  QStringLiteral("delete"));
    return sheet;
}

// The edit dialog's fields, filled from the analysis.
struct EditFields {
    DeskField *title;
    DeskField *subtitle;
    DeskField *intro;
    DeskField *cover;
    DeskField *tags;
    Choices *visibility;
    Choices *type;
    QCheckBox *published;

    AnalysisForm typed() const {
        AnalysisForm form;
        form.title = title->text();
        form.subtitle = subtitle->text();
        form.introduction = intro->text();
        form.coverUrl = cover->text();
        form.tags = tags->text();
        form.visibility = visibility->value();
        form.analysisType = type->value();
        form.published = published->isChecked();
        return form;
    }
};

EditFields editForm(QWidget *form, const AnalysisForm &start) {
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 8, 0);
    column->setSpacing(10);
    EditFields fields{};
    fields.title = DeskField::text(QStringLiteral("editTitle"), QStringLiteral("Tytuł *"), {}, 1, form);
    fields.title->setText(start.title);
    fields.title->setValidator(titleProblem);
    fields.subtitle = DeskField::text(QStringLiteral("editSubtitle"), QStringLiteral("Podtytuł"), {}, 1, form);
    fields.subtitle->setText(start.subtitle);
    fields.intro =
        DeskField::text(QStringLiteral("editIntro"), QStringLiteral("Wprowadzenie (Markdown) *"), {}, 5, form);
    fields.intro->setText(start.introduction);
    fields.intro->setValidator(introductionProblem);
    fields.cover = DeskField::text(QStringLiteral("editCover"), QStringLiteral("URL okładki"), {}, 1, form);
    fields.cover->setText(start.coverUrl);
    fields.tags =
        DeskField::text(QStringLiteral("editTags"), QStringLiteral("Tagi (oddzielone przecinkami)"), {}, 1, form);
    fields.tags->setText(start.tags);
    for (DeskField *f : {fields.title, fields.subtitle, fields.intro, fields.cover, fields.tags})
        column->addWidget(f);
    fields.visibility = visibilityChoices(form);
    fields.visibility->setValue(start.visibility);
    column->addWidget(fields.visibility);
    fields.type = typeChoices(form);
    fields.type->setValue(start.analysisType);
    column->addWidget(fields.type);
    fields.published = publishSwitch(column, form);
    fields.published->setChecked(start.published);
    column->addStretch();
    return fields;
}

// The edit dialog's save: the ring replaces the caption while it runs; a stored save closes the dialog.
QCoro::Task<> saveFromDialog(QPointer<QWidget> page, QPointer<QWidget> dialog, QString id, QJsonObject update,
                             QPointer<QPushButton> button, QPointer<ProgressRing> ring) {
    const WriteFailure failure = co_await saveAnalysis(id, update);
    if (button)
        button->setText(QStringLiteral("Zapisz zmiany"));
    if (ring)
        ring->hide();
    if (!page)
        co_return;
    if (failure) {
        back_office::showFailure(page, S::of(page).backOfficeError(*failure));
        co_return;
    }
    if (dialog)
        closeBarrierDialog(dialog);
    back_office::showSuccess(page, QStringLiteral("Analiza została zaktualizowana"));
}

} // namespace
} // namespace analysis_manager

QCoro::Task<> AdminTraderAnalysisManagerScreen::_showAnalysisActions(TraderAnalysis analysis) {
    using namespace analysis_manager;
    QPointer<AdminTraderAnalysisManagerScreen> self(this);
    QWidget *sheet = actionsSheet(S::of(this));
    const QVariant choice = co_await showModalBottomSheet(this, sheet);
    if (!self)
        co_return;
    if (choice.toString() == u"edit")
        co_await _showEditAnalysisDialog(analysis);
    else if (choice.toString() == u"delete")
        co_await _showDeleteConfirmation(analysis);
}

QCoro::Task<> AdminTraderAnalysisManagerScreen::_showDeleteConfirmation(TraderAnalysis analysis) {
    using namespace analysis_manager;
    QPointer<AdminTraderAnalysisManagerScreen> self(this);
    const S &s = S::of(this);
    QWidget *box = dialogBox(QStringLiteral("analysisDeleteDialog"), this);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(22, 20, 22, 16);
    column->setSpacing(12);
    column->addWidget(heading(QStringLiteral("Usunąć wpis?"), box, 18));
    QLabel *question = plainLabel(deleteQuestion(analysis.title), labelCss(OrvantaTheme::deskText, 14), box,
                                  QStringLiteral("analysisDeleteQuestion"));
    question->setWordWrap(true);
    column->addWidget(question);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = managerButton(QStringLiteral("Anuluj"), QStringLiteral("analysisDeleteCancel"),
                                 textButtonCss(OrvantaTheme::deskTextGrey), box);
    connect(cancel, &QPushButton::clicked, box, [box] { closeBarrierDialog(box, false); });
    auto *confirm = managerButton(s.analysisManagerDelete(), QStringLiteral("analysisDeleteConfirm"),
                                  filledButtonCss(back_office::failureRed, Qt::white), box);
    connect(confirm, &QPushButton::clicked, box, [box] { closeBarrierDialog(box, true); });
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    column->addLayout(buttons);
    BarrierDialogOptions options;
    options.maxWidth = 460;
    const QVariant answer = co_await showBarrierDialog(this, box, options);
    if (!self || !answer.toBool())
        co_return;
    const WriteFailure failure = co_await deleteAnalysis(analysis.id);
    // The outcome belongs to the page, which outlives the dialog and any list rebuild meanwhile.
    if (!self)
        co_return;
    if (failure)
        back_office::showFailure(this, S::of(this).analysisManagerDeleteFailed(*failure));
    else
        back_office::showSuccess(this, QStringLiteral("Wpis został usunięty"));
}

QCoro::Task<> AdminTraderAnalysisManagerScreen::_showEditAnalysisDialog(TraderAnalysis analysis) {
    using namespace analysis_manager;
    QPointer<AdminTraderAnalysisManagerScreen> self(this);
    QWidget *box = dialogBox(QStringLiteral("analysisEditDialog"), this);
    auto *outer = new QVBoxLayout(box);
    outer->setContentsMargins(22, 20, 22, 16);
    outer->setSpacing(12);
    outer->addWidget(heading(QStringLiteral("Edytuj analizę"), box, 18));
    auto *form = new QWidget;
    form->setObjectName(QStringLiteral("analysisEditForm"));
    const EditFields fields = editForm(form, formOf(analysis));
    outer->addWidget(plainScroll(form, box), 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = managerButton(QStringLiteral("Anuluj"), QStringLiteral("analysisEditCancel"),
                                 textButtonCss(OrvantaTheme::deskTextGrey), box);
    connect(cancel, &QPushButton::clicked, box, [box] { closeBarrierDialog(box); });
    auto *save = managerButton(QStringLiteral("Zapisz zmiany"), QStringLiteral("analysisEditSave"),
                               filledButtonCss(managerCyan, OrvantaTheme::onPrimary), box);
    save->setMinimumWidth(140);
    ProgressRing *ring = nullptr;
    ringButtonContent(save, &ring);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    outer->addLayout(buttons);

    const QString id = analysis.id;
    QPointer<QWidget> guardedBox(box);
    connect(save, &QPushButton::clicked, box, [=] {
        FormGroup group;
        group.add(fields.title);
        group.add(fields.intro);
        if (!group.validate())
            return;
        const AnalysisForm typed = fields.typed();
        save->setText(QString());
        ring->show();
        runDetached(saveFromDialog(QPointer<QWidget>(self.data()), guardedBox, id, analysisUpdate(typed),
                                   QPointer<QPushButton>(save), QPointer<ProgressRing>(ring)));
    });
    BarrierDialogOptions options;
    options.maxWidth = 560;
    box->setMinimumHeight(640);
    co_await showBarrierDialog(this, box, options);
}

void AdminTraderAnalysisManagerScreen::showPermissionAlert() {
    using namespace analysis_manager;
    QWidget *alert = dialogBox(QStringLiteral("analysisRlsAlert"), this);
    auto *column = new QVBoxLayout(alert);
    column->setContentsMargins(22, 20, 22, 16);
    column->setSpacing(12);
    column->addWidget(heading(QStringLiteral("Brak uprawnień"), alert, 18));
    QLabel *text = plainLabel(QStringLiteral("Brak uprawnień (RLS). Upewnij się, że konto ma uprawnienia admina."),
                              labelCss(OrvantaTheme::deskText, 14), alert, QStringLiteral("analysisRlsText"));
    text->setWordWrap(true);
    column->addWidget(text);
    auto *ok = managerButton(QStringLiteral("OK"), QStringLiteral("analysisRlsOk"), textButtonCss(managerCyan), alert);
    connect(ok, &QPushButton::clicked, alert, [alert] { closeBarrierDialog(alert); });
    column->addWidget(ok, 0, Qt::AlignRight);
    BarrierDialogOptions options;
    options.maxWidth = 440;
    runDetached(ignoreResult(showBarrierDialog(this, alert, options)));
}
