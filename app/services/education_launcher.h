#pragma once

#include "screens/course_detail_screen.h"
#include "services/course_progress_service.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

class QWidget;

// The older form of an episode range: the first and the last episode number.
struct LegacyEpisodeRange {
    int start = 1;
    int end = 1;
    EpisodeRange toNewFormat() const { return EpisodeRange{start, end}; }
};

// Opens a video course by its short key: the built-in table gives its title and collection, a
// signed-out member goes to the sign-in gate, and a key outside the table opens the list of every
// course.
class EducationLauncher final {
public:
    struct CourseConfig {
        QString key;
        QString title;
        QString collectionId;
        std::optional<LegacyEpisodeRange> range;
        // What the education hub counts for its global progress; none where it is not counted.
        std::optional<int> episodes;
    };

    static const QList<CourseConfig> &courses();
    static std::optional<CourseConfig> course(const QString &key);
    // The detail screen's arguments for a key of the table.
    static std::optional<CourseDetailScreen::Arguments> argumentsFor(const QString &key);

    // True only when a detail screen was opened and closed with true (the member moved).
    static QCoro::Task<bool> openCourseByKey(QWidget *context, QString key);
};
