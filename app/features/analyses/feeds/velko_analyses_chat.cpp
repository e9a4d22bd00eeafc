#include "features/analyses/feeds/velko_analyses_chat.h"

#include "features/signals/signal_card_v2.h"

#include "l10n/s.h"
#include "services/signals_service.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "ui/painted_glow.h"
#include "ui/plain_label.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

const BilingualText kHint{"Napisz analize...", "Write an analysis..."};

TradingRoomFeedTexts velkoTexts() {
    // This trader's own texts are Polish only, written without diacritics.
    const auto same = [](const char *text) {
        return BilingualText{text, text};
    };
    TradingRoomFeedTexts t;
    t.emptySubtitle = same("Velkofxor wkrotce opublikuje nowe analizy");
    t.inputHint = kHint;
    t.pickedPicture = same("Zdjecie wybrane");
    t.pickFailed = same("Blad wybierania zdjecia: ");
    t.deleteTitle = same("Usun wiadomosc");
    t.deleteQuestion = same("Czy na pewno chcesz usunac te wiadomosc?");
    t.deleteButton = same("Usun");
    t.deleted = same("Wiadomosc usunieta");
    t.deleteFailed = same("Blad usuwania: ");
    t.editTitle = same("Edytuj wiadomosc");
    t.editHint = same("Tresc wiadomosci...");
    t.edited = same("Wiadomosc zaktualizowana");
    t.editFailed = same("Blad aktualizacji: ");
    t.failuresCarryReason = true;
    return t;
}

QString pillCss(bool selected) {
    return selected
               ? QStringLiteral("QPushButton { background: %1; border: 1.5px solid %1; color: %2; border-radius: 25px;"
                                " padding: 10px; font-size: 15px; font-weight: 600; }")
                     .arg(OrvantaTheme::hex(OrvantaTheme::neonGreen), OrvantaTheme::hex(OrvantaTheme::onPrimary))
               : QStringLiteral("QPushButton { background: %1; border: 1.5px solid %2; color: %3; border-radius: 25px;"
                                " padding: 10px; font-size: 15px; font-weight: 600; }")
                     .arg(OrvantaTheme::hex(OrvantaTheme::surface), OrvantaTheme::hex(OrvantaTheme::pillBorder),
                          OrvantaTheme::hex(OrvantaTheme::textPrimary));
}

QString switchCss(bool selected, const QColor &accent) {
    return selected
               ? QStringLiteral("QPushButton { background: %1; border: 1px solid %2; color: %3; border-radius: 12px;"
                                " padding: 10px; font-size: 14px; font-weight: 600; }")
                     .arg(OrvantaTheme::rgba(accent, 0.15), OrvantaTheme::rgba(accent, 0.5), OrvantaTheme::hex(accent))
               : QStringLiteral("QPushButton { background: transparent; border: 1px solid %1; color: %2;"
                                " border-radius: 12px; padding: 10px; font-size: 14px; font-weight: 500; }")
                     .arg(OrvantaTheme::rgba(OrvantaTheme::textPrimary, 0.1),
                          OrvantaTheme::rgba(OrvantaTheme::textPrimary, 0.54));
}

} // namespace

namespace feeds {

// The switch's signals button, painted whole, so that the pulse repaints it and nothing else.
// A button, so that the keyboard reaches it (Tab, Space, Enter) as it reaches the chat button.
class SignalsButton final : public QAbstractButton {
public:
    SignalsButton(QColor accent, std::function<void()> onClick, QWidget *parent)
        : QAbstractButton(parent), _accent(accent) {
        setObjectName(QStringLiteral("feed_signals_button"));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setMinimumHeight(44);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(this, &QAbstractButton::clicked, this, std::move(onClick));
    }
    QSize sizeHint() const override { return {160, 44}; }

    void setLook(bool selected, bool hasActive, const QString &text) {
        _selected = selected;
        _hasActive = hasActive;
        _text = text;
        update();
    }
    void setPulse(qreal pulse) {
        _pulse = pulse;
        if (_hasActive) {
            ++_repaints;
            update();
        }
    }
    bool showsLive() const { return _hasActive; }
    bool isSelected() const { return _selected; }
    int pulseRepaints() const { return _repaints; }

protected:
    void keyPressEvent(QKeyEvent *event) override {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier)
            click();
        else
            QAbstractButton::keyPressEvent(event);
    }

    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor green = OrvantaTheme::neonGreen;
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        QColor fill = Qt::transparent, border = OrvantaTheme::withAlpha(OrvantaTheme::textPrimary, 26),
               content = OrvantaTheme::withAlpha(OrvantaTheme::textPrimary, 138);
        qreal borderWidth = 1;
        int weight = QFont::Medium;
        if (_selected) {
            fill = OrvantaTheme::withAlpha(_accent, 38);
            border = OrvantaTheme::withAlpha(_accent, 128);
            content = _accent;
            weight = QFont::DemiBold;
        } else if (_hasActive) {
            painted_glow::paint(p, box, 12, {OrvantaTheme::withAlpha(green, int(255 * 0.15 * _pulse)), 12, 0});
            fill = OrvantaTheme::withAlpha(green, 20);
            border = OrvantaTheme::withAlpha(green, int(255 * (0.3 + 0.3 * (_pulse - 0.4) / 0.6)));
            borderWidth = 1.5;
            content = green;
            weight = QFont::DemiBold;
        }
        p.setPen(QPen(border, borderWidth));
        p.setBrush(fill);
        p.drawRoundedRect(box.adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2, -borderWidth / 2), 12, 12);
        if (hasFocus()) {
            p.setPen(QPen(OrvantaTheme::withAlpha(OrvantaTheme::textPrimary, 200), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box.adjusted(-0.5, -0.5, 0.5, 0.5), 13, 13);
        }

        QFont font = p.font();
        font.setPixelSize(14);
        font.setWeight(QFont::Weight(weight));
        const QFontMetricsF metrics(font);
        const qreal textWidth = metrics.horizontalAdvance(_text);
        const qreal badgeWidth = _hasActive ? 10 + 46 : 0;
        const qreal total = 20 + 8 + textWidth + badgeWidth;
        qreal x = (width() - total) / 2;
        const qreal mid = height() / 2.0;
        Icons::paint(p, QStringLiteral("show_chart"), QRectF(x, mid - 10, 20, 20), content);
        x += 28;
        p.setFont(font);
        p.setPen(_hasActive && !_selected ? OrvantaTheme::textPrimary : content);
        p.drawText(QRectF(x, 0, textWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, _text);
        x += textWidth + 10;
        if (!_hasActive)
            return;
        const QRectF badge(x, mid - 9, 46, 18);
        const QColor red = OrvantaTheme::error;
        painted_glow::paint(p, badge, 4, {OrvantaTheme::withAlpha(red, int(255 * 0.5 * _pulse)), 6, 0});
        p.setPen(Qt::NoPen);
        p.setBrush(red);
        p.drawRoundedRect(badge, 4, 4);
        const QRectF dot(badge.left() + 6, mid - 3, 6, 6);
        painted_glow::paint(p, dot, 3, {OrvantaTheme::withAlpha(Qt::white, int(255 * _pulse)), 4, _pulse});
        p.setBrush(Qt::white);
        p.drawEllipse(dot);
        QFont live = font;
        live.setPixelSize(9);
        live.setWeight(QFont::ExtraBold);
        live.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
        p.setFont(live);
        p.setPen(Qt::white);
        p.drawText(QRectF(dot.right() + 4, badge.top(), badge.right() - dot.right() - 6, badge.height()),
                   Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("LIVE"));
    }

private:
    QColor _accent;
    bool _selected = false;
    bool _hasActive = false;
    QString _text;
    qreal _pulse = 0.4;
    int _repaints = 0;
};

} // namespace feeds

VelkoAnalysesChat::VelkoAnalysesChat(QWidget *parent)
    : TradingRoomFeed({QStringLiteral("[VelkoAnalysesChat]"), QStringLiteral("velko_analyses_chat"),
                       TradingRooms::velko(), OrvantaTheme::primary, OrvantaTheme::feedCyanDeep, velkoTexts(),
                       QStringLiteral("V"), QStringLiteral("Velkofxor"), QStringLiteral("Trader")},
                      parent) {
    // One second each way, without end; eased in and out.
    _pulseController = new QVariantAnimation(this);
    _pulseController->setDuration(2000);
    _pulseController->setKeyValueAt(0, 0.4);
    _pulseController->setKeyValueAt(0.5, 1.0);
    _pulseController->setKeyValueAt(1, 0.4);
    _pulseController->setEasingCurve(QEasingCurve::InOutSine);
    _pulseController->setLoopCount(-1);
    initFeed();
    connect(_pulseController, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        _pulse = value.toReal();
        _signalsButton->setPulse(_pulse);
    });
    _pulseController->start();
}

VelkoAnalysesChat::~VelkoAnalysesChat() {
    _pulseController->stop();
    _activeSignalsSubscription.cancel();
    _closedSignalsSubscription.cancel();
}

QWidget *VelkoAnalysesChat::signalsButton() const {
    return _signalsButton;
}

bool VelkoAnalysesChat::showsLiveBadge() const {
    return _signalsButton->showsLive();
}

int VelkoAnalysesChat::pulseRepaints() const {
    return _signalsButton->pulseRepaints();
}

QWidget *VelkoAnalysesChat::buildHeader() {
    const QColor accent = config().accent;
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("feed_switch_bar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("QWidget#feed_switch_bar { background: %1; border-bottom: 1px solid %2; }")
                           .arg(OrvantaTheme::hex(OrvantaTheme::screenBackground), OrvantaTheme::rgba(accent, 0.2)));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(12);
    _chatButton = new QPushButton(QStringLiteral("Chat"), bar);
    _chatButton->setObjectName(QStringLiteral("feed_chat_button"));
    _chatButton->setCursor(Qt::PointingHandCursor);
    _chatButton->setMinimumHeight(44);
    connect(_chatButton, &QPushButton::clicked, this, [this] { setShowChat(true); });
    row->addWidget(_chatButton, 1);
    _signalsButton = new feeds::SignalsButton(
        accent, [this] { setShowChat(false); }, bar);
    row->addWidget(_signalsButton, 1);
    return bar;
}

QWidget *VelkoAnalysesChat::wrapChatView(QWidget *chatView) {
    _views = new QStackedWidget(this);
    _views->setObjectName(QStringLiteral("feed_views"));
    _views->addWidget(chatView);
    _views->addWidget(buildSignalsView());
    return _views;
}

QWidget *VelkoAnalysesChat::buildSignalsView() {
    auto *view = new QWidget(this);
    view->setObjectName(QStringLiteral("feed_signals_view"));
    auto *column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *filters = new QHBoxLayout;
    filters->setContentsMargins(16, 16, 16, 16);
    filters->setSpacing(12);
    _activePill = new QPushButton(view);
    _activePill->setObjectName(QStringLiteral("feed_filter_active"));
    _closedPill = new QPushButton(view);
    _closedPill->setObjectName(QStringLiteral("feed_filter_closed"));
    for (QPushButton *pill : {_activePill, _closedPill}) {
        pill->setCursor(Qt::PointingHandCursor);
        filters->addWidget(pill, 1);
    }
    connect(_activePill, &QPushButton::clicked, this, [this] { setShowActiveSignals(true); });
    connect(_closedPill, &QPushButton::clicked, this, [this] { setShowActiveSignals(false); });
    column->addLayout(filters);

    _listOrEmpty = new QStackedWidget(view);
    auto *scroll = new QScrollArea(_listOrEmpty);
    scroll->setObjectName(QStringLiteral("feed_signals_list"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("feed_signals_page"));
    page->setStyleSheet(QStringLiteral("QWidget#feed_signals_page { background: transparent; }"));
    _cards = new QVBoxLayout(page);
    _cards->setContentsMargins(16, 0, 16, 0);
    _cards->setSpacing(12);
    _cards->addStretch();
    scroll->setWidget(page);
    _listOrEmpty->addWidget(scroll);

    auto *empty = new QWidget(_listOrEmpty);
    empty->setObjectName(QStringLiteral("feed_signals_empty"));
    auto *emptyColumn = new QVBoxLayout(empty);
    emptyColumn->addStretch();
    _emptyIcon = new QLabel(empty);
    _emptyIcon->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(_emptyIcon);
    emptyColumn->addSpacing(16);
    _emptyText = plainLabel(QString(), labelCss(OrvantaTheme::withAlpha(OrvantaTheme::textPrimary, 138), 16), empty,
                            QStringLiteral("feed_signals_empty_text"));
    _emptyText->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(_emptyText);
    emptyColumn->addStretch();
    _listOrEmpty->addWidget(empty);
    column->addWidget(_listOrEmpty, 1);
    return view;
}

void VelkoAnalysesChat::onRoomBound() {
    _subscribeToSignals();
}

void VelkoAnalysesChat::_subscribeToSignals() {
    _activeSignalsSubscription.cancel();
    _closedSignalsSubscription.cancel();
    log(QStringLiteral("🔄 SUBSCRIBING TO SIGNALS STREAMS..."));
    const QPointer<VelkoAnalysesChat> self(this);
    _activeSignalsSubscription = SignalsService::getActiveSignalsStream().listen(
        [self](const QList<Signal> &list) {
            if (!self)
                return;
            self->log(QStringLiteral("✅ ACTIVE SIGNALS: ") + QString::number(list.size()));
            self->_activeSignals = list;
            self->_listDirty = true;
            self->setState();
        },
        [self](std::exception_ptr error) {
            if (self)
                self->log(QStringLiteral("❌ Active signals error: ") + streamErrorMessage(error));
        });
    _closedSignalsSubscription = SignalsService::getClosedSignalsStream().listen(
        [self](const QList<Signal> &list) {
            if (!self)
                return;
            self->log(QStringLiteral("✅ CLOSED SIGNALS: ") + QString::number(list.size()));
            self->_closedSignals = list;
            self->_listDirty = true;
            self->setState();
        },
        [self](std::exception_ptr error) {
            if (self)
                self->log(QStringLiteral("❌ Closed signals error: ") + streamErrorMessage(error));
        });
}

void VelkoAnalysesChat::setShowChat(bool showChat) {
    _showChat = showChat;
    setState();
}

void VelkoAnalysesChat::setShowActiveSignals(bool active) {
    if (_showActiveSignals == active)
        return;
    _showActiveSignals = active;
    _listDirty = true;
    setState();
}

void VelkoAnalysesChat::rebuildExtras() {
    _views->setCurrentIndex(_showChat ? 0 : 1);
    refreshSwitch();
    const S &s = S::of(this);
    _activePill->setText(s.signalsActiveTab());
    _closedPill->setText(s.feedSignalsClosedTab());
    _activePill->setStyleSheet(pillCss(_showActiveSignals));
    _closedPill->setStyleSheet(pillCss(!_showActiveSignals));
    _emptyIcon->setPixmap(
        Icons::pixmap(_showActiveSignals ? QStringLiteral("signal_cellular_alt") : QStringLiteral("history"), 64,
                      OrvantaTheme::withAlpha(OrvantaTheme::textPrimary, 61)));
    _emptyText->setText(_showActiveSignals ? s.signalsNoActive() : s.signalsNoClosed());
    if (const QString language = s.isPolish() ? QStringLiteral("pl") : QStringLiteral("en");
        language != _cardsLanguage) {
        _cardsLanguage = language;
        _listDirty = true;
    }
    if (_listDirty)
        refreshSignalsList();
}

void VelkoAnalysesChat::refreshSwitch() {
    const QColor accent = config().accent;
    _chatButton->setStyleSheet(switchCss(_showChat, accent));
    _chatButton->setIcon(Icons::icon(QStringLiteral("chat_bubble_outline"),
                                     _showChat ? accent : OrvantaTheme::withAlpha(OrvantaTheme::textPrimary, 138)));
    _signalsButton->setLook(!_showChat, !_activeSignals.isEmpty(), S::of(this).signalsView());
}

void VelkoAnalysesChat::refreshSignalsList() {
    _listDirty = false;
    while (_cards->count() > 1) {
        QLayoutItem *item = _cards->takeAt(0);
        delete item->widget();
        delete item;
    }
    const QList<Signal> &shown = _showActiveSignals ? _activeSignals : _closedSignals;
    _listOrEmpty->setCurrentIndex(shown.isEmpty() ? 1 : 0);
    for (qsizetype i = 0; i < shown.size(); ++i)
        _cards->insertWidget(int(i), SignalCardV2::fromSignal(shown.at(i), _cards->parentWidget()));
}
