#include "env_file.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gateway {

namespace {

std::string trimmed(const std::string &s) {
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return {};
    const auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

} // namespace

EnvFile EnvFile::read(const std::string &path) {
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::stringstream ss;
    ss << in.rdbuf();
    return parse(ss.str());
}

EnvFile EnvFile::parse(const std::string &text) {
    EnvFile env;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        line = trimmed(line);
        if (line.empty() || line[0] == '#')
            continue;
        if (line.rfind("export ", 0) == 0)
            line = trimmed(line.substr(7));
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string key = trimmed(line.substr(0, eq));
        std::string value = trimmed(line.substr(eq + 1));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        env.set(key, value);
    }
    return env;
}

std::optional<std::string> EnvFile::get(const std::string &key) const {
    for (const auto &[k, v] : _entries)
        if (k == key)
            return v;
    return std::nullopt;
}

std::string EnvFile::value(const std::string &key, const std::string &fallback) const {
    auto v = get(key);
    return v && !v->empty() ? *v : fallback;
}

void EnvFile::set(const std::string &key, const std::string &value) {
    for (auto &e : _entries)
        if (e.first == key) {
            e.second = value;
            return;
        }
    _entries.emplace_back(key, value);
}

std::string EnvFile::text() const {
    std::string out;
    for (const auto &[k, v] : _entries)
        out += k + "=" + v + "\n";
    return out;
}

void EnvFile::write(const std::string &path) const {
    const std::string tmp = path + ".tmp";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        throw std::runtime_error("cannot write " + tmp);
    ::fchmod(fd, 0600);
    const std::string content = text();
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n <= 0) {
            ::close(fd);
            throw std::runtime_error("cannot write " + tmp);
        }
        done += static_cast<std::size_t>(n);
    }
    ::fsync(fd);
    ::close(fd);
    if (std::rename(tmp.c_str(), path.c_str()) != 0)
        throw std::runtime_error("cannot replace " + path);
}

} // namespace gateway
