#pragma once

#include "features/chat/chat_message.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class S;

// One piece of a result's text: found or not.
struct HighlightSpan {
    QString text;
    bool highlighted = false;
    bool operator==(const HighlightSpan &) const = default;
};

// The sheet that searches a room's loaded messages as the member types and answers the id of the
// chosen one (closeBottomSheet with the id; nothing when closed otherwise). Nothing is fetched:
// each change of the query filters what the room holds at that moment.
class ChatSearchSheet final : public QWidget {
    Q_OBJECT
public:
    static constexpr int minQueryLength = 2;
    static constexpr qreal heightFraction = 0.85;

    // The room's loaded messages, newest first, read at every change of the query.
    using Source = std::function<QList<ChatMessage>()>;
    using ToLocal = std::function<QDateTime(const QDateTime &)>;

    ChatSearchSheet(QString chatId, Source source, QWidget *parent = nullptr);

    QLineEdit *field() const { return _field; }
    const QList<ChatMessage> &results() const { return _results; }
    // The widgets of the result rows, in the results' order.
    QList<QWidget *> resultRows() const;
    // The line in the middle when there are no results (the hint or "No results for").
    QString emptyText() const;
    // "Found N results" under the list; empty while there are none.
    QString footerText() const;

    QSize sizeHint() const override;

    // Messages whose body holds the query without regard to case, in the given order; none for a
    // query shorter than two characters. The query is taken as typed, blanks included.
    static QList<ChatMessage> search(const QList<ChatMessage> &messages, const QString &query);
    // The text cut into plain and found pieces, every occurrence from the start without overlaps.
    // The occurrences are found in the text itself without regard to case, so that a letter whose
    // lower case is longer cannot move the cuts.
    static QList<HighlightSpan> highlightSearchQuery(const QString &text, const QString &query);
    // The first character of a name, upper-cased; "?" for an empty name.
    static QString initialOf(const QString &name);
    // The same id always gets the same colour; an empty id the cyan accent.
    static QColor generateUserColor(const QString &userId);
    // Clock time within a day, "Wczoraj" / "Yesterday" after one, the weekday up to six days and
    // the day and month after that; weekdays and months are Polish in both languages.
    static QString formatSearchResultTime(const QDateTime &time, const QDateTime &now, const S &s,
                                          const ToLocal &toLocal);
    static QString formatSearchResultTime(const QDateTime &time, const S &s);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *buildSearchRow();
    QWidget *buildEmptyState();
    QWidget *buildResultRow(const ChatMessage &message, QWidget *parent);
    void onQueryChanged(const QString &query);
    void showResults();

    QString _chatId;
    Source _source;
    QList<ChatMessage> _results;
    QLineEdit *_field = nullptr;
    QStackedWidget *_body = nullptr;
    QScrollArea *_scroll = nullptr;
    QWidget *_rows = nullptr;
    QVBoxLayout *_rowsLayout = nullptr;
    QLabel *_emptyIcon = nullptr;
    QLabel *_emptyText = nullptr;
    QWidget *_footer = nullptr;
    QLabel *_footerText = nullptr;
};
