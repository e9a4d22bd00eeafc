#pragma once

#include "http_types.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The query-string grammar of the REST interface: select lists with embedded relations,
// filters, logic trees, ordering and paging. Parsing only; names are checked later against
// the catalogue. Anything that does not parse raises ApiError 400 (PGRST100).
namespace gateway::rest {

struct JsonStep {
    bool asText = false; // ->> rather than ->
    std::string key;
    bool isIndex = false;
};

struct FieldRef {
    std::string column;
    std::vector<JsonStep> path;
    bool operator==(const FieldRef &) const = default;
};

struct SelectItem {
    enum class Kind { Star, Field, Embed };
    Kind kind = Kind::Field;
    std::string alias;
    FieldRef field;   // Field
    std::string cast; // Field, optional
    // Embed: "relation" is a table, a foreign-key column or a constraint name; "hint" narrows it.
    std::string relation;
    std::string hint;
    bool inner = false;
    std::vector<SelectItem> children;
};

enum class Op {
    Eq, Neq, Gt, Gte, Lt, Lte, Like, Ilike, Match, Imatch, In, Is, IsDistinct,
    Cs, Cd, Ov, Sl, Sr, Nxl, Nxr, Adj, Fts, Plfts, Phfts, Wfts
};

struct Condition {
    FieldRef field;
    bool negate = false;
    Op op = Op::Eq;
    std::string value;             // is: null, true, false or unknown
    std::vector<std::string> list; // in
    std::string language;          // full-text operators, optional
};

struct Node {
    bool isLogic = false;
    Condition condition; // when !isLogic
    bool isAnd = true;   // when isLogic
    bool negate = false;
    std::vector<Node> children;
};

struct OrderTerm {
    enum class Nulls { Default, First, Last };
    FieldRef field;
    bool descending = false;
    Nulls nulls = Nulls::Default;
};

// Filters, order and paging of one level: the root ("") or an embedded resource by its path.
struct Scope {
    std::vector<Node> filters; // and-ed
    std::vector<OrderTerm> order;
    std::optional<std::int64_t> limit;
    std::optional<std::int64_t> offset;
};

using EmbedPath = std::vector<std::string>;

struct ParsedQuery {
    std::vector<SelectItem> select; // empty: "*"
    bool hasSelect = false;
    std::map<EmbedPath, Scope> scopes;
    std::optional<std::vector<std::string>> columns; // columns=
    std::optional<std::vector<std::string>> onConflict;
    QueryParams unused; // parameters that are not part of the grammar (procedure arguments)

    Scope &root() { return scopes[EmbedPath{}]; }
    const Scope *scope(const EmbedPath &path) const;
};

std::vector<SelectItem> parseSelect(std::string_view text);
// "op.value", "not.op.value", "fts(english).term" for the given field.
Condition parseCondition(const FieldRef &field, std::string_view text);
// The value of or=/and=: "(a.eq.1,b.gt.2,and(c.is.null,d.lt.3))".
Node parseLogic(std::string_view text, bool isAnd, bool negate);
std::vector<OrderTerm> parseOrder(std::string_view text);
// A field name with an optional JSON path: col, col->a->>b, "odd name"->0.
FieldRef parseField(std::string_view text);
// "a,b" or "\"a\",\"b\"" for columns= and on_conflict=.
std::vector<std::string> parseNameList(std::string_view text);
std::int64_t parseCount(std::string_view what, std::string_view text);

// Splits the whole query string into the parts above. Parameters that `isArgument` claims (the
// arguments of a procedure called with GET) are returned in `unused`.
ParsedQuery parseQuery(const QueryParams &params, const std::function<bool(std::string_view)> &isArgument = {});

const char *opName(Op op);

} // namespace gateway::rest
