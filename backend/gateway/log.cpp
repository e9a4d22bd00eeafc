#include "log.h"

#include <cctype>
#include <cerrno>
#include <mutex>
#include <optional>
#include <set>

#include <unistd.h>

namespace gateway {

namespace {

constexpr std::string_view kRedacted = "[redacted]";

std::mutex &logMutex() {
    static std::mutex m;
    return m;
}

std::set<std::string> &secrets() {
    static std::set<std::string> set;
    return set;
}

Log::Sink &sink() {
    static Log::Sink current;
    return current;
}

bool isNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
}

bool isBase64UrlChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
}

// Where a bare value ends: as in query strings, form bodies, headers and JSON.
bool endsBareValue(char c) {
    return std::isspace(static_cast<unsigned char>(c)) || c == '&' || c == '#' || c == '"' || c == '\'' || c == ',' ||
           c == ';' || c == '}' || c == ']';
}

std::string normalName(std::string_view name) {
    std::string n;
    n.reserve(name.size());
    for (char c : name)
        n.push_back(c == '-' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return n;
}

bool endsWith(const std::string &text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Names whose values are credentials: tokens, keys, passwords, secrets. A name merely ending like one
// counts only where it is a parameter or a JSON field: before a bare colon it may be a function's
// name heading a line ("get_user_token: ...").
bool isSecretName(const std::string &name, bool header) {
    static const std::set<std::string, std::less<>> exact{
        "token", "access_token", "refresh_token", "token_hash", "apikey", "api_key",       "x_api_key",
        "key",   "password",     "new_password",  "secret",     "jwt",    "authorization",
    };
    if (exact.count(name))
        return true;
    if (header)
        return false;
    for (std::string_view suffix : {"_token", "_key", "apikey", "_password", "_secret"})
        if (endsWith(name, suffix))
            return true;
    return false;
}

std::string replaceSecrets(std::string_view line) {
    std::string out(line);
    for (const std::string &secret : secrets()) {
        for (std::size_t at = out.find(secret); at != std::string::npos; at = out.find(secret, at + kRedacted.size()))
            out.replace(at, secret.size(), kRedacted);
    }
    return out;
}

// A part of a line to replace.
struct Span {
    std::size_t start = 0;
    std::size_t end = 0;
    std::string replacement;
};

// Replaces, left to right, the spans that `next(line, from)` finds at or after `from`.
template <class Next> std::string replaceSpans(const std::string &in, Next next) {
    std::string out;
    std::size_t copied = 0;
    while (const std::optional<Span> span = next(in, copied)) {
        out.append(in, copied, span->start - copied);
        out += span->replacement;
        copied = span->end;
    }
    out.append(in, copied, std::string::npos);
    return out;
}

// NAME=VALUE, NAME: VALUE and "NAME": VALUE for a secret name: the value goes.
std::optional<Span> nextNamedValue(const std::string &in, std::size_t from) {
    for (std::size_t i = from; i < in.size(); ++i) {
        if (in[i] != '=' && in[i] != ':')
            continue;
        std::size_t nameEnd = i;
        while (nameEnd > 0 && in[nameEnd - 1] == ' ')
            --nameEnd;
        const bool quoted = nameEnd > 0 && in[nameEnd - 1] == '"';
        if (quoted)
            --nameEnd;
        std::size_t nameStart = nameEnd;
        while (nameStart > 0 && isNameChar(in[nameStart - 1]))
            --nameStart;
        if (nameStart == nameEnd || nameStart < from || (quoted && (nameStart == 0 || in[nameStart - 1] != '"')))
            continue;
        const std::string name = normalName(std::string_view(in).substr(nameStart, nameEnd - nameStart));
        if (!isSecretName(name, in[i] == ':' && !quoted))
            continue;
        std::size_t valueStart = i + 1;
        while (valueStart < in.size() && in[valueStart] == ' ')
            ++valueStart;
        if (valueStart >= in.size() || in.compare(valueStart, kRedacted.size() - 1, "[redacted") == 0)
            continue;
        if (in[valueStart] == '"') {
            std::size_t valueEnd = valueStart + 1;
            while (valueEnd < in.size() && in[valueEnd] != '"')
                valueEnd += in[valueEnd] == '\\' ? 2 : 1;
            return Span{valueStart, std::min(valueEnd + 1, in.size()), "\"" + std::string(kRedacted) + "\""};
        }
        std::size_t valueEnd = valueStart;
        while (valueEnd < in.size() && !endsBareValue(in[valueEnd]))
            ++valueEnd;
        // A header's scheme and its credentials: "Authorization: Bearer abc".
        if (name == "authorization" && valueEnd < in.size() && in[valueEnd] == ' ') {
            std::size_t next = valueEnd;
            while (next < in.size() && in[next] == ' ')
                ++next;
            std::size_t credentialsEnd = next;
            while (credentialsEnd < in.size() && !endsBareValue(in[credentialsEnd]))
                ++credentialsEnd;
            if (credentialsEnd > next)
                valueEnd = credentialsEnd;
        }
        if (valueEnd > valueStart)
            return Span{valueStart, valueEnd, quoted ? "\"" + std::string(kRedacted) + "\"" : std::string(kRedacted)};
    }
    return std::nullopt;
}

// "Bearer CREDENTIALS" anywhere in a line.
std::optional<Span> nextBearer(const std::string &in, std::size_t from) {
    for (std::size_t i = from; i + 6 < in.size(); ++i) {
        if ((i > 0 && isNameChar(in[i - 1])) || normalName(std::string_view(in).substr(i, 6)) != "bearer" ||
            in[i + 6] != ' ')
            continue;
        std::size_t start = i + 6;
        while (start < in.size() && in[start] == ' ')
            ++start;
        std::size_t end = start;
        while (end < in.size() &&
               (isBase64UrlChar(in[end]) || std::string_view("._~+/=").find(in[end]) != std::string_view::npos))
            ++end;
        if (end > start)
            return Span{start, end, std::string(kRedacted)};
    }
    return std::nullopt;
}

// Header and payload of a JWT both start with a base64url "{" ("eyJ").
std::optional<Span> nextJwt(const std::string &in, std::size_t from) {
    for (std::size_t at = in.find("eyJ", from); at != std::string::npos; at = in.find("eyJ", at + 1)) {
        std::size_t p = at + 3;
        const auto run = [&] {
            const std::size_t start = p;
            while (p < in.size() && isBase64UrlChar(in[p]))
                ++p;
            return p - start;
        };
        if (run() < 8 || p >= in.size() || in[p] != '.')
            continue;
        ++p;
        if (run() < 8)
            continue;
        if (p < in.size() && in[p] == '.') {
            ++p;
            run();
        }
        return Span{at, p, "[redacted-token]"};
    }
    return std::nullopt;
}

// Everything but the registered secrets, which need the lock.
std::string redactShapes(const std::string &line) {
    return replaceSpans(replaceSpans(replaceSpans(line, nextNamedValue), nextBearer), nextJwt);
}

} // namespace

void writeWhole(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // a log that cannot be written is not worth failing over
        done += static_cast<std::size_t>(n);
    }
}

void Log::print(std::string_view line) {
    std::lock_guard lock(logMutex());
    const std::string safe = redactShapes(replaceSecrets(line));
    if (sink())
        sink()(safe);
    else
        writeWhole(STDERR_FILENO, safe + '\n');
}

void Log::line(std::string_view emoji, std::string_view tag, std::string_view message) {
    std::string text;
    text.reserve(emoji.size() + tag.size() + message.size() + 2);
    text.append(emoji).append(" ").append(tag).append(" ").append(message);
    print(text);
}

void Log::addSecret(const std::string &secret) {
    if (secret.size() < 8)
        return;
    std::lock_guard lock(logMutex());
    secrets().insert(secret);
}

void Log::removeSecret(const std::string &secret) {
    std::lock_guard lock(logMutex());
    secrets().erase(secret);
}

std::string Log::redact(std::string_view line) {
    std::string withoutSecrets;
    {
        std::lock_guard lock(logMutex());
        withoutSecrets = replaceSecrets(line);
    }
    return redactShapes(withoutSecrets);
}

Log::Sink Log::setSink(Sink newSink) {
    std::lock_guard lock(logMutex());
    Sink previous = std::move(sink());
    sink() = std::move(newSink);
    return previous;
}

} // namespace gateway
