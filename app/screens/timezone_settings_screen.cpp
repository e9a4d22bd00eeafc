#include "screens/timezone_settings_screen.h"

#include "l10n/s.h"
#include "providers/locale_provider.h"
#include "providers/timezone_provider.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "toolkit/provider.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "widgets/premium_screen_header.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QScrollBar>
#include <QSet>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

namespace {

using Theme = OrvantaTheme;
const QColor &cyan = Theme::primary;

enum Role { ZoneRole = Qt::UserRole, SubtitleRole, BadgeRole, SelectedRole };

// Paints one tile: a radio mark (filled when selected), the title with its offset badge and the
// IANA name under it; a selected tile is highlighted with the accent and a thicker border.
class TileDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return QSize(0, 64); }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        const bool selected = index.data(SelectedRole).toBool();
        const QRectF tile = QRectF(option.rect).adjusted(1, 4, -1, -4);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        QColor tint = cyan;
        tint.setAlpha(26);
        p->setPen(selected ? QPen(cyan, 2) : QPen(Theme::fieldBorder, 1));
        p->setBrush(selected ? tint : Theme::surface);
        p->drawRoundedRect(tile, 12, 12);

        const QPointF mark(tile.left() + 25, tile.center().y());
        p->setPen(QPen(selected ? cyan : Theme::textDisabled, 2));
        p->setBrush(Qt::NoBrush);
        p->drawEllipse(mark, 9, 9);
        if (selected) {
            p->setPen(Qt::NoPen);
            p->setBrush(cyan);
            p->drawEllipse(mark, 5, 5);
        }

        QFont titleFont = option.font;
        titleFont.setPixelSize(15);
        titleFont.setWeight(QFont::DemiBold);
        const QString title = index.data(Qt::DisplayRole).toString();
        const QFontMetrics titleMetrics(titleFont);
        const qreal x = tile.left() + 48;
        p->setFont(titleFont);
        p->setPen(selected ? cyan : Theme::textPrimary);
        const QRectF titleBox(x, tile.top() + 9, tile.width() - 60, titleMetrics.height());
        const QString shownTitle = titleMetrics.elidedText(title, Qt::ElideRight, int(titleBox.width() - 90));
        p->drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter, shownTitle);

        const QString badge = index.data(BadgeRole).toString();
        if (!badge.isEmpty()) {
            QFont badgeFont = option.font;
            badgeFont.setPixelSize(11);
            const QFontMetrics bm(badgeFont);
            const QRectF badgeBox(x + titleMetrics.horizontalAdvance(shownTitle) + 8, titleBox.top() + 1,
                                  bm.horizontalAdvance(badge) + 12, titleMetrics.height() - 2);
            p->setPen(Qt::NoPen);
            QColor badgeFill = cyan;
            badgeFill.setAlpha(31);
            p->setBrush(badgeFill);
            p->drawRoundedRect(badgeBox, 6, 6);
            p->setFont(badgeFont);
            p->setPen(cyan);
            p->drawText(badgeBox, Qt::AlignCenter, badge);
        }

        QFont subFont = option.font;
        subFont.setPixelSize(12);
        p->setFont(subFont);
        p->setPen(Theme::textSecondary);
        p->drawText(QRectF(x, titleBox.bottom() + 2, tile.width() - 60, 18), Qt::AlignLeft | Qt::AlignVCenter,
                    index.data(SubtitleRole).toString());
        p->restore();
    }
};

QString languageOf(const QWidget *w) {
    return LocaleProvider::effectiveLanguageCode(w);
}

} // namespace

TimezoneSettingsScreen::TimezoneSettingsScreen(QWidget *parent) : QWidget(parent), _views(new QStackedLayout) {
    setObjectName(QStringLiteral("timezone_settings"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(Theme::css(QStringLiteral("QWidget#timezone_settings { background: @screenBackground; }")));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _header = new PremiumScreenHeader(QString(), this, Icons::icon(QStringLiteral("schedule"), Theme::appBarAccent));
    layout->addWidget(_header);
    layout->addLayout(_views);

    auto *loading = new QWidget(this);
    auto *loadingLayout = new QVBoxLayout(loading);
    auto *progress = new QProgressBar(loading);
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedSize(160, 6);
    loadingLayout->addWidget(progress, 0, Qt::AlignCenter);
    _views->addWidget(loading);

    _content = new QWidget(this);
    auto *content = new QVBoxLayout(_content);
    content->setContentsMargins(16, 16, 16, 0);
    content->setSpacing(12);
    auto *infoBox = new QFrame(_content);
    infoBox->setObjectName(QStringLiteral("tz_info"));
    infoBox->setStyleSheet(Theme::css(QStringLiteral(
        "QFrame#tz_info { background: @primary/0.08; border: 1px solid @primary/0.3; border-radius: 12px; }")));
    auto *infoRow = new QHBoxLayout(infoBox);
    auto *infoIcon = new QLabel(infoBox);
    infoIcon->setPixmap(Icons::pixmap(QStringLiteral("info"), 20, cyan));
    infoRow->addWidget(infoIcon, 0, Qt::AlignTop);
    _infoText = new QLabel(infoBox);
    _infoText->setTextFormat(Qt::PlainText);
    _infoText->setWordWrap(true);
    _infoText->setStyleSheet(Theme::textCss(Theme::Text::Label) +
                             u"font-weight: 400; border: none; background: transparent;");
    infoRow->addWidget(_infoText, 1);
    content->addWidget(infoBox);

    _search = new QLineEdit(_content);
    _search->setObjectName(QStringLiteral("tz_search"));
    _search->setClearButtonEnabled(true); // a clear button while it holds text
    _search->addAction(Icons::icon(QStringLiteral("search"), Theme::textDisabled), QLineEdit::LeadingPosition);
    connect(_search, &QLineEdit::textChanged, this, &TimezoneSettingsScreen::filterTimezones);
    content->addWidget(_search);

    _list = new QListWidget(_content);
    _list->setObjectName(QStringLiteral("tz_list"));
    _list->setFrameShape(QFrame::NoFrame);
    _list->setSelectionMode(QAbstractItemView::NoSelection);
    _list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _list->setStyleSheet(
        QStringLiteral("QListWidget { background: transparent; } QListWidget::item { border: none; }"));
    _list->setItemDelegate(new TileDelegate(_list));
    _list->setUniformItemSizes(true);
    connect(_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        const QVariant zone = item->data(ZoneRole);
        selectTimezone(zone.isValid() ? std::optional<QString>(zone.toString()) : std::nullopt);
    });
    content->addWidget(_list, 1);
    _views->addWidget(_content);
    retranslate();

    loadSelectedTimezone();
    // After the first frame: the zone list.
    QTimer::singleShot(0, this, &TimezoneSettingsScreen::loadAllTimezones);
}

TimezoneSettingsScreen::~TimezoneSettingsScreen() = default;

void TimezoneSettingsScreen::retranslate() {
    const S &s = S::of(this);
    _header->setTitle(s.timezone());
    _infoText->setText(s.datesShownInSelectedTimeZone());
    _search->setPlaceholderText(s.searchTimeZone());
    rebuildList();
}

void TimezoneSettingsScreen::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LocaleChange && _infoText)
        retranslate();
    QWidget::changeEvent(event);
}

QCoro::Task<> TimezoneSettingsScreen::loadSelectedTimezone() {
    QPointer<TimezoneSettingsScreen> self(this);
    _loading = true;
    _views->setCurrentIndex(0);
    const auto zone = co_await TimezoneService::getSelectedTimezoneAsync();
    if (!self)
        co_return;
    _selected = zone;
    _loading = false;
    _views->setCurrentWidget(_content);
    rebuildList();
}

void TimezoneSettingsScreen::loadAllTimezones() {
    QList<TimezoneRow> rows;
    try {
        rows = TimezoneService::getAllTimezones(languageOf(this));
    } catch (const std::exception &) {
        rows = TimezoneService::getAllTimezones(QStringLiteral("en"));
    }
    _allTimezones = rows;
    _shownTimezones = rows;
    filterTimezones();
}

void TimezoneSettingsScreen::filterTimezones() {
    const QString q = _search->text().toLower();
    _shownTimezones.clear();
    for (const TimezoneRow &row : std::as_const(_allTimezones))
        if (q.isEmpty() || row.name.toLower().contains(q) || row.display.toLower().contains(q))
            _shownTimezones.append(row);
    rebuildList();
}

void TimezoneSettingsScreen::rebuildList() {
    if (!_list)
        return;
    const S &s = S::of(this);
    // Items are made once per load; the search only hides and shows them.
    if (_list->count() != _allTimezones.size() + 1) {
        _list->clear();
        auto *device = new QListWidgetItem(s.defaultDevice(), _list);
        device->setData(SubtitleRole, s.usesDeviceTimezone());
        for (const TimezoneRow &row : std::as_const(_allTimezones)) {
            auto *item = new QListWidgetItem(row.display, _list);
            item->setData(ZoneRole, row.name);
            item->setData(SubtitleRole, row.name);
            item->setData(BadgeRole, TimezoneService::getTimezoneOffset(row.name));
        }
    }
    QSet<QString> shown;
    for (const TimezoneRow &row : std::as_const(_shownTimezones))
        shown.insert(row.name);
    QListWidgetItem *device = _list->item(0);
    device->setText(s.defaultDevice());
    device->setData(SubtitleRole, s.usesDeviceTimezone());
    device->setData(SelectedRole, !_selected.has_value());
    for (int i = 1; i < _list->count(); ++i) {
        QListWidgetItem *item = _list->item(i);
        const QString name = item->data(ZoneRole).toString();
        item->setHidden(!shown.contains(name)); // the device option is never hidden
        item->setData(SelectedRole, _selected && *_selected == name);
    }
}

int TimezoneSettingsScreen::visibleRowCount() const {
    int count = 0;
    for (int i = 0; i < _list->count(); ++i)
        if (!_list->item(i)->isHidden())
            ++count;
    return count;
}

QStringList TimezoneSettingsScreen::shownZoneNames() const {
    QStringList names;
    for (const TimezoneRow &row : _shownTimezones)
        names << row.name;
    return names;
}

QCoro::Task<> TimezoneSettingsScreen::selectTimezone(std::optional<QString> zone) {
    QPointer<TimezoneSettingsScreen> self(this);
    QWidget *window = this->window();
    QPointer<QWidget> windowGuard(window);
    if (auto *provider = Provider::maybeOf<TimezoneProvider>(this))
        co_await provider->setTimezone(zone);
    else
        co_await TimezoneService::setSelectedTimezone(zone);
    if (!self)
        co_return;
    _selected = zone;
    const S &s = S::of(this);
    const QString text = zone ? s.timezoneChangedTo(TimezoneService::getTimezoneDisplayName(*zone, languageOf(this)))
                              : s.usingDeviceDefaultTimeZone();
    SnackBarOptions options;
    options.background = OrvantaTheme::secondary;
    options.foreground = Qt::black;
    options.durationMs = 2000;
    SnackBar::show(this, text, options);
    if (Navigator *nav = Navigator::maybeOf(this))
        nav->maybePop();
}
