-- The social home page's back end: acceptance of the chat terms, the online count over the push
-- devices, friend invitations and the friends they make, and mute keys stored in lower case.

-- One row per member who accepted the chat terms. Members see only their own row and write it only
-- through set_chat_terms_accepted.
create table public.chat_terms_acceptance (
    user_id uuid primary key references public.users_auth (id) on delete cascade,
    accepted_at timestamptz not null default now()
);
alter table public.chat_terms_acceptance enable row level security;
grant select on public.chat_terms_acceptance to authenticated;
create policy chat_terms_acceptance_own on public.chat_terms_acceptance for select to authenticated
    using (user_id = (select auth.uid()));

-- Whether the caller accepted the terms; false without a signed-in caller.
create function public.get_chat_terms_accepted() returns boolean
language sql stable security definer set search_path = ''
as $$
    select auth.uid() is not null
       and exists (select 1 from public.chat_terms_acceptance where user_id = auth.uid())
$$;
grant execute on function public.get_chat_terms_accepted() to anon, authenticated;

-- Records the caller's acceptance (again: the time of the latest one).
create function public.set_chat_terms_accepted() returns void
language plpgsql security definer set search_path = ''
as $$
begin
    if auth.uid() is null then
        raise exception 'not signed in' using errcode = '42501';
    end if;
    insert into public.chat_terms_acceptance (user_id) values (auth.uid())
    on conflict (user_id) do update set accepted_at = now();
end
$$;
grant execute on function public.set_chat_terms_accepted() to authenticated;

-- The devices registered for push messages. Desktop clients register none; the rows come from the
-- mobile apps (and the demo seed). A device registered before its sign-in carries the all-zero user
-- id, so the user id is no reference. A member reads and updates only their own devices.
create table if not exists public.push_tokens (
    id bigserial primary key,
    user_id uuid,
    device_id text,
    device_token text unique,
    language text default 'pl',
    is_active boolean default true,
    last_seen_at timestamptz
);
alter table public.push_tokens enable row level security;
grant select, update on public.push_tokens to authenticated;
do $$
begin
    if not exists (select 1 from pg_policies where schemaname = 'public' and tablename = 'push_tokens'
                   and policyname = 'push_tokens_own_select') then
        create policy push_tokens_own_select on public.push_tokens for select to authenticated
            using (user_id = (select auth.uid()));
    end if;
    if not exists (select 1 from pg_policies where schemaname = 'public' and tablename = 'push_tokens'
                   and policyname = 'push_tokens_own_update') then
        create policy push_tokens_own_update on public.push_tokens for update to authenticated
            using (user_id = (select auth.uid())) with check (user_id = (select auth.uid()));
    end if;
end
$$;
create index if not exists push_tokens_seen on public.push_tokens (last_seen_at) where is_active;

-- The members online now: distinct users with an active device seen in the last five minutes (300 s
-- ago still counts), the all-zero placeholder user left out. Only the figure leaves the table.
create function public.get_online_count() returns integer
language sql stable security definer set search_path = ''
as $$
    select count(distinct user_id)::integer
      from public.push_tokens
     where is_active
       and user_id is not null
       and user_id <> '00000000-0000-0000-0000-000000000000'
       and last_seen_at >= now() - interval '300 seconds'
$$;
grant execute on function public.get_online_count() to anon, authenticated;

-- Friend invitations. Written by the server only; a member reads those they sent or received.
create table public.social_friend_invites (
    id uuid primary key default gen_random_uuid(),
    sender_user_id uuid not null references public.users_auth (id) on delete cascade,
    receiver_user_id uuid not null references public.users_auth (id) on delete cascade,
    sender_display_name text,
    sender_avatar_url text,
    created_at timestamptz not null default now(),
    status text not null default 'pending' check (status in ('pending', 'accepted', 'declined')),
    check (sender_user_id <> receiver_user_id)
);
alter table public.social_friend_invites enable row level security;
grant select on public.social_friend_invites to authenticated;
create policy social_friend_invites_party on public.social_friend_invites for select to authenticated
    using ((select auth.uid()) in (sender_user_id, receiver_user_id));

-- Friends are the two ends of an accepted invitation, listed from both sides. The caller's own
-- invitation rights decide what the view shows.
create view public.social_friends_v with (security_invoker = true) as
    select sender_user_id::text as user_id, receiver_user_id::text as friend_id
      from public.social_friend_invites where status = 'accepted'
    union
    select receiver_user_id::text, sender_user_id::text
      from public.social_friend_invites where status = 'accepted';
grant select on public.social_friends_v to authenticated;

-- The mute keys are stored lower-cased, whatever case the caller sends.
create or replace function public.upsert_chat_channel_mute(p_user_id uuid, p_channel_id text, p_is_muted boolean)
returns void
language plpgsql security definer set search_path = ''
as $$
declare
    v_channel text := lower(p_channel_id);
begin
    if auth.uid() is null or p_user_id is distinct from auth.uid() then
        raise exception 'mutes can be set only for the signed-in user' using errcode = '42501';
    end if;
    if v_channel is null or v_channel not in ('ogloszenia', 'dyskusja_free', 'analizy', 'community',
            'wyniki', 'velko_tradingroom', 'brastow_tradingroom', 'orvanta_ai_tradingroom', 'newsroom') then
        raise exception 'unknown channel %', p_channel_id using errcode = '22023';
    end if;
    insert into public.chat_channel_mute (user_id, channel_id, is_muted)
    values (p_user_id, v_channel, p_is_muted)
    on conflict (user_id, channel_id) do update
        set is_muted = excluded.is_muted, updated_at = now();
end
$$;
