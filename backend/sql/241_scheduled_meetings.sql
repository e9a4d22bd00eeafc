-- Live meetings the administrators schedule, and the procedure that answers a caller's next one.
--
-- The table holds every meeting's link, so members never read it: they get their next meeting
-- from get_upcoming_event, which keeps the link back until it may be used. Administrators read
-- and write the table (managers join them once their server-side list exists).

-- The membership tier is the server's: clients never write it.
alter table public.users_auth add column membership_status text not null default 'free'
    check (membership_status in ('free', 'premium'));

create function app_private.guard_membership_status() returns trigger
language plpgsql
as $$
begin
    if not app_private.is_privileged() then
        new.membership_status := case when tg_op = 'INSERT' then 'free' else old.membership_status end;
    end if;
    return new;
end
$$;
create trigger guard_users_auth_membership before insert or update on public.users_auth
    for each row execute function app_private.guard_membership_status();

create table public.scheduled_events (
    id uuid primary key default gen_random_uuid(),
    title text not null default 'Spotkanie',
    description text,
    event_type text not null default 'zoom',
    meeting_link text,
    scheduled_at timestamptz not null,
    duration_minutes integer not null default 60 check (duration_minutes > 0),
    unlock_minutes_before integer not null default 15 check (unlock_minutes_before >= 0),
    -- null (everyone), one level as text, or a list of levels
    target_audience jsonb check (target_audience is null or jsonb_typeof(target_audience) = 'string'
                                 or (jsonb_typeof(target_audience) = 'array'
                                     and not jsonb_path_exists(target_audience, '$[*] ? (@.type() != "string")'))),
    is_live_now boolean not null default false,
    created_by uuid references public.users_auth (id) on delete set null,
    created_at timestamptz not null default now(),
    updated_at timestamptz not null default now()
);
create index scheduled_events_by_start on public.scheduled_events (scheduled_at);

-- The author is whoever is signed in, whatever the client sends.
create function app_private.stamp_scheduled_event() returns trigger
language plpgsql
as $$
begin
    if tg_op = 'INSERT' then
        if not app_private.is_privileged() then
            new.created_by := auth.uid();
        end if;
        new.created_at := now();
    else
        new.created_by := old.created_by;
        new.created_at := old.created_at;
    end if;
    new.updated_at := now();
    return new;
end
$$;
create trigger stamp_scheduled_event before insert or update on public.scheduled_events
    for each row execute function app_private.stamp_scheduled_event();

grant select, insert, update, delete on public.scheduled_events to authenticated;
create policy scheduled_events_admin_select on public.scheduled_events for select to authenticated
    using ((select app_private.is_admin()));
create policy scheduled_events_admin_insert on public.scheduled_events for insert to authenticated
    with check ((select app_private.is_admin()));
create policy scheduled_events_admin_update on public.scheduled_events for update to authenticated
    using ((select app_private.is_admin())) with check ((select app_private.is_admin()));
create policy scheduled_events_admin_delete on public.scheduled_events for delete to authenticated
    using ((select app_private.is_admin()));

-- The levels a stored audience names, as the app reads it: a list as it stands (upper-cased), one
-- level with every level above it, anything else everyone.
create function app_private.meeting_audience(p_audience jsonb) returns text[]
language sql immutable
as $$
    select case
        when p_audience is null or jsonb_typeof(p_audience) = 'null' then array['ANON', 'FREE', 'PREMIUM']
        when jsonb_typeof(p_audience) = 'array' then
            coalesce((select array_agg(upper(e.value #>> '{}') order by e.ordinality)
                        from jsonb_array_elements(p_audience) with ordinality e), array[]::text[])
        when lower(p_audience #>> '{}') = 'premium' then array['PREMIUM']
        when lower(p_audience #>> '{}') = 'free' then array['FREE', 'PREMIUM']
        else array['ANON', 'FREE', 'PREMIUM']
    end
$$;

-- The caller's tier: ANON without a session; PREMIUM for an administrator or a premium member;
-- else FREE. The status asked for can only lower it ("anon" shows what a guest would see).
create function app_private.meeting_tier(p_user_status text) returns text
language plpgsql stable security definer set search_path = ''
as $$
declare
    v_tier text := 'ANON';
    v_asked text := upper(trim(coalesce(p_user_status, '')));
begin
    if auth.uid() is not null then
        v_tier := case
            when (select app_private.is_admin()) then 'PREMIUM'
            when exists (select from public.users_auth u
                          where u.id = auth.uid() and u.deleted_at is null and u.membership_status = 'premium')
                then 'PREMIUM'
            else 'FREE'
        end;
    end if;
    if v_asked = 'ANON' or (v_asked = 'FREE' and v_tier = 'PREMIUM') then
        v_tier := v_asked;
    end if;
    return v_tier;
end
$$;
revoke execute on function app_private.meeting_tier(text) from public;

-- The earliest meeting not yet ended that the caller's tier is invited to: the table's columns
-- (the link only once it may be used: live, or from the unlock lead before the start to the end),
-- whole minutes to the start (truncated; 0 or less once started), whether the link may be used,
-- and whether there is a link at all.
create function public.get_upcoming_event(p_user_status text default null)
returns table (
    id uuid,
    title text,
    description text,
    event_type text,
    meeting_link text,
    scheduled_at timestamptz,
    duration_minutes integer,
    unlock_minutes_before integer,
    target_audience jsonb,
    is_live_now boolean,
    minutes_until_start integer,
    is_link_active boolean,
    has_meeting_link boolean
)
language sql stable security definer set search_path = ''
as $$
    with caller as (select app_private.meeting_tier(p_user_status) as tier),
    next as (
        select e.*, e.scheduled_at + make_interval(mins => e.duration_minutes) as ends_at
          from public.scheduled_events e, caller c
         where e.scheduled_at + make_interval(mins => e.duration_minutes) > now()
           and c.tier = any (app_private.meeting_audience(e.target_audience))
         order by e.scheduled_at, e.id
         limit 1
    ), flagged as (
        select n.*,
               n.is_live_now
               or (now() >= n.scheduled_at - make_interval(mins => n.unlock_minutes_before) and now() < n.ends_at)
                   as link_active
          from next n
    )
    select f.id, f.title, f.description, f.event_type,
           case when f.link_active then f.meeting_link end,
           f.scheduled_at, f.duration_minutes, f.unlock_minutes_before, f.target_audience, f.is_live_now,
           trunc(extract(epoch from f.scheduled_at - now()) / 60)::integer,
           f.link_active,
           coalesce(f.meeting_link, '') <> ''
      from flagged f
$$;
grant execute on function public.get_upcoming_event(text) to anon, authenticated;
