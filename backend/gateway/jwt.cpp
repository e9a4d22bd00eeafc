#include "jwt.h"

#include "json_body.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <algorithm>
#include <array>
#include <limits>
#include <stdexcept>

namespace gateway {

namespace {

constexpr char kUrlAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr char kStdAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string encode(std::string_view bytes, const char *alphabet, bool pad) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) | static_cast<unsigned char>(bytes[i + 2]);
        out.push_back(alphabet[(v >> 18) & 63]);
        out.push_back(alphabet[(v >> 12) & 63]);
        out.push_back(alphabet[(v >> 6) & 63]);
        out.push_back(alphabet[v & 63]);
    }
    const std::size_t rest = bytes.size() - i;
    if (rest == 1) {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        out.push_back(alphabet[(v >> 18) & 63]);
        out.push_back(alphabet[(v >> 12) & 63]);
        if (pad)
            out.append("==");
    } else if (rest == 2) {
        const unsigned v =
            (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
        out.push_back(alphabet[(v >> 18) & 63]);
        out.push_back(alphabet[(v >> 12) & 63]);
        out.push_back(alphabet[(v >> 6) & 63]);
        if (pad)
            out.push_back('=');
    }
    return out;
}

std::optional<std::string> decode(std::string_view text, const char *alphabet, bool padded) {
    std::array<int, 256> table;
    table.fill(-1);
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(alphabet[i])] = i;
    if (padded) {
        if (text.size() % 4 != 0)
            return std::nullopt;
        std::size_t pads = 0;
        while (pads < 2 && !text.empty() && text.back() == '=') {
            text.remove_suffix(1);
            ++pads;
        }
    }
    if (text.size() % 4 == 1)
        return std::nullopt;
    std::string out;
    out.reserve(text.size() * 3 / 4);
    unsigned buffer = 0;
    int bits = 0;
    for (char c : text) {
        const int v = table[static_cast<unsigned char>(c)];
        if (v < 0)
            return std::nullopt;
        buffer = (buffer << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
        }
    }
    // Leftover bits must be zero, so that each text has one decoding.
    if (bits > 0 && (buffer & ((1u << bits) - 1)) != 0)
        return std::nullopt;
    return out;
}

bool inList(const nlohmann::json &aud, const std::string &wanted) {
    if (aud.is_string())
        return aud.get<std::string>() == wanted;
    if (aud.is_array()) {
        for (const auto &a : aud)
            if (a.is_string() && a.get<std::string>() == wanted)
                return true;
    }
    return false;
}

} // namespace

std::string base64UrlEncode(std::string_view bytes) {
    return encode(bytes, kUrlAlphabet, false);
}
std::optional<std::string> base64UrlDecode(std::string_view text) {
    return decode(text, kUrlAlphabet, false);
}
std::string base64Encode(std::string_view bytes) {
    return encode(bytes, kStdAlphabet, true);
}
std::optional<std::string> base64Decode(std::string_view text) {
    return decode(text, kStdAlphabet, true);
}

std::string hmacSha256(std::string_view key, std::string_view data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char *>(data.data()), data.size(), out, &length))
        throw std::runtime_error("HMAC failed");
    return std::string(reinterpret_cast<char *>(out), length);
}

std::string sha256Hex(std::string_view data) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char *>(data.data()), data.size(), digest);
    static const char *hex = "0123456789abcdef";
    std::string out;
    for (unsigned char c : digest) {
        out.push_back(hex[c >> 4]);
        out.push_back(hex[c & 15]);
    }
    return out;
}

std::string randomHex(std::size_t bytes) {
    std::string raw(bytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(raw.data()), static_cast<int>(raw.size())) != 1)
        throw std::runtime_error("no random bytes available");
    static const char *hex = "0123456789abcdef";
    std::string out;
    for (unsigned char c : raw) {
        out.push_back(hex[c >> 4]);
        out.push_back(hex[c & 15]);
    }
    return out;
}

std::string signJwt(const nlohmann::json &claims, std::string_view secret) {
    const std::string header = base64UrlEncode(R"({"alg":"HS256","typ":"JWT"})");
    const std::string payload = base64UrlEncode(claims.dump());
    const std::string signingInput = header + "." + payload;
    return signingInput + "." + base64UrlEncode(hmacSha256(secret, signingInput));
}

namespace {

// A token's header, signature and claims, whatever the time: answers the claims (with "role"
// filled in) or sets `error`. `sign` answers the HMAC of the signing input.
template <class Sign>
std::optional<nlohmann::json> decodeSigned(std::string_view token, const Sign &sign, std::string &error) {
    const std::size_t dot1 = token.find('.');
    const std::size_t dot2 = dot1 == std::string_view::npos ? dot1 : token.find('.', dot1 + 1);
    if (dot2 == std::string_view::npos || token.find('.', dot2 + 1) != std::string_view::npos) {
        error = "Expected 3 parts in JWT; got " + std::to_string(dot1 == std::string_view::npos ? 1 : 2);
        return std::nullopt;
    }

    const auto headerText = base64UrlDecode(token.substr(0, dot1));
    const auto payloadText = base64UrlDecode(token.substr(dot1 + 1, dot2 - dot1 - 1));
    const auto signature = base64UrlDecode(token.substr(dot2 + 1));
    if (!headerText || !payloadText || !signature) {
        error = "JWT cryptographic operation failed";
        return std::nullopt;
    }

    const auto header = parseJson(*headerText).value;
    if (!header.is_object() || !header.contains("alg") || !header["alg"].is_string()) {
        error = "JWT header is malformed";
        return std::nullopt;
    }
    // Only the one algorithm we sign with: "none" and every other choice are refused.
    if (header["alg"].get<std::string>() != "HS256") {
        error = "Wrong or unsupported encoding algorithm";
        return std::nullopt;
    }

    const std::string expected = sign(token.substr(0, dot2));
    if (expected.size() != signature->size() ||
        CRYPTO_memcmp(expected.data(), signature->data(), expected.size()) != 0) {
        error = "JWT signature does not match";
        return std::nullopt;
    }

    auto claims = parseJson(*payloadText).value;
    if (!claims.is_object()) {
        error = "JWT claims are malformed";
        return std::nullopt;
    }
    if (!claims.contains("role"))
        claims["role"] = "anon";
    return claims;
}

// The checks of signed claims against the clock and the policy; empty when they all pass.
std::string claimsRefusal(const nlohmann::json &claims, const JwtPolicy &policy) {
    auto numeric = [&](const char *name) -> std::optional<std::int64_t> {
        const auto it = claims.find(name);
        if (it == claims.end())
            return std::nullopt;
        if (it->is_number())
            return static_cast<std::int64_t>(it->get<double>());
        return std::numeric_limits<std::int64_t>::min();
    };
    const auto exp = numeric("exp");
    if (exp == std::numeric_limits<std::int64_t>::min())
        return "JWT claims are malformed";
    // a token that never expires could never be taken back
    if (!exp)
        return "JWT has no expiry";
    if (*exp + policy.leewaySeconds <= policy.now)
        return "JWT expired";
    const auto nbf = numeric("nbf");
    if (nbf == std::numeric_limits<std::int64_t>::min())
        return "JWT claims are malformed";
    if (nbf && *nbf - policy.leewaySeconds > policy.now)
        return "JWT not yet valid";

    const auto aud = claims.find("aud");
    if (aud != claims.end() && !policy.audience.empty() && !inList(*aud, policy.audience))
        return "JWT not in audience";

    const auto role = claims.find("role");
    if (role == claims.end() || !role->is_string())
        return "JWT role claim is malformed";
    if (std::find(policy.roles.begin(), policy.roles.end(), role->get_ref<const std::string &>()) == policy.roles.end())
        return "JWT role is not allowed";
    return {};
}

} // namespace

JwtCheck verifyJwt(std::string_view token, std::string_view secret, const JwtPolicy &policy) {
    JwtCheck check;
    auto claims = decodeSigned(
        token, [&](std::string_view input) { return hmacSha256(secret, input); }, check.error);
    if (!claims)
        return check;
    check.error = claimsRefusal(*claims, policy);
    if (!check.error.empty())
        return check;
    check.ok = true;
    check.claims = std::move(*claims);
    return check;
}

// HMAC-SHA256 under one key, set up once; each signature works on a copy of the keyed state.
struct TokenVerifier::Key {
    EVP_MAC *mac = nullptr;
    EVP_MAC_CTX *keyed = nullptr;
    std::string secret; // only for an empty secret, which the keyed state cannot take

    ~Key() {
        EVP_MAC_CTX_free(keyed);
        EVP_MAC_free(mac);
    }

    std::string sign(std::string_view data) const {
        if (!keyed)
            return hmacSha256(secret, data);
        std::unique_ptr<EVP_MAC_CTX, decltype(&EVP_MAC_CTX_free)> ctx(EVP_MAC_CTX_dup(keyed), &EVP_MAC_CTX_free);
        unsigned char out[EVP_MAX_MD_SIZE];
        std::size_t length = 0;
        if (!ctx || !EVP_MAC_update(ctx.get(), reinterpret_cast<const unsigned char *>(data.data()), data.size()) ||
            !EVP_MAC_final(ctx.get(), out, &length, sizeof out))
            throw std::runtime_error("HMAC failed");
        return std::string(reinterpret_cast<char *>(out), length);
    }
};

TokenVerifier::TokenVerifier(std::string_view secret, std::size_t capacity)
    : _key(std::make_unique<Key>()), _capacity(std::max<std::size_t>(capacity, 2)) {
    if (secret.empty()) {
        _key->secret = std::string(secret);
        return;
    }
    char digest[] = "SHA256";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string("digest", digest, 0), OSSL_PARAM_construct_end()};
    _key->mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    _key->keyed = _key->mac ? EVP_MAC_CTX_new(_key->mac) : nullptr;
    if (!_key->keyed ||
        !EVP_MAC_init(_key->keyed, reinterpret_cast<const unsigned char *>(secret.data()), secret.size(), params))
        throw std::runtime_error("HMAC failed");
}

TokenVerifier::~TokenVerifier() = default;

std::shared_ptr<const VerifiedToken> TokenVerifier::remembered(std::string_view token) const {
    Map dropped; // freed outside the lock
    const std::lock_guard lock(_mutex);
    if (auto it = _newer.find(token); it != _newer.end())
        return it->second;
    auto it = _older.find(token);
    if (it == _older.end())
        return nullptr;
    auto node = _older.extract(it);
    auto verified = node.mapped();
    if (_newer.size() >= _capacity / 2) {
        dropped = std::move(_older);
        _older = std::move(_newer);
        _newer = Map();
    }
    _newer.insert(std::move(node));
    return verified;
}

void TokenVerifier::remember(std::string_view token, std::shared_ptr<const VerifiedToken> verified) const {
    Map dropped; // freed outside the lock
    const std::lock_guard lock(_mutex);
    if (_newer.size() >= _capacity / 2) {
        dropped = std::move(_older);
        _older = std::move(_newer);
        _newer = Map();
    }
    _newer.emplace(std::string(token), std::move(verified));
}

TokenVerifier::Result TokenVerifier::verify(std::string_view token, const JwtPolicy &policy) const {
    Result result;
    std::shared_ptr<const VerifiedToken> verified = remembered(token);
    if (!verified) {
        auto claims = decodeSigned(
            token, [&](std::string_view input) { return _key->sign(input); }, result.error);
        if (!claims)
            return result;
        auto made = std::make_shared<VerifiedToken>();
        made->claimsText = claims->dump();
        if (const auto role = claims->find("role"); role != claims->end() && role->is_string())
            made->role = role->get<std::string>();
        made->claims = std::move(*claims);
        verified = std::move(made);
        remember(token, verified);
    }
    result.error = claimsRefusal(verified->claims, policy);
    if (result.error.empty())
        result.token = std::move(verified);
    return result;
}

} // namespace gateway
