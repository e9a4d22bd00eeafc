#pragma once

// An outside service on 127.0.0.1 for the gateway's outside requests: it answers each request with
// the bytes the test scripts (after a delay, if one is scripted) and closes, one request per
// connection as the gateway asks; with no bytes scripted it holds the connection without a word
// until it is destroyed. It records the head of every request that came.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orvanta::backend_test {

class ScriptedService final {
public:
    ScriptedService() : _acceptor(_io, tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0)) {
        _thread = std::thread([this] { run(); });
    }
    ~ScriptedService() {
        _stopping = true;
        boost::system::error_code ec;
        // wake the accept with a connection of our own
        tcp::socket poke(_io);
        poke.connect(_acceptor.local_endpoint(), ec);
        _thread.join();
    }
    ScriptedService(const ScriptedService &) = delete;
    ScriptedService &operator=(const ScriptedService &) = delete;

    std::string base() const { return "http://127.0.0.1:" + std::to_string(_acceptor.local_endpoint().port()); }
    void answer(std::optional<std::string> bytes, int delayMs = 0) {
        std::lock_guard lock(_mutex);
        _answer = std::move(bytes);
        _delayMs = delayMs;
    }
    std::vector<std::string> requests() const {
        std::lock_guard lock(_mutex);
        return _requests;
    }

    // An answer of `status` with a body and its length.
    static std::string http(int status, const std::string &headers, const std::string &body) {
        return "HTTP/1.1 " + std::to_string(status) + " Scripted\r\n" + headers +
               "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    }

private:
    using tcp = boost::asio::ip::tcp;

    void run() {
        std::vector<tcp::socket> held;
        while (!_stopping) {
            tcp::socket socket(_io);
            boost::system::error_code ec;
            _acceptor.accept(socket, ec);
            if (ec || _stopping)
                break;
            boost::asio::streambuf head;
            boost::asio::read_until(socket, head, "\r\n\r\n", ec);
            if (ec)
                continue;
            std::optional<std::string> answer;
            int delayMs = 0;
            {
                std::lock_guard lock(_mutex);
                _requests.emplace_back(boost::asio::buffers_begin(head.data()), boost::asio::buffers_end(head.data()));
                answer = _answer;
                delayMs = _delayMs;
            }
            if (!answer) {
                held.push_back(std::move(socket));
                continue;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            boost::asio::write(socket, boost::asio::buffer(*answer), ec);
            socket.shutdown(tcp::socket::shutdown_both, ec);
        }
    }

    boost::asio::io_context _io;
    tcp::acceptor _acceptor;
    std::thread _thread;
    std::atomic<bool> _stopping{false};
    mutable std::mutex _mutex;
    std::optional<std::string> _answer = http(200, "Content-Type: application/json\r\n", R"({"items":[]})");
    int _delayMs = 0;
    std::vector<std::string> _requests;
};

} // namespace orvanta::backend_test
