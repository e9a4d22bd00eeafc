-- Orvanta: backend/sql/765_upcoming_meeting_prefers_the_live_one.sql for the hosted service, written by scripts/hosted-bundle.
-- from 765_upcoming_meeting_prefers_the_live_one.sql e7d0d1fdc7aaf051f915caa8a9eca3a516090804fadf266ba3a6c7b01625ff75

-- The meeting members are shown is the one a manager set live: before any earlier meeting, and
-- still while it runs over its slot. Otherwise the earliest meeting not yet ended, as before.

create or replace function public.get_upcoming_event(p_user_status text default null)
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
         where (e.is_live_now or e.scheduled_at + make_interval(mins => e.duration_minutes) > now())
           and c.tier = any (app_private.meeting_audience(e.target_audience))
         order by e.is_live_now desc, e.scheduled_at, e.id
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

-- What the local back end's event triggers and default privileges give the objects made above:
-- exactly their local grants (the hosted service grants new objects in public to its API
-- roles), row security, and the realtime publication's tables.
REVOKE ALL ON FUNCTION public.get_upcoming_event(text) FROM PUBLIC, anon, authenticated, service_role;
GRANT EXECUTE ON FUNCTION public.get_upcoming_event(text) TO anon;
GRANT EXECUTE ON FUNCTION public.get_upcoming_event(text) TO authenticated;
GRANT EXECUTE ON FUNCTION public.get_upcoming_event(text) TO service_role;
