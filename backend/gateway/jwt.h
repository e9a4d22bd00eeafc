#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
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

// The claims of a token whose signature checked out, kept whole so that no request copies or
// writes them out again.
struct VerifiedToken {
    nlohmann::json claims;  // with "role" filled in as verifyJwt does
    std::string claimsText; // claims.dump(), as the database is told them
    std::string role;       // empty when the role claim is not text (such a token is refused)
};

// verifyJwt's verdicts under one secret, for many requests: the HMAC key is set up once, and the
// signature and claims of each distinct token are decoded and checked once, then remembered (a
// bounded number of tokens, those seen last). Expiry, not-before, audience and role are checked
// on every use, so a remembered token is refused from the moment it expires.
class TokenVerifier final {
public:
    explicit TokenVerifier(std::string_view secret, std::size_t capacity = 4096);
    ~TokenVerifier();
    TokenVerifier(const TokenVerifier &) = delete;
    TokenVerifier &operator=(const TokenVerifier &) = delete;

    struct Result {
        std::shared_ptr<const VerifiedToken> token; // null when refused
        std::string error;                          // why, for the 401 answer
        bool ok() const { return token != nullptr; }
    };
    Result verify(std::string_view token, const JwtPolicy &policy) const;

private:
    struct Key;
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };
    using Map = std::unordered_map<std::string, std::shared_ptr<const VerifiedToken>, Hash, std::equal_to<>>;

    std::shared_ptr<const VerifiedToken> remembered(std::string_view token) const;
    void remember(std::string_view token, std::shared_ptr<const VerifiedToken> verified) const;

    std::unique_ptr<Key> _key;
    std::size_t _capacity;
    mutable std::mutex _mutex;
    // Two generations: a token found in the older one moves to the newer, and when the newer is
    // full the older is dropped, so the tokens in use stay and the rest age out.
    mutable Map _newer;
    mutable Map _older;
};

} // namespace gateway
