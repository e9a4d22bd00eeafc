-- Change capture for the realtime change feeds. As on the hosted service, a table joins the feeds
-- by joining the publication "supabase_realtime":
--
--     alter publication supabase_realtime add table public.chat_messages;
--
-- Every table in it gets a row trigger that tells the gateway the table, the operation and the
-- row's primary key. The notification never carries the new row: the gateway reads it itself under
-- each subscriber's role and claims, so row-level security decides who sees it and a row larger
-- than a notification (8000 bytes) still arrives whole. The old row of an update or delete comes
-- along when it fits, only to test subscribers' filters against; clients get its key columns.

create function app_private.realtime_capture() returns trigger
language plpgsql
set search_path = ''
as $$
declare
    source jsonb := to_jsonb(case when tg_op = 'DELETE' then old else new end);
    previous jsonb := case when tg_op = 'INSERT' then null else to_jsonb(old) end;
    key_columns text[];
    event jsonb;
begin
    select array_agg(a.attname order by a.attnum) into key_columns
      from pg_index i join pg_attribute a on a.attrelid = i.indrelid and a.attnum = any (i.indkey)
     where i.indrelid = tg_relid and i.indisprimary;
    event := jsonb_build_object(
        'schema', tg_table_schema,
        'table', tg_table_name,
        'type', tg_op,
        'key', (select coalesce(jsonb_object_agg(k, source -> k), '{}') from unnest(key_columns) k),
        'commit_timestamp', to_char(clock_timestamp() at time zone 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'));
    if previous is not null then
        event := event || jsonb_build_object(
            'old_key', (select coalesce(jsonb_object_agg(k, previous -> k), '{}') from unnest(key_columns) k));
        if octet_length((event || jsonb_build_object('old', previous))::text) <= 7900 then
            event := event || jsonb_build_object('old', previous);
        end if;
    end if;
    -- A key too large to be told cannot be read back; the change is left out rather than failing
    -- the writer's transaction.
    if octet_length(event::text) <= 7900 then
        perform pg_notify('orvanta_realtime', event::text);
    end if;
    return null;
end
$$;
grant execute on function app_private.realtime_capture() to anon, authenticated, service_role;

-- Keeps one capture trigger on each published table and none elsewhere.
create function app_private.realtime_sync_triggers() returns event_trigger
language plpgsql
as $$
declare
    rel regclass;
begin
    for rel in
        select pr.prrelid::regclass
          from pg_publication_rel pr join pg_publication p on p.oid = pr.prpubid
         where p.pubname = 'supabase_realtime'
           and not exists (select from pg_trigger t where t.tgrelid = pr.prrelid and t.tgname = 'realtime_capture')
    loop
        if not exists (select from pg_index i where i.indrelid = rel and i.indisprimary) then
            raise exception 'table % needs a primary key to join the realtime feeds', rel;
        end if;
        execute format('create trigger realtime_capture after insert or update or delete on %s '
                       'for each row execute function app_private.realtime_capture()', rel);
    end loop;
    for rel in
        select t.tgrelid::regclass from pg_trigger t
         where t.tgname = 'realtime_capture'
           and t.tgrelid not in (select pr.prrelid from pg_publication_rel pr join pg_publication p on p.oid = pr.prpubid
                                  where p.pubname = 'supabase_realtime')
    loop
        execute format('drop trigger realtime_capture on %s', rel);
    end loop;
end
$$;
create event trigger orvanta_realtime_publication on ddl_command_end
    when tag in ('CREATE PUBLICATION', 'ALTER PUBLICATION', 'DROP PUBLICATION')
    execute function app_private.realtime_sync_triggers();

-- The publication is only the list of tables here (nothing decodes the write-ahead log), so the
-- server's warning about its log level does not apply.
do $$
begin
    if not exists (select from pg_publication where pubname = 'supabase_realtime') then
        perform set_config('client_min_messages', 'error', true);
        create publication supabase_realtime;
    end if;
end
$$;

-- The account-row feed of the signed-in member.
alter publication supabase_realtime add table public.users_auth;
