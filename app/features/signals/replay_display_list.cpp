/*
 * Sorts a copy of the messages oldest first, walks it once while gathering neighbours of one
 * sender into a group, and reverses the finished rows so the newest comes first. A new day or a
 * message that does not join closes the group through ChatDisplayList::appendRun, which the loop
 * needs to leave the group empty.
 */
#include "features/signals/replay_display_list.h"

#include "l10n/s.h"
#include "services/timezone_service.h"

#include <algorithm>

namespace {

bool isReply(const ChatMessage &m) {
    return m.replyToMessageId && !m.replyToMessageId->isEmpty();
}

} // namespace

ReplayDisplayList::Clock ReplayDisplayList::deviceClock() {
    return {QDate::currentDate(), QTimeZone::systemTimeZone(), &TimezoneService::toUserTimezone};
}

QString ReplayDisplayList::formatDaySeparatorText(QDate day, const Clock &clock, const QLocale &locale, const S &s) {
    if (day == clock.today)
        return {};
    // 86,400 s is elapsed time, not a calendar step: after a 23-hour Sunday, Monday's midnight
    // less that is Saturday 23:00.
    const QDate yesterday =
        QDateTime(clock.today, QTime(0, 0), clock.deviceZone).addSecs(-86400).toTimeZone(clock.deviceZone).date();
    if (day == yesterday)
        return s.chatYesterday();
    return locale.toString(day, QStringLiteral("d MMM yyyy"));
}

QList<ChatDisplayItem> ReplayDisplayList::build(const QList<ChatMessage> &messages, const Clock &clock,
                                                const QLocale &locale, const S &s) {
    QList<ChatDisplayItem> items;
    if (messages.isEmpty())
        return items;
    QList<ChatMessage> ordered = messages;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const ChatMessage &a, const ChatMessage &b) { return a.createdAt < b.createdAt; });

    QList<ChatMessage> group;
    const auto closeGroup = [&] { ChatDisplayList::appendRun(items, group); };
    std::optional<QDate> lastDay;
    for (const ChatMessage &m : std::as_const(ordered)) {
        const QDate day = ChatDisplayList::localTime(m.createdAt, clock.toLocal).date();
        if (!lastDay || *lastDay != day) {
            // The old day's rows go in before the new label, so after the final reverse each label
            // follows its own day's messages.
            closeGroup();
            const QString label = formatDaySeparatorText(day, clock, locale, s);
            // Today's empty text adds no row, though the group was still split at midnight.
            if (!label.isEmpty())
                items.append(ChatDisplayItem{ChatDisplayItem::Kind::DayLabel, label, {}});
            lastDay = day;
        }
        if (!group.isEmpty()) {
            const ChatMessage &last = group.back();
            // Milliseconds become microseconds: 299,999 ms gives 299,999,000 and may join, 300,000
            // ms reaches the limit and does not.
            const qint64 gap = std::abs(last.createdAt.msecsTo(m.createdAt)) * 1000;
            const bool joins =
                m.senderUserId == last.senderUserId && gap < gapMicroseconds && !isReply(m) && !isReply(last);
            if (!joins)
                closeGroup();
        }
        group.append(m);
    }
    closeGroup();
    std::reverse(items.begin(), items.end());
    return items;
}
