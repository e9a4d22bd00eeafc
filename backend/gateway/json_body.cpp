#include "json_body.h"

namespace gateway {

namespace {

// The library's own document builder, with a count of open objects and arrays in front: the
// parse stops at the first level too many, before that level is built.
class BoundedSax {
public:
    using json = nlohmann::json;

    BoundedSax(json &result, std::size_t maxDepth) : _builder(result, false), _maxDepth(maxDepth) {}

    bool tooDeep() const { return _tooDeep; }

    bool null() { return _builder.null(); }
    bool boolean(bool v) { return _builder.boolean(v); }
    bool number_integer(json::number_integer_t v) { return _builder.number_integer(v); }
    bool number_unsigned(json::number_unsigned_t v) { return _builder.number_unsigned(v); }
    bool number_float(json::number_float_t v, const json::string_t &s) { return _builder.number_float(v, s); }
    bool string(json::string_t &v) { return _builder.string(v); }
    bool binary(json::binary_t &v) { return _builder.binary(v); }
    bool key(json::string_t &v) { return _builder.key(v); }
    bool start_object(std::size_t n) { return enter() && _builder.start_object(n); }
    bool end_object() {
        --_depth;
        return _builder.end_object();
    }
    bool start_array(std::size_t n) { return enter() && _builder.start_array(n); }
    bool end_array() {
        --_depth;
        return _builder.end_array();
    }
    template <class Exception> bool parse_error(std::size_t position, const std::string &token, const Exception &e) {
        return _builder.parse_error(position, token, e);
    }

private:
    bool enter() {
        if (++_depth <= _maxDepth)
            return true;
        _tooDeep = true;
        return false;
    }

    nlohmann::detail::json_sax_dom_parser<json> _builder;
    std::size_t _maxDepth;
    std::size_t _depth = 0;
    bool _tooDeep = false;
};

} // namespace

std::string ParsedJson::why() const {
    switch (refusal) {
    case Refusal::None:
        return {};
    case Refusal::Malformed:
        return "the text is not valid JSON";
    case Refusal::TooDeep:
        return "JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
    }
    return {};
}

ParsedJson parseJson(std::string_view text, std::size_t maxDepth) {
    ParsedJson out;
    BoundedSax sax(out.value, maxDepth);
    const bool parsed = nlohmann::json::sax_parse(text, &sax, nlohmann::json::input_format_t::json, true);
    if (!parsed || out.value.is_discarded()) {
        out.refusal = sax.tooDeep() ? ParsedJson::Refusal::TooDeep : ParsedJson::Refusal::Malformed;
        out.value = nlohmann::json(nlohmann::json::value_t::discarded);
    }
    return out;
}

} // namespace gateway
