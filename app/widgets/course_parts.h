#pragma once

#include <QString>

#include <functional>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QWidget;

// Pieces the video-course screens share.
namespace course_parts {

// A wrapped label of plain text (outside text never renders as markup).
QLabel *plainLabel(const QString &text, const QString &css, QWidget *parent);

// The top bar: a back arrow, an icon and whatever the caller adds to `row`, over a thin line.
struct TopBar {
    QWidget *bar;
    QHBoxLayout *row;
    QLabel *icon;
};
TopBar topBar(QWidget *parent, const QString &objectName, const QString &iconName, std::function<void()> onBack);

} // namespace course_parts
