#pragma once

#include "features/chat/chat_display_list.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QTimeZone>

class S;

// The rows of the history screen's read-only trading-room replay, newest first. Not the room
// page's rule (ChatDisplayList): a run of one sender has no limit on its span, only a gap of 300 s
// or more between neighbours or a reply breaks it; "yesterday" is the day of today's local
// midnight less 86,400 s; dates are written in the given locale.
class ReplayDisplayList final {
public:
    static constexpr qint64 gapMicroseconds = 300'000'000;

    struct Clock {
        QDate today;                      // the device's date
        QTimeZone deviceZone;             // where today's midnight is
        ChatDisplayList::ToLocal toLocal; // instants into the user's zone
    };
    // The device's date and zone, and the user's zone.
    static Clock deviceClock();

    static QList<ChatDisplayItem> build(const QList<ChatMessage> &messages, const Clock &clock, const QLocale &locale,
                                        const S &s);

    // Empty for today, "Wczoraj" / "Yesterday", else "d MMM yyyy" in `locale`.
    static QString formatDaySeparatorText(QDate day, const Clock &clock, const QLocale &locale, const S &s);
    static bool isSameDay(const QDateTime &a, const QDateTime &b) { return a.date() == b.date(); }
};
