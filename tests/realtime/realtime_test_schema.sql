-- The realtime tests' tables: messages in rooms, some addressed to one reader only. A delete
-- reaches every delete listener of its table whatever the filter, so each test that listens for
-- deletes has a table of its own: rt_messages_js for the JS client's check, rt_messages_shapes and
-- rt_messages_probes for the C++ tests of delete events; everything else shares rt_messages.
do $$
declare
    t text;
begin
    foreach t in array array['rt_messages', 'rt_messages_js', 'rt_messages_shapes', 'rt_messages_probes'] loop
        execute format('drop table if exists public.%I', t);
        execute format('create table public.%I (
            id bigint generated always as identity primary key,
            room_id text not null,
            user_id uuid not null default auth.uid(),
            body text not null,
            priority int not null default 0,
            private_to uuid
        )', t);
        execute format('grant select, insert, update, delete on public.%I to authenticated', t);
        execute format('create policy %I on public.%I for select to authenticated
            using (private_to is null or private_to = (select auth.uid()) or user_id = (select auth.uid()))',
            t || '_read', t);
        execute format('create policy %I on public.%I for insert to authenticated
            with check (user_id = (select auth.uid()))', t || '_insert', t);
        execute format('create policy %I on public.%I for update to authenticated
            using (user_id = (select auth.uid())) with check (user_id = (select auth.uid()))', t || '_update', t);
        execute format('create policy %I on public.%I for delete to authenticated
            using (user_id = (select auth.uid()))', t || '_delete', t);
        execute format('alter publication supabase_realtime add table public.%I', t);
    end loop;
end
$$;

-- The attack tests make up callers by the thousand; the gateway refuses a token whose user does
-- not exist, so each made-up caller gets a bare account first.
create or replace function public.rt_test_users(p_ids uuid[]) returns void
language sql security definer set search_path = '' as $$
    insert into auth.users (id, email)
    select i, i::text || '@realtime.test' from unnest(p_ids) as i
    on conflict do nothing
$$;
revoke execute on function public.rt_test_users(uuid[]) from public;
grant execute on function public.rt_test_users(uuid[]) to service_role;

-- A table made while the gateway runs, as a migration applied to a live back end makes one: its
-- name from the tests, quoted; for the service role only.
create or replace function public.rt_test_make_table(p_name text) returns void
language plpgsql security definer set search_path = '' as $$
begin
    if p_name !~ '^rt_new_[a-z0-9_]+$' then
        raise exception 'not a test table name: %', p_name;
    end if;
    execute format('create table public.%I (id bigint generated always as identity primary key, '
                   'label text not null)', p_name);
    execute format('alter table public.%I enable row level security', p_name);
    execute format('grant select, insert on public.%I to authenticated', p_name);
    execute format('create policy everyone on public.%I for all to authenticated using (true) with check (true)',
                   p_name);
    execute format('alter publication supabase_realtime add table public.%I', p_name);
end
$$;
revoke execute on function public.rt_test_make_table(text) from public;
grant execute on function public.rt_test_make_table(text) to service_role;
