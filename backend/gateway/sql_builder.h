#pragma once

#include "catalog.h"
#include "rest_query.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace gateway {

// A statement and its parameters. User text only ever reaches Postgres as a parameter; names are
// taken from the catalogue and quoted; the only numbers in the text are paging bounds the parser read.
struct SqlQuery {
    std::string sql;
    std::vector<std::optional<std::string>> params;
    std::vector<Oid> types;
    // A statement to run before `sql` in the same transaction: the guard function that decides
    // whether the caller may list a lookup-only table. Empty when none is needed.
    std::string guard;

    // Adds a parameter and answers its placeholder.
    std::string param(std::optional<std::string> value, Oid type = 0);
};

std::string quoteIdent(const std::string &name);
// A Postgres array literal of text elements: {"a","b \"c\""}.
std::string arrayLiteral(const std::vector<std::string> &items);

// What a read selects rows from: a table or view, or the result of a procedure.
struct Source {
    const Table *table = nullptr; // for relationships, and the columns of a table source
    std::string with;             // optional CTE prefix, e.g. a procedure call materialised once
    std::string from;             // the relation expression, aliased as _t0 by the builder
    // the catalogue's own list, not a copy: the catalogue outlives every statement built from it
    const std::vector<Column> *columns = nullptr;
    std::string displayName;

    const std::vector<Column> &columnList() const;
};

enum class Resolution { None, MergeDuplicates, IgnoreDuplicates };

class SqlBuilder final {
public:
    // `privileged`: the caller is the service role, to which lookup-only tables are open.
    // `callerId`: the caller's user id, which opens the rows they own in a lookup-only table.
    SqlBuilder(const Catalog &catalog, bool privileged, std::string callerId = {});

    static Source tableSource(const Table &table);

    // Result columns: body (JSON array text), rows (int8) and, when `withCount`, total (int8).
    // `q` may already hold parameters, such as a procedure's arguments used in `source`.
    SqlQuery read(const Source &source, const rest::ParsedQuery &query, bool withCount, SqlQuery q = {});

    // `rowsJson` is a JSON array of objects; `columns` the columns to write, already checked.
    SqlQuery insert(const Table &table, const rest::ParsedQuery &query, const std::string &rowsJson,
                    const std::vector<std::string> &columns, Resolution resolution, bool returning);
    SqlQuery update(const Table &table, const rest::ParsedQuery &query, const std::string &objectJson,
                    const std::vector<std::string> &columns, bool returning);
    SqlQuery remove(const Table &table, const rest::ParsedQuery &query, bool returning);

    // A procedure called with named arguments. Rows-returning procedures answer through read().
    struct Call {
        std::string expression; // "public"."fn"(arg => $1, ...)
        SqlQuery query;         // holds the argument parameters
    };
    Call call(const Function &fn, const nlohmann::json &args);

    // Checks a column list against the table (PGRST204 for an unknown one).
    static void checkColumns(const Table &table, const std::vector<std::string> &columns);

private:
    struct Scope;
    std::string objectExpr(SqlQuery &q, const Source &source, const std::string &alias,
                           const std::vector<rest::SelectItem> &items, const rest::EmbedPath &path,
                           const rest::ParsedQuery &query, std::vector<std::string> &innerJoins);
    std::string embedExpr(SqlQuery &q, const Table &parent, const std::string &parentAlias,
                          const rest::SelectItem &item, const rest::EmbedPath &path, const rest::ParsedQuery &query,
                          std::vector<std::string> &innerJoins);
    std::string whereExpr(SqlQuery &q, const std::vector<Column> &columns, const std::string &alias,
                          const std::vector<rest::Node> &nodes, const std::string &displayName);
    std::string nodeExpr(SqlQuery &q, const std::vector<Column> &columns, const std::string &alias,
                         const rest::Node &node, const std::string &displayName);
    std::string fieldExpr(SqlQuery &q, const std::vector<Column> &columns, const std::string &alias,
                          const rest::FieldRef &field, const std::string &displayName);
    std::string orderExpr(SqlQuery &q, const std::vector<Column> &columns, const std::string &alias,
                          const std::vector<rest::OrderTerm> &order, const std::string &displayName);
    std::string pagingExpr(const rest::Scope *scope);
    std::string writeFilter(SqlQuery &q, const Table &table, const rest::ParsedQuery &query);
    std::string returningWrap(SqlQuery &q, const Table &table, const rest::ParsedQuery &query,
                              const std::string &statement);
    // Throws when the caller may not read `table` the way `scope` asks; answers the guard statement to
    // run first when only the table's list guard can decide (empty when none is needed).
    std::string checkLookup(const Table &table, const rest::Scope *scope) const;
    void checkScopesUsed(const rest::ParsedQuery &query) const;
    std::string nextAlias();

    const Catalog &_catalog;
    bool _privileged;
    std::string _callerId;
    int _aliases = 0;
    std::vector<rest::EmbedPath> _usedPaths;
};

} // namespace gateway
