#pragma once

#include <QCoroTask>
#include <QString>

// The tutorial's dismissal mark, set after every run of the guided tour.
class TutorialDialog final {
public:
    static inline const QString dismissedKey = QStringLiteral("tutorial_dialog_dismissed_v1");

    // Never fails; a failed write is logged.
    static QCoro::Task<> markAsDismissed();
};
