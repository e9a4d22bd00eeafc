#pragma once

// Readable failure messages for the Qt types these tests compare (test_support.h has QString's).

#include "test_support.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <ostream>

inline void PrintTo(const QByteArray &b, std::ostream *os) {
    *os << '"' << b.toStdString() << '"';
}
inline void PrintTo(const QUrl &u, std::ostream *os) {
    *os << u.toString().toStdString();
}
inline void PrintTo(const QJsonValue &v, std::ostream *os) {
    *os << QJsonDocument::fromVariant(QVariantList{v.toVariant()}).toJson(QJsonDocument::Compact).toStdString();
}
inline void PrintTo(const QList<QPair<QString, QString>> &pairs, std::ostream *os) {
    for (const auto &[k, v] : pairs)
        *os << '[' << k.toStdString() << " = " << v.toStdString() << ']';
}
