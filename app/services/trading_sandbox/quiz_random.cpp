#include "services/trading_sandbox/quiz_random.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace chart_quiz {

namespace {

void checkDraw(double u) {
    if (!(u >= 0.0 && u < 1.0))
        throw std::invalid_argument("a scripted draw must lie in [0, 1)");
}

} // namespace

int QuizRandom::nextInt(int n) {
    if (n <= 0)
        throw std::invalid_argument("nextInt needs a positive bound");
    // u < 1, but guard the rounding of u * n at the top end all the same.
    return std::min(int(std::floor(nextDouble() * n)), n - 1);
}

SeededQuizRandom SeededQuizRandom::fromEntropy() {
    std::random_device device;
    const std::uint64_t seed = (std::uint64_t(device()) << 32) ^ std::uint64_t(device());
    return SeededQuizRandom(seed);
}

double SeededQuizRandom::nextDouble() {
    return double(_engine() >> 11) * 0x1.0p-53;
}

ScriptedQuizRandom::ScriptedQuizRandom(QList<double> draws, double rest) : _draws(std::move(draws)), _rest(rest) {
    for (double u : _draws)
        checkDraw(u);
    checkDraw(rest);
}

double ScriptedQuizRandom::nextDouble() {
    const double u = _next < _draws.size() ? _draws.at(_next) : _rest;
    ++_next;
    return u;
}

} // namespace chart_quiz
