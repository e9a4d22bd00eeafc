#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace gateway {

// Access-log lines gathered in memory and written out in batches: a write of its own per request
// was a system call on every answer. A batch goes out once it reaches `batchBytes`, or at the
// latest `delay` after its first line, and whatever is left when the log is flushed or destroyed.
// Lines never interleave: each is whole in one batch.
class AccessLog final {
public:
    explicit AccessLog(int fd = 2, std::chrono::milliseconds delay = std::chrono::milliseconds(200),
                       std::size_t batchBytes = 16 * 1024);
    ~AccessLog();
    AccessLog(const AccessLog &) = delete;
    AccessLog &operator=(const AccessLog &) = delete;

    // One line; the newline is added.
    void write(std::string_view line);
    // Writes out everything gathered so far before it returns.
    void flush();

private:
    void run();
    void writeOut(const std::string &bytes);

    const int _fd;
    const std::chrono::milliseconds _delay;
    const std::size_t _batchBytes;
    std::mutex _mutex;
    std::condition_variable _wake;
    std::string _pending;
    bool _stopping = false;
    std::mutex _writeMutex; // batches go out whole and in order
    std::thread _writer;
};

} // namespace gateway
