#include "rest_query.h"

#include "api_error.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace gateway::rest {

namespace {

// Deep nesting is refused before it can exhaust the stack.
constexpr int kMaxDepth = 16;
constexpr std::size_t kMaxItems = 1000;

bool isInteger(std::string_view s) {
    if (!s.empty() && s[0] == '-')
        s.remove_prefix(1);
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

bool isNameChar(std::string_view s, std::size_t i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (std::isalnum(c) || c == '_' || c == '$' || c >= 0x80)
        return true;
    // A dash belongs to a name unless it starts an arrow.
    return c == '-' && !(i + 1 < s.size() && s[i + 1] == '>');
}

class Cursor {
public:
    Cursor(std::string_view text, std::string what)
        : _s(text)
        , _what(std::move(what)) {}

    bool atEnd() const { return _i >= _s.size(); }
    char peek(std::size_t ahead = 0) const { return _i + ahead < _s.size() ? _s[_i + ahead] : '\0'; }
    bool startsWith(std::string_view p) const { return _s.substr(_i, p.size()) == p; }
    bool accept(std::string_view p) {
        if (!startsWith(p))
            return false;
        _i += p.size();
        return true;
    }
    void expect(std::string_view p) {
        if (!accept(p))
            fail("expecting \"" + std::string(p) + "\"");
    }
    void skipSpaces() {
        while (!atEnd() && (_s[_i] == ' ' || _s[_i] == '\t' || _s[_i] == '\n' || _s[_i] == '\r'))
            ++_i;
    }
    char take() { return _s[_i++]; }

    // A bare name or a double-quoted one ("" or \" inside stand for a quote).
    std::string name(const char *expecting = "a name") {
        if (accept("\"")) {
            std::string out;
            for (;;) {
                if (atEnd())
                    fail("unterminated quoted name");
                const char c = _s[_i++];
                if (c == '\\' && !atEnd()) {
                    out.push_back(_s[_i++]);
                } else if (c == '"') {
                    if (peek() == '"') {
                        out.push_back('"');
                        ++_i;
                    } else {
                        break;
                    }
                } else {
                    out.push_back(c);
                }
            }
            if (out.empty())
                fail("empty quoted name");
            return out;
        }
        const std::size_t start = _i;
        while (!atEnd() && isNameChar(_s, _i))
            ++_i;
        if (_i == start)
            fail(std::string("expecting ") + expecting);
        return std::string(_s.substr(start, _i - start));
    }

    std::vector<JsonStep> jsonPath() {
        std::vector<JsonStep> path;
        while (startsWith("->")) {
            JsonStep step;
            step.asText = accept("->>");
            if (!step.asText)
                accept("->");
            step.key = name("a JSON key");
            step.isIndex = isInteger(step.key);
            path.push_back(std::move(step));
        }
        return path;
    }

    [[noreturn]] void fail(const std::string &why) const {
        std::string near = std::string(_s.substr(_i, 20));
        throw ApiError::badQuery("\"failed to parse " + _what + " parameter (" + std::string(_s) + ")\"",
                                 why + (atEnd() ? " at the end" : " at \"" + near + "\""));
    }

private:
    std::string_view _s;
    std::size_t _i = 0;
    std::string _what;
};

void parseItems(Cursor &c, std::vector<SelectItem> &out, int depth);

SelectItem parseItem(Cursor &c, int depth) {
    c.skipSpaces();
    SelectItem item;
    if (c.accept("*")) {
        item.kind = SelectItem::Kind::Star;
        return item;
    }
    if (c.startsWith("..."))
        c.fail("spread relations are not supported");
    std::string first = c.name("a column or relation name");
    // "alias:name", not "name::cast"
    if (c.peek() == ':' && c.peek(1) != ':') {
        c.expect(":");
        c.skipSpaces();
        item.alias = std::move(first);
        first = c.name("a column or relation name");
    }
    if (c.peek() == '!' || c.peek() == '(') {
        item.kind = SelectItem::Kind::Embed;
        item.relation = std::move(first);
        while (c.accept("!")) {
            std::string h = c.name("a relation hint");
            if (h == "inner")
                item.inner = true;
            else if (h == "left")
                item.inner = false;
            else if (item.hint.empty())
                item.hint = std::move(h);
            else
                c.fail("more than one relation hint");
        }
        c.expect("(");
        if (depth + 1 > kMaxDepth)
            c.fail("embedding nested too deeply");
        c.skipSpaces();
        if (!c.accept(")")) {
            parseItems(c, item.children, depth + 1);
            c.skipSpaces();
            c.expect(")");
        }
        return item;
    }
    item.kind = SelectItem::Kind::Field;
    item.field.column = std::move(first);
    item.field.path = c.jsonPath();
    if (c.accept("::")) {
        std::string type;
        while (!c.atEnd() && (std::isalnum(static_cast<unsigned char>(c.peek())) || c.peek() == '_' || c.peek() == ' '))
            type.push_back(c.take());
        while (!type.empty() && type.back() == ' ')
            type.pop_back();
        if (type.empty())
            c.fail("expecting a type name");
        item.cast = std::move(type);
    }
    return item;
}

void parseItems(Cursor &c, std::vector<SelectItem> &out, int depth) {
    // a select names a handful of columns: moved into place once rather than at each doubling
    out.reserve(8);
    for (;;) {
        if (out.size() >= kMaxItems)
            c.fail("too many items");
        out.push_back(parseItem(c, depth));
        c.skipSpaces();
        if (!c.accept(","))
            return;
    }
}

struct OpSpec {
    const char *name;
    Op op;
};

constexpr OpSpec kOps[] = {
    {"eq", Op::Eq},       {"neq", Op::Neq},       {"gte", Op::Gte},       {"gt", Op::Gt},
    {"lte", Op::Lte},     {"lt", Op::Lt},         {"like", Op::Like},     {"ilike", Op::Ilike},
    {"match", Op::Match}, {"imatch", Op::Imatch}, {"in", Op::In},         {"isdistinct", Op::IsDistinct},
    {"is", Op::Is},       {"cs", Op::Cs},         {"cd", Op::Cd},         {"ov", Op::Ov},
    {"sl", Op::Sl},       {"sr", Op::Sr},         {"nxl", Op::Nxl},       {"nxr", Op::Nxr},
    {"adj", Op::Adj},     {"fts", Op::Fts},       {"plfts", Op::Plfts},   {"phfts", Op::Phfts},
    {"wfts", Op::Wfts},
};

bool isFullText(Op op) { return op == Op::Fts || op == Op::Plfts || op == Op::Phfts || op == Op::Wfts; }

// The items of "(a,b,\"c,d\")"; the cursor stands after the opening parenthesis.
std::vector<std::string> parseList(Cursor &c) {
    std::vector<std::string> items;
    if (c.accept(")"))
        return items;
    for (;;) {
        std::string v;
        if (c.accept("\"")) {
            for (;;) {
                if (c.atEnd())
                    c.fail("unterminated quoted value");
                const char ch = c.take();
                if (ch == '\\' && !c.atEnd()) {
                    v.push_back(c.take());
                } else if (ch == '"') {
                    break;
                } else {
                    v.push_back(ch);
                }
            }
        } else {
            while (!c.atEnd() && c.peek() != ',' && c.peek() != ')') {
                v.push_back(c.take());
            }
        }
        if (items.size() >= kMaxItems)
            c.fail("too many values");
        items.push_back(std::move(v));
        if (c.accept(")"))
            return items;
        c.expect(",");
    }
}

// "op.value" after the field; `rest` takes the value text to the end, or (inside a logic tree)
// to the next comma or closing parenthesis at this level.
Condition parseOperation(Cursor &c, const FieldRef &field, bool inTree) {
    Condition cond;
    cond.field = field;
    if (c.accept("not.")) {
        cond.negate = true;
    }
    bool found = false;
    for (const auto &spec : kOps) {
        const std::string_view n(spec.name);
        if (c.startsWith(n) && (c.peek(n.size()) == '.' || c.peek(n.size()) == '(')) {
            c.accept(n);
            cond.op = spec.op;
            found = true;
            break;
        }
    }
    if (!found)
        c.fail("unknown operator");
    if (c.accept("(")) {
        if (!isFullText(cond.op))
            c.fail("operator modifiers are not supported");
        cond.language = c.name("a text search configuration");
        c.expect(")");
    }
    c.expect(".");
    if (cond.op == Op::In) {
        c.expect("(");
        cond.list = parseList(c);
        if (!inTree && !c.atEnd())
            c.fail("unexpected text after the list");
        return cond;
    }
    // The value: to the end, or in a tree to the next separator (a quoted value may hold them).
    std::string v;
    if (inTree && c.accept("\"")) {
        for (;;) {
            if (c.atEnd())
                c.fail("unterminated quoted value");
            const char ch = c.take();
            if (ch == '\\' && !c.atEnd()) {
                v.push_back(c.take());
            } else if (ch == '"') {
                break;
            } else {
                v.push_back(ch);
            }
        }
    } else {
        int depth = 0;
        while (!c.atEnd()) {
            const char ch = c.peek();
            if (inTree && depth == 0 && (ch == ',' || ch == ')'))
                break;
            if (ch == '(')
                ++depth;
            else if (ch == ')')
                --depth;
            v.push_back(c.take());
        }
    }
    if (cond.op == Op::Is) {
        std::string lower;
        for (char ch : v)
            lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(ch))));
        if (lower != "null" && lower != "true" && lower != "false" && lower != "unknown")
            c.fail("is takes null, true, false or unknown");
        v = lower;
    }
    cond.value = std::move(v);
    return cond;
}

Node parseTreeItems(Cursor &c, bool isAnd, bool negate, int depth);

Node parseTreeItem(Cursor &c, int depth) {
    bool negate = false;
    if (c.startsWith("not.and(") || c.startsWith("not.or(")) {
        c.accept("not.");
        negate = true;
    }
    for (const char *logic : {"and(", "or("}) {
        if (c.accept(logic)) {
            if (depth + 1 > kMaxDepth)
                c.fail("logic nested too deeply");
            return parseTreeItems(c, std::string_view(logic) == "and(", negate, depth + 1);
        }
    }
    FieldRef field;
    field.column = c.name("a column name");
    field.path = c.jsonPath();
    c.expect(".");
    Node node;
    node.condition = parseOperation(c, field, true);
    return node;
}

// Items up to and including the closing parenthesis.
Node parseTreeItems(Cursor &c, bool isAnd, bool negate, int depth) {
    Node node;
    node.isLogic = true;
    node.isAnd = isAnd;
    node.negate = negate;
    for (;;) {
        if (node.children.size() >= kMaxItems)
            c.fail("too many conditions");
        node.children.push_back(parseTreeItem(c, depth));
        if (c.accept(")"))
            return node;
        c.expect(",");
    }
}

std::vector<std::string> splitKey(std::string_view key) {
    std::vector<std::string> parts;
    std::string cur;
    bool quoted = false;
    for (std::size_t i = 0; i < key.size(); ++i) {
        const char ch = key[i];
        if (ch == '"')
            quoted = !quoted;
        if (ch == '.' && !quoted) {
            parts.push_back(std::move(cur));
            cur.clear();
        } else {
            cur.push_back(ch);
        }
    }
    parts.push_back(std::move(cur));
    return parts;
}

std::string unquoteName(const std::string &part, std::string_view key) {
    Cursor c(part, "filter key");
    std::string n = c.name("a name");
    if (!c.atEnd())
        throw ApiError::badQuery("\"failed to parse filter key (" + std::string(key) + ")\"");
    return n;
}

} // namespace

const Scope *ParsedQuery::scope(const EmbedPath &path) const {
    auto it = scopes.find(path);
    return it == scopes.end() ? nullptr : &it->second;
}

std::vector<SelectItem> parseSelect(std::string_view text) {
    Cursor c(text, "select");
    std::vector<SelectItem> items;
    c.skipSpaces();
    if (c.atEnd())
        return items;
    parseItems(c, items, 0);
    c.skipSpaces();
    if (!c.atEnd())
        c.fail("unexpected text");
    return items;
}

Condition parseCondition(const FieldRef &field, std::string_view text) {
    Cursor c(text, "filter");
    return parseOperation(c, field, false);
}

Node parseLogic(std::string_view text, bool isAnd, bool negate) {
    Cursor c(text, "logic tree");
    c.expect("(");
    Node node = parseTreeItems(c, isAnd, negate, 0);
    if (!c.atEnd())
        c.fail("unexpected text after the logic tree");
    return node;
}

std::vector<OrderTerm> parseOrder(std::string_view text) {
    Cursor c(text, "order");
    std::vector<OrderTerm> terms;
    for (;;) {
        c.skipSpaces();
        OrderTerm t;
        t.field.column = c.name("a column name");
        t.field.path = c.jsonPath();
        bool directionSeen = false;
        bool nullsSeen = false;
        while (c.accept(".")) {
            if (!directionSeen && !nullsSeen && c.accept("asc")) {
                directionSeen = true;
            } else if (!directionSeen && !nullsSeen && c.accept("desc")) {
                t.descending = true;
                directionSeen = true;
            } else if (!nullsSeen && c.accept("nullsfirst")) {
                t.nulls = OrderTerm::Nulls::First;
                nullsSeen = true;
            } else if (!nullsSeen && c.accept("nullslast")) {
                t.nulls = OrderTerm::Nulls::Last;
                nullsSeen = true;
            } else {
                c.fail("expecting asc, desc, nullsfirst or nullslast");
            }
        }
        if (terms.size() >= kMaxItems)
            c.fail("too many terms");
        terms.push_back(std::move(t));
        c.skipSpaces();
        if (c.atEnd())
            return terms;
        c.expect(",");
    }
}

FieldRef parseField(std::string_view text) {
    Cursor c(text, "field");
    FieldRef f;
    f.column = c.name("a column name");
    f.path = c.jsonPath();
    if (!c.atEnd())
        c.fail("unexpected text");
    return f;
}

std::vector<std::string> parseNameList(std::string_view text) {
    Cursor c(text, "columns");
    std::vector<std::string> names;
    for (;;) {
        c.skipSpaces();
        if (names.size() >= kMaxItems)
            c.fail("too many names");
        names.push_back(c.name("a column name"));
        c.skipSpaces();
        if (c.atEnd())
            return names;
        c.expect(",");
    }
}

std::int64_t parseCount(std::string_view what, std::string_view text) {
    if (text.empty() || text.size() > 18)
        throw ApiError::badQuery("\"failed to parse " + std::string(what) + " parameter (" + std::string(text) + ")\"");
    std::int64_t v = 0;
    for (char ch : text) {
        if (!std::isdigit(static_cast<unsigned char>(ch)))
            throw ApiError::badQuery("\"failed to parse " + std::string(what) + " parameter (" + std::string(text) +
                                     ")\"");
        v = v * 10 + (ch - '0');
    }
    return v;
}

ParsedQuery parseQuery(const QueryParams &params, const std::function<bool(std::string_view)> &isArgument) {
    ParsedQuery q;
    for (const auto &[key, value] : params) {
        if (key == "select") {
            q.select = parseSelect(value);
            q.hasSelect = true;
            continue;
        }
        if (key == "columns") {
            q.columns = parseNameList(value);
            continue;
        }
        if (key == "on_conflict") {
            q.onConflict = parseNameList(value);
            continue;
        }
        if (isArgument && isArgument(key)) {
            q.unused.emplace_back(key, value);
            continue;
        }
        std::vector<std::string> parts = splitKey(key);
        const std::string last = parts.back();
        parts.pop_back();
        bool negateLogic = false;
        if ((last == "or" || last == "and") && !parts.empty() && parts.back() == "not") {
            negateLogic = true;
            parts.pop_back();
        }
        EmbedPath path;
        for (const auto &p : parts)
            path.push_back(unquoteName(p, key));
        Scope &scope = q.scopes[path];
        if (last == "or" || last == "and") {
            scope.filters.push_back(parseLogic(value, last == "and", negateLogic));
        } else if (last == "order") {
            auto terms = parseOrder(value);
            scope.order.insert(scope.order.end(), terms.begin(), terms.end());
        } else if (last == "limit") {
            scope.limit = parseCount("limit", value);
        } else if (last == "offset") {
            scope.offset = parseCount("offset", value);
        } else {
            if (last.empty())
                throw ApiError::badQuery("\"failed to parse filter key (" + key + ")\"");
            const FieldRef field = parseField(last);
            Node node;
            node.condition = parseCondition(field, value);
            scope.filters.push_back(std::move(node));
        }
    }
    return q;
}

const char *opName(Op op) {
    for (const auto &spec : kOps)
        if (spec.op == op)
            return spec.name;
    return "?";
}

} // namespace gateway::rest
