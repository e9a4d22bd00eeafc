-- Push messages written by the back office: administrators and managers insert them, and a row
-- that becomes sent (inserted sent, or switched to sent later) is announced in the notification
-- outbox exactly once. Members receive the announcement by the row's audience; which language a
-- desktop speaks only the desktop knows, so the payload carries the target language for it.

create function app_private.is_push_audience(p_audience jsonb) returns boolean
language sql immutable
set search_path = ''
as $$
    select p_audience is null
        or (jsonb_typeof(p_audience) = 'array'
            and jsonb_array_length(p_audience) > 0
            and not exists (select from jsonb_array_elements(p_audience) e
                             where jsonb_typeof(e) <> 'string' or e #>> '{}' not in ('ANON', 'FREE', 'PREMIUM'))
            and (select count(distinct e #>> '{}') from jsonb_array_elements(p_audience) e)
                = jsonb_array_length(p_audience))
$$;

create table public.manual_notifications (
    id uuid primary key default gen_random_uuid(),
    title text not null check (char_length(title) between 1 and 100 and btrim(title) <> ''),
    body text not null check (char_length(body) between 1 and 500 and btrim(body) <> ''),
    target_audience jsonb check (app_private.is_push_audience(target_audience)),
    target_language text check (target_language in ('pl', 'en')),
    -- The same rule as for meeting links: members' apps open it.
    external_url text check (
        external_url ~ '^https://[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?(:[0-9]{1,5})?([/?#][^[:space:]]*)?$'),
    target_screen text not null default 'home'
        check (target_screen in ('home', 'signals', 'macro', 'social', 'profile')),
    created_by uuid default auth.uid() references public.users_auth (id) on delete set null,
    is_sent boolean not null default false,
    sent_at timestamptz,
    created_at timestamptz not null default now()
);
create index manual_notifications_author on public.manual_notifications (created_by);

grant select on public.manual_notifications to authenticated;
grant insert (title, body, target_audience, target_language, external_url, target_screen, created_by, is_sent, sent_at)
    on public.manual_notifications to authenticated;
grant update (is_sent, sent_at) on public.manual_notifications to authenticated;

create policy manual_notifications_staff_insert on public.manual_notifications for insert to authenticated
    with check (((select app_private.is_admin()) or (select app_private.is_manager()))
                and created_by = (select auth.uid()));
create policy manual_notifications_staff_read on public.manual_notifications for select to authenticated
    using (((select app_private.is_admin()) or (select app_private.is_manager()))
           and created_by = (select auth.uid()));
create policy manual_notifications_admin_update on public.manual_notifications for update to authenticated
    using ((select app_private.is_admin()) and created_by = (select auth.uid()))
    with check ((select app_private.is_admin()) and created_by = (select auth.uid()));

-- The author is the caller and the sending time the server's; a sent row stays as it was sent.
create function app_private.stamp_manual_notification() returns trigger
language plpgsql
set search_path = ''
as $$
begin
    if tg_op = 'INSERT' then
        new.created_by := auth.uid();
        new.sent_at := case when new.is_sent then now() end;
        return new;
    end if;
    if old.is_sent then
        raise exception 'a sent push message cannot be changed' using errcode = '42501';
    end if;
    new.sent_at := case when new.is_sent then now() end;
    return new;
end
$$;
create trigger stamp_manual_notification before insert or update on public.manual_notifications
    for each row execute function app_private.stamp_manual_notification();

-- The announcement of a row that became sent. A failure fails the write, so that a row never
-- counts as sent without its announcement.
create function app_private.announce_manual_notification() returns trigger
language plpgsql security definer
set search_path = ''
as $$
declare
    v_payload jsonb;
begin
    if not new.is_sent or (tg_op = 'UPDATE' and old.is_sent) then
        return null;
    end if;
    v_payload := jsonb_build_object('title', new.title, 'title_en', new.title, 'body', new.body, 'body_en', new.body);
    if new.external_url is not null then
        v_payload := v_payload || jsonb_build_object('external_url', new.external_url);
    end if;
    if new.target_screen is not null then
        v_payload := v_payload || jsonb_build_object('target_screen', new.target_screen);
    end if;
    if new.target_language is not null then
        v_payload := v_payload || jsonb_build_object('target_language', new.target_language);
    end if;
    perform app_private.enqueue_notification('MANUAL_PUSH', v_payload, 'manual_notifications', new.id::text);
    return null;
end
$$;
revoke all on function app_private.announce_manual_notification() from public;
create trigger announce_manual_notification after insert or update of is_sent on public.manual_notifications
    for each row execute function app_private.announce_manual_notification();

-- Whether a push message's audience takes in the caller: everyone when it names none. Members
-- cannot select the rows, so this looks for them.
create function app_private.push_reaches_caller(p_notification_id text) returns boolean
language sql stable security definer
set search_path = ''
as $$
    select auth.uid() is not null
       and exists (select 1 from public.manual_notifications n
                    where n.id = app_private.uuid_or_null(p_notification_id)
                      and (n.target_audience is null
                           or n.target_audience ? app_private.meeting_tier(null)))
$$;
revoke all on function app_private.push_reaches_caller(text) from public;
grant execute on function app_private.push_reaches_caller(text) to authenticated;

-- As before, with push messages going by their audience like meetings.
create or replace function app_private.notification_visible(p_event_type text, p_source_table text, p_source_id text)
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
    if p_source_table = 'manual_notifications' then
        return app_private.push_reaches_caller(p_source_id);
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
