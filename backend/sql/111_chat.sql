-- Community chat: the fixed rooms, their messages with views and reactions, and the message view
-- the app reads. Signed-out readers see the broadcast rooms only; members read every room.

create table public.chats (
    id uuid primary key default gen_random_uuid(),
    name text not null,
    type text not null default 'group',
    description text,
    is_archived boolean not null default false,
    created_at timestamptz not null default now(),
    language text check (language in ('pl', 'en')),
    linked_chat_id uuid references public.chats (id) on delete set null
);

grant select on public.chats to anon, authenticated;
create policy chats_read on public.chats for select to anon, authenticated using (true);

-- The rooms the app knows by id: four kinds in each language, the shared results room and the
-- three trading rooms in each language. Creation times keep each language's list in the app's order.
insert into public.chats (id, name, type, description, language, created_at)
values
    ('02d99d88-3a28-44ca-8b6d-fde01ac906f0', '📢 Kanał nadawczy', 'announcements', 'Ogłoszenia zespołu Orvanta', 'pl', '2024-01-01 00:04:00+00'),
    ('c3d4e5f6-7890-1abc-def2-345678901abc', '💬 Dyskusja FREE', 'public', 'Otwarta rozmowa społeczności', 'pl', '2024-01-01 00:03:00+00'),
    ('70589ac0-4e73-4733-b502-284e23f35630', '📈 Analizy grupowe', 'group', 'Wspólne analizy rynku', 'pl', '2024-01-01 00:02:00+00'),
    ('146d4e7a-af92-415c-8043-befb2f4d848a', '💬 Dyskusja Premium', 'group', 'Rozmowa członków Premium', 'pl', '2024-01-01 00:01:00+00'),
    ('e4f5a6b7-8901-23ab-cdef-444444444444', '📢 Broadcast channel', 'announcements', 'Announcements of the Orvanta team', 'en', '2024-01-01 00:04:00+00'),
    ('e1f2a3b4-5678-90ab-cdef-111111111111', '💬 FREE Discussion', 'public', 'Open community talk', 'en', '2024-01-01 00:03:00+00'),
    ('e3f4a5b6-7890-12ab-cdef-333333333333', '📈 Group analysis', 'group', 'Market analysis together', 'en', '2024-01-01 00:02:00+00'),
    ('e2f3a4b5-6789-01ab-cdef-222222222222', '💬 Premium Discussion', 'group', 'Talk of the Premium members', 'en', '2024-01-01 00:01:00+00'),
    ('a85acbca-b93d-48f8-9f43-d996ecb37f1f', '🏆 Wyniki / Results', 'results', 'Zrzuty wyników / Result screenshots', null, '2024-01-01 00:00:00+00'),
    ('b2c3d4e5-6789-0abc-def1-234567890abc', 'VelkoFXOR Trading Room', 'trading_room', 'Pokój tradingowy VelkoFXOR', 'pl', '2024-01-01 00:00:00+00'),
    ('a1b2c3d4-5678-9abc-def0-123456789abc', 'Brastow Trading Room', 'trading_room', 'Pokój tradingowy Brastow', 'pl', '2024-01-01 00:00:00+00'),
    ('c4d5e6f7-8901-2abc-def3-456789012abc', 'Orvanta AI Trading Room', 'trading_room', 'Pokój tradingowy Orvanta AI', 'pl', '2024-01-01 00:00:00+00'),
    ('e5f6a7b8-9012-34ab-cdef-555555555555', 'VelkoFXOR Trading Room', 'trading_room', 'VelkoFXOR trading room', 'en', '2024-01-01 00:00:00+00'),
    ('f7a8b9c0-1234-56ab-cdef-777777777777', 'Brastow Trading Room', 'trading_room', 'Brastow trading room', 'en', '2024-01-01 00:00:00+00'),
    ('e6f7a8b9-0123-45ab-cdef-666666666666', 'Orvanta AI Trading Room', 'trading_room', 'Orvanta AI trading room', 'en', '2024-01-01 00:00:00+00');

create table public.chat_messages (
    id uuid primary key default gen_random_uuid(),
    chat_id uuid not null references public.chats (id) on delete cascade,
    user_id uuid not null references public.users_auth (id) on delete cascade,
    content text check (char_length(content) <= 10000),
    body text check (char_length(body) <= 10000),
    image_url text check (char_length(image_url) <= 2048),
    message_type text not null default 'text' check (message_type in ('text', 'image', 'mixed', 'event')),
    reply_to_message_id uuid references public.chat_messages (id) on delete set null,
    metadata jsonb check (pg_column_size(metadata) <= 8192),
    views_count integer not null default 0,
    created_at timestamptz not null default now(),
    updated_at timestamptz,
    edited_at timestamptz,
    is_edited boolean not null default false,
    is_translated boolean not null default false,
    original_content text,
    original_language text,
    source_message_id uuid
);
create index chat_messages_room_time on public.chat_messages (chat_id, created_at desc);
create index chat_messages_sender on public.chat_messages (user_id);

-- Deletes carry the whole old row, so that a room's filter can be tested on them.
alter table public.chat_messages replica identity full;

-- Anyone reads, members only write what the policies let them; of an existing message only the
-- text and its edit mark may change.
grant select on public.chat_messages to anon, authenticated;
grant insert (chat_id, user_id, content, body, image_url, message_type, reply_to_message_id, metadata)
    on public.chat_messages to authenticated;
grant update (content, body, edited_at, is_edited) on public.chat_messages to authenticated;
grant delete on public.chat_messages to authenticated;

create function app_private.chat_room_type(p_chat_id uuid) returns text
language sql stable security definer set search_path = ''
as $$
    select type from public.chats where id = p_chat_id
$$;
grant execute on function app_private.chat_room_type(uuid) to anon, authenticated;

create policy chat_messages_read_broadcast on public.chat_messages for select to anon
    using (app_private.chat_room_type(chat_id) = 'announcements');
create policy chat_messages_read_members on public.chat_messages for select to authenticated
    using (true);
-- A sender writes as themselves and needs a community nickname; the rules of each room come on top.
create policy chat_messages_insert_own on public.chat_messages for insert to authenticated
    with check (user_id = (select auth.uid())
                and exists (select 1 from public.user_profiles p
                             where p.user_id = (select auth.uid()) and btrim(coalesce(p.nickname, '')) <> ''));
create policy chat_messages_update_own on public.chat_messages for update to authenticated
    using (user_id = (select auth.uid())) with check (user_id = (select auth.uid()));
create policy chat_messages_delete_own on public.chat_messages for delete to authenticated
    using (user_id = (select auth.uid()));

create function app_private.touch_chat_message() returns trigger
language plpgsql
as $$
begin
    if new.content is distinct from old.content or new.body is distinct from old.body then
        new.updated_at := now();
    end if;
    return new;
end
$$;
create trigger touch_chat_message before update on public.chat_messages
    for each row execute function app_private.touch_chat_message();

alter publication supabase_realtime add table public.chat_messages;

-- Who read which message; the count on the message is what the app shows.
create table public.chat_message_views (
    message_id uuid not null references public.chat_messages (id) on delete cascade,
    user_id uuid not null references public.users_auth (id) on delete cascade,
    viewed_at timestamptz not null default now(),
    primary key (message_id, user_id)
);
grant select on public.chat_message_views to authenticated;
create policy chat_message_views_own on public.chat_message_views for select to authenticated
    using (user_id = (select auth.uid()));

-- Marks the messages as seen by the caller; answers how many were new. Ids that are not message
-- ids are skipped; p_user_id must be the caller.
create function public.mark_messages_viewed(p_message_ids text[], p_user_id uuid) returns integer
language plpgsql security definer set search_path = ''
as $$
declare
    inserted integer;
begin
    if auth.uid() is null or p_user_id is distinct from auth.uid() then
        raise exception 'views can be marked only for the signed-in user' using errcode = '42501';
    end if;
    with wanted as (
        select distinct x::uuid as id
          from unnest(coalesce(p_message_ids, '{}')) x
         where x ~* '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$'
    ), added as (
        insert into public.chat_message_views (message_id, user_id)
        select m.id, p_user_id from public.chat_messages m join wanted w on w.id = m.id
        on conflict do nothing
        returning message_id
    ), counted as (
        update public.chat_messages m set views_count = m.views_count + 1
          from added a where m.id = a.message_id
        returning 1
    )
    select count(*)::integer into inserted from counted;
    return inserted;
end
$$;
grant execute on function public.mark_messages_viewed(text[], uuid) to authenticated;

create table public.chat_message_reactions (
    id uuid primary key default gen_random_uuid(),
    message_id uuid not null references public.chat_messages (id) on delete cascade,
    user_id uuid not null references public.users_auth (id) on delete cascade,
    emoji text not null check (char_length(emoji) between 1 and 32),
    created_at timestamptz not null default now(),
    unique (message_id, user_id, emoji)
);
alter table public.chat_message_reactions replica identity full;
grant select on public.chat_message_reactions to anon, authenticated;
grant delete on public.chat_message_reactions to authenticated;
grant insert (message_id, user_id, emoji) on public.chat_message_reactions to authenticated;
-- A reaction is as readable as its message.
create policy chat_message_reactions_read on public.chat_message_reactions for select to anon, authenticated
    using (exists (select 1 from public.chat_messages m where m.id = message_id));
create policy chat_message_reactions_insert_own on public.chat_message_reactions for insert to authenticated
    with check (user_id = (select auth.uid())
                and exists (select 1 from public.chat_messages m where m.id = message_id));
create policy chat_message_reactions_delete_own on public.chat_message_reactions for delete to authenticated
    using (user_id = (select auth.uid()));
alter publication supabase_realtime add table public.chat_message_reactions;

create view public.chat_message_reaction_counts with (security_invoker = true) as
    select r.message_id, r.emoji, count(*)::integer as reaction_count,
           array_agg(r.user_id order by r.created_at, r.id) as user_ids
      from public.chat_message_reactions r
     group by r.message_id, r.emoji;
grant select on public.chat_message_reaction_counts to anon, authenticated;

-- What the chat shows of a sender: name, country, avatar, streak and level of live accounts only.
-- Runs with its owner's rights, outside the REST interface; the message view below is its only
-- reader, one sender per visible message.
create view app_private.chat_senders as
    select u.id as user_id,
           nullif(btrim(p.nickname), '') as nickname,
           p.country_code,
           u.avatar_url,
           case when s.last_active_date >= (now() at time zone 'Europe/Warsaw')::date - 1
                then s.current_streak else 0 end as streak,
           s.cached_level as level
      from public.users_auth u
      left join public.user_profiles p on p.user_id = u.id
      left join public.user_streaks s on s.user_id = u.id
     where u.deleted_at is null;
grant select on app_private.chat_senders to anon, authenticated;

create view public.chat_messages_v with (security_invoker = true) as
    select m.id,
           m.chat_id,
           m.user_id,
           m.user_id as sender_user_id,
           coalesce(m.body, m.content, '') as body,
           m.content,
           m.image_url,
           m.message_type,
           m.created_at,
           m.updated_at,
           m.edited_at,
           m.is_edited,
           s.avatar_url as sender_avatar_url,
           s.nickname as sender_display_name,
           m.views_count,
           m.metadata,
           m.reply_to_message_id,
           case when r.id is not null then coalesce(r.body, r.content, '') end as reply_to_body,
           r.user_id as reply_to_user_id,
           rs.nickname as reply_to_sender_display_name,
           r.image_url as reply_to_image_url,
           r.message_type as reply_to_message_type,
           s.streak as sender_streak,
           s.level as sender_level,
           s.country_code as sender_country_code,
           rs.country_code as reply_to_sender_country_code,
           m.is_translated,
           m.original_content,
           m.original_language,
           m.source_message_id
      from public.chat_messages m
      left join app_private.chat_senders s on s.user_id = m.user_id
      left join public.chat_messages r on r.id = m.reply_to_message_id
      left join app_private.chat_senders rs on rs.user_id = r.user_id;
grant select on public.chat_messages_v to anon, authenticated;
