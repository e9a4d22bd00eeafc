#include "desktop/widgets/desktop_notification_bell.h"

#include "core/clock.h"
#include "core/detached.h"
#include "l10n/s.h"
#include "services/desktop_notification_service.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "widgets/clamped_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using Theme = OrvantaTheme;

DesktopNotificationService &service() {
    return DesktopNotificationService::instance();
}

// The settings view and its rows follow the operating system's language, like the notifications.
bool systemIsEnglish() {
    return service().currentLanguage() == u"en";
}

const S &texts(bool polish) {
    return S::forLanguage(polish ? u"pl" : u"en");
}

struct CategoryTexts {
    const char *icon;
    const char *labelPl;
    const char *labelEn;
    const char *descriptionPl;
    const char *descriptionEn;
};

CategoryTexts textsOf(NotifCategory category) {
    switch (category) {
    case NotifCategory::signals:
        return {"show_chart", "Sygnały tradingowe", "Trading signals", "Nowe, zaktualizowane, zamknięte",
                "New, updated, closed signals"};
    case NotifCategory::traderAnalyses:
        return {"analytics", "Analizy traderów", "Trader analyses", "Brastow, Velkofxor, AI",
                "Brastow, Velkofxor, AI analyses"};
    case NotifCategory::market:
        return {"public", "Rynek i makro", "Market & macro", "Przegląd, wiadomości, wydarzenia",
                "Daily overview, news, events"};
    case NotifCategory::blog:
        return {"article", "Blog", "Blog", "Wpisy darmowe i premium", "Free & premium posts"};
    case NotifCategory::chat:
        return {"chat_bubble", "Czat", "Chat", "Wiadomości czatu", "Chat messages"};
    case NotifCategory::other:
        return {"notifications", "Ogólne", "General", "Systemowe i manualne", "System & manual notifications"};
    }
    return {"notifications", "", "", "", ""};
}

QToolButton *iconButton(const QString &name, const QString &icon, QWidget *parent) {
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoRaise(true);
    button->setIcon(Icons::icon(icon, Theme::deskTextGrey));
    button->setIconSize(QSize(18, 18));
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 4px; }"
                                         " QToolButton:hover { background: %1; border-radius: 6px; }")
                              .arg(Theme::hex(Theme::deskBorder)));
    return button;
}

// A clickable row of the panel that lights up under the pointer and with the keyboard focus.
class PanelRow : public QAbstractButton {
public:
    explicit PanelRow(QWidget *parent) : QAbstractButton(parent) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }

protected:
    void paintHover(QPainter &p) const {
        if (underMouse() || hasFocus())
            p.fillRect(rect(), Theme::withAlpha(Theme::deskTextBright, 8));
    }
    void enterEvent(QEnterEvent *event) override {
        QAbstractButton::enterEvent(event);
        update();
    }
    void leaveEvent(QEvent *event) override {
        QAbstractButton::leaveEvent(event);
        update();
    }
};

// One entry of the list: a blue dot and tint while unread, the title, the body on up to two lines
// and the age at the right.
class NotificationTile final : public PanelRow {
public:
    NotificationTile(const DesktopNotification &notification, std::function<void()> onClose, QWidget *parent)
        : PanelRow(parent), _notification(notification), _onClose(std::move(onClose)) {
        setObjectName(QStringLiteral("notification_tile"));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 10, 14, 10);
        row->setSpacing(10);
        auto *dot = new QWidget(this);
        dot->setFixedSize(8, 8);
        dot->setObjectName(QStringLiteral("tile_unread_dot"));
        dot->setStyleSheet(
            notification.isRead
                ? QStringLiteral("background: transparent;")
                : QStringLiteral("background: %1; border-radius: 4px;").arg(Theme::hex(Theme::deskAccent)));
        row->addWidget(dot, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *title = new ClampedLabel(1, this);
        title->setObjectName(QStringLiteral("tile_title"));
        title->setFullText(notification.title);
        title->setStyleSheet(QStringLiteral("color: %1; font-size: 13px; font-weight: %2;")
                                 .arg(Theme::hex(Theme::deskTextBright), notification.isRead ? u"400" : u"600"));
        texts->addWidget(title);
        if (!notification.body.isEmpty()) {
            auto *body = new ClampedLabel(2, this);
            body->setObjectName(QStringLiteral("tile_body"));
            body->setFullText(notification.body);
            body->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(Theme::hex(Theme::deskTextGrey)));
            texts->addWidget(body);
        }
        row->addLayout(texts, 1);
        auto *age = new QLabel(DesktopNotificationBell::timeAgo(notification.createdAt, Clock::now()), this);
        age->setObjectName(QStringLiteral("tile_age"));
        age->setTextFormat(Qt::PlainText);
        age->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(Theme::hex(Theme::deskTextGrey)));
        row->addWidget(age, 0, Qt::AlignTop);
        connect(this, &QAbstractButton::clicked, this, [this] { open(); });
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        if (!_notification.isRead)
            p.fillRect(rect(), Theme::withAlpha(Theme::deskAccent, 15));
        paintHover(p);
    }

private:
    void open() {
        // Closing the panel destroys this tile; what the tap needs is copied first.
        const DesktopNotification notification = _notification;
        const auto onClose = _onClose;
        onClose();
        runDetached(service().handleNotificationTap(notification));
    }

    DesktopNotification _notification;
    std::function<void()> _onClose;
};

// One category of the settings view: icon, label with its description, and a switch. A click
// anywhere on the row flips it.
class CategoryToggle final : public PanelRow {
public:
    CategoryToggle(NotifCategory category, bool enabled, bool isEn, std::function<void(bool)> onChanged,
                   QWidget *parent)
        : PanelRow(parent), _texts(textsOf(category)), _isEn(isEn), _onChanged(std::move(onChanged)) {
        setObjectName(QStringLiteral("category_toggle_") + DesktopNotificationService::prefKey(category));
        setCheckable(true);
        setChecked(enabled);
        setFixedHeight(56);
        setText(label());
        connect(this, &QAbstractButton::clicked, this, [this](bool checked) { _onChanged(checked); });
    }

    QString label() const { return QString::fromUtf8(_isEn ? _texts.labelEn : _texts.labelPl); }
    QString description() const { return QString::fromUtf8(_isEn ? _texts.descriptionEn : _texts.descriptionPl); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool on = isChecked();
        paintHover(p);
        const QRectF icon(16, (height() - 20) / 2.0, 20, 20);
        Icons::paint(p, QString::fromLatin1(_texts.icon), icon, on ? Theme::deskAccent : Theme::deskTextFaint);

        const QRectF track(width() - 16 - 36, (height() - 20) / 2.0, 36, 20);
        const qreal textLeft = icon.right() + 12;
        const qreal textWidth = track.left() - 12 - textLeft;
        QFont labelFont = font();
        labelFont.setPixelSize(13);
        labelFont.setWeight(QFont::Medium);
        p.setFont(labelFont);
        p.setPen(on ? Theme::deskTextBright : Theme::deskTextGrey);
        p.drawText(QRectF(textLeft, 9, textWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(labelFont).elidedText(label(), Qt::ElideRight, int(textWidth)));
        QFont small = font();
        small.setPixelSize(11);
        p.setFont(small);
        p.setPen(on ? Theme::deskTextGrey : Theme::deskTextFaint);
        p.drawText(QRectF(textLeft, 29, textWidth, 16), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(small).elidedText(description(), Qt::ElideRight, int(textWidth)));

        p.setPen(Qt::NoPen);
        p.setBrush(on ? Theme::withAlpha(Theme::deskAccent, 140) : Theme::deskBorder);
        p.drawRoundedRect(track, 10, 10);
        const qreal d = track.height() - 4;
        p.setBrush(on ? Theme::deskTextBright : Theme::deskTextGrey);
        p.drawEllipse(QRectF(on ? track.right() - d - 2 : track.left() + 2, track.top() + 2, d, d));
    }

private:
    CategoryTexts _texts;
    bool _isEn;
    std::function<void(bool)> _onChanged;
};

} // namespace

namespace bell_detail {

// The floating panel: a header, a divider and either the list or the settings view.
class NotificationPanel final : public QWidget {
public:
    NotificationPanel(std::function<void()> onClose, QWidget *parent) : QWidget(parent), _onClose(std::move(onClose)) {
        setObjectName(QStringLiteral("notification_panel"));
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet(QStringLiteral("QWidget#notification_panel { background: %1; border: 1px solid %2;"
                                     " border-radius: 12px; }")
                          .arg(Theme::hex(Theme::deskSurface), Theme::hex(Theme::deskBorder)));
        setFixedWidth(DesktopNotificationBell::panelWidth);
        _column = new QVBoxLayout(this);
        _column->setContentsMargins(1, 1, 1, 1);
        _column->setSpacing(0);
        service().addListener([this] { rebuild(); }, this);
        rebuild();
    }

    bool showsSettings() const { return _showSettings; }

protected:
    // Clicks inside the panel stay here and never reach the layer that closes it.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override { event->accept(); }

private:
    void rebuild() {
        while (QLayoutItem *item = _column->takeAt(0)) {
            if (QWidget *w = item->widget())
                w->deleteLater();
            delete item;
        }
        _column->addWidget(buildHeader());
        auto *divider = new QFrame(this);
        divider->setFixedHeight(1);
        divider->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(Theme::hex(Theme::deskBorder)));
        _column->addWidget(divider);
        QWidget *content = _showSettings ? buildSettings() : buildList();
        _column->addWidget(content, 1);
        const int wanted = 52 + 1 + _contentHeight + 2;
        setFixedHeight(std::min(DesktopNotificationBell::panelMaxHeight, wanted));
    }

    QWidget *buildHeader() {
        const S &s = S::of(this);
        const bool en = systemIsEnglish();
        auto *header = new QWidget(this);
        header->setFixedHeight(52);
        auto *row = new QHBoxLayout(header);
        row->setContentsMargins(14, 0, 10, 0);
        row->setSpacing(6);
        if (_showSettings) {
            auto *back = iconButton(QStringLiteral("notification_panel_back"), QStringLiteral("arrow_back"), header);
            connect(back, &QToolButton::clicked, this, [this] { setShowSettings(false); });
            row->addWidget(back);
        }
        auto *title = new QLabel(
            _showSettings ? texts(!en).notificationBellNotificationSettings() : s.notificationsBell(), header);
        title->setObjectName(QStringLiteral("notification_panel_title"));
        title->setTextFormat(Qt::PlainText);
        title->setStyleSheet(
            QStringLiteral("color: %1; font-size: 15px; font-weight: 600;").arg(Theme::hex(Theme::deskTextBright)));
        row->addWidget(title, 1);
        if (!_showSettings) {
            if (service().unreadCount() > 0) {
                auto *markAll = new QPushButton(s.markAllNotificationsRead(), header);
                markAll->setObjectName(QStringLiteral("notification_mark_all_read"));
                markAll->setCursor(Qt::PointingHandCursor);
                markAll->setFlat(true);
                markAll->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; font-size: 12px;"
                                                      " padding: 4px 6px; } QPushButton:hover { color: %2; }")
                                           .arg(Theme::hex(Theme::deskAccent), Theme::hex(Theme::deskAccentLight)));
                connect(markAll, &QPushButton::clicked, this, [] { service().markAllRead(); });
                row->addWidget(markAll);
            }
            auto *settings =
                iconButton(QStringLiteral("notification_panel_settings"), QStringLiteral("settings"), header);
            settings->setToolTip(texts(!en).notificationBellSettings());
            connect(settings, &QToolButton::clicked, this, [this] { setShowSettings(true); });
            row->addWidget(settings);
        }
        auto *close = iconButton(QStringLiteral("notification_panel_close"), QStringLiteral("close"), header);
        connect(close, &QToolButton::clicked, this, [this] { _onClose(); });
        row->addWidget(close);
        return header;
    }

    QWidget *buildList() {
        const QList<DesktopNotification> &all = service().notifications();
        if (all.isEmpty()) {
            auto *empty = new QWidget(this);
            empty->setObjectName(QStringLiteral("notification_panel_empty"));
            auto *column = new QVBoxLayout(empty);
            column->setContentsMargins(0, 36, 0, 36);
            column->setSpacing(10);
            column->addWidget(Icons::label(QStringLiteral("notifications_off"), 36, Theme::deskTextFaint, empty), 0,
                              Qt::AlignHCenter);
            auto *text = new QLabel(S::of(this).noNotifications(), empty);
            text->setTextFormat(Qt::PlainText);
            text->setStyleSheet(QStringLiteral("color: %1; font-size: 13px;").arg(Theme::hex(Theme::deskTextGrey)));
            column->addWidget(text, 0, Qt::AlignHCenter);
            _contentHeight = empty->sizeHint().height();
            return empty;
        }
        auto *scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("notification_panel_list"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setStyleSheet(
            QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
        auto *list = new QWidget;
        auto *column = new QVBoxLayout(list);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        for (const DesktopNotification &notification : all)
            column->addWidget(new NotificationTile(notification, _onClose, list));
        column->addStretch();
        scroll->setWidget(list);
        list->setFixedWidth(DesktopNotificationBell::panelWidth - 2);
        _contentHeight = list->sizeHint().height();
        return scroll;
    }

    QWidget *buildSettings() {
        const bool en = systemIsEnglish();
        auto *view = new QWidget(this);
        view->setObjectName(QStringLiteral("notification_settings_view"));
        auto *column = new QVBoxLayout(view);
        column->setContentsMargins(0, 12, 0, 8);
        column->setSpacing(0);
        auto *description = new QLabel(texts(!en).notificationBellChooseWhichNotificationsYouWant(), view);
        description->setObjectName(QStringLiteral("notification_settings_description"));
        description->setTextFormat(Qt::PlainText);
        description->setWordWrap(true);
        description->setContentsMargins(16, 0, 16, 8);
        description->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(Theme::hex(Theme::deskTextGrey)));
        column->addWidget(description);
        const QMap<NotifCategory, bool> enabled = service().categoryEnabled();
        for (NotifCategory category : DesktopNotificationService::categories()) {
            column->addWidget(new CategoryToggle(
                category, enabled.value(category, true), en,
                [category](bool value) { runDetached(service().setCategoryEnabled(category, value)); }, view));
        }
        _contentHeight = view->sizeHint().height();
        return view;
    }

    void setShowSettings(bool show) {
        _showSettings = show;
        rebuild();
    }

    std::function<void()> _onClose;
    QVBoxLayout *_column;
    bool _showSettings = false;
    int _contentHeight = 0;
};

// The layer over the whole window that holds the panel; a click on it, outside the panel,
// closes the panel.
class PanelLayer final : public QWidget {
public:
    PanelLayer(DesktopNotificationBell *bell, std::function<void()> onClose)
        : QWidget(bell->window()), _bell(bell), _onClose(std::move(onClose)) {
        setObjectName(QStringLiteral("notification_panel_layer"));
        setAttribute(Qt::WA_NoSystemBackground);
        window()->installEventFilter(this);
        setGeometry(window()->rect());
        _panel = new NotificationPanel(_onClose, this);
        _panel->installEventFilter(this);
        reposition();
        raise();
        QWidget::show();
    }

    NotificationPanel *panel() const { return _panel; }

    // The panel's bottom-left corner sits at the bell's bottom-right corner, 8 pixels further right.
    void reposition() {
        if (!_bell || !_panel)
            return;
        const QPoint corner = _bell->mapTo(window(), QPoint(_bell->width(), _bell->height()));
        const int x = corner.x() + DesktopNotificationBell::panelGap;
        const int y = std::max(8, corner.y() - _panel->height());
        _panel->move(x, y);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Resize) {
            if (watched == window())
                setGeometry(window()->rect());
            if (watched == window() || watched == _panel)
                reposition();
        }
        return QWidget::eventFilter(watched, event);
    }
    void mousePressEvent(QMouseEvent *event) override {
        event->accept();
        _onClose();
    }

private:
    QPointer<DesktopNotificationBell> _bell;
    std::function<void()> _onClose;
    NotificationPanel *_panel;
};

} // namespace bell_detail

using bell_detail::PanelLayer;

DesktopNotificationBell::DesktopNotificationBell(bool collapsed, QWidget *parent)
    : QAbstractButton(parent), _collapsed(collapsed) {
    setObjectName(QStringLiteral("desktop_notification_bell"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFixedHeight(44);
    setText(S::of(this).notificationsBell());
    setToolTip(text());
    service().addListener([this] { update(); }, this);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (isPanelShown())
            hidePanel();
        else
            showPanel();
    });
}

DesktopNotificationBell::~DesktopNotificationBell() {
    if (_layer)
        delete _layer.data();
}

void DesktopNotificationBell::setCollapsed(bool collapsed) {
    if (collapsed == _collapsed)
        return;
    _collapsed = collapsed;
    update();
}

bool DesktopNotificationBell::isPanelShown() const {
    return _layer != nullptr;
}

QWidget *DesktopNotificationBell::panel() const {
    return _layer ? _layer->panel() : nullptr;
}

void DesktopNotificationBell::showPanel() {
    if (_layer)
        return;
    QPointer<DesktopNotificationBell> self(this);
    _layer = new PanelLayer(this, [self] {
        if (self)
            self->hidePanel();
    });
    update();
}

void DesktopNotificationBell::hidePanel() {
    if (!_layer)
        return;
    // Later: the request comes from inside the panel (its close button, a tile, the layer itself).
    _layer->hide();
    _layer->deleteLater();
    _layer.clear();
    update();
}

QString DesktopNotificationBell::badgeText(int unread) {
    if (unread <= 0)
        return {};
    return unread < 10 ? QString::number(unread) : QStringLiteral("9+");
}

QString DesktopNotificationBell::badgeText() const {
    return badgeText(service().unreadCount());
}

QString DesktopNotificationBell::timeAgo(const QDateTime &createdAt, const QDateTime &now) {
    const qint64 seconds = createdAt.msecsTo(now) / 1000;
    if (seconds < 60)
        return QString::number(seconds) + u's';
    const qint64 minutes = seconds / 60;
    if (minutes < 60)
        return QString::number(minutes) + u'm';
    const qint64 hours = minutes / 60;
    if (hours < 24)
        return QString::number(hours) + u'h';
    return QString::number(hours / 24) + u'd';
}

QSize DesktopNotificationBell::sizeHint() const {
    return QSize(_collapsed ? 64 : 210, 44);
}

void DesktopNotificationBell::changeEvent(QEvent *event) {
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::LocaleChange) {
        setText(S::of(this).notificationsBell());
        setToolTip(text());
    }
}

void DesktopNotificationBell::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool open = isPanelShown();
    const QRectF frame = QRectF(rect()).adjusted(8, 2, -8, -2);
    if (underMouse() || hasFocus()) {
        p.setPen(hasFocus() ? QPen(Theme::deskAccentLight, 1.5) : Qt::NoPen);
        p.setBrush(Theme::withAlpha(Theme::deskTextBright, 10));
        p.drawRoundedRect(frame, 10, 10);
    }
    constexpr int iconSize = 20;
    const double x = _collapsed ? (width() - iconSize) / 2.0 : 26.0;
    const QRectF icon(x, (height() - iconSize) / 2.0, iconSize, iconSize);
    Icons::paint(p, QStringLiteral("notifications"), icon, open ? Theme::deskAccent : Theme::deskTextGrey);

    const QString badge = badgeText();
    if (!badge.isEmpty()) {
        QFont f = font();
        f.setPixelSize(9);
        f.setWeight(QFont::Bold);
        const qreal w = std::max<qreal>(16, QFontMetrics(f).horizontalAdvance(badge) + 8);
        const QRectF pill(icon.right() - w / 2 + 2, icon.top() - 7, w, 16);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::error);
        p.drawRoundedRect(pill, 8, 8);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(pill, Qt::AlignCenter, badge);
    }
    if (_collapsed)
        return;
    QFont f = font();
    f.setPixelSize(14);
    f.setWeight(open ? QFont::DemiBold : QFont::Medium);
    p.setFont(f);
    p.setPen(open ? Theme::deskTextBright : Theme::deskTextGrey);
    const QRectF textBox(icon.right() + 12, 0, frame.right() - icon.right() - 20, height());
    p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(f).elidedText(text(), Qt::ElideRight, int(textBox.width())));
}

void DesktopNotificationBell::enterEvent(QEnterEvent *event) {
    QAbstractButton::enterEvent(event);
    update();
}

void DesktopNotificationBell::leaveEvent(QEvent *event) {
    QAbstractButton::leaveEvent(event);
    update();
}

void DesktopNotificationBell::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        click();
    else
        QAbstractButton::keyPressEvent(event);
}
