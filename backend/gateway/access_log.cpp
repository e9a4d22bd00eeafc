#include "access_log.h"

#include "log.h"

namespace gateway {

AccessLog::AccessLog(int fd, std::chrono::milliseconds delay, std::size_t batchBytes)
    : _fd(fd), _delay(delay), _batchBytes(batchBytes), _writer([this] { run(); }) {}

AccessLog::~AccessLog() {
    {
        const std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _wake.notify_one();
    _writer.join();
}

void AccessLog::write(std::string_view line) {
    bool full = false;
    bool first = false;
    {
        const std::lock_guard lock(_mutex);
        first = _pending.empty();
        _pending.append(line);
        _pending.push_back('\n');
        full = _pending.size() >= _batchBytes;
    }
    if (first || full)
        _wake.notify_one();
}

void AccessLog::flush() {
    // the write lock first, so that a batch the writer has taken is out before this returns
    const std::lock_guard writing(_writeMutex);
    std::string batch;
    {
        const std::lock_guard lock(_mutex);
        batch.swap(_pending);
    }
    writeOut(batch);
}

void AccessLog::run() {
    std::unique_lock lock(_mutex);
    for (;;) {
        _wake.wait(lock, [&] { return _stopping || !_pending.empty(); });
        if (!_stopping && _pending.size() < _batchBytes)
            _wake.wait_for(lock, _delay, [&] { return _stopping || _pending.size() >= _batchBytes; });
        const bool last = _stopping;
        lock.unlock();
        flush();
        if (last)
            return;
        lock.lock();
    }
}

void AccessLog::writeOut(const std::string &bytes) {
    writeWhole(_fd, bytes);
}

} // namespace gateway
