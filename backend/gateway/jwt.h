#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gateway {

std::string base64UrlEncode(std::string_view bytes);
// Strict: the URL-safe alphabet without padding; nullopt for anything else.
std::optional<std::string> base64UrlDecode(std::string_view text);
std::string base64Encode(std::string_view bytes);
std::optional<std::string> base64Decode(std::string_view text);

std::string hmacSha256(std::string_view key, std::string_view data);
std::string sha256Hex(std::string_view data);
// Cryptographically random bytes, as lower-case hex.
std::string randomHex(std::size_t bytes);

// Signs claims as an HS256 token.
std::string signJwt(const nlohmann::json &claims, std::string_view secret);

struct JwtPolicy {
    std::vector<std::string> roles;  // accepted values of the "role" claim
    std::string audience;            // when a token names an audience, it must include this one
    std::int64_t now = 0;            // seconds since the epoch
    std::int64_t leewaySeconds = 30; // clock skew allowed for exp and nbf
};

struct JwtCheck {
    bool ok = false;
    std::string error; // why it was refused, for the 401 answer
    nlohmann::json claims;
};

// Verifies an HS256 token: header algorithm, signature, expiry (required), not-before, audience and role.
// A token without a role claim stands for the anonymous role.
JwtCheck verifyJwt(std::string_view token, std::string_view secret, const JwtPolicy &policy);

} // namespace gateway
