// The gateway's one log: every line is redacted before it goes out, by the table the server
// functions' log reads too, and goes to the sink whole.
#include "log.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

using gateway::Log;

namespace {

struct RedactionCase {
    int line = 0;
    std::string input;
    std::string expected;
};

std::vector<RedactionCase> redactionCases() {
    std::ifstream in(ORVANTA_REDACTION_CASES);
    std::vector<RedactionCase> cases;
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        if (line.empty() || line[0] == '#')
            continue;
        const auto tab = line.find('\t');
        if (tab == std::string::npos)
            ADD_FAILURE() << "line " << number << " has no tab";
        else
            cases.push_back({number, line.substr(0, tab), line.substr(tab + 1)});
    }
    return cases;
}

class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        _previous = Log::setSink([this](const std::string &line) { _lines.push_back(line); });
        Log::addSecret("registered-secret-1234");
    }
    void TearDown() override {
        Log::removeSecret("registered-secret-1234");
        Log::setSink(std::move(_previous));
    }
    std::vector<std::string> _lines;

private:
    Log::Sink _previous;
};

} // namespace

TEST_F(LogTest, RedactsTokensKeysPasswordsAndAuthorizationByTheSharedTable) {
    const auto cases = redactionCases();
    ASSERT_GE(cases.size(), 20u);
    for (const auto &c : cases) {
        SCOPED_TRACE("redaction_cases.tsv line " + std::to_string(c.line));
        EXPECT_EQ(Log::redact(c.input), c.expected);
        _lines.clear();
        Log::print(c.input);
        ASSERT_EQ(_lines.size(), 1u);
        EXPECT_EQ(_lines[0], c.expected);
    }
}

TEST_F(LogTest, LinesReadEmojiTagMessageAndAreRedactedOnTheWay) {
    Log::line("⚠️", "[FUNCTIONS]", "quotes service: GET /api/v1/quote?token=registered-secret-1234 failed");
    ASSERT_EQ(_lines.size(), 1u);
    EXPECT_EQ(_lines[0], "⚠️ [FUNCTIONS] quotes service: GET /api/v1/quote?token=[redacted] failed");
}

TEST_F(LogTest, ShortSecretsAreIgnoredAndARemovedSecretShowsAgain) {
    Log::addSecret("short");
    EXPECT_EQ(Log::redact("a short line"), "a short line");
    Log::addSecret("another-secret-5678");
    EXPECT_EQ(Log::redact("x another-secret-5678 y"), "x [redacted] y");
    Log::removeSecret("another-secret-5678");
    EXPECT_EQ(Log::redact("x another-secret-5678 y"), "x another-secret-5678 y");
}

TEST_F(LogTest, LinesFromManyThreadsArriveWhole) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i)
                Log::line("⚠️", "[GATEWAY]", "thread " + std::to_string(t) + " line " + std::to_string(i));
        });
    for (auto &thread : threads)
        thread.join();
    ASSERT_EQ(_lines.size(), 800u);
    for (const auto &line : _lines)
        EXPECT_EQ(line.rfind("⚠️ [GATEWAY] thread ", 0), 0u) << line;
}
