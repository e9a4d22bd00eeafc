#include "screens/course_list_screen.h"

#include "screens/course_detail_screen.h"
#include "toolkit/navigator.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "widgets/course_card_widget.h"
#include "widgets/course_parts.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Polish in both languages, as the course descriptions are.
const QString screenTitle = QStringLiteral("Dostępne kursy");

QVariantMap course(const char *title, const char *id, const char *description, const char *icon) {
    return {{QStringLiteral("title"), QString::fromUtf8(title)},
            {QStringLiteral("id"), QString::fromUtf8(id)},
            {QStringLiteral("desc"), QString::fromUtf8(description)},
            {QStringLiteral("icon"), QString::fromUtf8(icon)}};
}

} // namespace

const QList<QVariantMap> &CourseListScreen::courses() {
    static const QList<QVariantMap> list = {
        course("Kurs Podstawowy", "674fa6b6ccef521be5d4358c",
               "Poznasz kluczowe pojęcia rynku, rodzaje zleceń i zasady zarządzania ryzykiem.", "📖"),
        course("Analiza Techniczna", "674fa742d37305da4f6fc4e8",
               "Nauczysz się czytać świeczki, wyznaczać trend oraz poziomy S/R.", "📊"),
        course("Analiza Fundamentalna", "674fa6a7b7c9afedbcf62e63",
               "Dowiesz się, jak ocenić kondycję gospodarki i czytać raporty makro.", "🔍"),
        course("Kurs Rozszerzony", "674fa6cdcaf79fd32f07bf81",
               "Zaawansowane strategie, hedging i analiza dynamiczna ceny.", "📘"),
        course("Bootcamp", "674fa760b7c9afedbcf6cf74", "Od podstaw aż po samodzielność na rynku!", "🚀"),
        course("Mindset", "674f8c588d7586e9b648321c", "Psychologia, dyscyplina i odporność emocjonalna.", "🧠"),
        course("Konta Fundowane", "669954ee0fd4c343469b7344", "Droga do prop firm – jak to przejść skutecznie.", "💼"),
        course("Ichimoku", "674fa76f2488a3dc5e189753", "Unikalne spojrzenie na rynek przez chmury Ichimoku.",
               "🌥️"),
    };
    return list;
}

QColor CourseListScreen::_getCourseColor(const QString &title) {
    // Each course keeps its own colour; they are not theme colours.
    static const QHash<QString, QColor> colours = {
        {QStringLiteral("Kurs Podstawowy"), QColor(0x00, 0xCF, 0xFF)},
        {QStringLiteral("Analiza Techniczna"), QColor(0x1F, 0xDB, 0x87)},
        {QStringLiteral("Analiza Fundamentalna"), QColor(0xFF, 0x6B, 0x9D)},
        {QStringLiteral("Kurs Rozszerzony"), QColor(0xFF, 0xD6, 0x0A)},
        {QStringLiteral("Bootcamp"), QColor(0x9B, 0x59, 0xB6)},
        {QStringLiteral("Mindset"), QColor(0xE7, 0x4C, 0x3C)},
        {QStringLiteral("Konta Fundowane"), QColor(0xF3, 0x9C, 0x12)},
        {QStringLiteral("Ichimoku"), QColor(0x00, 0xD4, 0xAA)},
    };
    return colours.value(title, QColor(0x00, 0xCF, 0xFF));
}

CourseListScreen::CourseListScreen(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("course_list_screen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(OrvantaTheme::css(QStringLiteral("QWidget#course_list_screen { background: @shellBackground; }")));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    const course_parts::TopBar top =
        course_parts::topBar(this, QStringLiteral("course_list_bar"), QStringLiteral("menu_book"), [this] {
            if (Navigator *navigator = Navigator::maybeOf(this))
                navigator->pop();
        });
    QWidget *bar = top.bar;
    QHBoxLayout *row = top.row;
    auto *title = new QLabel(screenTitle, bar);
    title->setObjectName(QStringLiteral("course_list_title"));
    title->setStyleSheet(OrvantaTheme::css(QStringLiteral("color: @textPrimary; font-size: 18px; font-weight: 700;")));
    row->addWidget(title, 1);
    column->addWidget(bar);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto *content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    auto *centre = new QHBoxLayout(content);
    centre->setContentsMargins(20, 20, 20, 20);
    auto *list = new QWidget(content);
    list->setMaximumWidth(700);
    auto *cards = new QVBoxLayout(list);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(0);
    for (const QVariantMap &entry : courses()) {
        auto *card = new CourseCardWidget(
            entry, [this, entry] { openCourse(entry); },
            _getCourseColor(entry.value(QStringLiteral("title")).toString()), list);
        cards->addWidget(card);
        _cards.append(card);
    }
    cards->addStretch(1);
    // As wide as the screen allows up to 700, centred.
    centre->addStretch(1);
    centre->addWidget(list, 1000);
    centre->addStretch(1);
    scroll->setWidget(content);
    content->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
}

void CourseListScreen::openCourse(const QVariantMap &course) {
    Navigator *navigator = Navigator::maybeOf(this);
    if (!navigator)
        return;
    CourseDetailScreen::Arguments arguments;
    arguments.title = course.value(QStringLiteral("title")).toString();
    arguments.courseId = course.value(QStringLiteral("id")).toString();
    // The list does not use the screen's result.
    navigator->pushBuilt([&] { return new CourseDetailScreen(arguments); }, QStringLiteral("/course-detail"));
}
