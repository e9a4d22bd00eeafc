#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace gateway {

// Deeper than this, a document is refused while it is parsed: copying or writing out a value
// recurses once per level, and a body of brackets would otherwise run the stack out.
constexpr std::size_t kMaxJsonDepth = 512;

struct ParsedJson {
    enum class Refusal { None, Malformed, TooDeep };

    nlohmann::json value; // discarded unless ok()
    Refusal refusal = Refusal::None;

    bool ok() const { return refusal == Refusal::None; }
    // Why the text was refused, for an error answer; empty when it was not.
    std::string why() const;
};

// Every JSON text the gateway reads goes through here: from clients, tokens and the database.
ParsedJson parseJson(std::string_view text, std::size_t maxDepth = kMaxJsonDepth);

} // namespace gateway
