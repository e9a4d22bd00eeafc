#include "features/market/news_expandable_tile.h"

#include "features/analyses/bilingual_text.h"
#include "features/market/ai_document_keys.h"

#include "l10n/s.h"
#include "services/read_status_service.h"
#include "ui/flow_layout.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "ui/painted_glow.h"
#include "ui/plain_label.h"
#include "widgets/clamped_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QTransform>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace {

const QColor cyan = OrvantaTheme::primary;

// The tile's texts, Polish and English; the figures' labels come from the string tables.
const BilingualText kNoTitle{"Brak tytułu", "No title"};
const BilingualText kNoDate{"Brak daty", "No date"};
const BilingualText kDescription{"Opis:", "Description:"};
const BilingualText kData{"Dane:", "Data:"};
const BilingualText kNoDescription{
    "Brak automatycznego opisu. Wkrótce dodamy AI-tłumaczenie i podsumowanie kluczowych wniosków.",
    "No automatic description available. AI translation and key insights summary coming soon."};

QPixmap chevronAt(qreal turns) {
    const QPixmap base = Icons::pixmap(QStringLiteral("expand_more"), 22, OrvantaTheme::deskTextGrey);
    if (turns == 0)
        return base;
    return base.transformed(QTransform().rotate(turns * 360), Qt::SmoothTransformation);
}

} // namespace

QString getPlaceholder(const QWidget *context) {
    return kNoDescription.of(S::of(context).isPolish());
}

NewsExpandableTile::NewsExpandableTile(NewsEvent item, ReadStatusService &readStatus, std::function<void()> onOpen,
                                       std::function<void()> onLongPress, QWidget *parent)
    : QFrame(parent)
    , _item(std::move(item))
    , _readStatus(readStatus)
    , _onOpen(std::move(onOpen))
    , _onLongPress(std::move(onLongPress)) {
    setObjectName(QStringLiteral("news_tile"));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_StyledBackground);
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(16, 14, 16, 14);
    _column->setSpacing(8);

    auto *top = new QHBoxLayout;
    top->setSpacing(10);
    _title = new ClampedLabel(2, this);
    _title->setObjectName(QStringLiteral("news_title"));
    top->addWidget(_title, 1);
    _chevron = new QLabel(this);
    _chevron->setObjectName(QStringLiteral("news_chevron"));
    _chevron->setFixedSize(26, 26);
    _chevron->setAlignment(Qt::AlignCenter);
    _chevron->setPixmap(chevronAt(0));
    top->addWidget(_chevron, 0, Qt::AlignTop);
    _column->addLayout(top);

    auto *timeRow = new QHBoxLayout;
    timeRow->setSpacing(6);
    _dot = new QLabel(this);
    _dot->setObjectName(QStringLiteral("unread_dot"));
    _dot->setFixedSize(8, 8);
    _dot->setStyleSheet(
        QStringLiteral("QLabel#unread_dot { background: %1; border-radius: 4px; }").arg(OrvantaTheme::hex(cyan)));
    timeRow->addWidget(_dot);
    _clock = new QLabel(this);
    _clock->setPixmap(Icons::pixmap(QStringLiteral("schedule"), 14, OrvantaTheme::deskTextGrey));
    timeRow->addWidget(_clock);
    _time = plainLabel(QString(), labelCss(OrvantaTheme::deskTextGrey, 12), this, QStringLiteral("news_time"));
    timeRow->addWidget(_time);
    timeRow->addStretch();
    _column->addLayout(timeRow);

    // The chevron's half turn, forward while opening and back while closing.
    _chevCtrl = new QVariantAnimation(this);
    _chevCtrl->setDuration(chevronMs);
    _chevCtrl->setStartValue(0.0);
    _chevCtrl->setEndValue(0.5);
    connect(_chevCtrl, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &turns) { _chevron->setPixmap(chevronAt(turns.toDouble())); });

    _pressTimer = new QTimer(this);
    _pressTimer->setSingleShot(true);
    _pressTimer->setInterval(longPressMs);
    connect(_pressTimer, &QTimer::timeout, this, [this] {
        _longPressed = true;
        longPress();
    });

    _glow = new GlowUnderlay(this, 16);
    refresh();
}

NewsExpandableTile::~NewsExpandableTile() = default;

bool NewsExpandableTile::showsUnreadDot() const {
    return !_readStatus.isRead(_item.title);
}

QStringList NewsExpandableTile::shownChips() const {
    return _expanded ? _chips : QStringList();
}

bool NewsExpandableTile::showsDescription() const {
    return _expanded && _showsDescription;
}

bool NewsExpandableTile::showsPlaceholder() const {
    return _expanded && _showsPlaceholder;
}

QString NewsExpandableTile::shownTitle() const {
    return _title->fullText();
}

QString NewsExpandableTile::shownTime() const {
    return _time->text();
}

void NewsExpandableTile::_toggleExpansion() {
    _expanded = !_expanded;
    if (_expanded) {
        buildContent();
        if (_onOpen)
            _onOpen();
        _chevCtrl->setDirection(QAbstractAnimation::Forward);
    } else {
        if (_details) {
            _details->hide();
            _details->deleteLater();
            _details = nullptr;
        }
        _chevCtrl->setDirection(QAbstractAnimation::Backward);
    }
    _chevCtrl->start();
    restyle();
}

void NewsExpandableTile::longPress() {
    if (_onLongPress)
        _onLongPress();
}

void NewsExpandableTile::refresh() {
    const bool polish = S::of(this).isPolish();
    _title->setFullText(_item.title.isEmpty() ? kNoTitle.of(polish) : _item.title);
    _time->setText(_item.formattedPublishedAt().value_or(kNoDate.of(polish)));
    if (_expanded)
        buildContent();
    restyle();
}

void NewsExpandableTile::restyle() {
    const bool unread = showsUnreadDot();
    _dot->setVisible(unread);
    _title->setStyleSheet(unread ? labelCss(OrvantaTheme::deskTextBright, 15, 700)
                                 : labelCss(OrvantaTheme::deskText.darker(115), 15, 500));
    setStyleSheet(
        QStringLiteral("QFrame#news_tile { background: %1; border: 1px solid %2; border-radius: 14px; }")
            .arg(OrvantaTheme::hex(OrvantaTheme::deskSurface), OrvantaTheme::rgba(cyan, _expanded ? 0.6 : 0.22)));
    QColor glow = cyan;
    glow.setAlphaF(_expanded ? 0.28 : 0.08);
    _glow->setLook({glow, _expanded ? 18.0 : 10.0, 0});
}

void NewsExpandableTile::buildContent() {
    if (_details) {
        _details->hide();
        _details->deleteLater();
    }
    _details = _buildNewsContent();
    _column->addWidget(_details);
}

QWidget *NewsExpandableTile::_buildNewsContent() {
    const bool polish = S::of(this).isPolish();
    auto *box = new QWidget(this);
    box->setObjectName(QStringLiteral("news_details"));
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(8);
    auto *divider = new QFrame(box);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(OrvantaTheme::hex(OrvantaTheme::deskBorder)));
    layout->addWidget(divider);

    _showsDescription = _item.about && !_item.about->isEmpty();
    _showsPlaceholder = !_item.about;
    if (_showsDescription) {
        layout->addWidget(plainLabel(kDescription.of(polish), labelCss(cyan, 13, 700), box));
        auto *accent = new QFrame(box);
        accent->setFixedSize(36, 2);
        accent->setStyleSheet(QStringLiteral("background: %1;").arg(OrvantaTheme::hex(cyan)));
        layout->addWidget(accent);
        QLabel *about =
            plainLabel(*_item.about, labelCss(OrvantaTheme::deskText, 14), box, QStringLiteral("news_about"));
        about->setWordWrap(true);
        layout->addWidget(about);
    } else if (_showsPlaceholder) {
        QLabel *placeholder = plainLabel(getPlaceholder(this), labelCss(OrvantaTheme::deskTextGrey, 13), box,
                                         QStringLiteral("news_placeholder"));
        placeholder->setWordWrap(true);
        layout->addWidget(placeholder);
    }
    _chips.clear();
    if (_item.hasNumbers())
        if (QWidget *numbers = _buildNumbersSection(box))
            layout->addWidget(numbers);
    return box;
}

QWidget *NewsExpandableTile::_buildNumbersSection(QWidget *parent) {
    const S &s = S::of(this);
    const struct {
        QString label;
        QString value;
        QColor colour;
    } figures[] = {
        {s.valueActual(), _item.number(ai_document::actual), OrvantaTheme::deskTextBright},
        {s.valueForecast(), _item.number(ai_document::forecast), OrvantaTheme::deskTextGrey},
        {s.valuePrevious(), _item.number(ai_document::previous), OrvantaTheme::deskTextGrey},
    };
    if (std::all_of(std::begin(figures), std::end(figures), [](const auto &f) { return f.value.isEmpty(); }))
        return nullptr;
    auto *section = new QWidget(parent);
    section->setObjectName(QStringLiteral("news_numbers"));
    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 6, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(plainLabel(kData.of(S::of(this).isPolish()), labelCss(cyan, 13, 700), section));
    auto *chips = new QWidget(section);
    auto *flow = new FlowLayout(chips, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const auto &f : figures) {
        if (f.value.isEmpty())
            continue;
        flow->addWidget(_buildDataChip(f.label, f.value, f.colour, chips));
        _chips.append(f.label + u' ' + f.value);
    }
    layout->addWidget(chips);
    return section;
}

QWidget *NewsExpandableTile::_buildDataChip(const QString &label, const QString &value, const QColor &colour,
                                            QWidget *parent) {
    auto *chip = new QFrame(parent);
    chip->setObjectName(QStringLiteral("news_chip"));
    chip->setStyleSheet(
        QStringLiteral("QFrame#news_chip { background: %1; border: 1px solid %2; border-radius: 10px; }")
            .arg(OrvantaTheme::hex(OrvantaTheme::deskRaised), OrvantaTheme::hex(OrvantaTheme::deskBorder)));
    auto *layout = new QVBoxLayout(chip);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(2);
    layout->addWidget(plainLabel(label, labelCss(OrvantaTheme::deskTextGrey, 11), chip));
    layout->addWidget(plainLabel(value, labelCss(colour, 15, 700), chip));
    return chip;
}

void NewsExpandableTile::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) {
        _longPressed = false;
        _pressTimer->start();
    }
    QFrame::mousePressEvent(event);
}

void NewsExpandableTile::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) {
        _pressTimer->stop();
        // A long press already did its work; only a short one opens or closes the tile.
        if (!_longPressed && rect().contains(event->position().toPoint()))
            _toggleExpansion();
        _longPressed = false;
    }
    QFrame::mouseReleaseEvent(event);
}

void NewsExpandableTile::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LocaleChange)
        refresh();
    QFrame::changeEvent(event);
}
