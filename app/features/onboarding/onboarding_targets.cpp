#include "features/onboarding/onboarding_targets.h"

#include "toolkit/guided_tour.h"

#include <QWidget>

QWidget *OnboardingTargets::mounted(const QWidget *context, const QString &key) {
    return context ? guided_tour::findTarget(const_cast<QWidget *>(context), key) : nullptr;
}
