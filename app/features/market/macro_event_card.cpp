#include "features/market/macro_event_card.h"

#include "features/market/macro_event_detail_screen.h"
#include "features/market/market_widgets.h"

#include "core/app_paths.h"
#include "l10n/s.h"
#include "providers/auth_provider.h"
#include "toolkit/navigator.h"
#include "toolkit/provider.h"
#include "ui/app_logo.h"
#include "ui/flow_layout.h"
#include "ui/orvanta_theme.h"
#include "widgets/clamped_label.h"

#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSet>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace {

const QString kEmDash = QStringLiteral("—");
// The grey of an actual value whose record lacks a forecast or a previous value.
const QColor kMissingReference{0x6B, 0x72, 0x80};

// The codes whose flag is the country of their first two letters, and the five that are not.
const QSet<QString> &flagCodes() {
    static const QSet<QString> codes = [] {
        const char *list[] = {
            "USD", "EUR", "GBP", "JPY", "CHF", "CAD", "AUD", "NZD", "CNY", "RUB", "TRY", "BRL", "INR", "KRW", "SGD",
            "HKD", "SEK", "NOK", "DKK", "PLN", "CZK", "HUF", "RON", "BGN", "HRK", "RSD", "UAH", "ZAR", "MXN", "CLP",
            "COP", "PEN", "ARS", "UYU", "PYG", "BOB", "GTQ", "HNL", "NIO", "CRC", "PAB", "DOP", "JMD", "TTD", "BBD",
            "XCD", "BZD", "GYD", "SRD", "ANG", "AWG", "KYD", "BMD", "FJD", "PGK", "SBD", "VUV", "WST", "TOP", "TWD",
            "PHP", "MYR", "THB", "IDR", "VND", "KHR", "LAK", "MMK", "BDT", "LKR", "NPR", "PKR", "AFN", "IRR", "IQD",
            "SAR", "AED", "QAR", "KWD", "BHD", "OMR", "JOD", "LBP", "ILS", "EGP", "MAD", "TND", "DZD", "LYD", "SDG",
            "ETB", "KES", "UGX", "TZS", "ZMW", "ZWL", "BWP", "NAD", "SZL", "LSL", "MUR", "SCR", "MVR", "CDF", "RWF",
            "BIF", "DJF", "SOS", "KMF", "GMD", "GHS", "NGN", "XOF", "XAF", "XPF", "GNF", "MGA", "STD", "CVE"};
        QSet<QString> set;
        for (const char *code : list)
            set.insert(QString::fromLatin1(code));
        return set;
    }();
    return codes;
}

QString regionalIndicators(const QString &country) {
    QString flag;
    for (const QChar letter : country) {
        const char32_t symbol = 0x1F1E6 + (letter.unicode() - u'A');
        flag += QString::fromUcs4(&symbol, 1);
    }
    return flag;
}

// The impact marks in a row; a pulsing card scales each mark.
class ImpactMarks final : public QWidget {
public:
    ImpactMarks(int count, QWidget *parent) : QWidget(parent), _count(count), _mark(MacroEventCard::markPixmap()) {
        const int side = MacroEventCard::markSize;
        setFixedSize(std::max(1, count * side + std::max(0, count - 1) * 2 + 4), side + 4);
    }
    void setScale(qreal scale) {
        _scale = scale;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        if (_count <= 0)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const qreal side = MacroEventCard::markSize;
        for (int i = 0; i < _count; ++i) {
            const QPointF centre(2 + side / 2 + i * (side + 2), 2 + side / 2);
            const qreal drawn = side * _scale;
            p.drawPixmap(QRectF(centre.x() - drawn / 2, centre.y() - drawn / 2, drawn, drawn), _mark,
                         QRectF(_mark.rect()));
        }
    }

private:
    int _count;
    QPixmap _mark;
    qreal _scale = 1.0;
};

QLabel *plain(const QString &text, const QString &css, QWidget *parent) {
    return market_widgets::plainLabel(text, css, parent);
}

} // namespace

MacroEventCard::MacroEventCard(const MacroEvent &event, QWidget *parent) : QFrame(parent), _event(event) {
    setObjectName(QStringLiteral("macro_event_card"));
    setFixedHeight(height);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(OrvantaTheme::css(QStringLiteral(
        "QFrame#macro_event_card { background: @deskSurface; border: 1px solid @deskBorder; border-radius: 14px; }"
        "QFrame#macro_event_card:hover { border-color: @deskAccent/0.5; }")));
    new QHBoxLayout(this);
    build();

    // The entry fades the card in once; the effect goes when it has run, so nothing keeps
    // re-rendering the card through it.
    _fade = new QGraphicsOpacityEffect(this);
    _fade->setOpacity(0);
    setGraphicsEffect(_fade);
    _entry = new QVariantAnimation(this);
    _entry->setDuration(300);
    _entry->setStartValue(0.0);
    _entry->setEndValue(1.0);
    _entry->setEasingCurve(QEasingCurve::OutCubic);
    connect(_entry, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        if (_fade)
            _fade->setOpacity(value.toDouble());
    });
    connect(_entry, &QVariantAnimation::finished, this, [this] {
        setGraphicsEffect(nullptr);
        _fade = nullptr;
    });
    _entry->start();

    // Chosen once: a later change of the impact neither starts nor stops the pulse.
    if (_event.impact.toLower() == QLatin1String("high")) {
        _pulse = new QVariantAnimation(this);
        _pulse->setDuration(1500);
        _pulse->setStartValue(1.0);
        _pulse->setEndValue(1.2);
        _pulse->setEasingCurve(QEasingCurve::InOutQuad);
        connect(_pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            if (_marks)
                static_cast<ImpactMarks *>(_marks.data())->setScale(value.toDouble());
        });
        connect(_pulse, &QVariantAnimation::finished, this, [this] {
            _pulse->setDirection(_pulse->direction() == QAbstractAnimation::Forward ? QAbstractAnimation::Backward
                                                                                    : QAbstractAnimation::Forward);
            _pulse->start();
        });
        _pulse->start();
    }
}

MacroEventCard::~MacroEventCard() = default;

bool MacroEventCard::isNoData(const QString &text) {
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() || trimmed == QLatin1String("-") || trimmed == kEmDash ||
           trimmed == QLatin1String("Brak") || trimmed.toLower() == QLatin1String("no data");
}

QString MacroEventCard::badgeValue(const std::optional<QString> &field, const QString &display) {
    if (!field || field->trimmed().isEmpty() || isNoData(display))
        return kEmDash;
    return display;
}

std::optional<double> MacroEventCard::numberOf(const QString &text) {
    QString kept;
    for (const QChar c : text)
        if (c.isDigit() || c == u'.' || c == u'-')
            kept += c;
    bool ok = false;
    const double value = kept.toDouble(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

QColor MacroEventCard::actualColor(const MacroEvent &event, const QString &actualText) {
    if (!event.forecast || !event.previous)
        return kMissingReference;
    const auto actual = numberOf(actualText);
    const auto forecast = numberOf(*event.forecast);
    if (actual && forecast) {
        if (*actual > *forecast)
            return OrvantaTheme::secondary;
        if (*actual < *forecast)
            return OrvantaTheme::error;
    }
    const auto previous = numberOf(*event.previous);
    if (actual && previous) {
        if (*actual > *previous)
            return OrvantaTheme::secondary;
        if (*actual < *previous)
            return OrvantaTheme::error;
    }
    return OrvantaTheme::primary;
}

QString MacroEventCard::flagFor(const QString &code) {
    if (!flagCodes().contains(code))
        return QStringLiteral("🏳️");
    static const QHash<QString, QString> exceptions{{QStringLiteral("XCD"), QStringLiteral("AG")},
                                                    {QStringLiteral("ANG"), QStringLiteral("AW")},
                                                    {QStringLiteral("XOF"), QStringLiteral("CI")},
                                                    {QStringLiteral("XAF"), QStringLiteral("CM")},
                                                    {QStringLiteral("XPF"), QStringLiteral("PF")}};
    return regionalIndicators(exceptions.value(code, code.left(2)));
}

int MacroEventCard::marksFor(const QString &impact) {
    const QString lower = impact.toLower();
    if (lower == QLatin1String("low"))
        return 1;
    if (lower == QLatin1String("medium"))
        return 2;
    if (lower == QLatin1String("high"))
        return 3;
    return 0;
}

QPixmap MacroEventCard::markPixmap() {
    const QPixmap asset(AppPaths::assetsFolder() + QStringLiteral("/icons/logo-ov.png"));
    return asset.isNull() ? app_logo::pixmap(markSize * 2) : asset;
}

int MacroEventCard::impactMarks() const {
    return marksFor(_event.impact);
}

QStringList MacroEventCard::badgeTexts() const {
    QStringList texts;
    for (const auto &badge : _badges)
        if (badge)
            texts.append(badge->text());
    return texts;
}

QColor MacroEventCard::actualBadgeColor() const {
    const QString value = badgeValue(_event.actual, _event.displayActual());
    if (value == kEmDash)
        return OrvantaTheme::withAlpha(OrvantaTheme::textPrimary, 128);
    return actualColor(_event, value);
}

void MacroEventCard::build() {
    auto *row = static_cast<QHBoxLayout *>(layout());
    while (QLayoutItem *item = row->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item->layout();
        delete item;
    }
    _badges.clear();
    const S &s = S::of(this);
    _builtPolish = s.isPolish();
    row->setContentsMargins(12, 10, 14, 10);
    row->setSpacing(12);

    auto *timeColumn = new QWidget(this);
    timeColumn->setFixedWidth(timeColumnWidth);
    auto *timeLayout = new QVBoxLayout(timeColumn);
    timeLayout->setContentsMargins(0, 0, 0, 0);
    timeLayout->setSpacing(6);
    timeLayout->addStretch();
    auto *time = plain(_event.formattedTime(),
                       OrvantaTheme::css(QStringLiteral("color: @deskTextBright; font-size: 15px; font-weight: 700;")),
                       timeColumn);
    time->setObjectName(QStringLiteral("card_time"));
    timeLayout->addWidget(time);
    auto *marks = new ImpactMarks(impactMarks(), timeColumn);
    marks->setObjectName(QStringLiteral("impact_marks"));
    _marks = marks;
    timeLayout->addWidget(marks);
    timeLayout->addStretch();
    row->addWidget(timeColumn);

    auto *middle = new QWidget(this);
    auto *middleLayout = new QVBoxLayout(middle);
    middleLayout->setContentsMargins(0, 0, 0, 0);
    middleLayout->setSpacing(6);
    middleLayout->addStretch();
    auto *name = new ClampedLabel(2, middle);
    name->setObjectName(QStringLiteral("card_name"));
    name->setStyleSheet(OrvantaTheme::css(QStringLiteral("color: @deskText; font-size: 14px; font-weight: 600;")));
    const QString eventName = _event.eventName && !_event.eventName->isEmpty() ? *_event.eventName
                                                                               : QStringLiteral("Unknown Event");
    name->setFullText(eventName);
    middleLayout->addWidget(name);

    const auto filled = [](const std::optional<QString> &value) { return value && !value->trimmed().isEmpty(); };
    if (filled(_event.actual) || filled(_event.forecast) || filled(_event.previous)) {
        auto *badges = new QWidget(middle);
        auto *flow = new FlowLayout(badges, 6, 4);
        flow->setContentsMargins(0, 0, 0, 0);
        const struct {
            QString label;
            std::optional<QString> field;
            QString display;
            bool actual;
        } rows[] = {{s.badgePrevious(), _event.previous, _event.displayPrevious(), false},
                    {s.badgeForecast(), _event.forecast, _event.displayForecast(), false},
                    {s.badgeActual(), _event.actual, _event.displayActual(), true}};
        for (const auto &badge : rows) {
            const QString value = badgeValue(badge.field, badge.display);
            QColor colour = OrvantaTheme::textPrimary;
            if (value == kEmDash)
                colour = OrvantaTheme::withAlpha(OrvantaTheme::textPrimary, 128);
            else if (badge.actual)
                colour = actualColor(_event, value);
            auto *label = plain(badge.label + QStringLiteral(": ") + value,
                                OrvantaTheme::css(QStringLiteral("color: %1; font-size: 12px; font-weight: 600;"
                                                                 " background: @deskRaised; border-radius: 6px;"
                                                                 " padding: 2px 6px;")
                                                      .arg(OrvantaTheme::rgba(colour))),
                                badges);
            label->setObjectName(badge.actual ? QStringLiteral("badge_actual") : QStringLiteral("badge"));
            flow->addWidget(label);
            _badges.append(label);
        }
        middleLayout->addWidget(badges);
    }
    middleLayout->addStretch();
    row->addWidget(middle, 1);

    auto *right = new QWidget(this);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(4);
    rightLayout->addStretch();
    auto *flag = plain(flagFor(_event.currency), QStringLiteral("font-size: 22px;"), right);
    flag->setObjectName(QStringLiteral("card_flag"));
    flag->setAlignment(Qt::AlignRight);
    rightLayout->addWidget(flag, 0, Qt::AlignRight);
    auto *code = plain(_event.currency,
                       OrvantaTheme::css(QStringLiteral("color: @deskText; font-size: 11px; font-weight: 700;"
                                                        " border: 1px solid @deskBorder; border-radius: 6px;"
                                                        " padding: 1px 6px;")),
                       right);
    code->setObjectName(QStringLiteral("card_currency"));
    rightLayout->addWidget(code, 0, Qt::AlignRight);
    rightLayout->addStretch();
    row->addWidget(right);
}

void MacroEventCard::changeEvent(QEvent *event) {
    QFrame::changeEvent(event);
    if ((event->type() == QEvent::LocaleChange || event->type() == QEvent::ParentChange) &&
        S::of(this).isPolish() != _builtPolish)
        build();
}

void MacroEventCard::mouseReleaseEvent(QMouseEvent *event) {
    QFrame::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        _handleEventTap();
}

void MacroEventCard::_handleEventTap() {
    // The light haptic tap has no desktop counterpart.
    Navigator *navigator = Navigator::maybeOf(this);
    if (!navigator)
        return;
    const AuthProvider *auth = Provider::maybeOf<AuthProvider>(this);
    if (!auth || !auth->isLoggedIn()) {
        navigator->pushNamed(QStringLiteral("/profile-gate"));
        return;
    }
    navigator->pushBuilt([this] { return new MacroEventDetailScreen(_event); });
}
