#pragma once

#include <QString>

class QWidget;

// The sections the coach tour highlights. A view marks a section by giving its widget the key as
// object name (one visible widget per key at a time); a key is mounted while such a widget is
// visible in the window.
namespace OnboardingTargets {

inline const QString desktopCalendar = QStringLiteral("ob_desktop_calendar");
inline const QString desktopFearGreed = QStringLiteral("ob_desktop_fearGreed");
inline const QString desktopNewsroom = QStringLiteral("ob_desktop_newsroom");
inline const QString desktopAnalysis = QStringLiteral("ob_desktop_analysis");
inline const QString desktopPerformance = QStringLiteral("ob_desktop_performance");
inline const QString desktopChecklist = QStringLiteral("ob_desktop_checklist");
inline const QString blogFirstArticle = QStringLiteral("ob_blog_firstArticle");
inline const QString eduQuizzes = QStringLiteral("ob_edu_quizzes");
inline const QString eduTraining = QStringLiteral("ob_edu_training");
inline const QString eduCourses = QStringLiteral("ob_edu_courses");
inline const QString socialStreakRanking = QStringLiteral("ob_social_streakRanking");
inline const QString socialChatRooms = QStringLiteral("ob_social_chatRooms");
inline const QString socialTraders = QStringLiteral("ob_social_traders");

// The widget the key is attached to inside `context`'s window, or null when not mounted.
QWidget *mounted(const QWidget *context, const QString &key);

} // namespace OnboardingTargets
