#include "features/analyses/screens/analyses/trader_analyses_screen.h"

#include "l10n/s.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "widgets/premium_screen_header.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace screens::analyses {

namespace {

// The texts of this screen: the headings and the cards read the same in both languages.
struct FilterTexts {
    const char *label;
    const char *heading;
    const char *subheading;
    const char *emptyTitle;
    const char *emptyText;
};

const FilterTexts &textsOf(AnalysisFilter filter) {
    static const FilterTexts daily{"Daily", "Dzisiejsze analizy", "Najnowsze analizy na dzień bieżący",
                                   "Brak analiz na dziś.",
                                   "Analizy profesjonalnych traderów pojawią się tutaj wkrótce."};
    static const FilterTexts weekly{"Weekly", "Analizy tygodniowe", "Analizy rozpisywane na tydzień lub dłużej",
                                    "Brak analiz tygodniowych.", "Analizy długoterminowe będą dostępne w przyszłości."};
    static const FilterTexts history{"History", "Archiwum analiz", "Archiwum wszystkich analiz do przeczytania wstecz",
                                     "Brak analiz w archiwum.",
                                     "Archiwum analiz będzie dostępne po uruchomieniu funkcji."};
    switch (filter) {
    case AnalysisFilter::weekly:
        return weekly;
    case AnalysisFilter::history:
        return history;
    case AnalysisFilter::daily:
        break;
    }
    return daily;
}

QLabel *plainLabel(QWidget *parent, const QString &css, const char *name) {
    auto *label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setStyleSheet(css);
    return label;
}

} // namespace

QString toString(AnalysisFilter filter) {
    switch (filter) {
    case AnalysisFilter::weekly:
        return QStringLiteral("AnalysisFilter.weekly");
    case AnalysisFilter::history:
        return QStringLiteral("AnalysisFilter.history");
    case AnalysisFilter::daily:
        break;
    }
    return QStringLiteral("AnalysisFilter.daily");
}

TraderAnalysesScreen::TraderAnalysesScreen(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("analyses_placeholder_screen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(OrvantaTheme::css(
        QStringLiteral("QWidget#analyses_placeholder_screen { background: @screenBackground; }"
                       "QWidget#empty_card { background: @card; border-radius: @cardRadius; }"
                       "QPushButton[filter=\"true\"] { background: @surface; color: @textSecondary;"
                       " border: 1px solid @fieldBorder; border-radius: @chipRadius; padding: 10px; }"
                       "QPushButton[filter=\"true\"]:checked { background: @primary; color: @onPrimary;"
                       " border-color: @primary; font-weight: 600; }")));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *header = new PremiumScreenHeader(QString(), this);
    _header = header;
    layout->addWidget(header);

    auto *content = new QWidget(this);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    for (AnalysisFilter f : {AnalysisFilter::daily, AnalysisFilter::weekly, AnalysisFilter::history}) {
        auto *button = new QPushButton(QString::fromLatin1(textsOf(f).label), content);
        button->setProperty("filter", true);
        button->setObjectName(QStringLiteral("filter_") + QString::fromLatin1(textsOf(f).label).toLower());
        button->setCheckable(true);
        button->setCursor(Qt::PointingHandCursor);
        connect(button, &QPushButton::clicked, this, [this, f] { setFilter(f); });
        buttons->addWidget(button, 1);
        _buttons[int(f)] = button;
    }
    column->addLayout(buttons);
    _heading = plainLabel(content, OrvantaTheme::textCss(OrvantaTheme::Text::Heading), "heading");
    _subheading = plainLabel(content, OrvantaTheme::textCss(OrvantaTheme::Text::Secondary), "subheading");
    column->addWidget(_heading);
    column->addWidget(_subheading);

    auto *card = new QWidget(content);
    card->setObjectName(QStringLiteral("empty_card"));
    card->setAttribute(Qt::WA_StyledBackground);
    auto *cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(24, 32, 24, 32);
    cardColumn->setSpacing(12);
    auto *icon = new QLabel(card);
    icon->setPixmap(Icons::pixmap(QStringLiteral("analytics"), 56, OrvantaTheme::textDisabled));
    icon->setAlignment(Qt::AlignCenter);
    _emptyTitle =
        plainLabel(card, OrvantaTheme::textCss(OrvantaTheme::Text::Body) + u"font-weight: 600;", "empty_title");
    _emptyTitle->setAlignment(Qt::AlignCenter);
    _emptyText = plainLabel(card, OrvantaTheme::textCss(OrvantaTheme::Text::Secondary), "empty_text");
    _emptyText->setAlignment(Qt::AlignCenter);
    cardColumn->addWidget(icon);
    cardColumn->addWidget(_emptyTitle);
    cardColumn->addWidget(_emptyText);
    column->addWidget(card);
    column->addStretch();
    layout->addWidget(content, 1);
    refresh();
}

void TraderAnalysesScreen::setFilter(AnalysisFilter filter) {
    _filter = filter;
    refresh();
}

QPushButton *TraderAnalysesScreen::button(AnalysisFilter filter) const {
    return _buttons[int(filter)];
}

QString TraderAnalysesScreen::heading() const {
    return _heading->text();
}

QString TraderAnalysesScreen::title() const {
    return _header->title();
}

QString TraderAnalysesScreen::emptyLine() const {
    return _emptyTitle->text();
}

void TraderAnalysesScreen::refresh() {
    _header->setTitle(S::of(this).traderAnalysesTradingSignals());
    for (int i = 0; i < 3; ++i)
        _buttons[i]->setChecked(i == int(_filter));
    const FilterTexts &t = textsOf(_filter);
    _heading->setText(QString::fromUtf8(t.heading));
    _subheading->setText(QString::fromUtf8(t.subheading));
    _emptyTitle->setText(QString::fromUtf8(t.emptyTitle));
    _emptyText->setText(QString::fromUtf8(t.emptyText));
}

void TraderAnalysesScreen::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LocaleChange)
        refresh();
    QWidget::changeEvent(event);
}

} // namespace screens::analyses
