#include "features/signals/desk_chat_view.h"

#include "features/chat/chat_message_bubble.h"
#include "features/chat/chat_message_list.h"
#include "features/signals/ai_persona_bubble.h"
#include "features/signals/trading_room_replay.h"

#include "core/detached.h"
#include "l10n/s.h"
#include "providers/auth_provider.h"
#include "supabase/supabase_client.h"
#include "toolkit/provider.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "ui/plain_label.h"
#include "widgets/progress_ring.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// The same Polish text in both languages.
const QString noMessages = QStringLiteral("Brak wiadomości");
const QString personaSlot = QStringLiteral("orvanta");

QWidget *centred(QWidget *content, QWidget *parent) {
    auto *page = new QWidget(parent);
    auto *column = new QVBoxLayout(page);
    column->addStretch();
    column->addWidget(content, 0, Qt::AlignHCenter);
    column->addStretch();
    return page;
}

} // namespace

DeskChatView::DeskChatView(TradingRoomReplay *replay, QWidget *parent) : QWidget(parent), _replay(replay) {
    setObjectName(QStringLiteral("desk_chat_view"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _stack = new QStackedWidget(this);
    outer->addWidget(_stack);

    _stack->addWidget(centred(new ProgressRing(28), _stack));

    auto *empty = new QWidget;
    empty->setObjectName(QStringLiteral("desk_chat_empty"));
    auto *emptyColumn = new QVBoxLayout(empty);
    emptyColumn->setSpacing(10);
    emptyColumn->addWidget(Icons::label(QStringLiteral("chat_bubble_outline"), 48, OrvantaTheme::deskTextGrey, empty),
                           0, Qt::AlignHCenter);
    emptyColumn->addWidget(
        plainLabel(noMessages, labelCss(OrvantaTheme::deskTextGrey, 15), empty, QStringLiteral("desk_chat_empty_text")),
        0, Qt::AlignHCenter);
    _stack->addWidget(centred(empty, _stack));

    auto *messagesPage = new QWidget(_stack);
    auto *row = new QHBoxLayout(messagesPage);
    row->setContentsMargins(0, 8, 0, 0);
    auto *area = new QWidget(messagesPage);
    area->setMaximumWidth(maxWidth);
    auto *column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _list = new ChatMessageList([this](const QList<ChatDisplayItem> &, qsizetype index,
                                       QWidget *rowParent) { return buildRow(index, rowParent); },
                                area);
    _list->setObjectName(QStringLiteral("desk_chat_list"));
    column->addWidget(_list, 1);
    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(0, 8, 0, 12);
    footer->setSpacing(6);
    footer->addStretch();
    footer->addWidget(Icons::label(QStringLiteral("schedule"), 14, OrvantaTheme::deskTextGrey, area));
    footer->addWidget(plainLabel(S::of(this).replayDelayNotice(), labelCss(OrvantaTheme::deskTextGrey, 12), area,
                                 QStringLiteral("desk_chat_notice")));
    footer->addStretch();
    column->addLayout(footer);
    row->addWidget(area, 1);
    _stack->addWidget(messagesPage);

    connect(_list, &ChatMessageList::settled, this, &DeskChatView::onSettled);
    connect(_replay, &TradingRoomReplay::changed, this, &DeskChatView::refresh);
    refresh();
}

DeskChatView::View DeskChatView::view() const {
    if (_replay->isLoading())
        return View::Loading;
    return _replay->messages().isEmpty() ? View::Empty : View::Messages;
}

void DeskChatView::refresh() {
    const View now = view();
    _stack->setCurrentIndex(int(now));
    if (_shownRoom != _replay->roomId()) {
        // Another room's rows never stand in for this one's.
        _list->setItems({});
        _list->jumpTo(0);
        _shownRoom = _replay->roomId();
    }
    QList<ChatDisplayItem> items;
    if (now == View::Messages)
        for (const ChatMessage &m : _replay->messages())
            items.append(ChatDisplayItem{ChatDisplayItem::Kind::Single, {}, {m}});
    _list->setItems(std::move(items));
}

QWidget *DeskChatView::buildRow(qsizetype index, QWidget *parent) {
    const ChatMessage &message = _list->items().at(index).first();
    if (_replay->selected() == personaSlot)
        return new AiPersonaBubble(message, parent);
    const auto *auth = Provider::maybeOf<AuthProvider>(this);
    ChatMessageBubble::Options options;
    options.isMe = false;
    options.currentUserId = auth ? auth->supabaseUserId().value_or(QString()) : QString();
    options.client = supabase::SupabaseClient::isInitialized() ? &supabase::SupabaseClient::instance() : nullptr;
    options.actionsHost = window();
    return new ChatMessageBubble(message, options, parent);
}

void DeskChatView::onSettled(double offset) {
    if (offset >= _list->maxOffset() - olderLoadDistance)
        runDetached(_replay->loadOlderPage());
}
