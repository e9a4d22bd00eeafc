#include "core/clock.h"

namespace {
std::function<qint64()> &override() {
    static std::function<qint64()> fn;
    return fn;
}
} // namespace

qint64 Clock::nowMs() {
    return override() ? override()() : QDateTime::currentMSecsSinceEpoch();
}

QDateTime Clock::now() {
    return QDateTime::fromMSecsSinceEpoch(nowMs());
}

void Clock::setForTesting(std::function<qint64()> nowMs) {
    override() = std::move(nowMs);
}
