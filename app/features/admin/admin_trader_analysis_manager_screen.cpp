#include "features/admin/admin_trader_analysis_manager_screen.h"

#include "core/detached.h"
#include "features/admin/admin_panel_screen.h"
#include "features/admin/analysis_manager/data/analysis_manager_data.h"
#include "features/admin/analysis_manager/presentation/analysis_editor_pane.h"
#include "features/admin/analysis_manager/presentation/analysis_list_pane.h"
#include "features/admin/analysis_manager/presentation/analysis_manager_kit.h"
#include "features/admin/analysis_manager/presentation/analysis_sections_pane.h"
#include "features/admin/analysis_manager/presentation/new_analysis_dialog.h"
#include "features/admin/back_office.h"
#include "l10n/s.h"
#include "providers/auth_provider.h"
#include "toolkit/overlays.h"
#include "toolkit/provider.h"
#include "ui/orvanta_theme.h"
#include "ui/plain_label.h"
#include "widgets/desk_field.h"
#include "widgets/premium_screen_header.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace am = analysis_manager;

// --- Construction ------------------------------------------------------------------------------------

AdminTraderAnalysisManagerScreen::AdminTraderAnalysisManagerScreen(QWidget *parent) : QWidget(parent) {
    back_office::shellScreen(this, QStringLiteral("admin_trader_analysis_manager"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _noAccess = buildNoAccess();
    layout->addWidget(_noAccess);
    refresh();
}

AdminTraderAnalysisManagerScreen::~AdminTraderAnalysisManagerScreen() = default;

void AdminTraderAnalysisManagerScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (!_listening) {
        if (auto *auth = Provider::maybeOf<AuthProvider>(this)) {
            _listening = true;
            auth->addListener([this] { refresh(); }, this);
        }
    }
    refresh();
}

void AdminTraderAnalysisManagerScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (_manager)
        applyLayout();
}

void AdminTraderAnalysisManagerScreen::refresh() {
    auto *auth = Provider::maybeOf<AuthProvider>(this);
    const bool admin = auth && AdminPanelScreen::admits(auth->userProfile);
    if (admin && !_manager) {
        _manager = buildManager();
        layout()->addWidget(_manager);
        _wideWindow.reset();
        applyLayout();
    } else if (!admin && _manager) {
        _manager->hide();
        _manager->deleteLater();
        _manager = nullptr;
        _list = nullptr;
        _editor = nullptr;
        _sections = nullptr;
    } else if (admin) {
        rebuild();
    }
    _noAccess->setVisible(!admin);
}

QWidget *AdminTraderAnalysisManagerScreen::buildNoAccess() {
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("analysis_manager_no_access"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    auto *header = new PremiumScreenHeader(QStringLiteral("🚫 Brak dostępu"), page);
    header->titleLabel()->setStyleSheet(labelCss(back_office::failureRed, 20, 700));
    column->addWidget(header);
    column->addStretch();
    QLabel *line =
        plainLabel(QStringLiteral("Brak uprawnień administratora"), labelCss(OrvantaTheme::deskTextBright, 18, 600),
                   page, QStringLiteral("analysis_manager_no_access_text"));
    line->setAlignment(Qt::AlignCenter);
    column->addWidget(line);
    column->addStretch();
    return page;
}

QWidget *AdminTraderAnalysisManagerScreen::buildManager() {
    // The panes belong to the page; they are reparented into the manager's row.
    auto *manager = new QWidget(this);
    manager->setObjectName(QStringLiteral("analysis_manager"));
    auto *column = new QVBoxLayout(manager);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *add = am::iconButton(QStringLiteral("add"), am::managerCyan, QStringLiteral("analysisManagerAdd"),
                               QStringLiteral("Dodaj analizę"), manager, 26);
    connect(add, &QToolButton::clicked, this, [this] { _onAddAnalysisPressed(); });
    auto *header =
        new PremiumScreenHeader(QStringLiteral("✍️ Zarządzanie Analizami"), manager, {}, nullptr, {add});
    header->titleLabel()->setStyleSheet(labelCss(am::managerCyan, 20, 700));
    column->addWidget(header);
    auto *body = new QWidget(manager);
    _row = new QHBoxLayout(body);
    _row->setContentsMargins(0, 0, 0, 0);
    _row->setSpacing(0);

    _list = new am::AnalysisListPane(this);
    _list->onSelect = [this](const TraderAnalysis &analysis) {
        _onSelectAnalysis(analysis);
    };
    _list->onMenu = [this](const TraderAnalysis &analysis) {
        runDetached(_showAnalysisActions(analysis));
    };

    _editor = new am::AnalysisEditorPane(this);
    _editor->onTextEdited = [this](am::FormText field, const QString &text) {
        am::textOf(_form, field) = text;
    };
    _editor->onVisibilityChosen = [this](const QString &value) {
        setChoice(value, _form.analysisType, _form.published);
    };
    _editor->onTypeChosen = [this](const QString &value) {
        setChoice(_form.visibility, value, _form.published);
    };
    _editor->onPublishedToggled = [this](bool on) {
        setChoice(_form.visibility, _form.analysisType, on);
    };
    _editor->onSave = [this] {
        if (_selected)
            runDetached(_saveAnalysis(*_selected, _form));
    };

    _sections = new am::AnalysisSectionsPane(this);
    _sections->onSendUpdate = [this](const QString &text) {
        if (_selected)
            runDetached(_addUpdate(*_selected, text));
    };

    _row->addStretch(0);
    _row->addWidget(_list);
    _row->addWidget(_editor);
    _row->addWidget(_sections);
    _row->addStretch(0);
    column->addWidget(body, 1);
    _editor->showSelection(_selected);
    _editor->fillTexts(_form);
    _editor->showChoices(_form);
    return manager;
}

void AdminTraderAnalysisManagerScreen::applyLayout() {
    QWidget *w = window();
    const am::PaneLayout layout = am::paneLayout(width(), w ? w->width() : width());
    if (_wideWindow && *_wideWindow == layout.cardLook && layout.threePanes == _threePanes)
        return;
    _threePanes = layout.threePanes;
    _wideWindow = layout.cardLook;
    _editor->setVisible(layout.threePanes);
    _sections->setVisible(layout.threePanes);
    for (int i = 0; i < int(layout.stretches.size()); ++i)
        _row->setStretch(i, layout.stretches[i]);
    _list->setLook(layout.cardLook);
    rebuild();
}

// --- Selection and the form ----------------------------------------------------------------------------

void AdminTraderAnalysisManagerScreen::rebuild() {
    if (!_manager)
        return;
    _list->reload();
    _editor->showSelection(_selected);
    _editor->showChoices(_form);
    // The sections pane reads nothing while it is hidden.
    _sections->showAnalysis(_selected && _threePanes ? std::optional<QString>(_selected->id) : std::nullopt);
}

void AdminTraderAnalysisManagerScreen::_onSelectAnalysis(const TraderAnalysis &analysis) {
    _selected = analysis;
    _loadAnalysisData(analysis);
    rebuild();
}

void AdminTraderAnalysisManagerScreen::_loadAnalysisData(const TraderAnalysis &analysis) {
    _form = am::formOf(analysis);
    if (_editor)
        _editor->fillTexts(_form);
}

void AdminTraderAnalysisManagerScreen::_onSaved() {
    rebuild();
}

void AdminTraderAnalysisManagerScreen::setChoice(const QString &visibility, const QString &analysisType,
                                                 bool published) {
    _form.visibility = visibility;
    _form.analysisType = analysisType;
    _form.published = published;
    rebuild();
}

// --- Writes -----------------------------------------------------------------------------------------------

QCoro::Task<> AdminTraderAnalysisManagerScreen::_saveAnalysis(TraderAnalysis analysis, am::AnalysisForm form) {
    if (const auto problem = am::saveProblem(form)) {
        back_office::showFailure(this, *problem);
        co_return;
    }
    QPointer<AdminTraderAnalysisManagerScreen> self(this);
    const QJsonObject update = am::analysisUpdate(form);
    const am::WriteFailure failure = co_await am::saveAnalysis(analysis.id, update);
    if (!self)
        co_return;
    if (failure) {
        back_office::showFailure(this, S::of(this).backOfficeError(*failure));
        co_return;
    }
    _onSaved();
    back_office::showSuccess(this, QStringLiteral("Analiza została zaktualizowana"));
}

QCoro::Task<> AdminTraderAnalysisManagerScreen::_addUpdate(TraderAnalysis analysis, QString text) {
    if (const auto problem = am::updateProblem(text)) {
        back_office::showFailure(this, *problem);
        co_return;
    }
    QPointer<AdminTraderAnalysisManagerScreen> self(this);
    const QString message = am::updateMessage(text);
    const am::WriteFailure failure = co_await am::addUpdate(analysis.id, message);
    if (!self)
        co_return;
    if (failure) {
        back_office::showFailure(this, S::of(this).backOfficeError(*failure));
        co_return;
    }
    if (_sections)
        _sections->updateInput()->clear();
    back_office::showSuccess(this, QStringLiteral("Aktualizacja została dodana"));
}

void AdminTraderAnalysisManagerScreen::_onAddAnalysisPressed() {
    auto *dialog = new am::NewAnalysisDialog(this);
    connect(dialog->create, &QPushButton::clicked, this,
            [this, guarded = QPointer<am::NewAnalysisDialog>(dialog)] { runDetached(_createAnalysis(guarded)); });
    BarrierDialogOptions options;
    options.maxWidth = 560;
    runDetached(am::ignoreResult(showBarrierDialog(this, dialog, options)));
}

QCoro::Task<> AdminTraderAnalysisManagerScreen::_createAnalysis(QPointer<am::NewAnalysisDialog> dialog) {
    // A second press while a creation runs would write a second analysis.
    if (!dialog || dialog->busy)
        co_return;
    FormGroup group;
    group.add(dialog->title);
    group.add(dialog->introduction);
    if (!group.validate())
        co_return;
    if (const auto problem = am::incompleteDraft(dialog->drafts)) {
        SnackBar::show(this, *problem);
        co_return;
    }
    dialog->setBusy(true);
    // Named here, not made inside the co_await below: GCC mishandles the lifetime of a temporary built
    // in a co_await expression, so a typed subtitle arrived empty or was freed twice.
    const am::NewAnalysis typed = dialog->typed();
    QPointer<AdminTraderAnalysisManagerScreen> self(this);
    const am::Creation creation = co_await am::createAnalysis(typed);
    if (dialog)
        dialog->setBusy(false);
    if (!self)
        co_return;
    if (creation.created) {
        if (dialog)
            closeBarrierDialog(dialog);
        SnackBar::show(this, QStringLiteral("Dodano analizę"));
        _onSelectAnalysis(*creation.created);
        co_return;
    }
    if (am::needsPermissionAlert(creation.failure))
        showPermissionAlert();
    else
        SnackBar::show(this, am::creationFailureLine(creation.failure));
}
