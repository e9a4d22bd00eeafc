#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gateway {

// The scheme, host and port of an http(s) address, as a browser would go there.
struct UrlOrigin {
    std::string scheme; // "http" or "https"
    std::string host;   // lower case; an IPv6 address keeps its brackets
    int port = 0;       // the scheme's default when the address names none

    bool operator==(const UrlOrigin &) const = default;
};

// nullopt for anything that is not a plain http(s) address: user info ("a@b"), backslashes,
// spaces, control characters, percent-encoded or empty hosts, bad ports.
std::optional<UrlOrigin> originOf(std::string_view url);

// Whether a mail link may send the browser (and the session in the fragment) to `wanted`: only
// to the origin of the site address or of an allowed address, compared exactly.
bool redirectAllowed(std::string_view wanted, std::string_view siteUrl, const std::vector<std::string> &allowed);

} // namespace gateway
