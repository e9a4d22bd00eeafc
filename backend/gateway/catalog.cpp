#include "catalog.h"

#include <algorithm>

namespace gateway {

bool Table::isUnique(const std::vector<std::string> &cols) const {
    auto sorted = [](std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    const auto wanted = sorted(cols);
    for (const auto &key : uniqueKeys)
        if (sorted(key) == wanted)
            return true;
    return false;
}

const Column *Table::column(std::string_view name) const {
    for (const auto &c : columns)
        if (c.name == name)
            return &c;
    return nullptr;
}

const char *Catalog::loadQuery() {
    return R"SQL(
with rels as (
    select c.oid, c.relname, c.relkind, obj_description(c.oid, 'pg_class') as comment
    from pg_class c
    where c.relnamespace = 'public'::regnamespace and c.relkind in ('r', 'v', 'm', 'p', 'f')
),
cols as (
    select a.attrelid, json_agg(json_build_object(
               'name', a.attname, 'type', a.atttypid::int8, 'typename', format_type(a.atttypid, a.atttypmod),
               'notnull', a.attnotnull, 'hasdefault', a.atthasdef or a.attidentity <> '' or a.attgenerated <> '')
               order by a.attnum) as columns
    from pg_attribute a join rels r on r.oid = a.attrelid
    where a.attnum > 0 and not a.attisdropped
    group by a.attrelid
),
keys as (
    select con.conrelid, con.conname, con.contype, con.confrelid,
           (select json_agg(a.attname order by k.i) from unnest(con.conkey) with ordinality k(n, i)
              join pg_attribute a on a.attrelid = con.conrelid and a.attnum = k.n) as columns,
           (select json_agg(a.attname order by k.i) from unnest(con.confkey) with ordinality k(n, i)
              join pg_attribute a on a.attrelid = con.confrelid and a.attnum = k.n) as refcolumns
    from pg_constraint con
    where con.contype in ('p', 'u', 'f') and con.conrelid in (select oid from rels)
),
funcs as (
    select p.oid, p.proname, p.proretset, p.provolatile, p.pronargdefaults,
           format_type(p.prorettype, null) as rettype, t.typtype, t.typrelid,
           (select r.relname from rels r where r.oid = t.typrelid) as rettable,
           (select json_agg(json_build_object(
                       'name', coalesce(p.proargnames[k.i], ''), 'type', k.t::int8, 'typename', format_type(k.t, null),
                       'mode', coalesce(p.proargmodes[k.i]::text, 'i'),
                       'isarray', (select typcategory = 'A' from pg_type where oid = k.t))
                       order by k.i)
              from unnest(coalesce(p.proallargtypes, p.proargtypes::oid[])) with ordinality k(t, i)) as args
    from pg_proc p join pg_type t on t.oid = p.prorettype
    where p.pronamespace = 'public'::regnamespace and p.prokind = 'f'
)
select json_build_object(
    'tables', coalesce((select json_agg(json_build_object(
        'name', r.relname, 'kind', r.relkind, 'comment', r.comment,
        'columns', coalesce(c.columns, '[]'),
        'pk', (select k.columns from keys k where k.conrelid = r.oid and k.contype = 'p'),
        'uniques', coalesce((select json_agg(k.columns) from keys k where k.conrelid = r.oid and k.contype in ('p', 'u')), '[]')))
        from rels r left join cols c on c.attrelid = r.oid), '[]'),
    'fks', coalesce((select json_agg(json_build_object(
        'name', k.conname, 'table', (select relname from rels where oid = k.conrelid),
        'columns', k.columns, 'reftable', (select relname from rels where oid = k.confrelid),
        'refcolumns', k.refcolumns))
        from keys k where k.contype = 'f' and k.confrelid in (select oid from rels)), '[]'),
    'functions', coalesce((select json_agg(json_build_object(
        'oid', f.oid::int8, 'name', f.proname, 'retset', f.proretset, 'volatility', f.provolatile,
        'ndefaults', f.pronargdefaults, 'rettype', f.rettype, 'typtype', f.typtype, 'rettable', f.rettable,
        'args', coalesce(f.args, '[]')))
        from funcs f), '[]'),
    -- server functions: functions."NAME"(jsonb, jsonb) returns jsonb
    'server_functions', coalesce((select json_agg(p.proname) from pg_proc p
        where p.pronamespace = (select oid from pg_namespace where nspname = 'functions')
          and p.pronargs = 2 and p.proargtypes[0] = 'jsonb'::regtype and p.proargtypes[1] = 'jsonb'::regtype
          and p.prorettype = 'jsonb'::regtype and not p.proretset), '[]'),
    -- server functions no client role may execute: the gateway runs them as the service role
    'service_functions', coalesce((select json_agg(p.proname) from pg_proc p
        where p.pronamespace = (select oid from pg_namespace where nspname = 'functions')
          and p.pronargs = 2 and p.proargtypes[0] = 'jsonb'::regtype and p.proargtypes[1] = 'jsonb'::regtype
          and p.prorettype = 'jsonb'::regtype and not p.proretset
          and not has_function_privilege('anon', p.oid, 'execute')
          and not has_function_privilege('authenticated', p.oid, 'execute')
          and has_function_privilege('service_role', p.oid, 'execute')), '[]'),
    -- list guards: app_private."NAME"() returns void
    'guards', coalesce((select json_agg(p.proname) from pg_proc p
        where p.pronamespace = (select oid from pg_namespace where nspname = 'app_private')
          and p.pronargs = 0 and p.prorettype = 'void'::regtype and not p.proretset and p.prokind = 'f'), '[]'))::text
)SQL";
}

namespace {

std::string text(const nlohmann::json &j, const char *key) {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::vector<std::string> names(const nlohmann::json &j, const char *key) {
    std::vector<std::string> out;
    auto it = j.find(key);
    if (it != j.end() && it->is_array())
        for (const auto &v : *it)
            out.push_back(v.get<std::string>());
    return out;
}

// The column named by a comment marker such as "gateway:lookup-by=COLUMN".
std::string markedColumn(const std::string &comment, const std::string &marker) {
    const auto at = comment.find(marker);
    if (at == std::string::npos)
        return {};
    std::string col;
    for (std::size_t i = at + marker.size(); i < comment.size(); ++i) {
        const char c = comment[i];
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_'))
            break;
        col.push_back(c);
    }
    return col;
}

} // namespace

Catalog Catalog::fromJson(const nlohmann::json &doc) {
    Catalog cat;
    const std::vector<std::string> guards = names(doc, "guards");
    for (const auto &t : doc.at("tables")) {
        Table table;
        table.name = text(t, "name");
        table.kind = text(t, "kind").empty() ? 'r' : text(t, "kind")[0];
        for (const auto &c : t.at("columns")) {
            Column col;
            col.name = text(c, "name");
            col.type = c.at("type").get<Oid>();
            col.typeName = text(c, "typename");
            col.notNull = c.value("notnull", false);
            col.hasDefault = c.value("hasdefault", false);
            table.columns.push_back(std::move(col));
        }
        table.primaryKey = names(t, "pk");
        if (auto u = t.find("uniques"); u != t.end() && u->is_array())
            for (const auto &key : *u)
                if (key.is_array())
                    table.uniqueKeys.push_back(key.get<std::vector<std::string>>());
        table.lookupColumn = markedColumn(text(t, "comment"), "gateway:lookup-by=");
        if (!table.lookupColumn.empty() && !table.column(table.lookupColumn))
            table.lookupColumn.clear();
        table.ownerColumn = markedColumn(text(t, "comment"), "gateway:owned-by=");
        if (table.lookupColumn.empty() || !table.column(table.ownerColumn))
            table.ownerColumn.clear();
        table.listGuard = markedColumn(text(t, "comment"), "gateway:list-guard=");
        if (table.lookupColumn.empty() || std::find(guards.begin(), guards.end(), table.listGuard) == guards.end())
            table.listGuard.clear();
        cat.addTable(std::move(table));
    }
    for (const auto &f : doc.at("fks")) {
        ForeignKey fk;
        fk.name = text(f, "name");
        fk.table = text(f, "table");
        fk.refTable = text(f, "reftable");
        fk.columns = names(f, "columns");
        fk.refColumns = names(f, "refcolumns");
        if (!fk.table.empty() && !fk.refTable.empty() && fk.columns.size() == fk.refColumns.size())
            cat.addForeignKey(std::move(fk));
    }
    for (const auto &f : doc.at("functions")) {
        Function fn;
        fn.oid = f.at("oid").get<Oid>();
        fn.name = text(f, "name");
        fn.returnsSet = f.value("retset", false);
        fn.volatility = text(f, "volatility").empty() ? 'v' : text(f, "volatility")[0];
        fn.returnTypeName = text(f, "rettype");
        fn.returnTypeKind = text(f, "typtype").empty() ? 'b' : text(f, "typtype")[0];
        fn.returnsVoid = fn.returnTypeName == "void";
        fn.returnTable = text(f, "rettable");
        std::vector<FunctionArg> inputs;
        for (const auto &a : f.at("args")) {
            const std::string mode = text(a, "mode");
            if (mode == "o" || mode == "t" || mode == "b") {
                fn.hasOutColumns = true;
                Column out;
                out.name = text(a, "name");
                out.type = a.at("type").get<Oid>();
                out.typeName = text(a, "typename");
                fn.outColumns.push_back(std::move(out));
                if (mode != "b")
                    continue;
            }
            FunctionArg arg;
            arg.name = text(a, "name");
            arg.type = a.at("type").get<Oid>();
            arg.typeName = text(a, "typename");
            arg.variadic = mode == "v";
            arg.isArray = a.value("isarray", false);
            inputs.push_back(std::move(arg));
        }
        const int defaults = f.value("ndefaults", 0);
        for (int i = 0; i < defaults && i < static_cast<int>(inputs.size()); ++i)
            inputs[inputs.size() - 1 - static_cast<std::size_t>(i)].hasDefault = true;
        fn.args = std::move(inputs);
        cat.addFunction(std::move(fn));
    }
    if (auto s = doc.find("server_functions"); s != doc.end() && s->is_array())
        for (const auto &name : *s)
            cat._serverFunctions.insert(name.get<std::string>());
    if (auto s = doc.find("service_functions"); s != doc.end() && s->is_array())
        for (const auto &name : *s)
            cat._serviceFunctions.insert(name.get<std::string>());
    return cat;
}

const Table *Catalog::table(std::string_view name) const {
    auto it = _tables.find(name);
    return it == _tables.end() ? nullptr : &it->second;
}

std::vector<const Function *> Catalog::functions(std::string_view name) const {
    std::vector<const Function *> out;
    auto [b, e] = _functions.equal_range(name);
    for (auto it = b; it != e; ++it)
        out.push_back(&it->second);
    return out;
}

void Catalog::addTable(Table t) {
    std::string name = t.name;
    _tables.insert_or_assign(std::move(name), std::move(t));
}

void Catalog::addFunction(Function f) {
    std::string name = f.name;
    _functions.emplace(std::move(name), std::move(f));
}

std::shared_ptr<const Catalog> CatalogCache::current() const {
    std::lock_guard lock(_mutex);
    return _catalog;
}

void CatalogCache::replace(std::shared_ptr<const Catalog> catalog) {
    std::lock_guard lock(_mutex);
    _catalog = std::move(catalog);
}

} // namespace gateway
