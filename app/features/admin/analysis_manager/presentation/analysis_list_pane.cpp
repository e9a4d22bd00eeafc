#include "features/admin/analysis_manager/presentation/analysis_list_pane.h"

#include "features/admin/admin_list_parts.h"
#include "features/admin/analysis_manager/presentation/analysis_manager_kit.h"
#include "features/admin/back_office.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "ui/plain_label.h"
#include "widgets/clamped_label.h"
#include "widgets/progress_ring.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace analysis_manager {

namespace {

using Theme = OrvantaTheme;

// A card that answers a tap anywhere outside its buttons.
class AnalysisTapCard final : public QFrame {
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

struct ChipLook {
    const char *icon;
    const QColor &colour;
    const char *text;
    const char *name;
};

ChipLook lookOf(Chip kind) {
    switch (kind) {
    case Chip::Daily:
        return {"calendar_today", managerCyan, "Daily", "analysisTypeChip"};
    case Chip::Weekly:
        return {"date_range", back_office::successGreen, "Weekly", "analysisTypeChip"};
    case Chip::Premium:
        return {"star", Theme::amber, "Premium", "analysisVisibilityChip"};
    case Chip::Public:
        return {"public", publicBlue, "Public", "analysisVisibilityChip"};
    case Chip::Published:
        break;
    }
    return {"check_circle", back_office::successGreen, "Opublikowane", "analysisPublishedChip"};
}

} // namespace

AnalysisListPane::AnalysisListPane(QWidget *parent) : QWidget(parent) {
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

void AnalysisListPane::setLook(bool card) {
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

void AnalysisListPane::reload() {
    _analyses.listen(allAnalyses(), [this] { render(); });
    render();
}

void AnalysisListPane::render() {
    QVBoxLayout *column = admin_parts::freshContent(_content, QStringLiteral("analysisListContent"), 10);
    _listColumn->addWidget(_content);
    const auto centredText = [&](const QString &text, const QColor &colour, const QString &name) {
        column->addSpacing(40);
        QLabel *label = plainLabel(text, labelCss(colour, 14), _content, name);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignCenter);
        column->addWidget(label);
    };
    const BlockView view = listView(_analyses.loaded(), _analyses.failed(), _analyses.empty());
    const QString failure = QStringLiteral("Błąd ładowania: ") + _analyses.error().value_or(QString());
    if (view.errorLine) {
        QLabel *label =
            plainLabel(failure, labelCss(back_office::failureRed, 13), _content, QStringLiteral("analysisListError"));
        label->setWordWrap(true);
        column->addWidget(label);
    }
    if (view.errorAlone) {
        centredText(failure, back_office::failureRed, QStringLiteral("analysisListError"));
    } else if (view.loading) {
        column->addSpacing(40);
        auto *ring = new ProgressRing(32, _content);
        ring->setObjectName(QStringLiteral("analysisListLoading"));
        ring->setColour(managerCyan);
        column->addWidget(ring, 0, Qt::AlignHCenter);
    } else if (view.emptyNote) {
        centredText(QStringLiteral("Brak aktywnych analiz"), Theme::deskTextGrey, QStringLiteral("analysisListEmpty"));
    } else if (view.rows) {
        for (const TraderAnalysis &analysis : *_analyses.rows())
            column->addWidget(_buildAnalysisListItem(analysis));
    }
    column->addStretch();
}

QWidget *AnalysisListPane::chip(Chip kind) {
    const ChipLook look = lookOf(kind);
    const QString name = QString::fromLatin1(look.name);
    auto *chip = new QFrame(_content);
    chip->setObjectName(name);
    chip->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 8px; }")
                            .arg(name, Theme::rgba(look.colour, 0.12), Theme::rgba(look.colour, 0.5)));
    auto *row = new QHBoxLayout(chip);
    row->setContentsMargins(6, 2, 8, 2);
    row->setSpacing(4);
    row->addWidget(Icons::label(QString::fromLatin1(look.icon), 12, look.colour, chip));
    row->addWidget(plainLabel(QString::fromUtf8(look.text), labelCss(look.colour, 11, 700), chip));
    return chip;
}

QWidget *AnalysisListPane::_buildAnalysisListItem(const TraderAnalysis &analysis) {
    auto *card = new AnalysisTapCard(_content);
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
    auto *menu = iconButton(QStringLiteral("more_vert"), managerCyan, QStringLiteral("analysisItemMenu"), {}, card, 18);
    menu->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: 6px;"
                                       " padding: 2px; }")
                            .arg(Theme::rgba(managerCyan, 0.15)));
    top->addWidget(menu, 0, Qt::AlignTop);
    top->addWidget(Icons::label(QStringLiteral("chevron_right"), 20, Theme::deskTextGrey, card), 0, Qt::AlignTop);
    column->addLayout(top);

    auto *chips = new QHBoxLayout;
    chips->setSpacing(6);
    for (Chip kind : chipsOf(analysis))
        chips->addWidget(chip(kind));
    chips->addStretch();
    column->addLayout(chips);

    auto *when = new QHBoxLayout;
    when->setSpacing(6);
    when->addWidget(Icons::label(QStringLiteral("schedule"), 14, Theme::deskTextGrey, card));
    when->addWidget(plainLabel(analysis.formattedPublishedDate(), labelCss(Theme::deskTextGrey, 12), card,
                               QStringLiteral("analysisItemDate")),
                    1);
    column->addLayout(when);

    card->onTap = [this, analysis] {
        if (onSelect)
            onSelect(analysis);
    };
    connect(menu, &QToolButton::clicked, card, [this, analysis] {
        if (onMenu)
            onMenu(analysis);
    });
    return card;
}

} // namespace analysis_manager
