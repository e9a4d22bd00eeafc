#include "features/admin/admin_trader_analysis_manager_screen.h"

#include "core/clock.h"
#include "core/detached.h"
#include "core/log.h"
#include "core/stream.h"
#include "features/admin/admin_list_parts.h"
#include "features/admin/admin_panel_screen.h"
#include "features/admin/back_office.h"
#include "l10n/s.h"
#include "providers/auth_provider.h"
#include "supabase/backend_error.h"
#include "toolkit/overlays.h"
#include "toolkit/provider.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "ui/plain_label.h"
#include "widgets/clamped_label.h"
#include "widgets/desk_field.h"
#include "widgets/premium_screen_header.h"
#include "widgets/progress_ring.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>
#include <typeinfo>

using Theme = OrvantaTheme;
using back_office::failureRed;
using back_office::successGreen;

// --- Rules ---------------------------------------------------------------------------------------

namespace analysis_manager {

namespace {

QJsonValue trimmedOrNull(const QString &text) {
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(trimmed);
}

} // namespace

bool isWide(int width) {
    return width >= wideFrom;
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

QJsonObject sectionChanges(const QString &title, const QString &content, const QString &imageUrl) {
    QJsonObject changes;
    changes.insert(QStringLiteral("title"), trimmedOrNull(title));
    changes.insert(QStringLiteral("content_md"), trimmedOrNull(content));
    changes.insert(QStringLiteral("image_url"), trimmedOrNull(imageUrl));
    return changes;
}

QString contentPreview(const QString &content) {
    return content.size() > 100 ? content.left(100) + QStringLiteral("...") : content;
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

} // namespace analysis_manager

using namespace analysis_manager;

// --- The kit of this page --------------------------------------------------------------------------

namespace {

const QColor managerCyan = Theme::primary; // #00CFFF
const QColor publicBlue{0x42, 0xA5, 0xF5};

QString filledButtonCss(const QColor &fill, const QColor &text) {
    return QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 10px;"
                          " padding: 10px 18px; font-size: 14px; font-weight: 700; }"
                          "QPushButton:disabled { background: %3; }")
        .arg(Theme::rgba(fill), Theme::rgba(text), Theme::rgba(fill, 0.5));
}

QString textButtonCss(const QColor &colour) {
    return QStringLiteral("QPushButton { background: transparent; color: %1; border: none; padding: 10px 14px;"
                          " font-size: 14px; font-weight: 600; }")
        .arg(Theme::rgba(colour));
}

QPushButton *managerButton(const QString &text, const QString &name, const QString &css, QWidget *parent) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(css);
    return b;
}

QToolButton *iconButton(const QString &icon, const QColor &colour, const QString &name, const QString &tooltip,
                        QWidget *parent, int size = 20) {
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setIcon(Icons::icon(icon, colour));
    b->setIconSize({size, size});
    b->setToolTip(tooltip);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; padding: 4px; }"
                                    "QToolButton:hover { background: %1; border-radius: 8px; }")
                         .arg(Theme::rgba(colour, 0.15)));
    return b;
}

// A dark card with curved corners and a thin cyan border.
// A pane's state before an analysis is picked: a large icon, a title (named for tests) and a hint, centred.
QWidget *emptyPane(const QString &icon, const QString &title, const QString &titleName, const QString &hint,
                   QWidget *parent) {
    auto *empty = new QWidget(parent);
    auto *column = new QVBoxLayout(empty);
    column->addStretch();
    column->addWidget(Icons::label(icon, 72, Theme::deskTextFaint, empty), 0, Qt::AlignHCenter);
    QLabel *heading = plainLabel(title, labelCss(Theme::deskTextGrey, 16, 600), empty, titleName);
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);
    QLabel *line = plainLabel(hint, labelCss(Theme::deskTextGrey, 13), empty);
    line->setAlignment(Qt::AlignCenter);
    column->addWidget(line);
    column->addStretch();
    return empty;
}

QFrame *cyanCard(const QString &name, QWidget *parent, int radius = 16) {
    auto *card = new QFrame(parent);
    card->setObjectName(name);
    card->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: %4px; }")
                            .arg(name, Theme::hex(Theme::deskSurface), Theme::rgba(managerCyan, 0.3))
                            .arg(radius));
    return card;
}

QWidget *dialogBox(const QString &name, QWidget *parent, const QColor &background = Theme::deskSurface) {
    auto *box = new QWidget(parent);
    box->setObjectName(name);
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("QWidget#%1 { background: %2; border: 1px solid %3; border-radius: 16px; }")
                           .arg(name, Theme::rgba(background), Theme::hex(Theme::deskBorder)));
    return box;
}

QScrollArea *plainScroll(QWidget *content, QWidget *parent) {
    auto *scroll = new QScrollArea(parent);
    back_office::clearScroll(scroll);
    content->setObjectName(content->objectName().isEmpty() ? QStringLiteral("analysisScrollBody")
                                                           : content->objectName());
    content->setStyleSheet(QStringLiteral("QWidget#%1 { background: transparent; }").arg(content->objectName()));
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

QLabel *heading(const QString &text, QWidget *parent, int size = 15) {
    return plainLabel(text, labelCss(Theme::deskTextBright, size, 700), parent);
}

QFrame *divider(QWidget *parent) {
    auto *rule = new QFrame(parent);
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(Theme::hex(Theme::deskBorder)));
    return rule;
}

// Radio choices of one value, laid out under their heading; `onChoose` gets the chosen value.
class Choices final : public QWidget {
public:
    Choices(const QString &name, const QString &title, const QList<std::pair<QString, QString>> &options,
            QWidget *parent)
        : QWidget(parent) {
        setObjectName(name);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        column->addWidget(heading(title, this, 14));
        _group = new QButtonGroup(this);
        for (const auto &[label, value] : options) {
            auto *radio = new QRadioButton(label, this);
            radio->setObjectName(name + u'_' + value);
            radio->setProperty("value", value);
            radio->setCursor(Qt::PointingHandCursor);
            radio->setStyleSheet(
                QStringLiteral("QRadioButton { color: %1; font-size: 14px; }").arg(Theme::hex(Theme::deskTextBright)));
            _group->addButton(radio);
            column->addWidget(radio);
        }
        connect(_group, &QButtonGroup::buttonClicked, this, [this](QAbstractButton *b) {
            if (onChoose)
                onChoose(b->property("value").toString());
        });
    }
    void setValue(const QString &value) {
        const QSignalBlocker blocker(_group);
        for (QAbstractButton *b : _group->buttons())
            b->setChecked(b->property("value").toString() == value);
    }
    QString value() const {
        QAbstractButton *b = _group->checkedButton();
        return b ? b->property("value").toString() : QString();
    }

    std::function<void(const QString &)> onChoose;

private:
    QButtonGroup *_group;
};

Choices *visibilityChoices(QWidget *parent) {
    return new Choices(
        QStringLiteral("analysisVisibility"), QStringLiteral("Widoczność"),
        {{QStringLiteral("Public"), QStringLiteral("public")}, {QStringLiteral("Premium"), QStringLiteral("premium")}},
        parent);
}

Choices *typeChoices(QWidget *parent) {
    return new Choices(
        QStringLiteral("analysisType"), QStringLiteral("Typ analizy"),
        {{QStringLiteral("Daily"), QStringLiteral("daily")}, {QStringLiteral("Weekly"), QStringLiteral("weekly")}},
        parent);
}

// The "Opublikowane" switch with its subtitle.
QCheckBox *publishSwitch(QVBoxLayout *column, QWidget *parent) {
    auto *toggle = new QCheckBox(QStringLiteral("Opublikowane"), parent);
    toggle->setObjectName(QStringLiteral("analysisPublished"));
    toggle->setCursor(Qt::PointingHandCursor);
    toggle->setStyleSheet(
        QStringLiteral("QCheckBox { color: %1; font-size: 14px; font-weight: 700; spacing: 10px; }"
                       "QCheckBox::indicator { width: 36px; height: 18px; border-radius: 9px; background: %2; }"
                       "QCheckBox::indicator:checked { background: %3; }")
            .arg(Theme::hex(Theme::deskTextBright), Theme::hex(Theme::disabledFill), Theme::hex(successGreen)));
    column->addWidget(toggle);
    column->addWidget(plainLabel(QStringLiteral("Analiza będzie widoczna dla użytkowników"),
                                 labelCss(Theme::deskTextGrey, 12), parent));
    return toggle;
}

QWidget *ringButtonContent(QPushButton *button, ProgressRing **ring) {
    auto *row = new QHBoxLayout(button);
    row->setContentsMargins(0, 0, 0, 0);
    *ring = new ProgressRing(18, button);
    (*ring)->setColour(Qt::white);
    (*ring)->hide();
    row->addWidget(*ring, 0, Qt::AlignCenter);
    return button;
}

QString stackOf(const std::exception &error) {
    return QString::fromUtf8(typeid(error).name());
}

QCoro::Task<> ignoreResult(QCoro::Task<QVariant> task) {
    co_await task;
}

// A card that answers a tap anywhere outside its buttons.
class TapCard final : public QFrame {
public:
    using QFrame::QFrame;
    std::function<void()> onTap;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap)
            onTap();
        QFrame::mouseReleaseEvent(event);
    }
};

// The grab handle of a section: the item follows the pointer while it is held and returns to its
// stored place when let go, as nothing is stored for a drop.
class DragHandle final : public QLabel {
public:
    DragHandle(QWidget *item, QWidget *parent) : QLabel(parent), _item(item) {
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

} // namespace

// --- The list pane ---------------------------------------------------------------------------------

class AdminTraderAnalysisManagerScreen::ListPane final : public QWidget {
public:
    explicit ListPane(AdminTraderAnalysisManagerScreen *page) : QWidget(page), _page(page) {
        setObjectName(QStringLiteral("analysisListPane"));
        _outer = new QVBoxLayout(this);
        _card = new QFrame(this);
        _card->setObjectName(QStringLiteral("analysisListCard"));
        auto *column = new QVBoxLayout(_card);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        _header = new QWidget(_card);
        auto *bar = new QHBoxLayout(_header);
        bar->setContentsMargins(16, 14, 16, 14);
        bar->setSpacing(8);
        bar->addWidget(Icons::label(QStringLiteral("article"), 20, managerCyan, _header));
        bar->addWidget(heading(QStringLiteral("Analizy"), _header, 16), 1);
        column->addWidget(_header);
        auto *body = new QWidget;
        body->setObjectName(QStringLiteral("analysisListBody"));
        _listColumn = new QVBoxLayout(body);
        _listColumn->setContentsMargins(12, 4, 12, 12);
        column->addWidget(plainScroll(body, _card), 1);
        _outer->addWidget(_card);
    }

    // The card look for a window at least 1200 wide; else the full width, darker, bare.
    void setLook(bool card) {
        _cardLook = card;
        _outer->setContentsMargins(card ? 16 : 0, card ? 16 : 0, card ? 16 : 0, card ? 16 : 0);
        _header->setVisible(card);
        _card->setStyleSheet(card ? QStringLiteral("QFrame#analysisListCard { background: %1; border: 1px solid %2;"
                                                   " border-radius: 16px; }")
                                        .arg(Theme::hex(Theme::deskSurface), Theme::rgba(managerCyan, 0.3))
                                  : QStringLiteral("QFrame#analysisListCard { background: %1; border: none; }")
                                        .arg(Theme::hex(Theme::shellBackground)));
        if (card) {
            setFixedWidth(350 + 2 * 16);
        } else {
            setMinimumWidth(0);
            setMaximumWidth(900);
        }
    }
    bool cardLook() const { return _cardLook; }

    // A fresh live query: the ring shows until it answers.
    void reload() {
        _analyses.reset();
        _error.reset();
        QPointer<ListPane> self(this);
        _subscription = TraderAnalysesService::streamAllActive().listen(
            [self](const QList<TraderAnalysis> &analyses) {
                if (!self)
                    return;
                self->_analyses = analyses;
                self->_error.reset();
                self->render();
            },
            [self](std::exception_ptr error) {
                if (!self)
                    return;
                self->_error = back_office::failureText(error);
                self->render();
            });
        render();
    }

private:
    void render() {
        QVBoxLayout *column = admin_parts::freshContent(_content, QStringLiteral("analysisListContent"), 10);
        _listColumn->addWidget(_content);
        const auto centredText = [&](const QString &text, const QColor &colour, const QString &name) {
            column->addSpacing(40);
            QLabel *label = plainLabel(text, labelCss(colour, 14), _content, name);
            label->setWordWrap(true);
            label->setAlignment(Qt::AlignCenter);
            column->addWidget(label);
        };
        // A failure after a delivery keeps the rows it had, under the error line.
        if (_error && _analyses) {
            QLabel *label = plainLabel(QStringLiteral("Błąd ładowania: ") + *_error, labelCss(failureRed, 13),
                                       _content, QStringLiteral("analysisListError"));
            label->setWordWrap(true);
            column->addWidget(label);
        }
        if (_error && !_analyses) {
            centredText(QStringLiteral("Błąd ładowania: ") + *_error, failureRed, QStringLiteral("analysisListError"));
        } else if (!_analyses) {
            column->addSpacing(40);
            auto *ring = new ProgressRing(32, _content);
            ring->setObjectName(QStringLiteral("analysisListLoading"));
            ring->setColour(managerCyan);
            column->addWidget(ring, 0, Qt::AlignHCenter);
        } else if (_analyses->isEmpty()) {
            centredText(QStringLiteral("Brak aktywnych analiz"), Theme::deskTextGrey,
                        QStringLiteral("analysisListEmpty"));
        } else {
            for (const TraderAnalysis &analysis : *_analyses)
                column->addWidget(_buildAnalysisListItem(analysis));
        }
        column->addStretch();
    }

    QWidget *chip(const QString &icon, const QColor &colour, const QString &text, const QString &name) {
        auto *chip = new QFrame(_content);
        chip->setObjectName(name);
        chip->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 8px; }")
                                .arg(name, Theme::rgba(colour, 0.12), Theme::rgba(colour, 0.5)));
        auto *row = new QHBoxLayout(chip);
        row->setContentsMargins(6, 2, 8, 2);
        row->setSpacing(4);
        row->addWidget(Icons::label(icon, 12, colour, chip));
        row->addWidget(plainLabel(text, labelCss(colour, 11, 700), chip));
        return chip;
    }

    QWidget *_buildAnalysisListItem(const TraderAnalysis &analysis) {
        auto *card = new TapCard(_content);
        card->setObjectName(QStringLiteral("analysisListItem"));
        card->setProperty("analysisId", analysis.id);
        card->setProperty("title", analysis.title);
        card->setCursor(Qt::PointingHandCursor);
        card->setStyleSheet(QStringLiteral("QFrame#analysisListItem { background: %1; border: 1px solid %2;"
                                           " border-radius: 12px; }")
                                .arg(Theme::hex(Theme::deskRaised), Theme::rgba(managerCyan, 0.25)));
        auto *column = new QVBoxLayout(card);
        column->setContentsMargins(12, 10, 8, 10);
        column->setSpacing(8);

        auto *top = new QHBoxLayout;
        top->setSpacing(6);
        auto *title = new ClampedLabel(2, card);
        title->setObjectName(QStringLiteral("analysisItemTitle"));
        title->setStyleSheet(labelCss(Theme::deskTextBright, 14, 700));
        title->setFullText(analysis.title);
        top->addWidget(title, 1);
        auto *menu =
            iconButton(QStringLiteral("more_vert"), managerCyan, QStringLiteral("analysisItemMenu"), {}, card, 18);
        menu->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: 6px;"
                                           " padding: 2px; }")
                                .arg(Theme::rgba(managerCyan, 0.15)));
        top->addWidget(menu, 0, Qt::AlignTop);
        top->addWidget(Icons::label(QStringLiteral("chevron_right"), 20, Theme::deskTextGrey, card), 0, Qt::AlignTop);
        column->addLayout(top);

        auto *chips = new QHBoxLayout;
        chips->setSpacing(6);
        if (analysis.analysisType == u"daily")
            chips->addWidget(chip(QStringLiteral("calendar_today"), managerCyan, QStringLiteral("Daily"),
                                  QStringLiteral("analysisTypeChip")));
        else
            chips->addWidget(chip(QStringLiteral("date_range"), successGreen, QStringLiteral("Weekly"),
                                  QStringLiteral("analysisTypeChip")));
        if (analysis.visibility == u"premium")
            chips->addWidget(chip(QStringLiteral("star"), Theme::amber, QStringLiteral("Premium"),
                                  QStringLiteral("analysisVisibilityChip")));
        else
            chips->addWidget(chip(QStringLiteral("public"), publicBlue, QStringLiteral("Public"),
                                  QStringLiteral("analysisVisibilityChip")));
        if (analysis.isPublished)
            chips->addWidget(chip(QStringLiteral("check_circle"), successGreen, QStringLiteral("Opublikowane"),
                                  QStringLiteral("analysisPublishedChip")));
        chips->addStretch();
        column->addLayout(chips);

        auto *when = new QHBoxLayout;
        when->setSpacing(6);
        when->addWidget(Icons::label(QStringLiteral("schedule"), 14, Theme::deskTextGrey, card));
        when->addWidget(plainLabel(analysis.formattedPublishedDate(), labelCss(Theme::deskTextGrey, 12), card,
                                   QStringLiteral("analysisItemDate")),
                        1);
        column->addLayout(when);

        QPointer<AdminTraderAnalysisManagerScreen> page(_page);
        card->onTap = [page, analysis] {
            if (page)
                page->_onSelectAnalysis(analysis);
        };
        connect(menu, &QToolButton::clicked, card, [page, analysis] {
            if (page)
                runDetached(page->_showAnalysisActions(analysis));
        });
        return card;
    }

    AdminTraderAnalysisManagerScreen *_page;
    QVBoxLayout *_outer;
    QFrame *_card;
    QWidget *_header;
    QVBoxLayout *_listColumn;
    QWidget *_content = nullptr;
    bool _cardLook = false;
    std::optional<QList<TraderAnalysis>> _analyses;
    std::optional<QString> _error;
    StreamSubscription _subscription;
};

// --- The editor pane ---------------------------------------------------------------------------------

class AdminTraderAnalysisManagerScreen::EditorPane final : public QWidget {
public:
    explicit EditorPane(AdminTraderAnalysisManagerScreen *page) : QWidget(page), _page(page) {
        setObjectName(QStringLiteral("analysisEditorPane"));
        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(16, 16, 8, 16);
        QFrame *card = cyanCard(QStringLiteral("analysisEditorCard"), this);
        outer->addWidget(card);
        _stack = new QStackedLayout(card);

        _stack->addWidget(emptyPane(QStringLiteral("article"), QStringLiteral("Wybierz analizę do edycji"),
                                    QStringLiteral("analysisEditorEmpty"), QStringLiteral("lub dodaj nową analizę"),
                                    card));

        auto *filled = new QWidget(card);
        auto *column = new QVBoxLayout(filled);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto *header = new QWidget(filled);
        auto *bar = new QHBoxLayout(header);
        bar->setContentsMargins(18, 14, 18, 14);
        _title =
            plainLabel({}, labelCss(Theme::deskTextBright, 16, 700), header, QStringLiteral("analysisEditorTitle"));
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
            if (_page->_selected)
                runDetached(_page->_saveAnalysis(*_page->_selected, _page->_form));
        });
        footerRow->addWidget(save);
        column->addWidget(footer);
        _stack->addWidget(filled);
    }

    // The selected analysis's title as it was when selected, the form's texts and its choices.
    void showSelection() {
        _stack->setCurrentIndex(_page->_selected ? 1 : 0);
        if (_page->_selected)
            _title->setText(_page->_selected->title);
    }
    void fillTexts() {
        const AnalysisForm &form = _page->_form;
        _fields[0]->setText(form.title);
        _fields[1]->setText(form.subtitle);
        _fields[2]->setText(form.introduction);
        _fields[3]->setText(form.coverUrl);
        _fields[4]->setText(form.tags);
    }
    void showChoices() {
        const AnalysisForm &form = _page->_form;
        _visibility->setValue(form.visibility);
        _type->setValue(form.analysisType);
        const QSignalBlocker blocker(_published);
        _published->setChecked(form.published);
    }

private:
    DeskField *_buildTextField(QWidget *parent, const QString &name, const QString &hint, const QString &label,
                               int maxLines = 1) {
        DeskField *field = DeskField::text(name, label, hint, maxLines, parent);
        return field;
    }

    void _buildBasicInfoForm(QWidget *body) {
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(18, 16, 18, 16);
        column->setSpacing(12);
        column->addWidget(heading(QStringLiteral("Podstawowe informacje"), body, 16));
        const struct {
            const char *name;
            QString label;
            QString hint;
            int lines;
        } fields[] = {
            {"analysisTitleField", QStringLiteral("Tytuł *"), QStringLiteral("Wprowadź tytuł analizy"), 1},
            {"analysisSubtitleField", QStringLiteral("Podtytuł"), QStringLiteral("Wprowadź podtytuł (opcjonalnie)"), 1},
            {"analysisIntroField", QStringLiteral("Wprowadzenie (Markdown)"),
             QStringLiteral("Krótkie wprowadzenie do analizy..."), 4},
            {"analysisCoverField", QStringLiteral("URL okładki"), QStringLiteral("https://example.com/okladka.jpg"), 1},
            {"analysisTagsField", QStringLiteral("Tagi (oddzielone przecinkami)"), QStringLiteral("tag1, tag2, tag3"),
             1},
        };
        for (int i = 0; i < 5; ++i) {
            DeskField *field = _buildTextField(body, QString::fromLatin1(fields[i].name), fields[i].hint,
                                               fields[i].label, fields[i].lines);
            connect(field, &DeskField::edited, this, [this, i, field] {
                AnalysisForm &form = _page->_form;
                QString *texts[] = {&form.title, &form.subtitle, &form.introduction, &form.coverUrl, &form.tags};
                *texts[i] = field->text();
            });
            _fields[i] = field;
            column->addWidget(field);
        }
        auto *choices = new QHBoxLayout;
        choices->setSpacing(24);
        _visibility = visibilityChoices(body);
        _visibility->onChoose = [this](const QString &value) {
            _page->setChoice(value, _page->_form.analysisType, _page->_form.published);
        };
        _type = typeChoices(body);
        _type->onChoose = [this](const QString &value) {
            _page->setChoice(_page->_form.visibility, value, _page->_form.published);
        };
        choices->addWidget(_visibility, 1);
        choices->addWidget(_type, 1);
        column->addLayout(choices);
        _published = publishSwitch(column, body);
        connect(_published, &QCheckBox::toggled, this,
                [this](bool on) { _page->setChoice(_page->_form.visibility, _page->_form.analysisType, on); });
        column->addStretch();
    }

    AdminTraderAnalysisManagerScreen *_page;
    QStackedLayout *_stack;
    QLabel *_title;
    std::array<DeskField *, 5> _fields{};
    Choices *_visibility = nullptr;
    Choices *_type = nullptr;
    QCheckBox *_published = nullptr;
};

// --- The sections and updates pane ---------------------------------------------------------------------

class AdminTraderAnalysisManagerScreen::SectionsUpdatesPane final : public QWidget {
public:
    explicit SectionsUpdatesPane(AdminTraderAnalysisManagerScreen *page) : QWidget(page), _page(page) {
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
        auto *send =
            iconButton(QStringLiteral("send"), managerCyan, QStringLiteral("analysisUpdateSend"), {}, body, 22);
        connect(send, &QToolButton::clicked, this, [this] {
            if (_page->_selected)
                runDetached(_page->_addUpdate(*_page->_selected, _updateInput->text()));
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

    QLineEdit *updateInput() const { return _updateInput; }

    // Fresh live queries for the selected analysis (none without one, or while the pane is hidden).
    void reload() {
        _sectionSubscription.cancel();
        _updateSubscription.cancel();
        _sections.reset();
        _sectionsError.reset();
        _updates.reset();
        _updatesError.reset();
        const bool selected = _page->_selected.has_value() && _page->_threePanes;
        _stack->setCurrentIndex(selected ? 1 : 0);
        if (!selected)
            return;
        const QString id = _page->_selected->id;
        QPointer<SectionsUpdatesPane> self(this);
        _sectionSubscription = TraderAnalysesService::streamSections(id).listen(
            [self](const QList<TraderAnalysisSection> &sections) {
                if (!self)
                    return;
                self->_sections = sections;
                self->_sectionsError.reset();
                self->renderSections();
            },
            [self](std::exception_ptr error) {
                if (!self)
                    return;
                self->_sectionsError = back_office::failureText(error);
                self->renderSections();
            });
        _updateSubscription = TraderAnalysesService::streamUpdates(id).listen(
            [self](const QList<TraderAnalysisUpdate> &updates) {
                if (!self)
                    return;
                self->_updates = updates;
                self->_updatesError.reset();
                self->renderUpdates();
            },
            [self](std::exception_ptr error) {
                if (!self)
                    return;
                self->_updatesError = back_office::failureText(error);
                self->renderUpdates();
            });
        renderSections();
        renderUpdates();
    }

private:
    static QWidget *replace(QPointer<QWidget> &holder, QVBoxLayout *column, const QString &name) {
        if (holder) {
            holder->hide();
            holder->deleteLater();
        }
        holder = new QWidget;
        holder->setObjectName(name);
        column->addWidget(holder);
        return holder;
    }

    static QWidget *greyBox(const QString &text, const QString &name, QWidget *parent) {
        auto *box = new QFrame(parent);
        box->setObjectName(name);
        box->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: 10px; }")
                               .arg(name, Theme::hex(Theme::deskRaised)));
        auto *row = new QVBoxLayout(box);
        row->setContentsMargins(14, 14, 14, 14);
        QLabel *label = plainLabel(text, labelCss(Theme::deskTextGrey, 13), box);
        label->setAlignment(Qt::AlignCenter);
        row->addWidget(label);
        return box;
    }

    // What a block shows while it loads, when it failed and when it is empty; true when it has rows.
    static bool showState(QVBoxLayout *column, QWidget *parent, bool loaded, const std::optional<QString> &error,
                          bool empty, const QString &errorPrefix, const QString &emptyText, const QString &prefix) {
        // A failure after a delivery keeps the rows it had, under the error line.
        if (error) {
            QLabel *label =
                plainLabel(errorPrefix + *error, labelCss(failureRed, 13), parent, prefix + QStringLiteral("Error"));
            label->setWordWrap(true);
            column->addWidget(label);
            return loaded && !empty;
        }
        if (!loaded) {
            auto *ring = new ProgressRing(26, parent);
            ring->setObjectName(prefix + QStringLiteral("Loading"));
            ring->setColour(managerCyan);
            column->addWidget(ring, 0, Qt::AlignHCenter);
        } else if (empty) {
            column->addWidget(greyBox(emptyText, prefix + QStringLiteral("Empty"), parent));
        } else {
            return true;
        }
        return false;
    }

    void renderSections() {
        QWidget *holder = replace(_sectionsHolder, _sectionsColumn, QStringLiteral("analysisSectionsList"));
        auto *column = new QVBoxLayout(holder);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        if (!showState(column, holder, _sections.has_value(), _sectionsError, _sections && _sections->isEmpty(),
                       QStringLiteral("Błąd ładowania sekcji: "), QStringLiteral("Brak sekcji. Dodaj pierwszą sekcję."),
                       QStringLiteral("analysisSections")))
            return;
        for (qsizetype i = 0; i < _sections->size(); ++i)
            column->addWidget(_buildSectionItem(holder, _sections->at(i), int(i)));
    }

    QWidget *_buildSectionItem(QWidget *parent, const TraderAnalysisSection &section, int index) {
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
        auto *handle = new DragHandle(item, item);
        QPointer<SectionsUpdatesPane> self(this);
        handle->onDrop = [self] {
            if (self)
                self->renderSections();
        };
        row->addWidget(handle, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(3);
        QLabel *title = plainLabel(section.title.value_or(QStringLiteral("Bez tytułu")),
                                   labelCss(Theme::deskTextBright, 14, 700), item, QStringLiteral("sectionTitle"));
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
        auto *remove =
            iconButton(QStringLiteral("delete_outline"), failureRed, QStringLiteral("sectionDelete"), {}, item, 18);
        row->addWidget(edit, 0, Qt::AlignTop);
        row->addWidget(remove, 0, Qt::AlignTop);
        connect(edit, &QToolButton::clicked, this, [this, section] { runDetached(_showEditSectionDialog(section)); });
        const QString id = section.id;
        connect(remove, &QToolButton::clicked, this, [this, id] { runDetached(_deleteSection(id)); });
        return item;
    }

    void renderUpdates() {
        QWidget *holder = replace(_updatesHolder, _updatesColumn, QStringLiteral("analysisUpdatesList"));
        auto *column = new QVBoxLayout(holder);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        if (!showState(column, holder, _updates.has_value(), _updatesError, _updates && _updates->isEmpty(),
                       QStringLiteral("Błąd ładowania aktualizacji: "), QStringLiteral("Brak aktualizacji."),
                       QStringLiteral("analysisUpdates")))
            return;
        const QDateTime now = Clock::now();
        for (const TraderAnalysisUpdate &update : std::as_const(*_updates)) {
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

    // The add and edit alert: three fields and two buttons; `confirm` names the second button.
    struct SectionAlert {
        QWidget *box;
        DeskField *title;
        DeskField *content;
        DeskField *image;
        QPushButton *confirm;
    };
    SectionAlert sectionAlert(const QString &title, const QString &confirm) {
        const S &s = S::of(this);
        QWidget *box = dialogBox(QStringLiteral("sectionDialog"), _page);
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(22, 20, 22, 16);
        column->setSpacing(10);
        column->addWidget(heading(title, box, 18));
        SectionAlert alert{
            box, DeskField::text(QStringLiteral("sectionHeadingField"), QStringLiteral("Nagłówek"), {}, 1, box),
            DeskField::text(QStringLiteral("sectionContentField"), QStringLiteral("Treść (Markdown)"), {}, 4, box),
            DeskField::text(QStringLiteral("sectionImageField"), QStringLiteral("URL obrazu (opcjonalnie)"), {}, 1,
                            box),
            nullptr};
        column->addWidget(alert.title);
        column->addWidget(alert.content);
        column->addWidget(alert.image);
        auto *buttons = new QHBoxLayout;
        buttons->addStretch();
        auto *cancel =
            managerButton(s.cancel(), QStringLiteral("sectionDialogCancel"), textButtonCss(Theme::deskTextGrey), box);
        connect(cancel, &QPushButton::clicked, box, [box] { closeBarrierDialog(box); });
        alert.confirm = managerButton(confirm, QStringLiteral("sectionDialogConfirm"),
                                      filledButtonCss(managerCyan, Theme::onPrimary), box);
        buttons->addWidget(cancel);
        buttons->addWidget(alert.confirm);
        column->addLayout(buttons);
        return alert;
    }

    static BarrierDialogOptions alertOptions() {
        BarrierDialogOptions options;
        options.maxWidth = 520;
        return options;
    }

    QCoro::Task<> _showAddSectionDialog() {
        if (!_page->_selected)
            co_return;
        const QString analysisId = _page->_selected->id;
        const SectionAlert alert = sectionAlert(QStringLiteral("Dodaj sekcję"), S::of(this).analysisManagerAdd());
        QPointer<QWidget> box(alert.box);
        QPointer<AdminTraderAnalysisManagerScreen> page(_page);
        connect(alert.confirm, &QPushButton::clicked, alert.box, [page, box, alert, analysisId] {
            runDetached(
                addSection(page, box, analysisId, alert.title->text(), alert.content->text(), alert.image->text()));
        });
        co_await showBarrierDialog(_page, alert.box, alertOptions());
    }

    static QCoro::Task<> addSection(QPointer<AdminTraderAnalysisManagerScreen> page, QPointer<QWidget> box,
                                    QString analysisId, QString title, QString content, QString image) {
        const QString imageUrl = image.trimmed();
        std::optional<QString> failure;
        try {
            co_await TraderAnalysesService::addSection(analysisId, title.trimmed(), content.trimmed(),
                                                       imageUrl.isEmpty() ? std::nullopt
                                                                          : std::optional<QString>(imageUrl));
        } catch (const std::exception &e) {
            failure = back_office::failureText(e);
        }
        if (!page)
            co_return;
        if (failure) {
            back_office::showFailure(page, S::of(page).backOfficeError(*failure));
            co_return;
        }
        if (box)
            closeBarrierDialog(box);
        back_office::showSuccess(page, QStringLiteral("Sekcja została dodana"));
    }

    QCoro::Task<> _showEditSectionDialog(TraderAnalysisSection section) {
        const SectionAlert alert = sectionAlert(QStringLiteral("Edytuj sekcję"), S::of(this).analysisManagerSave());
        alert.title->setText(section.title.value_or(QString()));
        alert.content->setText(section.contentMd.value_or(QString()));
        alert.image->setText(section.imageUrl.value_or(QString()));
        QPointer<QWidget> box(alert.box);
        QPointer<AdminTraderAnalysisManagerScreen> page(_page);
        const QString id = section.id;
        connect(alert.confirm, &QPushButton::clicked, alert.box, [page, box, alert, id] {
            runDetached(updateSection(page, box, id,
                                      sectionChanges(alert.title->text(), alert.content->text(), alert.image->text())));
        });
        co_await showBarrierDialog(_page, alert.box, alertOptions());
    }

    static QCoro::Task<> updateSection(QPointer<AdminTraderAnalysisManagerScreen> page, QPointer<QWidget> box,
                                       QString id, QJsonObject changes) {
        std::optional<QString> failure;
        try {
            co_await TraderAnalysesService::updateSection(id, changes);
        } catch (const std::exception &e) {
            failure = back_office::failureText(e);
        }
        if (!page)
            co_return;
        if (failure) {
            back_office::showFailure(page, S::of(page).backOfficeError(*failure));
            co_return;
        }
        if (box)
            closeBarrierDialog(box);
        back_office::showSuccess(page, QStringLiteral("Sekcja została zaktualizowana"));
    }

    QCoro::Task<> _deleteSection(QString id) {
        QPointer<AdminTraderAnalysisManagerScreen> page(_page);
        const S &s = S::of(this);
        QWidget *box = dialogBox(QStringLiteral("sectionDeleteDialog"), _page);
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
        connect(no, &QPushButton::clicked, box, [box] { closeBarrierDialog(box, false); });
        auto *yes = managerButton(s.analysisManagerDelete(), QStringLiteral("sectionDeleteConfirm"),
                                  filledButtonCss(failureRed, Qt::white), box);
        connect(yes, &QPushButton::clicked, box, [box] { closeBarrierDialog(box, true); });
        buttons->addWidget(no);
        buttons->addWidget(yes);
        column->addLayout(buttons);
        const QVariant answer = co_await showBarrierDialog(_page, box, alertOptions());
        if (!page || !answer.toBool())
            co_return;
        std::optional<QString> failure;
        try {
            co_await TraderAnalysesService::deleteSection(id);
        } catch (const std::exception &e) {
            failure = back_office::failureText(e);
        }
        if (!page)
            co_return;
        if (failure)
            back_office::showFailure(page, S::of(page).backOfficeError(*failure));
        else
            back_office::showSuccess(page, QStringLiteral("Sekcja została usunięta"));
    }

    AdminTraderAnalysisManagerScreen *_page;
    QStackedLayout *_stack;
    QVBoxLayout *_sectionsColumn;
    QVBoxLayout *_updatesColumn;
    QPointer<QWidget> _sectionsHolder;
    QPointer<QWidget> _updatesHolder;
    QLineEdit *_updateInput;
    std::optional<QList<TraderAnalysisSection>> _sections;
    std::optional<QString> _sectionsError;
    std::optional<QList<TraderAnalysisUpdate>> _updates;
    std::optional<QString> _updatesError;
    StreamSubscription _sectionSubscription;
    StreamSubscription _updateSubscription;
};

// --- The new-analysis dialog ---------------------------------------------------------------------------

class AdminTraderAnalysisManagerScreen::NewAnalysisDialog final : public QWidget {
public:
    explicit NewAnalysisDialog(QWidget *parent) : QWidget(parent) {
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
        title->setValidator([](const std::optional<QString> &v) -> std::optional<QString> {
            if (v.value_or(QString()).trimmed().isEmpty())
                return QStringLiteral("Wpisz tytuł");
            return std::nullopt;
        });
        column->addWidget(title);
        subtitle = DeskField::text(QStringLiteral("newAnalysisSubtitle"), QStringLiteral("Podtytuł"), {}, 1, form);
        column->addWidget(subtitle);
        connect(title->lineEdit(), &QLineEdit::returnPressed, subtitle->lineEdit(), qOverload<>(&QWidget::setFocus));
        introduction = DeskField::text(QStringLiteral("newAnalysisIntro"), QStringLiteral("Wprowadzenie (Markdown) *"),
                                       {}, 4, form);
        introduction->setValidator([](const std::optional<QString> &v) -> std::optional<QString> {
            if (v.value_or(QString()).trimmed().isEmpty())
                return QStringLiteral("Wpisz wprowadzenie");
            return std::nullopt;
        });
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

    QSize sizeHint() const override { return {560, 820}; }

    void setBusy(bool on) {
        busy = on;
        create->setEnabled(!on);
        create->setText(on ? QString() : QStringLiteral("Utwórz"));
        _ring->setVisible(on);
    }

    // One card per pending section, numbered from 1; typing stores into its draft at once.
    void renderDrafts() {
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
            auto *remove = iconButton(QStringLiteral("delete_outline"), failureRed, QStringLiteral("draftRemove"),
                                      QStringLiteral("Usuń sekcję"), card, 18);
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
            connect(image, &DeskField::edited, this, [this, i, image] {
                drafts[i].imageUrl = image->text().isEmpty() ? std::nullopt : std::optional<QString>(image->text());
            });
            lines->addWidget(headingField);
            lines->addWidget(content);
            lines->addWidget(image);
            column->addWidget(card);
        }
        _draftColumn->addWidget(_draftHolder);
    }

    DeskField *title;
    DeskField *subtitle;
    DeskField *introduction;
    Choices *visibility;
    Choices *type;
    QPushButton *cancel;
    QPushButton *create;
    QList<SectionDraft> drafts;
    bool busy = false;

private:
    QVBoxLayout *_draftColumn;
    QPointer<QWidget> _draftHolder;
    ProgressRing *_ring = nullptr;
};

// --- The page ------------------------------------------------------------------------------------------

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
    header->titleLabel()->setStyleSheet(labelCss(failureRed, 20, 700));
    column->addWidget(header);
    column->addStretch();
    QLabel *line = plainLabel(QStringLiteral("Brak uprawnień administratora"), labelCss(Theme::deskTextBright, 18, 600),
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
    auto *add = iconButton(QStringLiteral("add"), managerCyan, QStringLiteral("analysisManagerAdd"),
                           QStringLiteral("Dodaj analizę"), manager, 26);
    connect(add, &QToolButton::clicked, this, [this] { _onAddAnalysisPressed(); });
    auto *header =
        new PremiumScreenHeader(QStringLiteral("✍️ Zarządzanie Analizami"), manager, {}, nullptr, {add});
    header->titleLabel()->setStyleSheet(labelCss(managerCyan, 20, 700));
    column->addWidget(header);
    auto *body = new QWidget(manager);
    _row = new QHBoxLayout(body);
    _row->setContentsMargins(0, 0, 0, 0);
    _row->setSpacing(0);
    _list = new ListPane(this);
    _editor = new EditorPane(this);
    _sections = new SectionsUpdatesPane(this);
    _row->addStretch(0);
    _row->addWidget(_list);
    _row->addWidget(_editor);
    _row->addWidget(_sections);
    _row->addStretch(0);
    column->addWidget(body, 1);
    _editor->showSelection();
    _editor->fillTexts();
    _editor->showChoices();
    return manager;
}

void AdminTraderAnalysisManagerScreen::applyLayout() {
    const bool threePanes = isWide(width());
    QWidget *w = window();
    const bool wideWindow = isWide(w ? w->width() : width());
    if (_wideWindow && *_wideWindow == wideWindow && threePanes == _threePanes)
        return;
    _threePanes = threePanes;
    _wideWindow = wideWindow;
    _editor->setVisible(threePanes);
    _sections->setVisible(threePanes);
    _row->setStretch(0, threePanes ? 0 : 1);
    _row->setStretch(1, threePanes ? 0 : 100);
    _row->setStretch(2, threePanes ? 1 : 0);
    _row->setStretch(3, threePanes ? 1 : 0);
    _row->setStretch(4, threePanes ? 0 : 1);
    _list->setLook(wideWindow);
    rebuild();
}

void AdminTraderAnalysisManagerScreen::rebuild() {
    if (!_manager)
        return;
    _list->reload();
    _editor->showSelection();
    _editor->showChoices();
    _sections->reload();
}

void AdminTraderAnalysisManagerScreen::_onSelectAnalysis(const TraderAnalysis &analysis) {
    _selected = analysis;
    _loadAnalysisData(analysis);
    rebuild();
}

void AdminTraderAnalysisManagerScreen::_loadAnalysisData(const TraderAnalysis &analysis) {
    _form = formOf(analysis);
    if (_editor)
        _editor->fillTexts();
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

// --- Writes -------------------------------------------------------------------------------------------

QCoro::Task<> AdminTraderAnalysisManagerScreen::_saveAnalysis(TraderAnalysis analysis, AnalysisForm form) {
    if (form.title.trimmed().isEmpty()) {
        back_office::showFailure(this, QStringLiteral("Tytuł jest wymagany"));
        co_return;
    }
    QPointer<AdminTraderAnalysisManagerScreen> self(this);
    QJsonObject update = analysisUpdate(form);
    std::optional<QString> failure;
    try {
        co_await TraderAnalysesService::updateAnalysis(analysis.id, update);
    } catch (const std::exception &e) {
        failure = back_office::failureText(e);
    }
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
    const QString message = text.trimmed();
    if (message.isEmpty()) {
        back_office::showFailure(this, QStringLiteral("Wprowadź treść aktualizacji"));
        co_return;
    }
    QPointer<AdminTraderAnalysisManagerScreen> self(this);
    std::optional<QString> failure;
    try {
        co_await TraderAnalysesService::addUpdate(analysis.id, message);
    } catch (const std::exception &e) {
        failure = back_office::failureText(e);
    }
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
    auto *dialog = new NewAnalysisDialog(this);
    connect(dialog->create, &QPushButton::clicked, this,
            [this, guarded = QPointer<NewAnalysisDialog>(dialog)] { runDetached(_createAnalysis(guarded)); });
    BarrierDialogOptions options;
    options.maxWidth = 560;
    runDetached(ignoreResult(showBarrierDialog(this, dialog, options)));
}

QCoro::Task<> AdminTraderAnalysisManagerScreen::_createAnalysis(QPointer<NewAnalysisDialog> dialog) {
    // A second press while a creation runs would write a second analysis.
    if (!dialog || dialog->busy)
        co_return;
    FormGroup group;
    group.add(dialog->title);
    group.add(dialog->introduction);
    if (!group.validate())
        co_return;
    if (const auto problem = incompleteDraft(dialog->drafts)) {
        SnackBar::show(this, *problem);
        co_return;
    }
    dialog->setBusy(true);
    const QString title = dialog->title->text().trimmed();
    const QString typedSubtitle = dialog->subtitle->text().trimmed();
    // Named here, not made inside the co_await below: GCC mishandles the lifetime of a temporary built
    // in a co_await expression, so a typed subtitle arrived empty or was freed twice.
    const std::optional<QString> subtitle =
        typedSubtitle.isEmpty() ? std::nullopt : std::optional<QString>(typedSubtitle);
    const QString introduction = dialog->introduction->text();
    const QString visibility = dialog->visibility->value();
    const QString type = dialog->type->value();
    const QList<TraderAnalysesService::SectionDraft> maps = sectionMaps(dialog->drafts);
    QPointer<AdminTraderAnalysisManagerScreen> self(this);
    std::optional<TraderAnalysis> created;
    std::optional<supabase::BackendError> backendError;
    std::optional<QString> otherFailure;
    try {
        created = co_await TraderAnalysesService::createAnalysis(title, subtitle, introduction, visibility, type, maps);
    } catch (const supabase::BackendError &e) {
        // No answer at all is a failure of the request, not an error the database reported.
        if (e.isNetworkError()) {
            otherFailure = back_office::failureText(e);
            Log::print(QStringLiteral("Add analysis failed: ") + QString::fromUtf8(e.what()) + u'\n' + stackOf(e));
        } else {
            backendError = e;
        }
    } catch (const std::exception &e) {
        otherFailure = back_office::failureText(e);
        Log::print(QStringLiteral("Add analysis failed: ") + *otherFailure + u'\n' + stackOf(e));
    }
    if (dialog)
        dialog->setBusy(false);
    if (!self)
        co_return;
    if (created) {
        if (dialog)
            closeBarrierDialog(dialog);
        SnackBar::show(this, QStringLiteral("Dodano analizę"));
        _onSelectAnalysis(*created);
        co_return;
    }
    if (backendError && backendError->code() == u"42501") {
        QWidget *alert = dialogBox(QStringLiteral("analysisRlsAlert"), this);
        auto *column = new QVBoxLayout(alert);
        column->setContentsMargins(22, 20, 22, 16);
        column->setSpacing(12);
        column->addWidget(heading(QStringLiteral("Brak uprawnień"), alert, 18));
        QLabel *text = plainLabel(QStringLiteral("Brak uprawnień (RLS). Upewnij się, że konto ma uprawnienia admina."),
                                  labelCss(Theme::deskText, 14), alert, QStringLiteral("analysisRlsText"));
        text->setWordWrap(true);
        column->addWidget(text);
        auto *ok =
            managerButton(QStringLiteral("OK"), QStringLiteral("analysisRlsOk"), textButtonCss(managerCyan), alert);
        connect(ok, &QPushButton::clicked, alert, [alert] { closeBarrierDialog(alert); });
        column->addWidget(ok, 0, Qt::AlignRight);
        BarrierDialogOptions options;
        options.maxWidth = 440;
        runDetached(ignoreResult(showBarrierDialog(this, alert, options)));
    } else if (backendError) {
        SnackBar::show(this, QStringLiteral("Błąd bazy danych: ") + backendError->message());
    } else {
        SnackBar::show(this, QStringLiteral("Błąd przy dodawaniu: ") + otherFailure.value_or(QString()));
    }
}

QCoro::Task<> AdminTraderAnalysisManagerScreen::_showAnalysisActions(TraderAnalysis analysis) {
    QPointer<AdminTraderAnalysisManagerScreen> self(this);
    const S &s = S::of(this);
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
    const auto entry = [&](const QString &name, const QString &icon, const QColor &colour, const QString &title,
                           const QString &subtitle, const QString &value) {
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
        connect(b, &QPushButton::clicked, sheet, [sheet, value] { closeBottomSheet(sheet, value); });
        column->addWidget(b);
    };
    entry(QStringLiteral("analysisEditAction"), QStringLiteral("edit"), publicBlue, QStringLiteral("Edytuj wpis"),
          s.analysisManagerEditSubtitle(), QStringLiteral("edit"));
    entry(QStringLiteral("analysisDeleteAction"), QStringLiteral("delete"), failureRed, QStringLiteral("Usuń wpis"),
          s.analysisManagerDeleteSubtitle(), QStringLiteral("delete"));
    const QVariant choice = co_await showModalBottomSheet(this, sheet);
    if (!self)
        co_return;
    if (choice.toString() == u"edit")
        co_await _showEditAnalysisDialog(analysis);
    else if (choice.toString() == u"delete")
        co_await _showDeleteConfirmation(analysis);
}

QCoro::Task<> AdminTraderAnalysisManagerScreen::_showDeleteConfirmation(TraderAnalysis analysis) {
    QPointer<AdminTraderAnalysisManagerScreen> self(this);
    const S &s = S::of(this);
    QWidget *box = dialogBox(QStringLiteral("analysisDeleteDialog"), this);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(22, 20, 22, 16);
    column->setSpacing(12);
    column->addWidget(heading(QStringLiteral("Usunąć wpis?"), box, 18));
    QLabel *question = plainLabel(QStringLiteral("Czy na pewno chcesz usunąć wpis \"") + analysis.title +
                                      QStringLiteral("\"?\n\nTa akcja jest nieodwracalna."),
                                  labelCss(Theme::deskText, 14), box, QStringLiteral("analysisDeleteQuestion"));
    question->setWordWrap(true);
    column->addWidget(question);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = managerButton(QStringLiteral("Anuluj"), QStringLiteral("analysisDeleteCancel"),
                                 textButtonCss(Theme::deskTextGrey), box);
    connect(cancel, &QPushButton::clicked, box, [box] { closeBarrierDialog(box, false); });
    auto *confirm = managerButton(s.analysisManagerDelete(), QStringLiteral("analysisDeleteConfirm"),
                                  filledButtonCss(failureRed, Qt::white), box);
    connect(confirm, &QPushButton::clicked, box, [box] { closeBarrierDialog(box, true); });
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    column->addLayout(buttons);
    BarrierDialogOptions options;
    options.maxWidth = 460;
    const QVariant answer = co_await showBarrierDialog(this, box, options);
    if (!self || !answer.toBool())
        co_return;
    std::optional<QString> failure;
    try {
        co_await TraderAnalysesService::deleteAnalysis(analysis.id);
    } catch (const std::exception &e) {
        failure = back_office::failureText(e);
    }
    // The outcome belongs to the page, which outlives the dialog and any list rebuild meanwhile.
    if (!self)
        co_return;
    if (failure)
        back_office::showFailure(this, S::of(this).analysisManagerDeleteFailed(*failure));
    else
        back_office::showSuccess(this, QStringLiteral("Wpis został usunięty"));
}

QCoro::Task<> AdminTraderAnalysisManagerScreen::_showEditAnalysisDialog(TraderAnalysis analysis) {
    QPointer<AdminTraderAnalysisManagerScreen> self(this);
    const AnalysisForm start = formOf(analysis);
    QWidget *box = dialogBox(QStringLiteral("analysisEditDialog"), this);
    auto *outer = new QVBoxLayout(box);
    outer->setContentsMargins(22, 20, 22, 16);
    outer->setSpacing(12);
    outer->addWidget(heading(QStringLiteral("Edytuj analizę"), box, 18));
    auto *form = new QWidget;
    form->setObjectName(QStringLiteral("analysisEditForm"));
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 8, 0);
    column->setSpacing(10);
    DeskField *title = DeskField::text(QStringLiteral("editTitle"), QStringLiteral("Tytuł *"), {}, 1, form);
    title->setText(start.title);
    title->setValidator([](const std::optional<QString> &v) -> std::optional<QString> {
        if (v.value_or(QString()).trimmed().isEmpty())
            return QStringLiteral("Wpisz tytuł");
        return std::nullopt;
    });
    DeskField *subtitle = DeskField::text(QStringLiteral("editSubtitle"), QStringLiteral("Podtytuł"), {}, 1, form);
    subtitle->setText(start.subtitle);
    DeskField *intro =
        DeskField::text(QStringLiteral("editIntro"), QStringLiteral("Wprowadzenie (Markdown) *"), {}, 5, form);
    intro->setText(start.introduction);
    intro->setValidator([](const std::optional<QString> &v) -> std::optional<QString> {
        if (v.value_or(QString()).trimmed().isEmpty())
            return QStringLiteral("Wpisz wprowadzenie");
        return std::nullopt;
    });
    DeskField *cover = DeskField::text(QStringLiteral("editCover"), QStringLiteral("URL okładki"), {}, 1, form);
    cover->setText(start.coverUrl);
    DeskField *tags =
        DeskField::text(QStringLiteral("editTags"), QStringLiteral("Tagi (oddzielone przecinkami)"), {}, 1, form);
    tags->setText(start.tags);
    for (DeskField *f : {title, subtitle, intro, cover, tags})
        column->addWidget(f);
    Choices *visibility = visibilityChoices(form);
    visibility->setValue(start.visibility);
    column->addWidget(visibility);
    Choices *type = typeChoices(form);
    type->setValue(start.analysisType);
    column->addWidget(type);
    QCheckBox *published = publishSwitch(column, form);
    published->setChecked(start.published);
    column->addStretch();
    outer->addWidget(plainScroll(form, box), 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = managerButton(QStringLiteral("Anuluj"), QStringLiteral("analysisEditCancel"),
                                 textButtonCss(Theme::deskTextGrey), box);
    connect(cancel, &QPushButton::clicked, box, [box] { closeBarrierDialog(box); });
    auto *save = managerButton(QStringLiteral("Zapisz zmiany"), QStringLiteral("analysisEditSave"),
                               filledButtonCss(managerCyan, Theme::onPrimary), box);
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
        group.add(title);
        group.add(intro);
        if (!group.validate())
            return;
        AnalysisForm typed;
        typed.title = title->text();
        typed.subtitle = subtitle->text();
        typed.introduction = intro->text();
        typed.coverUrl = cover->text();
        typed.tags = tags->text();
        typed.visibility = visibility->value();
        typed.analysisType = type->value();
        typed.published = published->isChecked();
        save->setText(QString());
        ring->show();
        runDetached([](QPointer<AdminTraderAnalysisManagerScreen> page, QPointer<QWidget> dialog, QString id,
                       QJsonObject update, QPointer<QPushButton> button, QPointer<ProgressRing> ring) -> QCoro::Task<> {
            std::optional<QString> failure;
            try {
                co_await TraderAnalysesService::updateAnalysis(id, update);
            } catch (const std::exception &e) {
                failure = back_office::failureText(e);
            }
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
        }(self, guardedBox, id, analysisUpdate(typed), QPointer<QPushButton>(save), QPointer<ProgressRing>(ring)));
    });
    BarrierDialogOptions options;
    options.maxWidth = 560;
    box->setMinimumHeight(640);
    co_await showBarrierDialog(this, box, options);
}
