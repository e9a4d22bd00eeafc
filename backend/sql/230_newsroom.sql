-- The newsroom as an outside writer fills it and the app reads it: one row per news item with its
-- AI explanation documents (jsonb: an object or a JSON text, both forms the reader takes). Anyone
-- reads; only the service role writes.

create table public.news (
    id uuid primary key default gen_random_uuid(),
    title text,
    "timestamp" timestamptz,
    country text,
    currency text,
    ai_explanation jsonb,
    ai_explanation_en jsonb,
    created_at timestamptz not null default now()
);
create index news_by_time on public.news ("timestamp" desc);

grant select on public.news to anon, authenticated;
create policy news_read on public.news for select to anon, authenticated using (true);

-- Per-member mutes of the chat channels' notifications and of the newsroom's, one row per member
-- and channel. Members read their own rows; they write only through the procedure below.
create table public.chat_channel_mute (
    user_id uuid not null references public.users_auth (id) on delete cascade,
    channel_id text not null,
    is_muted boolean,
    updated_at timestamptz not null default now(),
    primary key (user_id, channel_id)
);

grant select on public.chat_channel_mute to authenticated;
create policy chat_channel_mute_own on public.chat_channel_mute for select to authenticated
    using (user_id = (select auth.uid()));

-- Creates or updates the caller's row. The user id must be the caller's own; the channel is one of
-- the chat channels' keys or "newsroom".
create function public.upsert_chat_channel_mute(p_user_id uuid, p_channel_id text, p_is_muted boolean)
returns void
language plpgsql security definer set search_path = ''
as $$
begin
    if auth.uid() is null or p_user_id is distinct from auth.uid() then
        raise exception 'mutes can be set only for the signed-in user' using errcode = '42501';
    end if;
    if p_channel_id is null or p_channel_id not in ('ogloszenia', 'dyskusja_free', 'analizy', 'community',
            'wyniki', 'velko_tradingroom', 'brastow_tradingroom', 'orvanta_ai_tradingroom', 'newsroom') then
        raise exception 'unknown channel %', p_channel_id using errcode = '22023';
    end if;
    insert into public.chat_channel_mute (user_id, channel_id, is_muted)
    values (p_user_id, p_channel_id, p_is_muted)
    on conflict (user_id, channel_id) do update
        set is_muted = excluded.is_muted, updated_at = now();
end
$$;
grant execute on function public.upsert_chat_channel_mute(uuid, text, boolean) to authenticated;
