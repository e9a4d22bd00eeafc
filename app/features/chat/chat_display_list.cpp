#include "features/chat/chat_display_list.h"

#include "l10n/s.h"
#include "services/timezone_service.h"

#include <QLocale>

#include <algorithm>

namespace {

bool hasReplyTarget(const ChatMessage &m) {
    return m.replyToMessageId && !m.replyToMessageId->isEmpty();
}

} // namespace

bool ChatDisplayItem::contains(const QString &messageId) const {
    return std::any_of(messages.cbegin(), messages.cend(), [&](const ChatMessage &m) { return m.id == messageId; });
}

QString ChatDisplayItem::key() const {
    switch (kind) {
    case Kind::DayLabel:
        return QStringLiteral("day_") + label;
    case Kind::Single:
        return QStringLiteral("message_") + first().id;
    case Kind::Group:
        return QStringLiteral("group_") + first().id;
    }
    return {};
}

QDateTime ChatDisplayList::localTime(const QDateTime &createdAt, const ToLocal &toLocal) {
    return createdAt.timeSpec() == Qt::LocalTime ? createdAt : toLocal(createdAt);
}

QList<ChatDisplayItem> ChatDisplayList::build(const QList<ChatMessage> &messages, const S &s) {
    return build(messages, s, QDate::currentDate(), &TimezoneService::toUserTimezone);
}

QList<ChatDisplayItem> ChatDisplayList::build(const QList<ChatMessage> &messages, const S &s, QDate today,
                                              const ToLocal &toLocal) {
    QList<ChatDisplayItem> items;
    if (messages.isEmpty())
        return items;
    // The controller keeps its list newest first, so the usual case is one reversed walk; any other
    // order is sorted.
    QList<const ChatMessage *> ordered;
    ordered.reserve(messages.size());
    const bool newestFirst =
        std::is_sorted(messages.cbegin(), messages.cend(),
                       [](const ChatMessage &a, const ChatMessage &b) { return a.createdAt > b.createdAt; });
    if (newestFirst) {
        for (auto it = messages.crbegin(); it != messages.crend(); ++it)
            ordered.append(&*it);
    } else {
        for (const ChatMessage &m : messages)
            ordered.append(&m);
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](const ChatMessage *a, const ChatMessage *b) { return a->createdAt < b->createdAt; });
    }

    QList<ChatMessage> group;
    QDateTime groupStart;
    const auto emitGroup = [&] { appendRun(items, group); };

    std::optional<QDate> previousDay;
    for (const ChatMessage *m : ordered) {
        const QDate day = localTime(m->createdAt, toLocal).date();
        if (!previousDay || *previousDay != day) {
            emitGroup();
            const QString label = formatDaySeparator(day, today, s);
            if (!label.isEmpty())
                items.append(ChatDisplayItem{ChatDisplayItem::Kind::DayLabel, label, {}});
            previousDay = day;
        }
        if (!group.isEmpty()) {
            const ChatMessage &last = group.back();
            // Sorted oldest first, so the group's span is its first message to this one. An event
            // is drawn as its card, which a tile cannot hold: it stands alone like a reply.
            const bool joins = m->senderUserId == last.senderUserId && !m->isEventCard() && !last.isEventCard() &&
                               std::abs(last.createdAt.secsTo(m->createdAt)) < groupWindowSeconds &&
                               groupStart.secsTo(m->createdAt) <= groupWindowSeconds && !hasReplyTarget(*m) &&
                               !hasReplyTarget(last);
            if (!joins)
                emitGroup();
        }
        if (group.isEmpty())
            groupStart = m->createdAt;
        group.append(*m);
    }
    emitGroup();
    std::reverse(items.begin(), items.end());
    return items;
}

void ChatDisplayList::appendRun(QList<ChatDisplayItem> &items, QList<ChatMessage> &run) {
    if (run.isEmpty())
        return;
    ChatDisplayItem item;
    item.kind = run.size() == 1 ? ChatDisplayItem::Kind::Single : ChatDisplayItem::Kind::Group;
    item.messages = std::move(run);
    items.append(std::move(item));
    run.clear();
}

QString ChatDisplayList::formatDaySeparator(QDate day, QDate today, const S &s) {
    if (day == today)
        return {};
    if (day == today.addDays(-1))
        return s.chatYesterday();
    // In the app's language: a Polish month on an English screen reads as a fault.
    return QLocale(s.isPolish() ? QLocale::Polish : QLocale::English,
                   s.isPolish() ? QLocale::Poland : QLocale::UnitedStates)
        .toString(day, QStringLiteral("d MMM yyyy"));
}

qsizetype ChatDisplayList::indexOfMessage(const QList<ChatDisplayItem> &items, const QString &messageId) {
    for (qsizetype i = 0; i < items.size(); ++i)
        if (items.at(i).kind != ChatDisplayItem::Kind::DayLabel && items.at(i).contains(messageId))
            return i;
    return -1;
}

double ChatDisplayList::estimatedOffset(const QList<ChatDisplayItem> &items, qsizetype index) {
    double offset = 0;
    for (qsizetype i = 0; i < index && i < items.size(); ++i)
        offset += items.at(i).kind == ChatDisplayItem::Kind::DayLabel ? dayLabelEstimate : itemEstimate;
    return offset;
}

bool ChatDisplayList::hidesReplyQuote(const QList<ChatDisplayItem> &items, qsizetype index) {
    if (index < 0 || index + 1 >= items.size())
        return false;
    const ChatDisplayItem &item = items.at(index);
    if (item.kind != ChatDisplayItem::Kind::Single || !hasReplyTarget(item.first()))
        return false;
    const ChatDisplayItem &above = items.at(index + 1);
    return above.kind != ChatDisplayItem::Kind::DayLabel && above.contains(*item.first().replyToMessageId);
}
