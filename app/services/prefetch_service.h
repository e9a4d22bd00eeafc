#pragma once

#include <QCoroTask>

// Warms the local cache right after a sign-in so the first screens can answer from it.
class PrefetchService final {
public:
    static QCoro::Task<> prefetchCriticalData();

private:
    static QCoro::Task<> prefetchQuizLeaderboard();
};
