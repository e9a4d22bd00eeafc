-- Applied at every start with the demo data: the growth dashboard's demo devices were seen within
-- the last hour, so that its devices-seen-today figure is never empty on the day of the run.
update public.push_tokens
   set last_seen_at = now() - make_interval(mins => (id % 9)::int * 6)
 where device_token like 'demo-growth-%';
