#pragma once

#include <QCoroTask>
#include <QEventLoop>
#include <QString>
#include <QStringList>
#include <ostream>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <optional>
#include <stdexcept>

class QWidget;

// Readable failure messages for Qt's strings.
inline void PrintTo(const QString &s, std::ostream *os) {
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList &l, std::ostream *os) {
    *os << "{";
    for (qsizetype i = 0; i < l.size(); ++i)
        *os << (i ? ", \"" : "\"") << l.at(i).toStdString() << '"';
    *os << "}";
}

namespace testing_support {

// Runs a coroutine to its end inside a test, on a nested event loop. Rethrows what it throws;
// throws std::runtime_error when it does not finish within `limit`.
template <typename T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    std::exception_ptr error;
    bool finished = false;
    QEventLoop loop;
    auto wrapper = [&]() -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await task;
                result.emplace(true);
            } else {
                result.emplace(co_await task);
            }
        } catch (...) {
            error = std::current_exception();
        }
        finished = true;
        loop.quit();
    };
    auto running = wrapper();
    if (!finished) {
        QTimer::singleShot(limit, &loop, [&] { loop.quit(); });
        loop.exec();
    }
    if (!finished)
        throw std::runtime_error("runTask: the coroutine did not finish in time");
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

// Spins the event loop for `ms` milliseconds (lets queued deliveries and timers run).
void pump(int ms = 0);

// Spins the event loop until `condition` holds or `limitMs` passes; answers the condition.
bool waitUntil(const std::function<bool()> &condition, int limitMs = 5000);

// Renders a widget offscreen to a PNG under the build's screenshot folder; answers the path.
QString saveScreenshot(QWidget *widget, const QString &name);

// The preferences store in a fresh temporary folder for the lifetime of the object.
class TemporaryPreferences final {
public:
    TemporaryPreferences();
    ~TemporaryPreferences();
    QString path() const { return _dir.path(); }

private:
    QString _previous;
    QTemporaryDir _dir;
};

// Collects log lines while alive.
class LogCapture final {
public:
    LogCapture();
    ~LogCapture();
    const QStringList &lines() const { return _lines; }
    bool contains(const QString &text) const;

private:
    QStringList _lines;
    std::function<void(const QString &)> _previous;
};

} // namespace testing_support
