-- The change feed's visibility check, cheaper per subscriber group. Each group's turn looks its
-- rows up by key, one index probe a change: as a semi-join the planner would hash the whole
-- table for every group, which costs as much as the table is large. The keys go into the plan as
-- typed constants, so that no turn parses the batch again. Same arguments and answer as before.
create or replace function app_private.realtime_visibility(rel regclass, changes jsonb, groups jsonb, filters jsonb)
returns jsonb
language plpgsql
volatile
as $$
declare
    key_match text;
    rows_ jsonb;
    subjects jsonb;
    deletes int[];
    visible_sql text;
    key_columns text;
    key_values text;
    key_test text;
    seen jsonb[] := '{}';
    visible int[];
    g jsonb;
    last_role text;
    readable boolean := false;
    f record;
    column_type text;
    condition text;
    new_matches jsonb := '{}';
    old_matches jsonb := '{}';
    found_ jsonb;
    subject text;
begin
    select string_agg(format('t.%I = (c.v -> ''key'' ->> %L)::%s', a.attname, a.attname,
                             format_type(a.atttypid, a.atttypmod)), ' and ' order by a.attnum)
      into key_match
      from pg_index i join pg_attribute a on a.attrelid = i.indrelid and a.attnum = any (i.indkey)
     where i.indrelid = rel and i.indisprimary;
    if key_match is null then
        raise exception 'table % has no primary key', rel;
    end if;

    -- The rows, once, past the policies: what a group may see of them is decided below.
    perform set_config('role', 'service_role', true);
    execute format('select coalesce(jsonb_agg(case when c.v ->> ''type'' = ''DELETE'' then null '
                   'else (select to_jsonb(t) from %s t where %s) end order by c.i), ''[]'') '
                   'from jsonb_array_elements($1) with ordinality c(v, i)', rel, key_match)
        into rows_ using changes;
    select coalesce(array_agg(c.i - 1), '{}') into deletes
      from jsonb_array_elements(changes) with ordinality c(v, i) where c.v ->> 'type' = 'DELETE';

    -- One plan for every group, prepared once here (it is kept while the role stays the same),
    -- with the keys in it as typed constants: nothing is parsed again per group.
    select string_agg(quote_ident(a.attname), ', ' order by a.attnum),
           string_agg(format('t.%1$I = k.%1$I', a.attname), ' and ' order by a.attnum)
      into key_columns, key_test
      from pg_index i join pg_attribute a on a.attrelid = i.indrelid and a.attnum = any (i.indkey)
     where i.indrelid = rel and i.indisprimary;
    select string_agg(format('(%s, %s)', c.i - 1,
                             (select string_agg(format('%L::%s', c.v -> 'key' ->> a.attname,
                                                       format_type(a.atttypid, a.atttypmod)), ', ' order by a.attnum)
                                from pg_index i join pg_attribute a
                                  on a.attrelid = i.indrelid and a.attnum = any (i.indkey)
                               where i.indrelid = rel and i.indisprimary)), ', ' order by c.i)
      into key_values
      from jsonb_array_elements(changes) with ordinality c(v, i) where c.v ->> 'type' <> 'DELETE';
    if exists (select from pg_prepared_statements where name = 'orvanta_realtime_seen') then
        deallocate orvanta_realtime_seen;
    end if;
    if key_values is null then
        visible_sql := 'select ''{}''::int[]';
    else
        execute format('prepare orvanta_realtime_seen as select coalesce(array_agg(k.i), ''{}'') '
                       'from (values %s) k(i, %s) where (select true from %s t where %s)',
                       key_values, key_columns, rel, key_test);
        visible_sql := 'execute orvanta_realtime_seen';
    end if;
    for g in select value from jsonb_array_elements(groups) loop
        if g ->> 0 is distinct from last_role then
            last_role := g ->> 0;
            readable := exists (select from pg_roles where rolname = last_role)
                        and has_table_privilege(last_role, rel, 'SELECT');
            if readable then
                perform set_config('role', last_role, true);
            end if;
        end if;
        if not readable then
            seen := array_append(seen, '[]'::jsonb);
            continue;
        end if;
        perform set_config('request.jwt.claims', g ->> 1, true);
        begin
            execute visible_sql into visible;
        exception when others then
            visible := '{}'; -- a policy that fails for these claims shows them nothing
        end;
        seen := array_append(seen, to_jsonb(visible || deletes));
    end loop;
    if key_values is not null then
        deallocate orvanta_realtime_seen;
    end if;
    perform set_config('role', 'service_role', true);

    -- Filters, one query per column and operator over every change and filter of that kind.
    subjects := (select coalesce(jsonb_agg(jsonb_build_object('new', rows_ -> (c.i - 1)::int, 'old', c.v -> 'old')
                                           order by c.i), '[]')
                   from jsonb_array_elements(changes) with ordinality c(v, i));
    for f in select distinct x.v ->> 0 as col, x.v ->> 1 as op
               from jsonb_array_elements(filters) x(v) loop
        select format_type(a.atttypid, a.atttypmod) into column_type
          from pg_attribute a where a.attrelid = rel and a.attname = f.col and a.attnum > 0 and not a.attisdropped;
        condition := case f.op
            when 'eq' then '= (x.v -> 2 ->> 0)::' || column_type
            when 'neq' then '<> (x.v -> 2 ->> 0)::' || column_type
            when 'lt' then '< (x.v -> 2 ->> 0)::' || column_type
            when 'lte' then '<= (x.v -> 2 ->> 0)::' || column_type
            when 'gt' then '> (x.v -> 2 ->> 0)::' || column_type
            when 'gte' then '>= (x.v -> 2 ->> 0)::' || column_type
            when 'in' then '= any (array(select jsonb_array_elements_text(x.v -> 2))::' || column_type || '[])'
        end;
        continue when column_type is null or condition is null;
        foreach subject in array array['new', 'old'] loop
            begin
                execute format('select coalesce(jsonb_object_agg(m.f, m.changes), ''{}'') from ('
                               'select x.i - 1 as f, jsonb_agg(s.i - 1) as changes '
                               'from jsonb_array_elements($2) with ordinality x(v, i), '
                               'jsonb_array_elements($1) with ordinality s(v, i), '
                               'jsonb_populate_record(null::%s, s.v -> %L) r '
                               'where x.v ->> 0 = %L and x.v ->> 1 = %L and jsonb_typeof(s.v -> %L) = ''object'' '
                               'and r.%I %s group by x.i) m',
                               rel, subject, f.col, f.op, subject, f.col, condition)
                    into found_ using subjects, filters;
            exception when others then
                found_ := '{}'; -- a value the column cannot take matches nothing
            end;
            if subject = 'new' then
                new_matches := new_matches || found_;
            else
                old_matches := old_matches || found_;
            end if;
        end loop;
    end loop;
    perform set_config('role', 'none', true);

    return jsonb_build_object('rows', rows_, 'seen', to_jsonb(seen), 'new', new_matches, 'old', old_matches);
end
$$;
