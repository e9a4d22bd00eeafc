-- Who may post where. The client's account lists only shape the screen; these rules decide.
--
-- Broadcasters are kept on the server by user id, mirroring the deployment's list; only the
-- service role (and the seed) writes the table and nobody reads it through the REST interface.
create table public.chat_broadcasters (
    user_id uuid primary key references public.users_auth (id) on delete cascade,
    created_at timestamptz not null default now()
);
alter table public.chat_broadcasters enable row level security;
revoke all on public.chat_broadcasters from anon, authenticated;

create function app_private.is_chat_broadcaster() returns boolean
language sql stable security definer set search_path = ''
as $$
    select auth.uid() is not null
       and exists (select from public.chat_broadcasters b where b.user_id = auth.uid())
$$;
revoke execute on function app_private.is_chat_broadcaster() from public;
grant execute on function app_private.is_chat_broadcaster() to anon, authenticated, service_role;

-- Room rules on top of the sender's own rule (a restrictive policy must hold as well):
-- the broadcast rooms take broadcasters only; the results room takes screenshots without text;
-- the trading rooms take administrators only.
create policy chat_messages_room_rules on public.chat_messages as restrictive for insert to authenticated
    with check (
        case app_private.chat_room_type(chat_id)
            when 'announcements' then (select app_private.is_chat_broadcaster())
            when 'results' then message_type = 'image'
                                and btrim(coalesce(image_url, '')) <> ''
                                and coalesce(content, '') = '' and coalesce(body, '') = ''
            when 'trading_room' then (select app_private.is_admin())
            else true
        end);

-- Event cards announce the team's live meetings: administrators and broadcasters post them.
drop policy chat_messages_events_by_admins on public.chat_messages;
create policy chat_messages_events_by_staff on public.chat_messages as restrictive for insert to authenticated
    with check (message_type <> 'event' or (select app_private.is_admin()) or (select app_private.is_chat_broadcaster()));
