#pragma once

#include <QStringList>
#include <QWidget>

// A titled empty screen standing in for a screen whose feature has not been built yet. It can
// carry the object names that a guided tour looks for on the real screen.
class PlaceholderScreen final : public QWidget {
    Q_OBJECT
public:
    explicit PlaceholderScreen(const QString &title, QWidget *parent = nullptr, const QStringList &tourKeys = {});
    QString title() const { return _title; }

private:
    QString _title;
};
