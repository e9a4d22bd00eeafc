#pragma once

#include <QList>

#include <cstdint>
#include <random>

namespace chart_quiz {

// The random source of the quiz generators. Draws are made from raw bits here rather than through the
// standard distributions, which differ between library implementations: one seed gives one question
// everywhere.
class QuizRandom {
public:
    virtual ~QuizRandom() = default;

    // Uniform in [0, 1).
    virtual double nextDouble() = 0;
    // Uniform in 0 .. n - 1: floor(u * n).
    int nextInt(int n);
    // A fair coin: u < 0.5.
    bool nextBool() { return nextDouble() < 0.5; }
};

// A 64-bit Mersenne twister; doubles from its top 53 bits.
class SeededQuizRandom final : public QuizRandom {
public:
    explicit SeededQuizRandom(std::uint64_t seed) : _engine(seed) {}
    // Seeded once from the system's entropy source, so questions differ between runs.
    static SeededQuizRandom fromEntropy();

    double nextDouble() override;

private:
    std::mt19937_64 _engine;
};

// Replays the given draws in order, then answers `rest` for every further draw. Draws outside [0, 1) are
// refused (std::invalid_argument) when given.
class ScriptedQuizRandom final : public QuizRandom {
public:
    explicit ScriptedQuizRandom(QList<double> draws, double rest = 0.5);

    double nextDouble() override;
    // How many draws were made so far, the scripted ones and the rest.
    qsizetype consumed() const { return _next; }

private:
    QList<double> _draws;
    double _rest;
    qsizetype _next = 0;
};

} // namespace chart_quiz
