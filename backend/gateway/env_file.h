#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace gateway {

// A KEY=VALUE file as the scripts and the app read it: one pair a line, '#' starts a comment,
// values may be wrapped in single or double quotes. Order is kept so that a rewrite stays diffable.
class EnvFile final {
public:
    static EnvFile read(const std::string &path); // throws std::runtime_error when unreadable
    static EnvFile parse(const std::string &text);

    std::optional<std::string> get(const std::string &key) const;
    std::string value(const std::string &key, const std::string &fallback = {}) const;
    void set(const std::string &key, const std::string &value);

    // Written to a temporary file beside it and renamed, readable by the owner only.
    void write(const std::string &path) const;
    std::string text() const;

private:
    std::vector<std::pair<std::string, std::string>> _entries;
};

} // namespace gateway
