// The chat room's message list on its first page of 100 messages (runs of three, a day label every
// 30 messages, every tenth a reply). Each change of the room derives the rows once, then the list
// makes widgets for the rows on screen only.
//
// DisplayList: ChatDisplayList::build over the 100 messages.
// LayOut: a fresh list of those rows, 520 x 760, laid out (the rows on screen made and measured).
//
// Recorded on the shared 8-core build machine under load (no target is set): about 420 us to derive
// the rows, about 16 ms to lay the list out with its visible rows made.

#include "features/chat/chat_display_list.h"
#include "features/chat/chat_message_bubble.h"
#include "features/chat/chat_message_list.h"
#include "features/chat/grouped_message_tile.h"

#include "l10n/s.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace {

QList<ChatMessage> firstPage() {
    QList<ChatMessage> messages;
    const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-3);
    for (int i = 0; i < 100; ++i) {
        ChatMessage m;
        m.id = QStringLiteral("m%1").arg(i);
        m.chatId = QStringLiteral("room");
        m.senderUserId = QStringLiteral("u%1").arg((i / 3) % 4);
        m.senderDisplayName = QStringLiteral("member %1").arg((i / 3) % 4);
        m.body = QStringLiteral("Wiadomość %1 o złocie i EURUSD, www.orvanta.test/plan").arg(i);
        m.createdAt = start.addSecs(i * 60 + (i / 30) * 86400);
        if (i % 10 == 9) {
            m.replyToMessageId = QStringLiteral("m%1").arg(i - 5);
            m.replyToBody = QStringLiteral("cytat");
        }
        messages.prepend(m); // newest first, as the controller holds them
    }
    return messages;
}

void DisplayList(benchmark::State &state) {
    const QList<ChatMessage> messages = firstPage();
    const S &s = S::forLanguage(u"pl");
    for (auto _ : state)
        benchmark::DoNotOptimize(ChatDisplayList::build(messages, s));
}
BENCHMARK(DisplayList)->Unit(benchmark::kMicrosecond);

void LayOut(benchmark::State &state) {
    const QList<ChatDisplayItem> items = ChatDisplayList::build(firstPage(), S::forLanguage(u"pl"));
    const auto builder = [](const QList<ChatDisplayItem> &rows, qsizetype i, QWidget *parent) -> QWidget * {
        const ChatDisplayItem &item = rows.at(i);
        if (item.kind == ChatDisplayItem::Kind::Group)
            return new GroupedMessageTile(item.messages, {}, parent);
        if (item.kind == ChatDisplayItem::Kind::Single)
            return new ChatMessageBubble(item.first(), {}, parent);
        return new QWidget(parent);
    };
    for (auto _ : state) {
        ChatMessageList list(builder);
        list.resize(520, 760);
        list.show();
        list.setItems(items);
        benchmark::DoNotOptimize(list.madeRowCount());
    }
}
BENCHMARK(LayOut)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
