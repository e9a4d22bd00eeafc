#include "features/admin/analysis_manager/presentation/analysis_editor_pane.h"

#include "features/admin/analysis_manager/presentation/analysis_manager_kit.h"
#include "ui/orvanta_theme.h"
#include "ui/plain_label.h"
#include "widgets/desk_field.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace analysis_manager {

using Theme = OrvantaTheme;

AnalysisEditorPane::AnalysisEditorPane(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("analysisEditorPane"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 16, 8, 16);
    QFrame *card = cyanCard(QStringLiteral("analysisEditorCard"), this);
    outer->addWidget(card);
    _stack = new QStackedLayout(card);

    _stack->addWidget(emptyPane(QStringLiteral("article"), QStringLiteral("Wybierz analizę do edycji"),
                                QStringLiteral("analysisEditorEmpty"), QStringLiteral("lub dodaj nową analizę"), card));

    auto *filled = new QWidget(card);
    auto *column = new QVBoxLayout(filled);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QWidget(filled);
    auto *bar = new QHBoxLayout(header);
    bar->setContentsMargins(18, 14, 18, 14);
    _title = plainLabel({}, labelCss(Theme::deskTextBright, 16, 700), header, QStringLiteral("analysisEditorTitle"));
    bar->addWidget(_title, 1);
    column->addWidget(header);
    column->addWidget(divider(filled));
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("analysisEditorBody"));
    _buildBasicInfoForm(body);
    column->addWidget(plainScroll(body, filled), 1);
    column->addWidget(divider(filled));
    auto *footer = new QWidget(filled);
    auto *footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(18, 12, 18, 12);
    auto *save = managerButton(QStringLiteral("Zapisz zmiany"), QStringLiteral("analysisEditorSave"),
                               filledButtonCss(managerCyan, Theme::onPrimary), footer);
    connect(save, &QPushButton::clicked, this, [this] {
        if (onSave)
            onSave();
    });
    footerRow->addWidget(save);
    column->addWidget(footer);
    _stack->addWidget(filled);
}

void AnalysisEditorPane::showSelection(const std::optional<TraderAnalysis> &selected) {
    _stack->setCurrentIndex(selected ? 1 : 0);
    if (selected)
        _title->setText(selected->title);
}

void AnalysisEditorPane::fillTexts(const AnalysisForm &form) {
    _fields[0]->setText(form.title);
    _fields[1]->setText(form.subtitle);
    _fields[2]->setText(form.introduction);
    _fields[3]->setText(form.coverUrl);
    _fields[4]->setText(form.tags);
}

void AnalysisEditorPane::showChoices(const AnalysisForm &form) {
    _visibility->setValue(form.visibility);
    _type->setValue(form.analysisType);
    const QSignalBlocker blocker(_published);
    _published->setChecked(form.published);
}

DeskField *AnalysisEditorPane::_buildTextField(QWidget *parent, const QString &name, const QString &hint,
                                               const QString &label, int maxLines) {
    return DeskField::text(name, label, hint, maxLines, parent);
}

void AnalysisEditorPane::_buildBasicInfoForm(QWidget *body) {
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(18, 16, 18, 16);
    column->setSpacing(12);
    column->addWidget(heading(QStringLiteral("Podstawowe informacje"), body, 16));
    const struct {
        const char *name;
        QString label;
        QString hint;
        int lines;
        FormText text;
    } fields[] = {
        {"analysisTitleField", QStringLiteral("Tytuł *"), QStringLiteral("Wprowadź tytuł analizy"), 1, FormText::Title},
        {"analysisSubtitleField", QStringLiteral("Podtytuł"), QStringLiteral("Wprowadź podtytuł (opcjonalnie)"), 1,
         FormText::Subtitle},
        {"analysisIntroField", QStringLiteral("Wprowadzenie (Markdown)"),
         QStringLiteral("Krótkie wprowadzenie do analizy..."), 4, FormText::Introduction},
        {"analysisCoverField", QStringLiteral("URL okładki"), QStringLiteral("https://example.com/okladka.jpg"), 1,
         FormText::CoverUrl},
        {"analysisTagsField", QStringLiteral("Tagi (oddzielone przecinkami)"), QStringLiteral("tag1, tag2, tag3"), 1,
         FormText::Tags},
    };
    for (int i = 0; i < 5; ++i) {
        DeskField *field = _buildTextField(body, QString::fromLatin1(fields[i].name), fields[i].hint, fields[i].label,
                                           fields[i].lines);
        const FormText text = fields[i].text;
        connect(field, &DeskField::edited, this, [this, text, field] {
            if (onTextEdited)
                onTextEdited(text, field->text());
        });
        _fields[i] = field;
        column->addWidget(field);
    }
    auto *choices = new QHBoxLayout;
    choices->setSpacing(24);
    _visibility = visibilityChoices(body);
    _visibility->onChoose = [this](const QString &value) {
        if (onVisibilityChosen)
            onVisibilityChosen(value);
    };
    _type = typeChoices(body);
    _type->onChoose = [this](const QString &value) {
        if (onTypeChosen)
            onTypeChosen(value);
    };
    choices->addWidget(_visibility, 1);
    choices->addWidget(_type, 1);
    column->addLayout(choices);
    _published = publishSwitch(column, body);
    connect(_published, &QCheckBox::toggled, this, [this](bool on) {
        if (onPublishedToggled)
            onPublishedToggled(on);
    });
    column->addStretch();
}

} // namespace analysis_manager
