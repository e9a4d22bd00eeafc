#pragma once

#include <nlohmann/json.hpp>

#include <libpq-fe.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace gateway {

// What the gateway knows of the exposed schema: every identifier in a request is checked here
// before it is quoted into SQL.
struct Column {
    std::string name;
    Oid type = 0;
    std::string typeName;
    bool notNull = false;
    bool hasDefault = false;
};

struct Table {
    std::string name;
    char kind = 'r'; // r table, v view, m materialised view, p partitioned, f foreign
    std::vector<Column> columns;
    std::vector<std::string> primaryKey;
    std::vector<std::vector<std::string>> uniqueKeys; // the primary key and unique constraints

    // True when these columns (in any order) form the primary key or a unique constraint.
    bool isUnique(const std::vector<std::string> &cols) const;
    // Set by the table comment "gateway:lookup-by=COLUMN": callers other than the service role must
    // name one value of that column with eq, so the table can be looked up but not listed.
    std::string lookupColumn;
    // Set by "gateway:owned-by=COLUMN" beside the lookup column: a caller may also name their own
    // user id in that column with eq, so a member can read the rows they own and nobody else's.
    std::string ownerColumn;
    // Set by "gateway:list-guard=NAME" beside the lookup column: a function app_private.NAME() that
    // takes nothing and returns void. Other reads run it first, as the caller; it raises 42501 for
    // the callers that may not list the table. Kept only when the catalogue holds that function.
    std::string listGuard;

    const Column *column(std::string_view name) const;
};

struct ForeignKey {
    std::string name;
    std::string table;
    std::vector<std::string> columns;
    std::string refTable;
    std::vector<std::string> refColumns;
};

struct FunctionArg {
    std::string name;
    Oid type = 0;
    std::string typeName;
    bool hasDefault = false;
    bool variadic = false;
    bool isArray = false;
};

struct Function {
    Oid oid = 0;
    std::string name;
    std::vector<FunctionArg> args;
    bool returnsSet = false;
    char volatility = 'v'; // i immutable, s stable, v volatile
    std::string returnTypeName;
    char returnTypeKind = 'b'; // pg_type.typtype: b base, c composite, d domain, e enum, p pseudo, r range
    bool returnsVoid = false;
    bool hasOutColumns = false; // "returns table (...)" or out parameters
    std::vector<Column> outColumns;
    std::string returnTable;     // the exposed table whose row type it returns, if any
};

class Catalog final {
public:
    // The one query that reads the exposed schema, answering a JSON document.
    static const char *loadQuery();
    static Catalog fromJson(const nlohmann::json &doc);

    const Table *table(std::string_view name) const;
    std::vector<const Function *> functions(std::string_view name) const;
    const std::vector<ForeignKey> &foreignKeys() const { return _foreignKeys; }
    bool hasServerFunction(std::string_view name) const { return _serverFunctions.count(std::string(name)) > 0; }
    void addServerFunction(std::string name) { _serverFunctions.insert(std::move(name)); }
    // A server function granted to the service role alone: it runs with that role and the caller's
    // verified claims, as a hosted function holding the service key would, and decides on them.
    bool runsAsService(std::string_view name) const { return _serviceFunctions.count(std::string(name)) > 0; }

    void addTable(Table t);
    void addForeignKey(ForeignKey fk) { _foreignKeys.push_back(std::move(fk)); }
    void addFunction(Function f);

private:
    std::map<std::string, Table, std::less<>> _tables;
    std::multimap<std::string, Function, std::less<>> _functions;
    std::vector<ForeignKey> _foreignKeys;
    std::set<std::string> _serverFunctions;
    std::set<std::string> _serviceFunctions;
};

// The current catalogue, swapped whole when the schema changes.
class CatalogCache final {
public:
    std::shared_ptr<const Catalog> current() const;
    void replace(std::shared_ptr<const Catalog> catalog);

private:
    mutable std::mutex _mutex;
    std::shared_ptr<const Catalog> _catalog = std::make_shared<Catalog>();
};

} // namespace gateway
