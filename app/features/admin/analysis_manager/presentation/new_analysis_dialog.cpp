#include "features/admin/analysis_manager/presentation/new_analysis_dialog.h"

#include "features/admin/analysis_manager/presentation/analysis_manager_kit.h"
#include "features/admin/back_office.h"
#include "toolkit/overlays.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "ui/plain_label.h"
#include "widgets/desk_field.h"
#include "widgets/progress_ring.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace analysis_manager {

using Theme = OrvantaTheme;

NewAnalysisDialog::NewAnalysisDialog(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("newAnalysisDialog"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#newAnalysisDialog { background: %1; border: 1px solid %2;"
                                 " border-radius: 16px; }")
                      .arg(Theme::rgba(Theme::deskRaised, 0.9), Theme::hex(Theme::deskBorder)));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(22, 20, 22, 16);
    outer->setSpacing(12);
    outer->addWidget(heading(QStringLiteral("Dodaj nową analizę"), this, 18));

    auto *form = new QWidget;
    form->setObjectName(QStringLiteral("newAnalysisForm"));
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 8, 0);
    column->setSpacing(10);
    title = DeskField::text(QStringLiteral("newAnalysisTitle"), QStringLiteral("Tytuł *"), {}, 1, form);
    title->setValidator(titleProblem);
    column->addWidget(title);
    subtitle = DeskField::text(QStringLiteral("newAnalysisSubtitle"), QStringLiteral("Podtytuł"), {}, 1, form);
    column->addWidget(subtitle);
    connect(title->lineEdit(), &QLineEdit::returnPressed, subtitle->lineEdit(), qOverload<>(&QWidget::setFocus));
    introduction =
        DeskField::text(QStringLiteral("newAnalysisIntro"), QStringLiteral("Wprowadzenie (Markdown) *"), {}, 4, form);
    introduction->setValidator(introductionProblem);
    column->addWidget(introduction);
    column->addWidget(divider(form));
    auto *sectionsRow = new QHBoxLayout;
    sectionsRow->addWidget(heading(QStringLiteral("Sekcje (opcjonalnie)"), form, 14), 1);
    auto *addSection = managerButton(QStringLiteral("Dodaj sekcję"), QStringLiteral("newAnalysisAddSection"),
                                     textButtonCss(managerCyan), form);
    addSection->setIcon(Icons::icon(QStringLiteral("add"), managerCyan));
    connect(addSection, &QPushButton::clicked, this, [this] {
        drafts.append(SectionDraft{});
        renderDrafts();
    });
    sectionsRow->addWidget(addSection);
    column->addLayout(sectionsRow);
    _draftColumn = new QVBoxLayout;
    _draftColumn->setSpacing(10);
    column->addLayout(_draftColumn);
    visibility = visibilityChoices(form);
    visibility->setValue(QStringLiteral("public"));
    column->addWidget(visibility);
    type = typeChoices(form);
    type->setValue(QStringLiteral("daily"));
    column->addWidget(type);
    column->addStretch();
    outer->addWidget(plainScroll(form, this), 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    cancel = managerButton(QStringLiteral("Anuluj"), QStringLiteral("newAnalysisCancel"),
                           textButtonCss(Theme::deskTextGrey), this);
    connect(cancel, &QPushButton::clicked, this, [this] { closeBarrierDialog(this); });
    create = managerButton(QStringLiteral("Utwórz"), QStringLiteral("newAnalysisCreate"),
                           filledButtonCss(managerCyan, Theme::onPrimary), this);
    create->setMinimumWidth(110);
    ringButtonContent(create, &_ring);
    buttons->addWidget(cancel);
    buttons->addWidget(create);
    outer->addLayout(buttons);
}

void NewAnalysisDialog::setBusy(bool on) {
    busy = on;
    create->setEnabled(!on);
    create->setText(on ? QString() : QStringLiteral("Utwórz"));
    _ring->setVisible(on);
}

NewAnalysis NewAnalysisDialog::typed() const {
    return newAnalysisOf(title->text(), subtitle->text(), introduction->text(), visibility->value(), type->value(),
                         drafts);
}

void NewAnalysisDialog::renderDrafts() {
    if (_draftHolder) {
        _draftHolder->hide();
        _draftHolder->deleteLater();
    }
    _draftHolder = new QWidget;
    _draftHolder->setObjectName(QStringLiteral("newAnalysisDrafts"));
    auto *column = new QVBoxLayout(_draftHolder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    for (qsizetype i = 0; i < drafts.size(); ++i) {
        auto *card = new QFrame(_draftHolder);
        card->setObjectName(QStringLiteral("newAnalysisDraft"));
        card->setStyleSheet(QStringLiteral("QFrame#newAnalysisDraft { background: %1; border: 1px solid %2;"
                                           " border-radius: 12px; }")
                                .arg(Theme::hex(Theme::deskSurface), Theme::hex(Theme::deskBorder)));
        auto *lines = new QVBoxLayout(card);
        lines->setContentsMargins(12, 10, 12, 12);
        lines->setSpacing(8);
        auto *top = new QHBoxLayout;
        top->addWidget(plainLabel(QStringLiteral("Sekcja ") + QString::number(i + 1),
                                  labelCss(Theme::deskTextBright, 14, 700), card, QStringLiteral("draftHeading")),
                       1);
        auto *remove = iconButton(QStringLiteral("delete_outline"), back_office::failureRed,
                                  QStringLiteral("draftRemove"), QStringLiteral("Usuń sekcję"), card, 18);
        connect(remove, &QToolButton::clicked, this, [this, i] {
            drafts.removeAt(i);
            renderDrafts();
        });
        top->addWidget(remove);
        lines->addLayout(top);
        const SectionDraft &draft = drafts.at(i);
        DeskField *headingField =
            DeskField::text(QStringLiteral("draftTitle"), QStringLiteral("Nagłówek sekcji"), {}, 1, card);
        headingField->setText(draft.title);
        connect(headingField, &DeskField::edited, this,
                [this, i, headingField] { drafts[i].title = headingField->text(); });
        DeskField *content =
            DeskField::text(QStringLiteral("draftContent"), QStringLiteral("Treść (Markdown)"), {}, 5, card);
        content->setText(draft.content);
        connect(content, &DeskField::edited, this, [this, i, content] { drafts[i].content = content->text(); });
        DeskField *image =
            DeskField::text(QStringLiteral("draftImage"), QStringLiteral("URL obrazka (opcjonalnie)"), {}, 1, card);
        image->setText(draft.imageUrl.value_or(QString()));
        connect(image, &DeskField::edited, this, [this, i, image] { drafts[i].imageUrl = draftImage(image->text()); });
        lines->addWidget(headingField);
        lines->addWidget(content);
        lines->addWidget(image);
        column->addWidget(card);
    }
    _draftColumn->addWidget(_draftHolder);
}

} // namespace analysis_manager
