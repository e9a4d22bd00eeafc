-- The realtime tests' own table: messages in rooms, some addressed to one reader only.
drop table if exists public.rt_messages;
create table public.rt_messages (
    id bigint generated always as identity primary key,
    room_id text not null,
    user_id uuid not null default auth.uid(),
    body text not null,
    priority int not null default 0,
    private_to uuid
);
grant select, insert, update, delete on public.rt_messages to authenticated;
create policy rt_messages_read on public.rt_messages for select to authenticated
    using (private_to is null or private_to = (select auth.uid()) or user_id = (select auth.uid()));
create policy rt_messages_insert on public.rt_messages for insert to authenticated
    with check (user_id = (select auth.uid()));
create policy rt_messages_update on public.rt_messages for update to authenticated
    using (user_id = (select auth.uid())) with check (user_id = (select auth.uid()));
create policy rt_messages_delete on public.rt_messages for delete to authenticated
    using (user_id = (select auth.uid()));
alter publication supabase_realtime add table public.rt_messages;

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
