#include "redirect_check.h"

#include <algorithm>
#include <cctype>

namespace gateway {

std::optional<UrlOrigin> originOf(std::string_view url) {
    // Browsers read these differently than a plain parser would, so nothing containing them passes.
    if (std::any_of(url.begin(), url.end(), [](char c) {
            const auto u = static_cast<unsigned char>(c);
            return u <= 0x20 || u >= 0x7f || c == '\\';
        }))
        return std::nullopt;
    UrlOrigin o;
    const auto colon = url.find("://");
    if (colon == std::string_view::npos)
        return std::nullopt;
    for (char c : url.substr(0, colon))
        o.scheme.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    if (o.scheme == "http")
        o.port = 80;
    else if (o.scheme == "https")
        o.port = 443;
    else
        return std::nullopt;
    const std::string_view rest = url.substr(colon + 3);
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    std::string_view host = authority;
    std::string_view port;
    if (authority.find('@') != std::string_view::npos)
        return std::nullopt;
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        host = authority.substr(0, close + 1);
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':')
                return std::nullopt;
            port = after.substr(1);
        }
    } else if (const auto at = authority.find(':'); at != std::string_view::npos) {
        host = authority.substr(0, at);
        port = authority.substr(at + 1);
    }
    if (host.empty() || host.find('%') != std::string_view::npos)
        return std::nullopt;
    for (char c : host)
        o.host.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    // "example.test." and "example.test" are one host
    if (o.host.size() > 1 && o.host.back() == '.')
        o.host.pop_back();
    if (!port.empty()) {
        if (port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        o.port = std::stoi(std::string(port));
        if (o.port < 1 || o.port > 65535)
            return std::nullopt;
    }
    return o;
}

bool redirectAllowed(std::string_view wanted, std::string_view siteUrl, const std::vector<std::string> &allowed) {
    // the fragment is ours: the session goes there
    if (wanted.find('#') != std::string_view::npos)
        return false;
    const auto target = originOf(wanted);
    if (!target)
        return false;
    if (originOf(siteUrl) == target)
        return true;
    return std::any_of(allowed.begin(), allowed.end(), [&](const std::string &a) { return originOf(a) == target; });
}

} // namespace gateway
