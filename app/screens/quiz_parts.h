#pragma once

#include <QColor>
#include <QString>

#include <optional>

class QFrame;
class QLabel;
class QToolButton;
class QWidget;
class S;

// The pieces the question quiz and its answers review share.
namespace quiz_parts {

// The title of one of the four quiz categories; none for any other key.
std::optional<QString> categoryTitle(const S &texts, const QString &category);

// A label of plain text (back-end texts never render as markup), styled through the theme's roles.
QLabel *plainLabel(const QString &text, const QString &css, QWidget *parent);
QFrame *thinLine(QWidget *parent);
// The top bar's back arrow.
QToolButton *backArrow(const QString &objectName, QWidget *parent);
// The book icon, its heading and the explanation's text.
QFrame *explanationBox(const QString &heading, const QString &text, QWidget *parent);

} // namespace quiz_parts
