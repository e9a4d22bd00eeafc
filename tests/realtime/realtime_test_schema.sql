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
