-- Applied at every start with the demo data: the dashboard's day. Today's high-impact calendar
-- events, some already out and some still ahead of the start (Warsaw wall-clock digits labelled
-- +00:00, as the collector writes them, kept inside today), and Anna's streak kept alive, so that
-- signing in continues it instead of starting over.

with clock as (
    select (now() at time zone 'Europe/Warsaw') as at,
           (now() at time zone 'Europe/Warsaw')::date as day
),
templates (n, minutes, currency, name, previous, forecast, about_pl, about_en) as (
    values
    (1, -170, 'EUR', 'German Prelim CPI m/m', '0.2%', '0.3%',
     'Wstępny odczyt inflacji w Niemczech.', 'The first estimate of German inflation.'),
    (2, -50, 'GBP', 'GDP m/m', '0.1%', '0.2%',
     'Miesięczna zmiana PKB Wielkiej Brytanii.', 'The monthly change in UK GDP.'),
    (3, 35, 'USD', 'Initial Jobless Claims', '219K', '225K',
     'Nowe wnioski o zasiłek dla bezrobotnych w USA.', 'New claims for US unemployment benefits.'),
    (4, 120, 'USD', 'Philly Fed Manufacturing Index', '-5.2', '2.0',
     'Koniunktura w przemyśle regionu Filadelfii.', 'Manufacturing conditions in the Philadelphia region.'),
    (5, 250, 'CAD', 'BOC Governor Speaks', null, null,
     'Wystąpienie prezesa Banku Kanady.', 'A speech by the Bank of Canada governor.')
),
events as (
    select t.*,
           least(greatest(c.at + make_interval(mins => t.minutes), c.day + time '00:05'), c.day + time '23:55') as local_time,
           c.at as local_now
      from templates t, clock c
)
insert into public.macro_news (id, event_time, event, currency, impact, previous, forecast, actual, description_ai,
                               ai_explanation, ai_explanation_en, created_at, updated_at)
select md5('demo-dashboard-macro-' || e.n)::uuid,
       date_trunc('minute', e.local_time) at time zone 'UTC',
       e.name, e.currency, 'High', e.previous, e.forecast,
       case when e.local_time < e.local_now then e.forecast end,
       e.about_pl,
       jsonb_build_object('event_name', e.name, 'about', e.about_pl,
                          'market_context', jsonb_build_object('currency', e.currency, 'impact', 'High'),
                          'numbers', jsonb_build_object('previous', e.previous, 'forecast', e.forecast)),
       jsonb_build_object('event_name', e.name, 'about', e.about_en,
                          'market_context', jsonb_build_object('currency', e.currency, 'impact', 'High'),
                          'numbers', jsonb_build_object('previous', e.previous, 'forecast', e.forecast)),
       now(), now()
  from events e
on conflict (id) do update
    set event_time = excluded.event_time, actual = excluded.actual, updated_at = now();

-- A streak not kept up yesterday has lapsed; the demo member's stays at what the seed gave her.
update public.user_streaks
   set last_active_date = (now() at time zone 'Europe/Warsaw')::date - 1
 where user_id = 'a11ce000-0000-4000-8000-00000000d001'
   and last_active_date < (now() at time zone 'Europe/Warsaw')::date - 1;
