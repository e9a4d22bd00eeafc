#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

// Later links over a per-user local socket. A start whose arguments hold a link first offers it to
// a running program; the running program listens, checks each message like the initial link and
// passes the link on. One message per connection: the link's UTF-8 text and a line end, at most
// 4 KiB; the answer is "ok" or "no" and a line end.
class LinkForwarder final : public QObject {
    Q_OBJECT
public:
    static constexpr int maxMessageBytes = 4096;
    static constexpr int connectionLimitMs = 3000;

    // The socket in the user's runtime folder (a folder only the user can enter).
    static QString defaultServerName();

    // Answers true when a running program took the link; false when none listens, the link is too
    // long or no answer came within `timeoutMs`.
    static bool offer(const QString &serverName, const QString &link, int timeoutMs = connectionLimitMs);

    explicit LinkForwarder(QString serverName, QObject *parent = nullptr);

    // Starts listening, user-only; a socket left behind by a program that ended is replaced, one
    // that another running program answers on is not. Answers whether it listens.
    bool listen();
    bool isListening() const { return _server.isListening(); }

Q_SIGNALS:
    void linkReceived(const QString &link);

private:
    void takeConnection();

    QString _serverName;
    QLocalServer _server;
};
