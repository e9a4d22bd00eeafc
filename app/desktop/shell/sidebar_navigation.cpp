#include "desktop/shell/sidebar_navigation.h"

#include "desktop/widgets/desktop_notification_bell.h"
#include "l10n/s.h"
#include "services/signals_service.h"
#include "ui/app_logo.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <utility>

namespace {

using Theme = OrvantaTheme;
const QColor &barBackground = Theme::deskSurface;
const QColor &barBorder = Theme::deskBorder;
const QColor &selectedTint = Theme::deskSelection;
const QColor &selectedIcon = Theme::deskAccentLight;
const QColor &selectedLabel = Theme::deskTextBright;
const QColor &idleGrey = Theme::deskTextGrey;
const QColor &liveRed = Theme::error;

QColor mix(const QColor &a, const QColor &b, double t) {
    return QColor::fromRgbF(
        float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
        float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

} // namespace

namespace shell_detail {

// The live marker: a small red circle whose glow pulses while it is shown.
class PulsingDot final : public QWidget {
public:
    static constexpr int dot = 8;
    static constexpr int box = 22;

    explicit PulsingDot(QWidget *parent) : QWidget(parent), _pulse(new QVariantAnimation(this)) {
        setObjectName(QStringLiteral("sidebar_live_dot"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(box, box);
        _pulse->setStartValue(0.0);
        _pulse->setKeyValueAt(0.5, 1.0);
        _pulse->setEndValue(0.0);
        _pulse->setDuration(2400); // 1200 ms forward, 1200 ms back
        _pulse->setEasingCurve(QEasingCurve::InOutSine);
        _pulse->setLoopCount(-1);
        connect(_pulse, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    }
    void setShown(bool shown) {
        setVisible(shown);
        if (shown)
            _pulse->start();
        else
            _pulse->stop();
    }
    bool isPulsing() const { return _pulse->state() == QAbstractAnimation::Running; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double t = _pulse->currentValue().isValid() ? _pulse->currentValue().toDouble() : 0.0;
        const QPointF c(box / 2.0, box / 2.0);
        QRadialGradient glow(c, box / 2.0);
        QColor inner = liveRed;
        inner.setAlphaF(float(0.25 + 0.45 * t));
        QColor outer = liveRed;
        outer.setAlphaF(0);
        glow.setColorAt(0.3, inner);
        glow.setColorAt(1.0, outer);
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        const double r = dot / 2.0 + 3 + 4 * t;
        p.drawEllipse(c, r, r);
        p.setBrush(liveRed);
        p.drawEllipse(c, dot / 2.0, dot / 2.0);
    }

private:
    QVariantAnimation *_pulse;
};

// One entry: icon and label, highlighted when selected; the signals entry follows the live list.
class SidebarItem final : public QAbstractButton {
public:
    static constexpr int iconSize = 20;

    SidebarItem(const QString &icon, int index, bool liveDot, QWidget *parent)
        : QAbstractButton(parent), _icon(icon), _index(index), _look(new QVariantAnimation(this)) {
        setObjectName(QStringLiteral("sidebar_item_%1").arg(index));
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(44);
        // Reached by Tab, not taken by a click: the shell keeps the focus its shortcuts need.
        setFocusPolicy(Qt::TabFocus);
        _look->setDuration(200);
        _look->setEasingCurve(QEasingCurve::InOutCubic);
        connect(_look, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            _selection = v.toDouble();
            update();
        });
        if (liveDot) {
            _dot = new PulsingDot(this);
            _dot->setShown(false);
            _signals = SignalsService::instance().getActiveRowsStream().listen(
                [this](const SignalsService::ActiveRows &rows) { setLive(!rows.isEmpty()); });
        }
    }

    int index() const { return _index; }
    bool isSelected() const { return _selected; }
    bool isLive() const { return _dot && !_dot->isHidden(); }

    void setLabel(const QString &label) {
        setText(label);
        setToolTip(label);
        update();
    }
    void setSelected(bool selected, bool animate) {
        if (selected == _selected && _initialised)
            return;
        _initialised = true;
        _selected = selected;
        _look->stop();
        if (animate) {
            _look->setStartValue(_selection);
            _look->setEndValue(selected ? 1.0 : 0.0);
            _look->start();
        } else {
            _selection = selected ? 1.0 : 0.0;
            update();
        }
    }
    void setCollapsed(bool collapsed) {
        _collapsed = collapsed;
        placeDot();
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF frame = QRectF(rect()).adjusted(8, 2, -8, -2);
        if (_selection > 0) {
            QColor fill = selectedTint;
            fill.setAlphaF(float(0.14 * _selection));
            QColor border = selectedTint;
            border.setAlphaF(float(0.40 * _selection));
            p.setPen(QPen(border, 1));
            p.setBrush(fill);
            p.drawRoundedRect(frame, 10, 10);
            if (!_collapsed) {
                QColor accent = selectedIcon;
                accent.setAlphaF(float(_selection));
                p.setPen(Qt::NoPen);
                p.setBrush(accent);
                p.drawRoundedRect(QRectF(frame.left() + 6, frame.center().y() - 9, 3, 18), 1.5, 1.5);
            }
        }
        if (hasFocus()) {
            p.setPen(QPen(selectedIcon, 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(frame, 10, 10);
        }
        const QRectF icon = iconRect();
        Icons::paint(p, _icon, icon, mix(idleGrey, selectedIcon, _selection));
        if (_collapsed)
            return;
        QFont f = font();
        f.setPixelSize(14);
        f.setWeight(_selected ? QFont::DemiBold : QFont::Medium);
        p.setFont(f);
        p.setPen(mix(idleGrey, selectedLabel, _selection));
        const QRectF textBox(icon.right() + 12, 0, frame.right() - icon.right() - 20, height());
        p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(f).elidedText(text(), Qt::ElideRight, int(textBox.width())));
    }
    void resizeEvent(QResizeEvent *event) override {
        QAbstractButton::resizeEvent(event);
        placeDot();
    }
    void keyPressEvent(QKeyEvent *event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            click();
        else
            QAbstractButton::keyPressEvent(event);
    }

private:
    QRectF iconRect() const {
        const double y = (height() - iconSize) / 2.0;
        const double x = _collapsed ? (width() - iconSize) / 2.0 : 26.0;
        return QRectF(x, y, iconSize, iconSize);
    }
    void placeDot() {
        if (!_dot)
            return;
        // The dot reaches 3 pixels beyond the icon's top and right edges.
        const QRectF icon = iconRect();
        const QPointF centre(icon.right() + 3 - PulsingDot::dot / 2.0, icon.top() - 3 + PulsingDot::dot / 2.0);
        _dot->move(int(centre.x() - PulsingDot::box / 2.0), int(centre.y() - PulsingDot::box / 2.0));
        _dot->raise();
    }
    void setLive(bool live) {
        if (live == isLive())
            return;
        _dot->setShown(live);
        placeDot();
    }

    QString _icon;
    int _index;
    bool _selected = false;
    bool _initialised = false;
    bool _collapsed = false;
    double _selection = 0.0;
    QVariantAnimation *_look;
    PulsingDot *_dot = nullptr;
    StreamSubscription _signals;
};

} // namespace shell_detail

using shell_detail::SidebarItem;

namespace {

struct EntrySpec {
    int index;
    const char *icon;
    QString (S::*label)() const;
};

const EntrySpec entrySpecs[] = {
    {0, "dashboard", &S::dashboardView},
    {1, "trending_up", &S::signalsView},
    {2, "analytics", &S::blogView},
    {3, "school", &S::educationView},
    {4, "groups", &S::socialView},
    {5, "menu_book", &S::journalView},
    {6, "waterfall_chart", &S::depthMapView},
    {7, "admin_panel_settings", &S::adminView},
};

} // namespace

SidebarNavigation::SidebarNavigation(std::function<void(int)> onItemSelected, std::function<void()> onToggleCollapse,
                                     QWidget *parent)
    : QWidget(parent)
    , _onItemSelected(std::move(onItemSelected))
    , _onToggleCollapse(std::move(onToggleCollapse))
    , _widthAnimation(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("sidebar_navigation"));
    setFixedWidth(expandedWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 16, 1, 12);
    column->setSpacing(0);

    // Brand mark.
    auto *brand = new QHBoxLayout;
    brand->setContentsMargins(18, 0, 12, 18);
    brand->setSpacing(10);
    _logo = new QLabel(this);
    _logo->setFixedSize(28, 28);
    _logo->setPixmap(app_logo::pixmap(28));
    brand->addWidget(_logo);
    _brandName = new QLabel(QStringLiteral("ORVANTA"), this);
    _brandName->setTextFormat(Qt::PlainText);
    _brandName->setObjectName(QStringLiteral("sidebar_brand"));
    _brandName->setStyleSheet(QStringLiteral("color: %1; font-size: 16px; font-weight: 800; letter-spacing: 2px;")
                                  .arg(Theme::hex(Theme::deskTextBright)));
    _brandName->setMinimumWidth(0);
    _brandName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    brand->addWidget(_brandName, 1);
    column->addLayout(brand);

    // Entries 0 to 7 in a scrollable list.
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *list = new QWidget;
    _entriesLayout = new QVBoxLayout(list);
    _entriesLayout->setContentsMargins(0, 0, 0, 0);
    _entriesLayout->setSpacing(2);
    _entriesLayout->addStretch();
    scroll->setWidget(list);
    column->addWidget(scroll, 1);

    auto *divider = new QFrame(this);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(Theme::hex(Theme::deskBorder)));
    column->addSpacing(8);
    column->addWidget(divider);
    column->addSpacing(8);

    _bell = new DesktopNotificationBell(_collapsed, this);
    column->addWidget(_bell);

    _profileEntry = new SidebarItem(QStringLiteral("person"), 8, false, this);
    connect(_profileEntry, &QAbstractButton::clicked, this, [this] { _onItemSelected(8); });
    column->addWidget(_profileEntry);

    _collapseButton = new QPushButton(this);
    _collapseButton->setObjectName(QStringLiteral("sidebar_collapse"));
    _collapseButton->setCursor(Qt::PointingHandCursor);
    _collapseButton->setFocusPolicy(Qt::TabFocus);
    _collapseButton->setFixedHeight(40);
    _collapseButton->setIconSize(QSize(18, 18));
    _collapseButton->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: transparent; border: none; font-size: 13px;"
                       " font-weight: 500; text-align: left; padding-left: 26px; }"
                       " QPushButton:hover, QPushButton:focus { color: %2; }")
            .arg(Theme::hex(Theme::deskTextGrey), Theme::hex(Theme::deskText)));
    connect(_collapseButton, &QPushButton::clicked, this, [this] { _onToggleCollapse(); });
    column->addSpacing(4);
    column->addWidget(_collapseButton);

    _widthAnimation->setDuration(widthAnimationMs);
    _widthAnimation->setEasingCurve(QEasingCurve::InOutCubic);
    connect(_widthAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { setFixedWidth(v.toInt()); });
}

SidebarNavigation::~SidebarNavigation() = default;

void SidebarNavigation::setState(int selectedIndex, bool collapsed, bool administrator, bool heatMapVisible) {
    const bool rightsChanged = !_built || administrator != _administrator || heatMapVisible != _heatMapVisible;
    const bool collapseChanged = !_built || collapsed != _collapsed;
    const bool animate = _built;
    _selectedIndex = selectedIndex;
    _collapsed = collapsed;
    _administrator = administrator;
    _heatMapVisible = heatMapVisible;
    if (rightsChanged)
        rebuildEntries();
    const S &s = S::of(this);
    for (SidebarItem *item : std::as_const(_entries)) {
        item->setLabel((s.*entrySpecs[item->index()].label)());
        item->setSelected(item->index() == selectedIndex, animate);
    }
    _profileEntry->setLabel(s.profileView());
    _profileEntry->setSelected(selectedIndex == 8, animate);
    if (collapseChanged)
        applyCollapsed(animate);
    else
        _collapseButton->setText(_collapsed ? QString() : s.collapseSidebar());
    _built = true;
}

void SidebarNavigation::rebuildEntries() {
    // Only entries whose presence changed are made or dropped: the signals entry (and its live
    // subscription) survives a change of rights.
    QList<int> wanted;
    for (const EntrySpec &spec : entrySpecs) {
        if (spec.index == 6 && !_heatMapVisible)
            continue;
        if (spec.index == 7 && !_administrator)
            continue;
        wanted.append(spec.index);
    }
    // One pass: an entry that goes is deleted only after its index has been read.
    QList<SidebarItem *> kept;
    for (SidebarItem *item : std::as_const(_entries)) {
        if (wanted.contains(item->index()))
            kept.append(item);
        else
            delete item;
    }
    _entries.clear();
    for (int index : wanted) {
        SidebarItem *item = nullptr;
        for (SidebarItem *k : kept)
            if (k->index() == index)
                item = k;
        if (!item) {
            item = new SidebarItem(QString::fromLatin1(entrySpecs[index].icon), index, index == 1, this);
            item->setCollapsed(_collapsed);
            connect(item, &QAbstractButton::clicked, this, [this, index] { _onItemSelected(index); });
        }
        _entries.append(item);
    }
    for (int i = 0; i < _entries.size(); ++i) {
        _entriesLayout->removeWidget(_entries[i]);
        _entriesLayout->insertWidget(i, _entries[i]);
    }
}

void SidebarNavigation::applyCollapsed(bool animate) {
    const S &s = S::of(this);
    _brandName->setVisible(!_collapsed);
    for (SidebarItem *item : std::as_const(_entries))
        item->setCollapsed(_collapsed);
    _profileEntry->setCollapsed(_collapsed);
    _bell->setCollapsed(_collapsed);
    _collapseButton->setIcon(Icons::icon(_collapsed ? QStringLiteral("chevron_right") : QStringLiteral("chevron_left"),
                                         Theme::deskTextGrey));
    _collapseButton->setText(_collapsed ? QString() : s.collapseSidebar());
    _collapseButton->setStyleSheet(_collapseButton->styleSheet().replace(
        QRegularExpression(QStringLiteral("padding-left: \\d+px;")),
        _collapsed ? QStringLiteral("padding-left: 22px;") : QStringLiteral("padding-left: 26px;")));
    const int target = _collapsed ? collapsedWidth : expandedWidth;
    _widthAnimation->stop();
    if (animate) {
        _widthAnimation->setStartValue(width());
        _widthAnimation->setEndValue(target);
        _widthAnimation->start();
    } else {
        setFixedWidth(target);
    }
}

QList<int> SidebarNavigation::entryIndexes() const {
    QList<int> out;
    for (SidebarItem *item : _entries)
        out.append(item->index());
    out.append(8);
    return out;
}

QWidget *SidebarNavigation::entry(int index) const {
    if (index == 8)
        return _profileEntry;
    for (SidebarItem *item : _entries)
        if (item->index() == index)
            return item;
    return nullptr;
}

bool SidebarNavigation::isHighlighted(int index) const {
    auto *item = static_cast<SidebarItem *>(entry(index));
    return item && item->isSelected();
}

bool SidebarNavigation::showsLiveDot() const {
    auto *item = static_cast<SidebarItem *>(entry(1));
    return item && item->isLive();
}

void SidebarNavigation::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LocaleChange && _built) {
        setState(_selectedIndex, _collapsed, _administrator, _heatMapVisible);
        _collapseButton->setText(_collapsed ? QString() : S::of(this).collapseSidebar());
    }
}

void SidebarNavigation::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), barBackground);
    p.fillRect(QRect(width() - 1, 0, 1, height()), barBorder);
}
