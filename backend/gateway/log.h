#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace gateway {

// The one logging helper of the gateway. Lines read "<emoji> [TAG] message". Every line passes
// through redaction first: registered secrets, the values of fields and parameters named as
// secrets (tokens, keys, passwords, Authorization), bearer credentials and anything shaped like a
// JSON web token are replaced, so that none reaches the log by accident. Any thread may log; a line
// goes out whole.
class Log final {
public:
    using Sink = std::function<void(const std::string &line)>;

    static void print(std::string_view line);
    static void line(std::string_view emoji, std::string_view tag, std::string_view message);

    // Secrets shorter than 8 characters are ignored: redacting them would mangle ordinary text.
    static void addSecret(const std::string &secret);
    static void removeSecret(const std::string &secret);
    static std::string redact(std::string_view line);

    // Replaces where lines go (standard error by default); returns the previous sink. For tests.
    // The sink is called with the log's lock held: it must not log.
    static Sink setSink(Sink sink);
};

// Writes all of `bytes` to `fd`, through interruptions; what cannot be written is dropped.
void writeWhole(int fd, std::string_view bytes);

} // namespace gateway
