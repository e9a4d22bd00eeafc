-- The trading rooms: the six rooms of type 'trading_room' (a column of public.chats, which clients
-- only read) in which administrators post the traders' and the AI persona's analyses, while
-- everybody reads them, guests included, and members react.

create function app_private.is_trading_room(p_chat_id uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
    select exists (select 1 from public.chats where id = p_chat_id and type = 'trading_room')
$$;
grant execute on function app_private.is_trading_room(uuid) to anon, authenticated;

-- Two hubs show their feed to guests. The message view names the sender through its own
-- definer view, so guests see a name and an avatar and nothing else of the accounts; their
-- reactions follow the messages they can read.
create policy chat_messages_read_trading_rooms on public.chat_messages for select to anon
    using (app_private.is_trading_room(chat_id));

-- Administrators post there as themselves (no community nickname needed) and edit and delete any
-- post there.
create policy chat_messages_trading_insert_admin on public.chat_messages for insert to authenticated
    with check (app_private.is_trading_room(chat_id) and (select app_private.is_admin())
                and user_id = (select auth.uid()));
create policy chat_messages_trading_update_admin on public.chat_messages for update to authenticated
    using (app_private.is_trading_room(chat_id) and (select app_private.is_admin()))
    with check (app_private.is_trading_room(chat_id) and (select app_private.is_admin()));
create policy chat_messages_trading_delete_admin on public.chat_messages for delete to authenticated
    using (app_private.is_trading_room(chat_id) and (select app_private.is_admin()));

-- Whatever else lets a member write a message, nobody but an administrator writes in a trading
-- room, and an administrator's post carries their own id.
create policy chat_messages_trading_insert_only_admins on public.chat_messages as restrictive for insert
    to authenticated
    with check (not app_private.is_trading_room(chat_id)
                or ((select app_private.is_admin()) and user_id = (select auth.uid())));
create policy chat_messages_trading_update_only_admins on public.chat_messages as restrictive for update
    to authenticated
    using (not app_private.is_trading_room(chat_id) or (select app_private.is_admin()))
    with check (not app_private.is_trading_room(chat_id) or (select app_private.is_admin()));
create policy chat_messages_trading_delete_only_admins on public.chat_messages as restrictive for delete
    to authenticated
    using (not app_private.is_trading_room(chat_id) or (select app_private.is_admin()));
