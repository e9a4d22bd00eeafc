#include "services/education_launcher.h"

#include "providers/auth_provider.h"
#include "screens/course_list_screen.h"
#include "toolkit/navigator.h"
#include "toolkit/provider.h"

#include <QPointer>

const QList<EducationLauncher::CourseConfig> &EducationLauncher::courses() {
    static const QList<CourseConfig> table = {
        {QStringLiteral("basic"),
         QStringLiteral("Kurs Podstawowy"),
         QStringLiteral("674fa6b6ccef521be5d4358c"),
         {},
         13},
        {QStringLiteral("ta"),
         QStringLiteral("Analiza Techniczna"),
         QStringLiteral("674fa742d37305da4f6fc4e8"),
         {},
         13},
        {QStringLiteral("fa"),
         QStringLiteral("Analiza Fundamentalna"),
         QStringLiteral("674fa6a7b7c9afedbcf62e63"),
         {},
         9},
        {QStringLiteral("advanced"),
         QStringLiteral("Kurs Rozszerzony"),
         QStringLiteral("674fa6cdcaf79fd32f07bf81"),
         {},
         11},
        {QStringLiteral("mindset"), QStringLiteral("Mindset"), QStringLiteral("674f8c588d7586e9b648321c"), {}, 13},
        {QStringLiteral("bootcamp"), QStringLiteral("Bootcamp"), QStringLiteral("674fa760b7c9afedbcf6cf74"), {}, 16},
        {QStringLiteral("bootcamp_w4"), QStringLiteral("Bootcamp"), QStringLiteral("674fa760b7c9afedbcf6cf74"),
         LegacyEpisodeRange{13, 16}, std::nullopt},
    };
    return table;
}

std::optional<EducationLauncher::CourseConfig> EducationLauncher::course(const QString &key) {
    for (const CourseConfig &config : courses())
        if (config.key == key)
            return config;
    return std::nullopt;
}

std::optional<CourseDetailScreen::Arguments> EducationLauncher::argumentsFor(const QString &key) {
    const std::optional<CourseConfig> config = course(key);
    if (!config)
        return std::nullopt;
    CourseDetailScreen::Arguments arguments;
    arguments.title = config->title;
    arguments.courseId = config->collectionId;
    if (config->range) {
        arguments.startEpisode = config->range->start;
        arguments.endEpisode = config->range->end;
        arguments.range = config->range->toNewFormat();
        arguments.rangeKey = arguments.range->key();
    }
    return arguments;
}

QCoro::Task<bool> EducationLauncher::openCourseByKey(QWidget *context, QString key) {
    Navigator *navigator = Navigator::maybeOf(context);
    if (!navigator)
        co_return false;
    const std::optional<CourseDetailScreen::Arguments> arguments = argumentsFor(key);
    if (!arguments) {
        navigator->pushBuilt([] { return new CourseListScreen; }, QStringLiteral("/course-list"));
        co_return false;
    }
    const AuthProvider *auth = Provider::maybeOf<AuthProvider>(context);
    if (!auth || !auth->currentSession()) {
        navigator->pushNamed(QStringLiteral("/profile-gate"));
        co_return false;
    }
    const QVariant result = co_await navigator->pushBuilt([&] { return new CourseDetailScreen(*arguments); },
                                                          QStringLiteral("/course-detail"));
    co_return result.typeId() == QMetaType::Bool &&result.toBool();
}
