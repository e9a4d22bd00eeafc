// The access log gathers lines and writes them in batches: every line must still come out whole,
// once, in order per writer, when a batch fills, when its delay runs out, on flush and at the end.
#include "access_log.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <map>
#include <sstream>
#include <thread>
#include <vector>

using namespace gateway;
using namespace std::chrono_literals;

namespace {

struct Pipe {
    int fds[2] = {-1, -1};
    Pipe() {
        EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
        // large enough for every test's lines, so that no write waits for the reader
        ::fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
    }
    ~Pipe() {
        ::close(fds[0]);
        ::close(fds[1]);
    }
    // What has arrived so far, without waiting.
    std::string drain() const {
        std::string out;
        char chunk[4096];
        for (ssize_t n; (n = ::read(fds[0], chunk, sizeof chunk)) > 0;)
            out.append(chunk, static_cast<std::size_t>(n));
        return out;
    }
};

} // namespace

TEST(AccessLog, NothingIsWrittenPerLineAndFlushWritesEverything) {
    Pipe pipe;
    AccessLog log(pipe.fds[1], 1h, 1 << 20);
    log.write("GET /rest/v1/a 200 0.5ms");
    log.write("POST /rest/v1/b 201 1.25ms");
    EXPECT_EQ(pipe.drain(), "");
    log.flush();
    EXPECT_EQ(pipe.drain(), "GET /rest/v1/a 200 0.5ms\nPOST /rest/v1/b 201 1.25ms\n");
    log.flush();
    EXPECT_EQ(pipe.drain(), "");
}

TEST(AccessLog, ABatchGoesOutWhenFullOrWhenItsDelayRunsOut) {
    {
        Pipe pipe;
        AccessLog log(pipe.fds[1], 1h, 64);
        log.write(std::string(40, 'a'));
        log.write(std::string(40, 'b'));
        std::string got;
        for (int i = 0; i < 500 && got.size() < 82; ++i, std::this_thread::sleep_for(10ms))
            got += pipe.drain();
        EXPECT_EQ(got, std::string(40, 'a') + "\n" + std::string(40, 'b') + "\n");
    }
    {
        Pipe pipe;
        AccessLog log(pipe.fds[1], 20ms, 1 << 20);
        log.write("late line");
        std::string got;
        for (int i = 0; i < 500 && got.empty(); ++i, std::this_thread::sleep_for(10ms))
            got += pipe.drain();
        EXPECT_EQ(got, "late line\n");
    }
}

TEST(AccessLog, LinesFromManyThreadsComeOutWholeOnceAndInOrderAtTheEnd) {
    Pipe pipe;
    constexpr int kThreads = 6;
    constexpr int kLines = 2000;
    {
        AccessLog log(pipe.fds[1], 1ms, 512);
        std::vector<std::thread> writers;
        for (int t = 0; t < kThreads; ++t)
            writers.emplace_back([&, t] {
                for (int i = 0; i < kLines; ++i)
                    log.write("GET /t" + std::to_string(t) + " 200 " + std::to_string(i) + "ms");
            });
        for (auto &w : writers)
            w.join();
    } // the rest is written out as the log goes
    std::istringstream all(pipe.drain());
    std::map<int, int> next;
    int lines = 0;
    for (std::string line; std::getline(all, line); ++lines) {
        int t = -1, i = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "GET /t%d 200 %dms", &t, &i), 2) << line;
        ASSERT_EQ(i, next[t]) << "thread " << t << " out of order";
        ++next[t];
    }
    EXPECT_EQ(lines, kThreads * kLines);
}
