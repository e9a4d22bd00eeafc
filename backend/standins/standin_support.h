// What every stand-in program shares: reading one setting from the back end's settings file, serving
// plain HTTP/1.1 on loopback, writing the port file, and failing with one line naming the program.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QSaveFile>
#include <QString>
#include <QTcpSocket>
#include <QUrl>

#include <cstdio>
#include <memory>

namespace standin {

// The last value of `key` in a KEY=value file; empty when the file or the key is missing.
inline QByteArray settingOf(const QString &file, const QByteArray &key) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray value;
    while (!f.atEnd()) {
        const QByteArray line = f.readLine().trimmed();
        if (line.startsWith(key + '='))
            value = line.mid(key.size() + 1);
    }
    return value;
}

// One answer, after which the connection closes.
inline void writeHttpReply(QTcpSocket *socket, int status, const QByteArray &reason, const QByteArray &contentType,
                           const QByteArray &body) {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    out += "Content-Type: " + contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    out += body;
    socket->write(out);
    socket->disconnectFromHost();
}

// Reads GET requests off `socket`, which `owner` takes, and hands each one's target to `onGet`. A head
// over `maxHeaderBytes` gets `refuse(400, "header too large")`; another method or a broken request
// line gets `refuse(405, "GET only")`.
template <typename Refuse, typename OnGet>
void serveGets(QObject *owner, QTcpSocket *socket, qsizetype maxHeaderBytes, Refuse refuse, OnGet onGet) {
    socket->setParent(owner);
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, buffer, maxHeaderBytes, refuse, onGet] {
        buffer->append(socket->readAll());
        const qsizetype end = buffer->indexOf("\r\n\r\n");
        if (end < 0) {
            if (buffer->size() > maxHeaderBytes)
                refuse(400, "header too large");
            return;
        }
        const QList<QByteArray> requestLine = buffer->left(end).split('\n').value(0).trimmed().split(' ');
        buffer->clear();
        if (requestLine.size() != 3 || requestLine[0] != "GET") {
            refuse(405, "GET only");
            return;
        }
        onGet(QUrl::fromEncoded(requestLine[1]));
    });
}

// The port file whole or not at all.
inline bool writePortFile(const QString &path, const QByteArray &text) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text);
    return file.commit();
}

inline int fail(const char *program, const QString &message) {
    std::fprintf(stderr, "%s: %s\n", program, qPrintable(message));
    return 1;
}

} // namespace standin
