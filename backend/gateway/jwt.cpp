#include "jwt.h"

#include "json_body.h"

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
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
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

JwtCheck refuse(std::string why) {
    JwtCheck c;
    c.error = std::move(why);
    return c;
}

} // namespace

std::string base64UrlEncode(std::string_view bytes) { return encode(bytes, kUrlAlphabet, false); }
std::optional<std::string> base64UrlDecode(std::string_view text) { return decode(text, kUrlAlphabet, false); }
std::string base64Encode(std::string_view bytes) { return encode(bytes, kStdAlphabet, true); }
std::optional<std::string> base64Decode(std::string_view text) { return decode(text, kStdAlphabet, true); }

std::string hmacSha256(std::string_view key, std::string_view data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char *>(data.data()),
              data.size(), out, &length))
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

JwtCheck verifyJwt(std::string_view token, std::string_view secret, const JwtPolicy &policy) {
    const std::size_t dot1 = token.find('.');
    const std::size_t dot2 = dot1 == std::string_view::npos ? dot1 : token.find('.', dot1 + 1);
    if (dot2 == std::string_view::npos || token.find('.', dot2 + 1) != std::string_view::npos)
        return refuse("Expected 3 parts in JWT; got " + std::to_string(dot1 == std::string_view::npos ? 1 : 2));

    const auto headerText = base64UrlDecode(token.substr(0, dot1));
    const auto payloadText = base64UrlDecode(token.substr(dot1 + 1, dot2 - dot1 - 1));
    const auto signature = base64UrlDecode(token.substr(dot2 + 1));
    if (!headerText || !payloadText || !signature)
        return refuse("JWT cryptographic operation failed");

    const auto header = parseJson(*headerText).value;
    if (!header.is_object() || !header.contains("alg") || !header["alg"].is_string())
        return refuse("JWT header is malformed");
    // Only the one algorithm we sign with: "none" and every other choice are refused.
    if (header["alg"].get<std::string>() != "HS256")
        return refuse("Wrong or unsupported encoding algorithm");

    const std::string expected = hmacSha256(secret, token.substr(0, dot2));
    if (expected.size() != signature->size() ||
        CRYPTO_memcmp(expected.data(), signature->data(), expected.size()) != 0)
        return refuse("JWT signature does not match");

    auto claims = parseJson(*payloadText).value;
    if (!claims.is_object())
        return refuse("JWT claims are malformed");

    auto numeric = [&](const char *name) -> std::optional<std::int64_t> {
        if (!claims.contains(name))
            return std::nullopt;
        const auto &v = claims[name];
        if (v.is_number())
            return static_cast<std::int64_t>(v.get<double>());
        return std::numeric_limits<std::int64_t>::min();
    };
    const auto exp = numeric("exp");
    if (exp == std::numeric_limits<std::int64_t>::min())
        return refuse("JWT claims are malformed");
    // a token that never expires could never be taken back
    if (!exp)
        return refuse("JWT has no expiry");
    if (*exp + policy.leewaySeconds <= policy.now)
        return refuse("JWT expired");
    const auto nbf = numeric("nbf");
    if (nbf == std::numeric_limits<std::int64_t>::min())
        return refuse("JWT claims are malformed");
    if (nbf && *nbf - policy.leewaySeconds > policy.now)
        return refuse("JWT not yet valid");

    if (claims.contains("aud") && !policy.audience.empty() && !inList(claims["aud"], policy.audience))
        return refuse("JWT not in audience");

    if (!claims.contains("role"))
        claims["role"] = "anon";
    if (!claims["role"].is_string())
        return refuse("JWT role claim is malformed");
    const std::string role = claims["role"].get<std::string>();
    if (std::find(policy.roles.begin(), policy.roles.end(), role) == policy.roles.end())
        return refuse("JWT role is not allowed");

    JwtCheck ok;
    ok.ok = true;
    ok.claims = std::move(claims);
    return ok;
}

} // namespace gateway
