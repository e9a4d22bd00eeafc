#pragma once

#include <QColor>
#include <QList>
#include <QVariantMap>
#include <QWidget>

class CourseCardWidget;

// Every video course as a list of cards; a card opens its course.
class CourseListScreen final : public QWidget {
    Q_OBJECT
public:
    explicit CourseListScreen(QWidget *parent = nullptr);

    // The eight courses in their order, each with "title", "id", "desc" and "icon".
    static const QList<QVariantMap> &courses();
    static QColor _getCourseColor(const QString &title);
    QList<CourseCardWidget *> cards() const { return _cards; }

private:
    void openCourse(const QVariantMap &course);

    QList<CourseCardWidget *> _cards;
};
