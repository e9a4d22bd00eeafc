#include "sql_builder.h"

#include "api_error.h"

#include <algorithm>

namespace gateway {

namespace {

constexpr Oid kTextOid = 25;
constexpr Oid kInt4Oid = 23;
constexpr Oid kRegconfigOid = 3734;
// json_build_object takes at most 100 arguments.
constexpr std::size_t kPairsPerObject = 50;

const char *const kCasts[] = {"text",        "varchar", "integer", "int",   "int4",   "bigint", "int8",
                              "smallint",    "int2",    "numeric", "real",  "float4", "float8", "double precision",
                              "boolean",     "bool",    "json",    "jsonb", "date",   "time",   "timestamp",
                              "timestamptz", "uuid"};

std::string relation(const std::string &name) {
    return quoteIdent("public") + "." + quoteIdent(name);
}

std::string join(const std::vector<std::string> &parts, const std::string &sep) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i)
            out += sep;
        out += parts[i];
    }
    return out;
}

const Column *findColumn(const std::vector<Column> &columns, const std::string &name) {
    for (const auto &c : columns)
        if (c.name == name)
            return &c;
    return nullptr;
}

std::string outputKey(const rest::SelectItem &item) {
    if (!item.alias.empty())
        return item.alias;
    if (item.kind == rest::SelectItem::Kind::Embed)
        return item.relation;
    if (!item.field.path.empty())
        return item.field.path.back().key;
    return item.field.column;
}

std::string comparison(rest::Op op) {
    using rest::Op;
    switch (op) {
    case Op::Eq:
        return " = ";
    case Op::Neq:
        return " <> ";
    case Op::Gt:
        return " > ";
    case Op::Gte:
        return " >= ";
    case Op::Lt:
        return " < ";
    case Op::Lte:
        return " <= ";
    case Op::Like:
        return " like ";
    case Op::Ilike:
        return " ilike ";
    case Op::Match:
        return " ~ ";
    case Op::Imatch:
        return " ~* ";
    case Op::IsDistinct:
        return " is distinct from ";
    case Op::Cs:
        return " @> ";
    case Op::Cd:
        return " <@ ";
    case Op::Ov:
        return " && ";
    case Op::Sl:
        return " << ";
    case Op::Sr:
        return " >> ";
    case Op::Nxl:
        return " &< ";
    case Op::Nxr:
        return " &> ";
    case Op::Adj:
        return " -|- ";
    default:
        return {};
    }
}

const char *tsFunction(rest::Op op) {
    switch (op) {
    case rest::Op::Plfts:
        return "plainto_tsquery";
    case rest::Op::Phfts:
        return "phraseto_tsquery";
    case rest::Op::Wfts:
        return "websearch_to_tsquery";
    default:
        return "to_tsquery";
    }
}

struct Relationship {
    const ForeignKey *fk = nullptr;
    bool manyToOne = false; // the foreign key sits on the parent
    const Table *target = nullptr;
};

std::string cardinality(const Relationship &r) {
    if (r.manyToOne)
        return "many-to-one";
    return r.target->isUnique(r.fk->columns) ? "one-to-one" : "one-to-many";
}

} // namespace

std::string SqlQuery::param(std::optional<std::string> value, Oid type) {
    params.push_back(std::move(value));
    types.push_back(type);
    return "$" + std::to_string(params.size());
}

std::string quoteIdent(const std::string &name) {
    if (name.find('\0') != std::string::npos)
        throw ApiError::badQuery("a name holds a NUL character");
    std::string out;
    out.reserve(name.size() + 2);
    out += '"';
    // runs between quotes are copied whole; each quote is doubled
    for (std::size_t from = 0;;) {
        const auto quote = name.find('"', from);
        if (quote == std::string::npos) {
            out.append(name, from, std::string::npos);
            break;
        }
        out.append(name, from, quote + 1 - from);
        out += '"';
        from = quote + 1;
    }
    out += '"';
    return out;
}

std::string arrayLiteral(const std::vector<std::string> &items) {
    std::string out = "{";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i)
            out.push_back(',');
        out.push_back('"');
        for (char c : items[i]) {
            if (c == '"' || c == '\\')
                out.push_back('\\');
            out.push_back(c);
        }
        out.push_back('"');
    }
    return out + "}";
}

SqlBuilder::SqlBuilder(const Catalog &catalog, bool privileged, std::string callerId)
    : _catalog(catalog), _privileged(privileged), _callerId(std::move(callerId)) {}

const std::vector<Column> &Source::columnList() const {
    static const std::vector<Column> none;
    return columns ? *columns : none;
}

Source SqlBuilder::tableSource(const Table &table) {
    Source s;
    s.table = &table;
    s.from = relation(table.name);
    s.columns = &table.columns;
    s.displayName = table.name;
    return s;
}

std::string SqlBuilder::nextAlias() {
    return "_t" + std::to_string(++_aliases);
}

void SqlBuilder::checkColumns(const Table &table, const std::vector<std::string> &columns) {
    for (const auto &c : columns)
        if (!table.column(c))
            throw ApiError(400, "PGRST204",
                           "Could not find the '" + c + "' column of '" + table.name + "' in the schema cache");
}

std::string SqlBuilder::fieldExpr(SqlQuery &q, const std::vector<Column> &columns, const std::string &alias,
                                  const rest::FieldRef &field, const std::string &displayName) {
    const Column *col = findColumn(columns, field.column);
    if (!col)
        throw ApiError(400, "42703", "column " + displayName + "." + field.column + " does not exist");
    std::string e = alias + "." + quoteIdent(col->name);
    if (field.path.empty())
        return e;
    for (const auto &step : field.path) {
        e += step.asText ? "->>" : "->";
        e += step.isIndex ? q.param(step.key, kInt4Oid) : q.param(step.key, kTextOid);
    }
    return "(" + e + ")";
}

std::string SqlBuilder::nodeExpr(SqlQuery &q, const std::vector<Column> &columns, const std::string &alias,
                                 const rest::Node &node, const std::string &displayName) {
    if (node.isLogic) {
        std::vector<std::string> parts;
        for (const auto &child : node.children)
            parts.push_back(nodeExpr(q, columns, alias, child, displayName));
        const std::string e = "(" + join(parts, node.isAnd ? " and " : " or ") + ")";
        return node.negate ? "not " + e : e;
    }
    const rest::Condition &c = node.condition;
    const std::string f = fieldExpr(q, columns, alias, c.field, displayName);
    std::string e;
    switch (c.op) {
    case rest::Op::In:
        e = f + " = any(" + q.param(arrayLiteral(c.list)) + ")";
        break;
    case rest::Op::Is:
        // one of four keywords, checked by the parser
        e = f + " is " +
            (c.value == "null"    ? "null"
             : c.value == "true"  ? "true"
             : c.value == "false" ? "false"
                                  : "unknown");
        break;
    case rest::Op::Like:
    case rest::Op::Ilike: {
        std::string pattern = c.value;
        std::replace(pattern.begin(), pattern.end(), '*', '%');
        e = f + comparison(c.op) + q.param(pattern);
        break;
    }
    case rest::Op::Fts:
    case rest::Op::Plfts:
    case rest::Op::Phfts:
    case rest::Op::Wfts: {
        std::string args = c.language.empty() ? "" : q.param(c.language, kRegconfigOid) + ", ";
        e = f + " @@ " + tsFunction(c.op) + "(" + args + q.param(c.value, kTextOid) + ")";
        break;
    }
    default:
        e = f + comparison(c.op) + q.param(c.value);
        break;
    }
    return c.negate ? "not (" + e + ")" : e;
}

std::string SqlBuilder::whereExpr(SqlQuery &q, const std::vector<Column> &columns, const std::string &alias,
                                  const std::vector<rest::Node> &nodes, const std::string &displayName) {
    std::vector<std::string> parts;
    for (const auto &n : nodes)
        parts.push_back(nodeExpr(q, columns, alias, n, displayName));
    return join(parts, " and ");
}

std::string SqlBuilder::orderExpr(SqlQuery &q, const std::vector<Column> &columns, const std::string &alias,
                                  const std::vector<rest::OrderTerm> &order, const std::string &displayName) {
    if (order.empty())
        return {};
    std::vector<std::string> parts;
    for (const auto &t : order) {
        std::string p = fieldExpr(q, columns, alias, t.field, displayName) + (t.descending ? " desc" : " asc");
        if (t.nulls == rest::OrderTerm::Nulls::First)
            p += " nulls first";
        else if (t.nulls == rest::OrderTerm::Nulls::Last)
            p += " nulls last";
        parts.push_back(std::move(p));
    }
    return " order by " + join(parts, ", ");
}

// The bounds go into the text as numbers: as parameters, Postgres would plan the read for an
// unknown bound and so never keep a generic plan of the statement. They are integers the parser
// read from digits alone.
std::string SqlBuilder::pagingExpr(const rest::Scope *scope) {
    std::string s;
    if (!scope)
        return s;
    if ((scope->limit && *scope->limit < 0) || (scope->offset && *scope->offset < 0))
        throw ApiError::badQuery("limit and offset must not be negative");
    if (scope->limit)
        s += " limit " + std::to_string(*scope->limit);
    if (scope->offset && *scope->offset > 0)
        s += " offset " + std::to_string(*scope->offset);
    return s;
}

namespace {

// An ilike without wildcards (or escapes) matches one value, whatever its case: a look-up too.
bool isPlainPattern(const std::string &pattern) {
    return !pattern.empty() && pattern.find_first_of("%_*\\") == std::string::npos;
}

} // namespace

std::string SqlBuilder::checkLookup(const Table &table, const rest::Scope *scope) const {
    if (_privileged || table.lookupColumn.empty())
        return {};
    if (scope) {
        for (const auto &n : scope->filters) {
            if (n.isLogic || n.condition.negate || !n.condition.field.path.empty())
                continue;
            const bool lookup = n.condition.op == rest::Op::Eq ||
                                (n.condition.op == rest::Op::Ilike && isPlainPattern(n.condition.value));
            if (lookup && n.condition.field.column == table.lookupColumn)
                return {};
            if (n.condition.op == rest::Op::Eq && !table.ownerColumn.empty() && !_callerId.empty() &&
                n.condition.field.column == table.ownerColumn && n.condition.value == _callerId)
                return {};
        }
    }
    // The guard runs as the caller and raises 42501 for everyone it does not let list the table.
    if (!table.listGuard.empty())
        return "select app_private." + quoteIdent(table.listGuard) + "()";
    throw ApiError(403, "42501", "permission denied to list " + table.name,
                   "Rows of " + table.name + " can be read only one " + table.lookupColumn + " at a time",
                   "Filter by " + table.lookupColumn + " with eq.");
}

std::string SqlBuilder::objectExpr(SqlQuery &q, const Source &source, const std::string &alias,
                                   const std::vector<rest::SelectItem> &items, const rest::EmbedPath &path,
                                   const rest::ParsedQuery &query, std::vector<std::string> &innerJoins) {
    std::vector<std::pair<std::string, std::string>> pairs;
    pairs.reserve(items.empty() ? source.columnList().size() : items.size());
    auto addStar = [&] {
        for (const auto &col : source.columnList())
            pairs.emplace_back(q.param(col.name, kTextOid), alias + "." + quoteIdent(col.name));
    };
    if (items.empty())
        addStar();
    for (const auto &item : items) {
        switch (item.kind) {
        case rest::SelectItem::Kind::Star:
            addStar();
            break;
        case rest::SelectItem::Kind::Field: {
            std::string e = fieldExpr(q, source.columnList(), alias, item.field, source.displayName);
            if (!item.cast.empty()) {
                const auto *known = std::find(std::begin(kCasts), std::end(kCasts), toLower(item.cast));
                if (known == std::end(kCasts))
                    throw ApiError::badQuery("unsupported cast to " + item.cast);
                e = "(" + e + ")::" + *known;
            }
            pairs.emplace_back(q.param(outputKey(item), kTextOid), e);
            break;
        }
        case rest::SelectItem::Kind::Embed: {
            if (!source.table)
                throw ApiError(400, "PGRST200",
                               "Could not find a relationship between '" + source.displayName + "' and '" +
                                   item.relation + "' in the schema cache");
            std::string e = embedExpr(q, *source.table, alias, item, path, query, innerJoins);
            if (!item.children.empty())
                pairs.emplace_back(q.param(outputKey(item), kTextOid), e);
            break;
        }
        }
    }
    if (pairs.empty())
        return "json_build_object()";
    // one object of up to kPairsPerObject pairs, or several merged as jsonb
    const bool merged = pairs.size() > kPairsPerObject;
    std::size_t length = 32;
    for (const auto &[key, value] : pairs)
        length += key.size() + value.size() + 4;
    std::string out;
    out.reserve(length + (pairs.size() / kPairsPerObject + 1) * 32);
    if (merged)
        out += '(';
    for (std::size_t i = 0; i < pairs.size(); i += kPairsPerObject) {
        if (i)
            out += " || ";
        out += "json_build_object(";
        for (std::size_t j = i; j < std::min(pairs.size(), i + kPairsPerObject); ++j) {
            if (j > i)
                out += ", ";
            out += pairs[j].first;
            out += ", ";
            out += pairs[j].second;
        }
        out += ')';
        if (merged)
            out += "::jsonb";
    }
    if (merged)
        out += ")::json";
    return out;
}

std::string SqlBuilder::embedExpr(SqlQuery &q, const Table &parent, const std::string &parentAlias,
                                  const rest::SelectItem &item, const rest::EmbedPath &path,
                                  const rest::ParsedQuery &query, std::vector<std::string> &innerJoins) {
    // The candidates: by table name, by a foreign-key column of the parent, or by constraint name.
    std::vector<Relationship> candidates;
    const Table *named = _catalog.table(item.relation);
    for (const auto &fk : _catalog.foreignKeys()) {
        if (named) {
            if (fk.table == parent.name && fk.refTable == named->name)
                candidates.push_back({&fk, true, named});
            if (fk.refTable == parent.name && fk.table == named->name)
                candidates.push_back({&fk, false, named});
        } else if (fk.table == parent.name && fk.columns.size() == 1 && fk.columns[0] == item.relation) {
            candidates.push_back({&fk, true, _catalog.table(fk.refTable)});
        } else if (fk.name == item.relation) {
            if (fk.table == parent.name)
                candidates.push_back({&fk, true, _catalog.table(fk.refTable)});
            else if (fk.refTable == parent.name)
                candidates.push_back({&fk, false, _catalog.table(fk.table)});
        }
    }
    if (!item.hint.empty()) {
        std::erase_if(candidates, [&](const Relationship &r) {
            const auto &cols = r.fk->columns;
            return r.fk->name != item.hint && std::find(cols.begin(), cols.end(), item.hint) == cols.end();
        });
    }
    std::erase_if(candidates, [](const Relationship &r) { return r.target == nullptr; });
    if (candidates.empty())
        throw ApiError(400, "PGRST200",
                       "Could not find a relationship between '" + parent.name + "' and '" + item.relation +
                           "' in the schema cache",
                       "Searched for a foreign key relationship between '" + parent.name + "' and '" + item.relation +
                           (item.hint.empty() ? "" : "' using the hint '" + item.hint) +
                           "' in the schema 'public', but no matches were found.");
    if (candidates.size() > 1) {
        std::string details = "[";
        std::vector<std::string> choices;
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            const auto &r = candidates[i];
            nlohmann::json d = {{"cardinality", cardinality(r)},
                                {"embedding", parent.name + " with " + r.target->name},
                                {"relationship", r.fk->name + " using " + r.fk->table + "(" +
                                                     join(r.fk->columns, ", ") + ") and " + r.fk->refTable + "(" +
                                                     join(r.fk->refColumns, ", ") + ")"}};
            details += (i ? "," : "") + d.dump();
            choices.push_back("'" + r.target->name + "!" + r.fk->name + "'");
        }
        details += "]";
        throw ApiError(300, "PGRST201",
                       "Could not embed because more than one relationship was found for '" + parent.name + "' and '" +
                           item.relation + "'",
                       details,
                       "Try changing '" + item.relation + "' to one of the following: " + join(choices, ", ") +
                           ". Find the desired relationship in the 'details' key.");
    }
    const Relationship rel = candidates.front();
    if (!_privileged && !rel.target->lookupColumn.empty())
        throw ApiError(403, "42501", "permission denied to embed " + rel.target->name,
                       "Rows of " + rel.target->name + " can be read only one " + rel.target->lookupColumn +
                           " at a time");

    const std::string alias = nextAlias();
    rest::EmbedPath childPath = path;
    childPath.push_back(outputKey(item));
    _usedPaths.push_back(childPath);
    const rest::Scope *scope = query.scope(childPath);

    std::vector<std::string> conditions;
    for (std::size_t i = 0; i < rel.fk->columns.size(); ++i) {
        if (rel.manyToOne)
            conditions.push_back(alias + "." + quoteIdent(rel.fk->refColumns[i]) + " = " + parentAlias + "." +
                                 quoteIdent(rel.fk->columns[i]));
        else
            conditions.push_back(alias + "." + quoteIdent(rel.fk->columns[i]) + " = " + parentAlias + "." +
                                 quoteIdent(rel.fk->refColumns[i]));
    }
    const Source target = tableSource(*rel.target);
    std::vector<std::string> childInner;
    const std::string object = objectExpr(q, target, alias, item.children, childPath, query, childInner);
    if (scope && !scope->filters.empty())
        conditions.push_back(whereExpr(q, target.columnList(), alias, scope->filters, target.displayName));
    conditions.insert(conditions.end(), childInner.begin(), childInner.end());
    const std::string where = " where " + join(conditions, " and ");
    if (item.inner)
        innerJoins.push_back("exists (select 1 from " + target.from + " " + alias + where + ")");

    // A foreign key that is also unique on the child is one-to-one: an object, like many-to-one.
    if (rel.manyToOne || rel.target->isUnique(rel.fk->columns))
        return "(select " + object + " from " + target.from + " " + alias + where + " limit 1)";
    const std::string sub = "_s" + alias.substr(2);
    const std::string order = scope ? orderExpr(q, target.columnList(), alias, scope->order, target.displayName) : "";
    return "coalesce((select json_agg(" + sub + "._j) from (select " + object + " as _j from " + target.from + " " +
           alias + where + order + pagingExpr(scope) + ") " + sub + "), '[]'::json)";
}

void SqlBuilder::checkScopesUsed(const rest::ParsedQuery &query) const {
    for (const auto &[path, scope] : query.scopes) {
        if (path.empty())
            continue;
        if (std::find(_usedPaths.begin(), _usedPaths.end(), path) == _usedPaths.end()) {
            const std::string name = join(path, ".");
            throw ApiError(400, "PGRST108", "'" + name + "' is not an embedded resource in this request", std::nullopt,
                           "Verify that '" + name + "' is included in the 'select' query parameter.");
        }
    }
}

SqlQuery SqlBuilder::read(const Source &source, const rest::ParsedQuery &query, bool withCount, SqlQuery q) {
    _aliases = 0;
    _usedPaths.clear();
    // a key and a value or two per selected field: grown once, not doubling from one
    q.params.reserve(q.params.size() + 2 * source.columnList().size() + 4);
    q.types.reserve(q.params.capacity());
    const rest::Scope *root = query.scope({});
    if (source.table)
        q.guard = checkLookup(*source.table, root);
    std::vector<std::string> inner;
    const std::string object = objectExpr(q, source, "_t0", query.select, {}, query, inner);
    std::vector<std::string> conditions;
    if (root && !root->filters.empty())
        conditions.push_back(whereExpr(q, source.columnList(), "_t0", root->filters, source.displayName));
    conditions.insert(conditions.end(), inner.begin(), inner.end());
    const std::string where = conditions.empty() ? "" : " where " + join(conditions, " and ");
    const std::string order = root ? orderExpr(q, source.columnList(), "_t0", root->order, source.displayName) : "";
    const std::string paging = pagingExpr(root);
    q.sql = source.with + "select coalesce(json_agg(_s._j), '[]')::text, count(*)::int8";
    if (withCount)
        q.sql += ", (select count(*) from " + source.from + " _t0" + where + ")::int8";
    q.sql += " from (select " + object + " as _j from " + source.from + " _t0" + where + order + paging + ") _s";
    checkScopesUsed(query);
    return q;
}

std::string SqlBuilder::writeFilter(SqlQuery &q, const Table &table, const rest::ParsedQuery &query) {
    const rest::Scope *root = query.scope({});
    q.guard = checkLookup(table, root);
    if (!root || root->filters.empty())
        return {};
    return " where " + whereExpr(q, table.columns, "_t0", root->filters, table.name);
}

std::string SqlBuilder::returningWrap(SqlQuery &q, const Table &table, const rest::ParsedQuery &query,
                                      const std::string &statement) {
    std::vector<std::string> inner; // !inner does not filter written rows
    const std::string object = objectExpr(q, tableSource(table), "_t0", query.select, {}, query, inner);
    checkScopesUsed(query);
    return "with _w as (" + statement +
           " returning _t0.*) select coalesce(json_agg(_s._j), '[]')::text, count(*)::int8 from (select " + object +
           " as _j from _w _t0) _s";
}

SqlQuery SqlBuilder::insert(const Table &table, const rest::ParsedQuery &query, const std::string &rowsJson,
                            const std::vector<std::string> &columns, Resolution resolution, bool returning) {
    SqlQuery q;
    _aliases = 0;
    _usedPaths.clear();
    checkColumns(table, columns);
    const std::string rel = relation(table.name);
    std::string statement;
    if (columns.empty()) {
        statement = "insert into " + rel + " as _t0 default values";
    } else {
        std::vector<std::string> names, values;
        for (const auto &c : columns) {
            names.push_back(quoteIdent(c));
            values.push_back("_p." + quoteIdent(c));
        }
        statement = "insert into " + rel + " as _t0 (" + join(names, ", ") + ") select " + join(values, ", ") +
                    " from json_populate_recordset(null::" + rel + ", " + q.param(rowsJson) + "::json) _p";
    }
    if (resolution != Resolution::None) {
        const std::vector<std::string> target = query.onConflict ? *query.onConflict : table.primaryKey;
        if (target.empty())
            throw ApiError(400, "PGRST100", "an upsert needs on_conflict or a primary key on " + table.name);
        checkColumns(table, target);
        std::vector<std::string> targetNames;
        for (const auto &c : target)
            targetNames.push_back(quoteIdent(c));
        statement += " on conflict (" + join(targetNames, ", ") + ")";
        if (resolution == Resolution::IgnoreDuplicates || columns.empty()) {
            statement += " do nothing";
        } else {
            std::vector<std::string> sets;
            for (const auto &c : columns)
                sets.push_back(quoteIdent(c) + " = excluded." + quoteIdent(c));
            statement += " do update set " + join(sets, ", ");
        }
    }
    q.sql = returning ? returningWrap(q, table, query, statement) : statement;
    return q;
}

SqlQuery SqlBuilder::update(const Table &table, const rest::ParsedQuery &query, const std::string &objectJson,
                            const std::vector<std::string> &columns, bool returning) {
    SqlQuery q;
    _aliases = 0;
    _usedPaths.clear();
    checkColumns(table, columns);
    const std::string rel = relation(table.name);
    std::vector<std::string> sets;
    for (const auto &c : columns)
        sets.push_back(quoteIdent(c) + " = _p." + quoteIdent(c));
    const std::string body = q.param(objectJson);
    const std::string statement = "update " + rel + " as _t0 set " + join(sets, ", ") +
                                  " from (select * from json_populate_record(null::" + rel + ", " + body +
                                  "::json)) _p" + writeFilter(q, table, query);
    q.sql = returning ? returningWrap(q, table, query, statement) : statement;
    return q;
}

SqlQuery SqlBuilder::remove(const Table &table, const rest::ParsedQuery &query, bool returning) {
    SqlQuery q;
    _aliases = 0;
    _usedPaths.clear();
    const std::string statement = "delete from " + relation(table.name) + " as _t0" + writeFilter(q, table, query);
    q.sql = returning ? returningWrap(q, table, query, statement) : statement;
    return q;
}

namespace {

// A JSON value as the text input of a Postgres parameter of the argument's type.
std::optional<std::string> argumentText(const nlohmann::json &v, const FunctionArg &arg) {
    if (v.is_null())
        return std::nullopt;
    if (v.is_string())
        return v.get<std::string>();
    if (v.is_array() && arg.isArray) {
        std::string out = "{";
        bool first = true;
        for (const auto &e : v) {
            if (!first)
                out += ",";
            first = false;
            if (e.is_null()) {
                out += "NULL";
                continue;
            }
            const std::string t = e.is_string() ? e.get<std::string>() : e.dump();
            out += arrayLiteral({t}).substr(1, std::string::npos);
            out.pop_back();
        }
        return out + "}";
    }
    return v.dump();
}

} // namespace

SqlBuilder::Call SqlBuilder::call(const Function &fn, const nlohmann::json &args) {
    Call c;
    std::vector<std::string> parts;
    for (const auto &arg : fn.args) {
        auto it = args.find(arg.name);
        if (it == args.end())
            continue;
        parts.push_back(std::string(arg.variadic ? "variadic " : "") + quoteIdent(arg.name) + " => " +
                        c.query.param(argumentText(*it, arg), arg.type));
    }
    c.expression = relation(fn.name) + "(" + join(parts, ", ") + ")";
    return c;
}

} // namespace gateway
