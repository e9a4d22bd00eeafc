-- A next release as the app makes them, numbered below migrations released before it (it landed
-- later): a column with a default on a members' table, a column members may write on a table whose
-- grants are given column by column, a new table with its grants and policy, a new function, and rows.
alter table public.users_auth add column release_check_note text not null default '';
alter table public.chat_messages add column release_check_mark text;
grant insert (release_check_mark) on public.chat_messages to authenticated;
create table public.release_check_items (
    id bigint generated always as identity primary key,
    note text not null
);
grant select on public.release_check_items to authenticated;
create policy release_check_items_read on public.release_check_items for select to authenticated using (true);
create function public.release_check_count() returns bigint
language sql stable set search_path = ''
as $$
    select count(*) from public.release_check_items
$$;
grant execute on function public.release_check_count() to authenticated;
insert into public.release_check_items (note) values ('kept');
