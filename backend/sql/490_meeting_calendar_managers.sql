-- The meeting calendar is kept by the managers as well as the administrators, and what members
-- open from it is checked by the server: a meeting's link is an https address with a host (or
-- none), and its audience names at least one level.

create policy scheduled_events_manager_select on public.scheduled_events for select to authenticated
    using ((select app_private.is_manager()));
create policy scheduled_events_manager_insert on public.scheduled_events for insert to authenticated
    with check ((select app_private.is_manager()));
create policy scheduled_events_manager_update on public.scheduled_events for update to authenticated
    using ((select app_private.is_manager())) with check ((select app_private.is_manager()));
create policy scheduled_events_manager_delete on public.scheduled_events for delete to authenticated
    using ((select app_private.is_manager()));

-- Rows written before the rules: a link members could not safely open is dropped, and an audience
-- of nobody becomes the premium members, the narrowest audience the editor offers.
update public.scheduled_events
   set meeting_link = null
 where meeting_link is not null and meeting_link <> ''
   and meeting_link !~ '^https://[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?(:[0-9]{1,5})?([/?#][^[:space:]]*)?$';
update public.scheduled_events
   set target_audience = '["PREMIUM"]'
 where jsonb_typeof(target_audience) = 'array' and jsonb_array_length(target_audience) = 0;

alter table public.scheduled_events add constraint scheduled_events_meeting_link_https check (
    meeting_link is null or meeting_link = ''
    or meeting_link ~ '^https://[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?(:[0-9]{1,5})?([/?#][^[:space:]]*)?$');
-- The stored text and null forms (one level, everyone) stay allowed; only a list can be empty.
alter table public.scheduled_events add constraint scheduled_events_audience_not_empty check (
    target_audience is null or jsonb_typeof(target_audience) <> 'array' or jsonb_array_length(target_audience) > 0);
