#include "features/admin/analysis_manager/presentation/analysis_sections_pane.h"

#include "core/clock.h"
#include "core/detached.h"
#include "features/admin/analysis_manager/presentation/analysis_manager_kit.h"
#include "features/admin/analysis_manager/presentation/section_dialogs.h"
#include "features/admin/back_office.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "ui/plain_label.h"
#include "widgets/clamped_label.h"
#include "widgets/progress_ring.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace analysis_manager {

namespace {

using Theme = OrvantaTheme;

// The grab handle of a section: the item follows the pointer while it is held and returns to its
// stored place when let go, as nothing is stored for a drop.
class SectionDragHandle final : public QLabel {
public:
    SectionDragHandle(QWidget *item, QWidget *parent) : QLabel(parent), _item(item) {
        setObjectName(QStringLiteral("sectionDragHandle"));
        setPixmap(Icons::pixmap(QStringLiteral("drag_indicator"), 20, Theme::deskTextGrey, devicePixelRatioF()));
        setCursor(Qt::OpenHandCursor);
    }
    std::function<void()> onDrop;

protected:
    void mousePressEvent(QMouseEvent *event) override {
        _grab = event->globalPosition().toPoint();
        _start = _item->pos();
        _item->raise();
        setCursor(Qt::ClosedHandCursor);
    }
    void mouseMoveEvent(QMouseEvent *event) override {
        if (_grab)
            _item->move(_start.x(), _start.y() + event->globalPosition().toPoint().y() - _grab->y());
    }
    void mouseReleaseEvent(QMouseEvent *) override {
        _grab.reset();
        setCursor(Qt::OpenHandCursor);
        _item->move(_start);
        if (onDrop)
            onDrop();
    }

private:
    QWidget *_item;
    std::optional<QPoint> _grab;
    QPoint _start;
};

QWidget *replaceHolder(QPointer<QWidget> &holder, QVBoxLayout *column, const QString &name) {
    if (holder) {
        holder->hide();
        holder->deleteLater();
    }
    holder = new QWidget;
    holder->setObjectName(name);
    column->addWidget(holder);
    return holder;
}

QWidget *greyBox(const QString &text, const QString &name, QWidget *parent) {
    auto *box = new QFrame(parent);
    box->setObjectName(name);
    box->setStyleSheet(
        QStringLiteral("QFrame#%1 { background: %2; border-radius: 10px; }").arg(name, Theme::hex(Theme::deskRaised)));
    auto *row = new QVBoxLayout(box);
    row->setContentsMargins(14, 14, 14, 14);
    QLabel *label = plainLabel(text, labelCss(Theme::deskTextGrey, 13), box);
    label->setAlignment(Qt::AlignCenter);
    row->addWidget(label);
    return box;
}

// Shows the block's error line, ring or empty note as its state asks; answers whether its rows follow.
template <typename T>
bool showState(QVBoxLayout *column, QWidget *parent, const LiveList<T> &list, const QString &errorPrefix,
               const QString &emptyText, const QString &prefix) {
    const BlockView view = blockView(list.loaded(), list.failed(), list.empty());
    if (view.errorLine) {
        QLabel *label = plainLabel(errorPrefix + *list.error(), labelCss(back_office::failureRed, 13), parent,
                                   prefix + QStringLiteral("Error"));
        label->setWordWrap(true);
        column->addWidget(label);
    }
    if (view.loading) {
        auto *ring = new ProgressRing(26, parent);
        ring->setObjectName(prefix + QStringLiteral("Loading"));
        ring->setColour(managerCyan);
        column->addWidget(ring, 0, Qt::AlignHCenter);
    }
    if (view.emptyNote)
        column->addWidget(greyBox(emptyText, prefix + QStringLiteral("Empty"), parent));
    return view.rows;
}

} // namespace

AnalysisSectionsPane::AnalysisSectionsPane(QWidget *page) : QWidget(page), _page(page) {
    setObjectName(QStringLiteral("analysisSectionsPane"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 16, 16, 16);
    QFrame *card = cyanCard(QStringLiteral("analysisSectionsCard"), this);
    outer->addWidget(card);
    _stack = new QStackedLayout(card);

    _stack->addWidget(emptyPane(QStringLiteral("list"), QStringLiteral("Sekcje i aktualizacje"),
                                QStringLiteral("analysisSectionsEmpty"),
                                QStringLiteral("Wybierz analizę aby zarządzać sekcjami"), card));

    auto *filled = new QWidget(card);
    auto *column = new QVBoxLayout(filled);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QWidget(filled);
    auto *bar = new QHBoxLayout(header);
    bar->setContentsMargins(18, 10, 12, 10);
    bar->addWidget(heading(QStringLiteral("Sekcje i aktualizacje"), header, 16), 1);
    auto *add = iconButton(QStringLiteral("add_circle"), managerCyan, QStringLiteral("analysisAddSection"),
                           QStringLiteral("Dodaj sekcję"), header, 26);
    connect(add, &QToolButton::clicked, this, [this] { runDetached(_showAddSectionDialog()); });
    bar->addWidget(add);
    column->addWidget(header);
    column->addWidget(divider(filled));

    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("analysisSectionsBody"));
    auto *blocks = new QVBoxLayout(body);
    blocks->setContentsMargins(18, 14, 18, 16);
    blocks->setSpacing(12);
    blocks->addWidget(heading(QStringLiteral("Sekcje"), body));
    _sectionsColumn = new QVBoxLayout;
    blocks->addLayout(_sectionsColumn);
    blocks->addWidget(divider(body));
    blocks->addWidget(heading(QStringLiteral("Aktualizacje"), body));
    auto *input = new QHBoxLayout;
    input->setSpacing(8);
    _updateInput = new QLineEdit(body);
    _updateInput->setObjectName(QStringLiteral("analysisUpdateInput"));
    _updateInput->setPlaceholderText(QStringLiteral("Dodaj aktualizację..."));
    _updateInput->setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3;"
                       " border-radius: 10px; padding: 8px 12px; font-size: 14px; }")
            .arg(Theme::hex(Theme::deskRaised), Theme::hex(Theme::deskTextBright), Theme::hex(Theme::deskBorder)));
    input->addWidget(_updateInput, 1);
    auto *send = iconButton(QStringLiteral("send"), managerCyan, QStringLiteral("analysisUpdateSend"), {}, body, 22);
    connect(send, &QToolButton::clicked, this, [this] {
        if (onSendUpdate)
            onSendUpdate(_updateInput->text());
    });
    connect(_updateInput, &QLineEdit::returnPressed, send, &QToolButton::click);
    input->addWidget(send);
    blocks->addLayout(input);
    _updatesColumn = new QVBoxLayout;
    blocks->addLayout(_updatesColumn);
    blocks->addStretch();
    column->addWidget(plainScroll(body, filled), 1);
    _stack->addWidget(filled);
}

void AnalysisSectionsPane::showAnalysis(const std::optional<QString> &analysisId) {
    _sections.stop();
    _updates.stop();
    _analysisId = analysisId;
    _stack->setCurrentIndex(analysisId ? 1 : 0);
    if (!analysisId)
        return;
    _sections.listen(sectionsOf(*analysisId), [this] { renderSections(); });
    _updates.listen(updatesOf(*analysisId), [this] { renderUpdates(); });
    renderSections();
    renderUpdates();
}

void AnalysisSectionsPane::renderSections() {
    QWidget *holder = replaceHolder(_sectionsHolder, _sectionsColumn, QStringLiteral("analysisSectionsList"));
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    if (!showState(column, holder, _sections, QStringLiteral("Błąd ładowania sekcji: "),
                   QStringLiteral("Brak sekcji. Dodaj pierwszą sekcję."), QStringLiteral("analysisSections")))
        return;
    const QList<TraderAnalysisSection> &sections = *_sections.rows();
    for (qsizetype i = 0; i < sections.size(); ++i)
        column->addWidget(_buildSectionItem(holder, sections.at(i), int(i)));
}

QWidget *AnalysisSectionsPane::_buildSectionItem(QWidget *parent, const TraderAnalysisSection &section, int index) {
    auto *item = new QFrame(parent);
    item->setObjectName(QStringLiteral("analysisSectionItem"));
    item->setProperty("sectionId", section.id);
    item->setProperty("index", index);
    item->setStyleSheet(QStringLiteral("QFrame#analysisSectionItem { background: %1; border: 1px solid %2;"
                                       " border-radius: 10px; }")
                            .arg(Theme::hex(Theme::deskRaised), Theme::hex(Theme::deskBorder)));
    auto *row = new QHBoxLayout(item);
    row->setContentsMargins(8, 10, 8, 10);
    row->setSpacing(8);
    auto *handle = new SectionDragHandle(item, item);
    QPointer<AnalysisSectionsPane> self(this);
    handle->onDrop = [self] {
        if (self)
            self->renderSections();
    };
    row->addWidget(handle, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    QLabel *title = plainLabel(sectionTitleText(section), labelCss(Theme::deskTextBright, 14, 700), item,
                               QStringLiteral("sectionTitle"));
    title->setWordWrap(true);
    texts->addWidget(title);
    if (section.contentMd) {
        auto *content = new ClampedLabel(2, item);
        content->setObjectName(QStringLiteral("sectionContent"));
        content->setStyleSheet(labelCss(Theme::deskTextGrey, 12));
        content->setFullText(contentPreview(*section.contentMd));
        texts->addWidget(content);
    }
    row->addLayout(texts, 1);
    auto *edit = iconButton(QStringLiteral("edit"), managerCyan, QStringLiteral("sectionEdit"), {}, item, 18);
    auto *remove = iconButton(QStringLiteral("delete_outline"), back_office::failureRed,
                              QStringLiteral("sectionDelete"), {}, item, 18);
    row->addWidget(edit, 0, Qt::AlignTop);
    row->addWidget(remove, 0, Qt::AlignTop);
    connect(edit, &QToolButton::clicked, this, [this, section] { runDetached(_showEditSectionDialog(section)); });
    const QString id = section.id;
    connect(remove, &QToolButton::clicked, this, [this, id] { runDetached(_deleteSection(id)); });
    return item;
}

QCoro::Task<> AnalysisSectionsPane::_showAddSectionDialog() {
    if (_analysisId)
        co_await showAddSectionDialog(_page, *_analysisId);
}

QCoro::Task<> AnalysisSectionsPane::_showEditSectionDialog(TraderAnalysisSection section) {
    return showEditSectionDialog(_page, std::move(section));
}

QCoro::Task<> AnalysisSectionsPane::_deleteSection(QString id) {
    return confirmSectionDelete(_page, std::move(id));
}

void AnalysisSectionsPane::renderUpdates() {
    QWidget *holder = replaceHolder(_updatesHolder, _updatesColumn, QStringLiteral("analysisUpdatesList"));
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    if (!showState(column, holder, _updates, QStringLiteral("Błąd ładowania aktualizacji: "),
                   QStringLiteral("Brak aktualizacji."), QStringLiteral("analysisUpdates")))
        return;
    const QDateTime now = Clock::now();
    for (const TraderAnalysisUpdate &update : *_updates.rows()) {
        auto *card = new QFrame(holder);
        card->setObjectName(QStringLiteral("analysisUpdateItem"));
        card->setStyleSheet(QStringLiteral("QFrame#analysisUpdateItem { background: %1; border-radius: 10px; }")
                                .arg(Theme::hex(Theme::deskRaised)));
        auto *lines = new QVBoxLayout(card);
        lines->setContentsMargins(12, 10, 12, 10);
        lines->setSpacing(4);
        QLabel *text =
            plainLabel(update.messageMd, labelCss(Theme::deskTextBright, 13), card, QStringLiteral("updateText"));
        text->setWordWrap(true);
        lines->addWidget(text);
        lines->addWidget(plainLabel(ageText(update.createdAt, now), labelCss(Theme::deskTextGrey, 11), card,
                                    QStringLiteral("updateAge")));
        column->addWidget(card);
    }
}

} // namespace analysis_manager
