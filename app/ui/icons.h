#pragma once

#include <QColor>
#include <QIcon>

// The few symbols the screens draw, painted here so that no icon font is needed.
namespace icons {

QIcon personRemove(const QColor &colour);
QIcon personAdd(const QColor &colour);
QIcon clock(const QColor &colour);
QIcon info(const QColor &colour);
QIcon search(const QColor &colour);

} // namespace icons
