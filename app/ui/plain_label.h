#pragma once

#include <QColor>
#include <QString>

class QLabel;
class QWidget;

// A label that shows its text as plain text (outside text never turns into rich text), styled by
// a sheet, and the sheet of a transparent text in one colour, size and weight.
QLabel *plainLabel(const QString &text, const QString &css, QWidget *parent, const QString &name = {});
QString labelCss(const QColor &colour, int size, int weight = 400, qreal letterSpacing = 0);
