/*
 * Shows a market sentiment reading as a rounded card tinted by its value, or a spinner row when no
 * value, label or update time was given. The three optionals are set at construction; build()
 * turns them into child widgets, while paintEvent() draws the background and border behind those
 * children. Both pick their look through isLoadingLook() and take their colour from bandColor(),
 * so text, icon and frame agree. A language change runs build() again from the same stored values.
 */
#include "features/market/macro_sentiment_inline_card.h"

#include "ui/icons.h"
#include "ui/orvanta_theme.h"

#include "l10n/s.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QColor kGrey{0x9E, 0x9E, 0x9E};
const QColor kRed{0xF4, 0x43, 0x36};
const QColor kGreen{0x4C, 0xAF, 0x50};
const QColor kOrange{0xFF, 0x98, 0x00};

// A small turning arc; it turns only while shown.
class Spinner final : public QWidget {
public:
    // Each 50 ms tick adds 30 degrees, so twelve ticks, or 600 ms, make a full turn. The timer is
    // started by showEvent and stopped by hideEvent, so a hidden spinner causes no repaints.
    explicit Spinner(QWidget *parent) : QWidget(parent), _timer(this) {
        setFixedSize(20, 20);
        _timer.setInterval(50);
        connect(&_timer, &QTimer::timeout, this, [this] {
            _angle = (_angle + 30) % 360;
            update();
        });
    }

protected:
    void showEvent(QShowEvent *) override { _timer.start(); }
    void hideEvent(QHideEvent *) override { _timer.stop(); }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(kGrey, 2, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The
        // negated start therefore turns the arc clockwise: at _angle 30 it starts at -480, which
        // is 30 degrees below three o'clock, and spans three quarters of a circle. The inset of 2
        // keeps the pen's width inside the widget.
        p.drawArc(QRectF(rect()).adjusted(2, 2, -2, -2), -_angle * 16, 270 * 16);
    }

private:
    QTimer _timer;
    int _angle = 0;
};

QLabel *plainLabel(const QString &text, const QString &css, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    // Without this QLabel guesses the format, and text that looks like markup would be rendered as
    // rich text.
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(css);
    return label;
}

} // namespace

MacroSentimentInlineCard::MacroSentimentInlineCard(std::optional<int> value, std::optional<QString> label,
                                                   std::optional<QString> lastUpdate, QWidget *parent)
    : QFrame(parent), _value(value), _label(std::move(label)), _lastUpdate(std::move(lastUpdate)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The layout must exist before build() runs, since build() casts layout() to QVBoxLayout
    // without a check.
    new QVBoxLayout(this);
    build();
}

QColor MacroSentimentInlineCard::bandColor() const {
    // Tests for a missing value, not for zero: 0 falls through to red. Both limits are inclusive,
    // so 25 is red, 26 and 74 are orange and 75 is green.
    if (!_value)
        return kGrey;
    if (*_value <= 25)
        return kRed;
    if (*_value >= 75)
        return kGreen;
    return kOrange;
}

QColor MacroSentimentInlineCard::backgroundColor() const {
    QColor colour = bandColor();
    colour.setAlphaF(0.2f);
    return colour;
}

QString MacroSentimentInlineCard::placeholderText() const {
    const S &s = S::of(this);
    // The limits repeat those in bandColor() and have to change together with them, or the advice
    // would contradict the colour: 74 gives the neutral line on an orange card.
    if (!_value)
        return s.noMarketSentimentData();
    if (*_value <= 25)
        return s.lowFearAdvice();
    if (*_value >= 75)
        return s.highGreedAdvice();
    return s.neutralSentimentAdvice();
}

void MacroSentimentInlineCard::build() {
    auto *layout = static_cast<QVBoxLayout *>(this->layout());
    // takeAt() hands over the layout item, which does not own its widget, so both are deleted. The
    // widget goes first because it is reached through the item; deleting a row widget also deletes
    // the labels inside it.
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const S &s = S::of(this);
    // Remembers the language the texts were built in, for changeEvent() to compare against.
    _builtPolish = s.isPolish();

    if (isLoadingLook()) {
        setFixedHeight(120);
        layout->setContentsMargins(16, 16, 16, 16);
        auto *row = new QWidget(this);
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(12);
        // Equal stretches on both sides keep the spinner and its text centred.
        rowLayout->addStretch();
        rowLayout->addWidget(new Spinner(row));
        rowLayout->addWidget(plainLabel(s.loadingMarketSentiment(),
                                        OrvantaTheme::css(QStringLiteral("color: @textSecondary; font-size: 14px;")),
                                        row));
        rowLayout->addStretch();
        layout->addWidget(row, 1);
        update();
        return;
    }

    // A fixed height sets both the minimum and the maximum, so both limits are opened here to let
    // the card grow with its wrapped advice.
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);
    const QColor band = bandColor();
    const QString bandHex = OrvantaTheme::hex(band);

    auto *titleRow = new QWidget(this);
    auto *titleLayout = new QHBoxLayout(titleRow);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    titleLayout->setSpacing(8);
    auto *icon = new QLabel(titleRow);
    icon->setPixmap(Icons::pixmap(QStringLiteral("sentiment_satisfied"), 22, band));
    titleLayout->addWidget(icon);
    titleLayout->addWidget(plainLabel(s.marketSentiment(),
                                      QStringLiteral("color: %1; font-size: 16px; font-weight: 700;").arg(bandHex),
                                      titleRow),
                           1);
    // A reading of 0 still gets its badge, because the optional is tested rather than the number.
    if (_value) {
        auto *badge = plainLabel(s.sentimentScore(*_value),
                                 QStringLiteral("color: %1; font-size: 14px; font-weight: 700; background: %2;"
                                                " border: 1px solid %1; border-radius: 10px; padding: 3px 10px;")
                                     .arg(bandHex, OrvantaTheme::rgba(band, 0.15)),
                                 titleRow);
        badge->setObjectName(QStringLiteral("sentimentBadge"));
        titleLayout->addWidget(badge);
    }
    layout->addWidget(titleRow);

    if (_label) {
        auto *label =
            plainLabel(*_label, QStringLiteral("color: %1; font-size: 15px; font-weight: 600;").arg(bandHex), this);
        label->setObjectName(QStringLiteral("sentimentLabel"));
        layout->addWidget(label);
    }

    // The advice is added whether or not there is a value: a card with only a label shows the
    // no-data line in a grey frame.
    auto *advice = plainLabel(placeholderText(),
                              OrvantaTheme::css(QStringLiteral("color: @textBody; font-size: 14px; background: "
                                                               "@shade/0.25; border-radius: 10px; padding: 10px;")),
                              this);
    advice->setObjectName(QStringLiteral("sentimentAdvice"));
    advice->setWordWrap(true);
    layout->addWidget(advice);

    if (_lastUpdate) {
        auto *updatedRow = new QWidget(this);
        auto *updatedLayout = new QHBoxLayout(updatedRow);
        updatedLayout->setContentsMargins(0, 0, 0, 0);
        updatedLayout->setSpacing(6);
        auto *clock = new QLabel(updatedRow);
        clock->setPixmap(Icons::pixmap(QStringLiteral("schedule"), 14, OrvantaTheme::textMuted));
        updatedLayout->addWidget(clock);
        auto *text = plainLabel(s.sentimentUpdated(*_lastUpdate),
                                OrvantaTheme::css(QStringLiteral("color: @textMuted; font-size: 12px;")), updatedRow);
        text->setObjectName(QStringLiteral("sentimentUpdated"));
        updatedLayout->addWidget(text, 1);
        layout->addWidget(updatedRow);
    }
    update();
}

void MacroSentimentInlineCard::changeEvent(QEvent *event) {
    QFrame::changeEvent(event);
    // Rebuilding deletes and recreates every child, so it happens only when the language really
    // differs from the one last built.
    if ((event->type() == QEvent::LocaleChange || event->type() == QEvent::ParentChange) &&
        S::of(this).isPolish() != _builtPolish)
        build();
}

void MacroSentimentInlineCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The 1.5 wide pen is centred on the path, so an inset of half that, 0.75, keeps the border
    // from being cut off at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    if (isLoadingLook()) {
        p.setPen(Qt::NoPen);
        p.setBrush(OrvantaTheme::withAlpha(kGrey, 40));
        p.drawRoundedRect(box, 12, 12);
        return;
    }
    p.setPen(QPen(bandColor(), 1.5));
    p.setBrush(backgroundColor());
    p.drawRoundedRect(box, 12, 12);
}
