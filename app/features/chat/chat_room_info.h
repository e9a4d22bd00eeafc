#pragma once

#include <QColor>
#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

class ChatRoomPage;

// The small dialog a tap on the room's name opens: the room's initial and name, and two options,
// searching the room's messages and its notification switches. It answers "search" or "mute"
// through closeBarrierDialog; the room page's flow below acts on the answer.
class ChatRoomInfo final : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxWidth = 440;
    static constexpr int maxHeight = 480;
    static inline const QString searchChoice = QStringLiteral("search");
    static inline const QString muteChoice = QStringLiteral("mute");

    explicit ChatRoomInfo(const QString &chatName, QWidget *parent = nullptr);

    // The dialog, then what the member chose in it: the search sheet (a picked result scrolls the
    // room to it) or the chat notification settings.
    static QCoro::Task<> showChatInfo(QPointer<ChatRoomPage> page);
    static QCoro::Task<> showSearchDialog(QPointer<ChatRoomPage> page);

private:
    QWidget *buildHeader(const QString &chatName);
    QWidget *buildInfoOption(const QString &icon, const QString &title, const QString &subtitle, const QString &choice,
                             const QColor &color = {});
};
