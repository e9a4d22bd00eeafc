/*
 * Shows a dialog in which a user switches notifications on or off per chat channel. The
 * constructor builds the header and a stack that starts on a spinner, then starts a detached load;
 * when the stored settings arrive, the rows are built and the stack turns to the scroll area. A
 * flipped switch goes through updateSetting() to saveSetting(), which changes the local map first,
 * redraws, waits for the service and puts the old value back on an exception. The rows are rebuilt
 * whole from `_settings` and `_saving`, so both must be up to date before rebuildRows() runs.
 */
#include "features/chat/chat_notifications_modal.h"

#include "core/detached.h"
#include "l10n/s.h"
#include "services/chat_notifications_service.h"
#include "toolkit/overlays.h"
#include "ui/icons.h"
#include "ui/opaque_viewport.h"
#include "ui/orvanta_theme.h"
#include "ui/plain_label.h"
#include "widgets/progress_ring.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

struct ChannelLook {
    QString icon;
    QColor colour;
};

// Matches the exact channel key; a key without a branch here still gets a row, with the plain chat
// bubble in the primary text colour.
ChannelLook channelLook(const QString &key) {
    if (key == u"ogloszenia")
        return {QStringLiteral("campaign"), OrvantaTheme::orange};
    if (key == u"dyskusja_free")
        return {QStringLiteral("forum"), OrvantaTheme::channelFreeDiscussion};
    if (key == u"analizy")
        return {QStringLiteral("analytics"), OrvantaTheme::primary};
    if (key == u"community")
        return {QStringLiteral("chat_bubble"), OrvantaTheme::secondary};
    if (key == u"velko_tradingroom")
        return {QStringLiteral("show_chart"), OrvantaTheme::primary};
    if (key == u"brastow_tradingroom")
        return {QStringLiteral("chat_bubble_outline"), OrvantaTheme::purple};
    if (key == u"orvanta_ai_tradingroom")
        return {QStringLiteral("smart_toy"), OrvantaTheme::secondary};
    return {QStringLiteral("chat_bubble"), OrvantaTheme::textPrimary};
}

// A sliding on/off switch: on is the accent track with the thumb at the right.
class ChannelSwitch final : public QAbstractButton {
public:
    explicit ChannelSwitch(QWidget *parent) : QAbstractButton(parent) {
        // Checkable, so that a click flips the state and emits toggled(), the signal the rows
        // listen to.
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(46, 26);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // At 46 x 26 the track is 44 x 20, so half its height gives fully round ends of radius 10.
        const QRectF track = QRectF(rect()).adjusted(1, 3, -1, -3);
        p.setPen(Qt::NoPen);
        p.setBrush(isChecked() ? OrvantaTheme::withAlpha(OrvantaTheme::primary, 128) : OrvantaTheme::disabledFill);
        p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
        const qreal d = height() - 4;
        // The thumb is 22 px wide: off it starts at x = 2, on at 46 - 22 - 2 = 22, which leaves
        // the same 2-px gap on either side.
        const qreal x = isChecked() ? width() - d - 2 : 2;
        p.setBrush(isChecked() ? OrvantaTheme::primary : OrvantaTheme::textSecondary);
        p.drawEllipse(QRectF(x, 2, d, d));
    }
};

// The 48-px tile of a channel's icon.
class ChannelTile final : public QWidget {
public:
    ChannelTile(ChannelLook look, QWidget *parent) : QWidget(parent), _look(std::move(look)) { setFixedSize(48, 48); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The half-pixel inset centres the 1-px outline on whole pixels and keeps it from being
        // cut off at the widget's edge.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        p.fillPath(path, OrvantaTheme::withAlpha(_look.colour, 51));
        p.setPen(QPen(OrvantaTheme::withAlpha(_look.colour, 128), 1));
        p.drawPath(path);
        Icons::paint(p, _look.icon, QRectF(12, 12, 24, 24), _look.colour);
    }

private:
    ChannelLook _look;
};

} // namespace

ChatNotificationsModal::ChatNotificationsModal(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("chat_notifications_modal"));
    // A QWidget subclass doesn't paint a style sheet background by itself; this attribute makes it
    // do so. The object name in the selector keeps the border and fill off the child widgets.
    setAttribute(Qt::WA_StyledBackground);
    setMaximumSize(maxWidth, maxHeight);
    setStyleSheet(OrvantaTheme::css(QStringLiteral(
        "QWidget#chat_notifications_modal { background: @deskSurface; border: 1px solid @deskBorder;"
        " border-radius: 16px; }")));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(12);
    column->addWidget(buildHeader());

    _stack = new QStackedWidget(this);
    auto *spinner = new ProgressRing(28, _stack);
    spinner->setObjectName(QStringLiteral("notifications_spinner"));
    spinner->setColour(OrvantaTheme::primary);
    // The first widget added to a stack is its current one, so the spinner shows until
    // loadSettings() switches to the scroll area.
    _stack->addWidget(spinner);
    _scroll = new QScrollArea(_stack);
    _scroll->setObjectName(QStringLiteral("notifications_scroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fillViewport(_scroll, OrvantaTheme::deskSurface);
    _stack->addWidget(_scroll);
    column->addWidget(_stack, 1);
    resize(maxWidth, maxHeight);

    // Comes last because the coroutine runs at once up to its first suspension, and what follows
    // its wait uses `_scroll` and `_stack`.
    runDetached(loadSettings(QPointer<ChatNotificationsModal>(this)));
}

QWidget *ChatNotificationsModal::buildHeader() {
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto *bell = new QLabel(header);
    bell->setPixmap(Icons::pixmap(QStringLiteral("notifications"), 22, OrvantaTheme::primary));
    row->addWidget(bell);
    auto *title = new QLabel(header);
    title->setObjectName(QStringLiteral("notifications_title"));
    title->setTextFormat(Qt::PlainText);
    title->setStyleSheet(labelCss(OrvantaTheme::textPrimary, 17, 700));
    // The title's own width is ignored, so a long translation can't widen the dialog; the tooltip
    // still carries the full text.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    const QString text = S::of(this).chatNotificationsTitle();
    title->setText(text);
    title->setToolTip(text);
    row->addWidget(title, 1);
    auto *close = new QPushButton(header);
    close->setObjectName(QStringLiteral("notifications_close"));
    close->setIcon(Icons::icon(QStringLiteral("close"), OrvantaTheme::textPrimary));
    close->setFixedSize(32, 32);
    close->setCursor(Qt::PointingHandCursor);
    close->setFlat(true);
    close->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; }"));
    connect(close, &QPushButton::clicked, this, [this] { closeBarrierDialog(this); });
    row->addWidget(close);
    return header;
}

// Null for an unknown key, before the first load and while a save shows spinners. Each rebuild
// replaces the switches, so don't keep the pointer.
QAbstractButton *ChatNotificationsModal::switchOf(const QString &channelKey) const {
    return _switches.value(channelKey, nullptr);
}

// Takes a QPointer because the dialog may be closed and deleted during the wait; nothing of it may
// be touched afterwards before that check.
QCoro::Task<> ChatNotificationsModal::loadSettings(QPointer<ChatNotificationsModal> self) {
    const ChatNotificationsService::Settings settings = co_await ChatNotificationsService::getMuteSettings();
    if (!self)
        co_return;
    self->_settings.clear();
    for (const auto &[key, muted] : settings)
        self->_settings.insert(key, muted);
    self->_loading = false;
    self->rebuildRows();
    self->_stack->setCurrentWidget(self->_scroll);
    Q_EMIT self->loaded();
}

// One save at a time: a second change during a save is dropped, not queued.
void ChatNotificationsModal::updateSetting(const QString &channelKey, bool muted) {
    if (_saving)
        return;
    runDetached(saveSetting(QPointer<ChatNotificationsModal>(this), channelKey, muted));
}

// The key is taken by value: the caller's reference may lead into the switch's own connection,
// which goes away with the old row while this coroutine still waits.
QCoro::Task<> ChatNotificationsModal::saveSetting(QPointer<ChatNotificationsModal> self, QString channelKey,
                                                  bool muted) {
    if (!self)
        co_return;
    // Read before the insert below, or the rollback would restore the new value.
    const bool previous = self->isMuted(channelKey);
    // Set before the rebuild, which then draws spinners in place of the switches.
    self->_saving = true;
    self->_settings.insert(channelKey, muted);
    self->rebuildRows();
    try {
        co_await ChatNotificationsService::updateMuteSetting(channelKey, muted);
    } catch (const std::exception &e) {
        // The wait may also end in an exception after the dialog is gone, so the pointer is
        // checked here as well.
        if (self) {
            self->_settings.insert(channelKey, previous);
            SnackBar::showError(self, S::of(self).chatNotificationsSaveError(QString::fromUtf8(e.what())));
        }
    }
    if (!self)
        co_return;
    // Reached after success and after a caught failure alike, so saved() means that the attempt is
    // over. Clearing the flag first lets the rebuild bring the switches back, in the old position
    // if the save failed.
    self->_saving = false;
    self->rebuildRows();
    Q_EMIT self->saved();
}

void ChatNotificationsModal::rebuildRows() {
    // Taken while the old rows are still in place and set again at the end, so that a toggle
    // doesn't throw the list back to the top.
    const int scrolled = _scroll->verticalScrollBar() ? _scroll->verticalScrollBar()->value() : 0;
    // The pointers belong to the rows about to be deleted.
    _switches.clear();
    // Later: the switch whose toggle led here is still delivering its signal.
    if (QWidget *old = _scroll->takeWidget())
        old->deleteLater();
    // Has no parent yet; the scroll area takes ownership in setWidget() below.
    _rows = new QWidget;
    _rows->setObjectName(QStringLiteral("notifications_rows"));
    _rowsLayout = new QVBoxLayout(_rows);
    _rowsLayout->setContentsMargins(0, 0, 6, 0);
    _rowsLayout->setSpacing(10);

    auto *info = new QWidget(_rows);
    info->setObjectName(QStringLiteral("notifications_info"));
    info->setAttribute(Qt::WA_StyledBackground);
    info->setStyleSheet(OrvantaTheme::css(QStringLiteral(
        "QWidget#notifications_info { background: @primary/0.08; border: 1px solid @primary/0.3; border-radius: 10px; }")));
    auto *infoRow = new QHBoxLayout(info);
    infoRow->setContentsMargins(12, 10, 12, 10);
    infoRow->setSpacing(10);
    auto *infoIcon = new QLabel(info);
    infoIcon->setPixmap(Icons::pixmap(QStringLiteral("info_outline"), 18, OrvantaTheme::primary));
    infoRow->addWidget(infoIcon, 0, Qt::AlignTop);
    auto *infoText = plainLabel(S::of(this).chatNotificationsInfo(), labelCss(OrvantaTheme::deskText, 13), info);
    infoText->setWordWrap(true);
    infoRow->addWidget(infoText, 1);
    _rowsLayout->addWidget(info);

    for (const QString &key : ChatNotificationsService::getAvailableChannels()) {
        auto *row = new QWidget(_rows);
        row->setObjectName(QStringLiteral("channel_") + key);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 2, 0, 2);
        line->setSpacing(12);
        line->addWidget(new ChannelTile(channelLook(key), row));
        auto *name = new QLabel(row);
        name->setTextFormat(Qt::PlainText);
        name->setStyleSheet(labelCss(OrvantaTheme::textPrimary, 15, 700));
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        name->setText(ChatNotificationsService::getChannelDisplayName(key));
        line->addWidget(name, 1);
        if (_saving) {
            auto *spinner = new ProgressRing(18, row);
            spinner->setColour(OrvantaTheme::primary);
            // The same size as the switch it stands in for, so the row doesn't shift during a
            // save.
            spinner->setFixedSize(46, 26);
            line->addWidget(spinner);
        } else {
            auto *toggle = new ChannelSwitch(row);
            toggle->setObjectName(QStringLiteral("switch_") + key);
            // Set before connecting: toggled() fires on setChecked(true) too, and would start a
            // save for every unmuted channel. The switch shows the opposite of the stored value:
            // muted = false is on, and turning it off sends muted = true.
            toggle->setChecked(!isMuted(key));
            connect(toggle, &QAbstractButton::toggled, this, [this, key](bool on) { updateSetting(key, !on); });
            line->addWidget(toggle);
            _switches.insert(key, toggle);
        }
        _rowsLayout->addWidget(row);
    }
    // The scroll area stretches its content to the viewport; this takes up the spare height and
    // keeps the rows together at the top.
    _rowsLayout->addStretch(1);
    _scroll->setWidget(_rows);
    _scroll->verticalScrollBar()->setValue(scrolled);
}
