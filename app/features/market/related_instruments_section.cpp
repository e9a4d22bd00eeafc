#include "features/market/related_instruments_section.h"

#include "features/market/instrument_catalog.h"
#include "ui/flow_layout.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"

#include "l10n/s.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

QWidget *sectionHeader(const QString &title, QWidget *parent) {
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto *badge = new QLabel(row);
    badge->setFixedSize(32, 32);
    badge->setAlignment(Qt::AlignCenter);
    badge->setPixmap(Icons::pixmap(QStringLiteral("hub"), 18, OrvantaTheme::gold));
    badge->setStyleSheet(
        OrvantaTheme::css(QStringLiteral("background: @gold/0.15; border: 1px solid @gold/0.35; border-radius: 8px;")));
    layout->addWidget(badge);
    auto *label = new QLabel(title, row);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(OrvantaTheme::css(QStringLiteral("color: @textPrimary; font-size: 16px; font-weight: 600;")));
    layout->addWidget(label, 1);
    return row;
}

QLabel *chip(const QString &name, QWidget *parent) {
    auto *label = new QLabel(name, parent);
    label->setObjectName(QStringLiteral("instrumentChip"));
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(OrvantaTheme::css(
        QStringLiteral("QLabel#instrumentChip { color: @textBody; font-size: 13px; background: @textPrimary/0.06;"
                       " border: 1px solid @gold/0.25; border-radius: 14px; padding: 5px 12px; }")));
    return label;
}

QWidget *category(const QString &title, const QStringList &names, QWidget *parent) {
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto *heading = new QLabel(title, box);
    heading->setTextFormat(Qt::PlainText);
    heading->setStyleSheet(OrvantaTheme::css(QStringLiteral("color: @gold; font-size: 13px; font-weight: 600;")));
    layout->addWidget(heading);
    auto *chips = new QWidget(box);
    auto *flow = new FlowLayout(chips, 8, 8);
    for (const QString &name : names)
        flow->addWidget(chip(name, chips));
    layout->addWidget(chips);
    return box;
}

} // namespace

RelatedInstrumentsSection::RelatedInstrumentsSection(const QString &currency, QMargins insets, QWidget *parent)
    : QWidget(parent), _currency(currency), _insets(insets) {
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 16, 0, 0);
    build();
}

void RelatedInstrumentsSection::build() {
    delete _card;
    const S &s = S::of(this);
    _builtPolish = s.isPolish();
    const InstrumentBundle &bundle = instrumentsForCurrency(_currency);

    _card = new QFrame(this);
    _card->setObjectName(QStringLiteral("relatedInstrumentsCard"));
    _card->setStyleSheet(OrvantaTheme::css(QStringLiteral("QFrame#relatedInstrumentsCard { background: @cardDeep; "
                                                          "border: 1px solid @gold/0.18; border-radius: 16px; }")));
    auto *shadow = new QGraphicsDropShadowEffect(_card);
    shadow->setBlurRadius(18);
    shadow->setOffset(0, 4);
    shadow->setColor(OrvantaTheme::withAlpha(OrvantaTheme::shade, 110));
    _card->setGraphicsEffect(shadow);

    auto *layout = new QVBoxLayout(_card);
    layout->setContentsMargins(_insets);
    layout->setSpacing(12);
    layout->addWidget(sectionHeader(s.relatedInstruments(), _card));
    layout->addWidget(category(s.instrumentsForexPairs(), bundle.fx, _card));
    layout->addWidget(category(s.instrumentsIndices(), bundle.indices, _card));
    layout->addWidget(category(s.instrumentsCommodities(), bundle.commodities, _card));
    static_cast<QVBoxLayout *>(this->layout())->addWidget(_card);
}

void RelatedInstrumentsSection::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    // The language comes with the parent's locale, which may arrive after construction.
    if ((event->type() == QEvent::LocaleChange || event->type() == QEvent::ParentChange) &&
        S::of(this).isPolish() != _builtPolish)
        build();
}
