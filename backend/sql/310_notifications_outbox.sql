-- The notification outbox: one row per published signal, signal update and close, analysis,
-- trading-room post, chat message, high-impact news item, meeting and daily overview, which the
-- desktop clients receive live through the realtime feed of the table. Clients never write it:
-- every row comes from app_private.enqueue_notification, which the triggers below call (and the
-- server's own senders may call too). Who receives a row is decided by its select policy, which
-- the realtime gateway applies for each subscriber.
--
-- Payload keys by event type (texts unless noted):
--   SIGNAL_NEW        symbol, type (the direction text, such as "BUY LIMIT"), trader ("velko" for
--                     signals, "brastow" for brastow_signals), signal_id, is_free_signal (boolean)
--   SIGNAL_UPDATE     trader, update_text, signal_id (the signal's id), is_free_signal (boolean)
--   SIGNAL_CLOSED     symbol, result, trader, signal_id, is_free_signal (boolean)
--   VELKO_ANALYSIS, BRASTOW_ANALYSIS, ORVANTA_AI_ANALYSIS (a post in a trading room)
--                     body, body_en (both the post's text), chat_id, message_id,
--                     channel_id (the Polish room key, e.g. "velko_tradingroom", for both rooms)
--   CHAT_MESSAGE      author_display_name (the community nickname, "" without one),
--                     message_preview (the first 100 characters of the text), channel_id and
--                     target_channel (the room key, e.g. "ogloszenia" or "community_en"; "" for a
--                     room without one), chat_id, message_id
--   NEWS_HIGH_IMPACT  title, title_en (only when the English document names one), news_id
--   EVENT_NEW         event_name, title (both the meeting's title), event_id
--   BLOG_NEW_FREE, BLOG_NEW_PREMIUM
--                     title, title_en (only when the analysis has one), post_id
--   DAILY_OVERVIEW    date ("YYYY-MM-DD")
-- Columns: source_table and source_id name the announced row (its table in the public schema and
-- its primary key as text); a reader receives the row only while that row's own policies let them
-- select it. A sender whose rows members cannot read (a table of the administrators') passes no
-- source. target_user_id, when set, is the only member who receives the row.

create table public.notifications_outbox (
    id bigserial primary key,
    event_type text not null,
    payload jsonb not null default '{}' check (jsonb_typeof(payload) = 'object'),
    created_at timestamptz default now(),
    source_table text,
    source_id text,
    target_user_id uuid
);
create index notifications_outbox_created on public.notifications_outbox (created_at);
create index notifications_outbox_source on public.notifications_outbox (source_table, source_id);

revoke all on public.notifications_outbox from anon, authenticated, service_role;
grant select on public.notifications_outbox to authenticated, service_role;
revoke all on sequence public.notifications_outbox_id_seq from anon, authenticated, service_role;

-- A uuid from its text, or null for any other text.
create function app_private.uuid_or_null(p_text text) returns uuid
language sql immutable
as $$
    select case when p_text ~* '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$' then p_text::uuid end
$$;
grant execute on function app_private.uuid_or_null(text) to anon, authenticated, service_role;

-- The single-column primary key of a public table, with its type; nothing for other names.
create function app_private.outbox_source_key(p_source_table text, out rel regclass, out key_column text,
                                              out key_type text)
language plpgsql stable
set search_path = ''
as $$
begin
    rel := to_regclass('public.' || quote_ident(p_source_table));
    if rel is null then
        return;
    end if;
    select a.attname, format_type(a.atttypid, a.atttypmod) into key_column, key_type
      from pg_index i join pg_attribute a on a.attrelid = i.indrelid and a.attnum = i.indkey[0]
     where i.indrelid = rel and i.indisprimary and i.indnatts = 1;
end
$$;
grant execute on function app_private.outbox_source_key(text) to authenticated, service_role;

-- The one writer of the outbox. A row announcing another row names it by table and key, and that
-- row must exist: the select policy shows the announcement only to those who may read it.
create function app_private.enqueue_notification(p_event_type text, p_payload jsonb default '{}',
                                                 p_source_table text default null, p_source_id text default null,
                                                 p_target_user_id uuid default null)
returns bigint
language plpgsql security definer
set search_path = ''
as $$
declare
    v_key record;
    v_found boolean;
    v_id bigint;
begin
    if p_event_type is null or btrim(p_event_type) = '' then
        raise exception 'a notification needs an event type' using errcode = '22023';
    end if;
    if p_payload is not null and jsonb_typeof(p_payload) <> 'object' then
        raise exception 'a notification payload must be a JSON object' using errcode = '22023';
    end if;
    if p_source_table is not null then
        v_key := app_private.outbox_source_key(p_source_table);
        if v_key.rel is null or v_key.key_column is null then
            raise exception 'no table % with a one-column key to announce', p_source_table using errcode = '22023';
        end if;
        begin
            execute format('select exists (select 1 from %s t where t.%I = $1::%s)', v_key.rel, v_key.key_column,
                           v_key.key_type)
                into v_found using p_source_id;
        exception when data_exception then
            v_found := false;
        end;
        if not v_found then
            raise exception 'no row % in % to announce', p_source_id, p_source_table using errcode = '22023';
        end if;
    end if;
    insert into public.notifications_outbox (event_type, payload, source_table, source_id, target_user_id)
    values (p_event_type, coalesce(p_payload, '{}'), p_source_table, p_source_id, p_target_user_id)
    returning id into v_id;
    return v_id;
end
$$;
revoke all on function app_private.enqueue_notification(text, jsonb, text, text, uuid) from public;
grant execute on function app_private.enqueue_notification(text, jsonb, text, text, uuid) to service_role;

-- Whether the caller is invited to a meeting, by the audience rule of get_upcoming_event. Members
-- cannot select the meetings (they hold the links), so this looks for them.
create function app_private.meeting_invites_caller(p_event_id text) returns boolean
language sql stable security definer
set search_path = ''
as $$
    select auth.uid() is not null
       and exists (select 1 from public.scheduled_events e
                    where e.id = app_private.uuid_or_null(p_event_id)
                      and app_private.meeting_tier(null) = any (app_private.meeting_audience(e.target_audience)))
$$;
revoke all on function app_private.meeting_invites_caller(text) from public;
grant execute on function app_private.meeting_invites_caller(text) to authenticated;

-- Whether the caller may see an announcement: it runs with the caller's rights, so the announced
-- row's own policies decide, with three rules on top: the author of a chat message is not told of
-- it, a member who muted the newsroom gets no high-impact news, and meetings go by their audience.
create function app_private.notification_visible(p_event_type text, p_source_table text, p_source_id text)
returns boolean
language plpgsql stable
set search_path = ''
as $$
declare
    v_key record;
    v_found boolean;
begin
    if p_event_type = 'NEWS_HIGH_IMPACT'
       and exists (select 1 from public.chat_channel_mute m
                    where m.user_id = auth.uid() and m.channel_id = 'newsroom' and m.is_muted) then
        return false;
    end if;
    if p_source_table is null then
        return true;
    end if;
    if p_source_table = 'scheduled_events' then
        return app_private.meeting_invites_caller(p_source_id);
    end if;
    if p_source_table = 'chat_messages' then
        return exists (select 1 from public.chat_messages m
                        where m.id = app_private.uuid_or_null(p_source_id) and m.user_id is distinct from auth.uid());
    end if;
    v_key := app_private.outbox_source_key(p_source_table);
    if v_key.rel is null or v_key.key_column is null or not has_table_privilege(v_key.rel, 'select') then
        return false;
    end if;
    -- The writer checked that the key fits the column, so the cast cannot fail here.
    execute format('select exists (select 1 from %s t where t.%I = $1::%s)', v_key.rel, v_key.key_column,
                   v_key.key_type)
        into v_found using p_source_id;
    return v_found;
end
$$;
revoke all on function app_private.notification_visible(text, text, text) from public;
grant execute on function app_private.notification_visible(text, text, text) to authenticated, service_role;

create policy notifications_outbox_read on public.notifications_outbox for select to authenticated
    using ((target_user_id is null or target_user_id = (select auth.uid()))
           and app_private.notification_visible(event_type, source_table, source_id));

alter publication supabase_realtime add table public.notifications_outbox;

-- Triggers. Each builds its row inside its own guard: whatever goes wrong is a warning, and the
-- write that fired it goes through.

-- The key of a fixed chat room, as the apps name the rooms; null for any other room.
create function app_private.chat_room_key(p_chat_id uuid) returns text
language sql immutable
as $$
    select case p_chat_id
        when 'a85acbca-b93d-48f8-9f43-d996ecb37f1f' then 'wyniki'
        when '02d99d88-3a28-44ca-8b6d-fde01ac906f0' then 'ogloszenia'
        when '70589ac0-4e73-4733-b502-284e23f35630' then 'analizy'
        when '146d4e7a-af92-415c-8043-befb2f4d848a' then 'community'
        when 'c3d4e5f6-7890-1abc-def2-345678901abc' then 'dyskusja_free'
        when 'b2c3d4e5-6789-0abc-def1-234567890abc' then 'velko_tradingroom'
        when 'e4f5a6b7-8901-23ab-cdef-444444444444' then 'ogloszenia_en'
        when 'e3f4a5b6-7890-12ab-cdef-333333333333' then 'analizy_en'
        when 'e2f3a4b5-6789-01ab-cdef-222222222222' then 'community_en'
        when 'e1f2a3b4-5678-90ab-cdef-111111111111' then 'dyskusja_free_en'
        when 'e5f6a7b8-9012-34ab-cdef-555555555555' then 'velko_tradingroom_en'
        when 'a1b2c3d4-5678-9abc-def0-123456789abc' then 'brastow_tradingroom'
        when 'f7a8b9c0-1234-56ab-cdef-777777777777' then 'brastow_tradingroom_en'
        when 'c4d5e6f7-8901-2abc-def3-456789012abc' then 'orvanta_ai_tradingroom'
        when 'e6f7a8b9-0123-45ab-cdef-666666666666' then 'orvanta_ai_tradingroom_en'
    end
$$;

-- Whether a row was announced with this event type already.
create function app_private.outbox_announced(p_event_type text, p_source_table text, p_source_id text)
returns boolean
language sql stable
set search_path = ''
as $$
    select exists (select 1 from public.notifications_outbox o
                    where o.source_table = p_source_table and o.source_id = p_source_id
                      and o.event_type = p_event_type)
$$;
revoke all on function app_private.outbox_announced(text, text, text) from public;

-- A new active signal, and a signal's close (once, however often it is reopened and closed).
create function app_private.notify_signal() returns trigger
language plpgsql security definer
set search_path = ''
as $$
declare
    v_trader text := case tg_table_name when 'brastow_signals' then 'brastow' else 'velko' end;
begin
    begin
        if tg_op = 'INSERT' and new.is_active then
            perform app_private.enqueue_notification('SIGNAL_NEW',
                jsonb_build_object('symbol', new.symbol, 'type', new.type, 'trader', v_trader,
                                   'signal_id', new.id::text, 'is_free_signal', new.is_free),
                tg_table_name, new.id::text);
        elsif tg_op = 'UPDATE' and old.is_active and not new.is_active
              and not app_private.outbox_announced('SIGNAL_CLOSED', tg_table_name, new.id::text) then
            perform app_private.enqueue_notification('SIGNAL_CLOSED',
                jsonb_build_object('symbol', new.symbol, 'result', coalesce(new.result, ''), 'trader', v_trader,
                                   'signal_id', new.id::text, 'is_free_signal', new.is_free),
                tg_table_name, new.id::text);
        end if;
    exception when others then
        raise warning 'notification of % % not written: %', tg_table_name, new.id, sqlerrm;
    end;
    return null;
end
$$;
revoke all on function app_private.notify_signal() from public;
create trigger notify_signal after insert or update of is_active on public.signals
    for each row execute function app_private.notify_signal();
create trigger notify_signal after insert or update of is_active on public.brastow_signals
    for each row execute function app_private.notify_signal();

-- A follow-up of a signal.
create function app_private.notify_signal_update() returns trigger
language plpgsql security definer
set search_path = ''
as $$
declare
    v_trader text := case tg_table_name when 'brastow_signals_updates' then 'brastow' else 'velko' end;
    v_free boolean;
begin
    begin
        if tg_table_name = 'brastow_signals_updates' then
            select s.is_free into v_free from public.brastow_signals s where s.id = new.signal_id;
        else
            select s.is_free into v_free from public.signals s where s.id = new.signal_id;
        end if;
        perform app_private.enqueue_notification('SIGNAL_UPDATE',
            jsonb_build_object('trader', v_trader,
                               'update_text', coalesce(nullif(btrim(new.message), ''), btrim(new.text), ''),
                               'signal_id', new.signal_id::text, 'is_free_signal', coalesce(v_free, false)),
            tg_table_name, new.id::text);
    exception when others then
        raise warning 'notification of % % not written: %', tg_table_name, new.id, sqlerrm;
    end;
    return null;
end
$$;
revoke all on function app_private.notify_signal_update() from public;
create trigger notify_signal_update after insert on public.signals_updates
    for each row execute function app_private.notify_signal_update();
create trigger notify_signal_update after insert on public.brastow_signals_updates
    for each row execute function app_private.notify_signal_update();

-- An analysis article when it is published (written published, or published later; once).
create function app_private.notify_trader_analysis() returns trigger
language plpgsql security definer
set search_path = ''
as $$
declare
    v_event text := case when coalesce(new.visibility, 'premium') = 'premium' then 'BLOG_NEW_PREMIUM'
                         else 'BLOG_NEW_FREE' end;
    v_payload jsonb;
begin
    begin
        if coalesce(new.is_published, false) and new.is_active
           and (tg_op = 'INSERT' or not (coalesce(old.is_published, false) and old.is_active))
           and not app_private.outbox_announced('BLOG_NEW_PREMIUM', 'trader_analyses', new.id::text)
           and not app_private.outbox_announced('BLOG_NEW_FREE', 'trader_analyses', new.id::text) then
            v_payload := jsonb_build_object('title', new.title, 'post_id', new.id::text);
            if btrim(coalesce(new.title_en, '')) <> '' then
                v_payload := v_payload || jsonb_build_object('title_en', new.title_en);
            end if;
            perform app_private.enqueue_notification(v_event, v_payload, 'trader_analyses', new.id::text);
        end if;
    exception when others then
        raise warning 'notification of trader_analyses % not written: %', new.id, sqlerrm;
    end;
    return null;
end
$$;
revoke all on function app_private.notify_trader_analysis() from public;
create trigger notify_trader_analysis after insert or update of is_published, is_active on public.trader_analyses
    for each row execute function app_private.notify_trader_analysis();

-- A chat message: an analysis post in a trading room, or a message in any other room.
create function app_private.notify_chat_message() returns trigger
language plpgsql security definer
set search_path = ''
as $$
declare
    v_key text := app_private.chat_room_key(new.chat_id);
    v_text text := btrim(coalesce(nullif(new.body, ''), new.content, ''));
    v_nickname text;
    v_event text;
begin
    begin
        if app_private.chat_room_type(new.chat_id) = 'trading_room' then
            v_event := case regexp_replace(coalesce(v_key, ''), '_en$', '')
                when 'velko_tradingroom' then 'VELKO_ANALYSIS'
                when 'brastow_tradingroom' then 'BRASTOW_ANALYSIS'
                when 'orvanta_ai_tradingroom' then 'ORVANTA_AI_ANALYSIS'
            end;
        end if;
        if v_event is not null then
            perform app_private.enqueue_notification(v_event,
                jsonb_build_object('body', v_text, 'body_en', v_text, 'chat_id', new.chat_id::text,
                                   'message_id', new.id::text, 'channel_id', regexp_replace(v_key, '_en$', '')),
                'chat_messages', new.id::text);
        else
            select btrim(p.nickname) into v_nickname from public.user_profiles p where p.user_id = new.user_id;
            perform app_private.enqueue_notification('CHAT_MESSAGE',
                jsonb_build_object('author_display_name', coalesce(v_nickname, ''),
                                   'message_preview', left(v_text, 100),
                                   'channel_id', coalesce(v_key, ''), 'target_channel', coalesce(v_key, ''),
                                   'chat_id', new.chat_id::text, 'message_id', new.id::text),
                'chat_messages', new.id::text);
        end if;
    exception when others then
        raise warning 'notification of chat_messages % not written: %', new.id, sqlerrm;
    end;
    return null;
end
$$;
revoke all on function app_private.notify_chat_message() from public;
create trigger notify_chat_message after insert on public.chat_messages
    for each row execute function app_private.notify_chat_message();

-- An explanation document as an object, whether stored as one or as JSON text; null otherwise.
create function app_private.json_document(p_value jsonb) returns jsonb
language plpgsql immutable
set search_path = ''
as $$
declare
    v_parsed jsonb;
begin
    if jsonb_typeof(p_value) = 'object' then
        return p_value;
    end if;
    if jsonb_typeof(p_value) = 'string' then
        begin
            v_parsed := (p_value #>> '{}')::jsonb;
        exception when others then
            return null;
        end;
        if jsonb_typeof(v_parsed) = 'object' then
            return v_parsed;
        end if;
    end if;
    return null;
end
$$;

-- Whether a news item's documents rate it of high impact.
create function app_private.news_is_high_impact(p_pl jsonb, p_en jsonb) returns boolean
language sql immutable
set search_path = ''
as $$
    select coalesce(lower(btrim(app_private.json_document(p_pl) -> 'market_context' ->> 'impact')) = 'high', false)
        or coalesce(lower(btrim(app_private.json_document(p_en) -> 'market_context' ->> 'impact')) = 'high', false)
$$;

-- A news item of high impact, when written so or rated so later (once).
create function app_private.notify_news() returns trigger
language plpgsql security definer
set search_path = ''
as $$
declare
    v_pl jsonb;
    v_en jsonb;
    v_payload jsonb;
    v_title_en text;
begin
    begin
        if app_private.news_is_high_impact(new.ai_explanation, new.ai_explanation_en)
           and (tg_op = 'INSERT' or not app_private.news_is_high_impact(old.ai_explanation, old.ai_explanation_en))
           and not app_private.outbox_announced('NEWS_HIGH_IMPACT', 'news', new.id::text) then
            v_pl := app_private.json_document(new.ai_explanation);
            v_en := app_private.json_document(new.ai_explanation_en);
            v_payload := jsonb_build_object(
                'title', coalesce(nullif(btrim(new.title), ''), nullif(btrim(v_pl ->> 'event_name'), ''),
                                  nullif(btrim(v_en ->> 'event_name'), ''), ''),
                'news_id', new.id::text);
            v_title_en := nullif(btrim(v_en ->> 'event_name'), '');
            if v_title_en is not null then
                v_payload := v_payload || jsonb_build_object('title_en', v_title_en);
            end if;
            perform app_private.enqueue_notification('NEWS_HIGH_IMPACT', v_payload, 'news', new.id::text);
        end if;
    exception when others then
        raise warning 'notification of news % not written: %', new.id, sqlerrm;
    end;
    return null;
end
$$;
revoke all on function app_private.notify_news() from public;
create trigger notify_news after insert or update of ai_explanation, ai_explanation_en on public.news
    for each row execute function app_private.notify_news();

-- A meeting. The payload names it only: its link stays in the table.
create function app_private.notify_scheduled_event() returns trigger
language plpgsql security definer
set search_path = ''
as $$
begin
    begin
        perform app_private.enqueue_notification('EVENT_NEW',
            jsonb_build_object('event_name', new.title, 'title', new.title, 'event_id', new.id::text),
            'scheduled_events', new.id::text);
    exception when others then
        raise warning 'notification of scheduled_events % not written: %', new.id, sqlerrm;
    end;
    return null;
end
$$;
revoke all on function app_private.notify_scheduled_event() from public;
create trigger notify_scheduled_event after insert on public.scheduled_events
    for each row execute function app_private.notify_scheduled_event();

-- A new day's market overview.
create function app_private.notify_daily_overview() returns trigger
language plpgsql security definer
set search_path = ''
as $$
begin
    begin
        perform app_private.enqueue_notification('DAILY_OVERVIEW',
            jsonb_build_object('date', to_char(new.date, 'YYYY-MM-DD')), 'daily_market_overview',
            to_char(new.date, 'YYYY-MM-DD'));
    exception when others then
        raise warning 'notification of daily_market_overview % not written: %', new.date, sqlerrm;
    end;
    return null;
end
$$;
revoke all on function app_private.notify_daily_overview() from public;
create trigger notify_daily_overview after insert on public.daily_market_overview
    for each row execute function app_private.notify_daily_overview();
