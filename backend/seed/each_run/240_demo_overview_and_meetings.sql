-- Applied at every start with the demo data, so that its dates follow the day of the run: the
-- daily overviews of today and yesterday (yesterday's without English), two snapshots of the next
-- rate meeting's odds, and three meetings: one for everyone 10 minutes ahead (its link opens 5
-- minutes before the start), a premium one tomorrow and one that has ended.

insert into public.daily_market_overview (date, macro_data, market_analysis, general_context, macro_data_en,
                                          market_analysis_en, general_context_en)
values (current_date,
        array['CPI w USA wzrósł o 0,3% m/m, zgodnie z prognozą.', 'Sprzedaż detaliczna w strefie euro spadła o 0,2%.'],
        array['EURUSD testuje opór 1,0950; przebicie otwiera drogę do 1,1000.', '   '],
        array['Rynek czeka na decyzję Fed i konferencję prezesa.'],
        array['US CPI rose 0.3% m/m, in line with the forecast.', 'Euro-area retail sales fell 0.2%.'],
        array['EURUSD tests resistance at 1.0950; a break opens the way to 1.1000.', '   '],
        array['The market awaits the Fed decision and the chair''s press conference.']),
       (current_date - 1,
        array['PMI przemysłu w Niemczech 43,2 wobec prognozy 43,7.'],
        array['Złoto broni wsparcia 2300 USD.', 'Ropa WTI w konsolidacji 78-80 USD.'],
        array['Niska zmienność przed danymi z USA.'],
        '{}', '{}', '{}')
on conflict (date) do update
    set macro_data = excluded.macro_data, market_analysis = excluded.market_analysis,
        general_context = excluded.general_context, macro_data_en = excluded.macro_data_en,
        market_analysis_en = excluded.market_analysis_en, general_context_en = excluded.general_context_en,
        updated_at = now();

-- Two snapshots of the meeting three weeks ahead; the view answers the newer one. Each one's cut, hold
-- and hike are its targets below, at and above the current range, which is the rate the newsroom's
-- Fed decision (230_demo_news.sql) held.
delete from public.fedwatch_snapshots where meeting_date = current_date + 21;
insert into public.fedwatch_snapshots (meeting_date, ease_probability, no_change_probability, hike_probability,
                                       current_rate, target_rate_probabilities, last_updated, captured_at)
values (current_date + 21, 55.0, 45.0, 0, '4.25-4.50',
        '[{"target_rate": "4.00-4.25", "probability_now": 55.0}, {"target_rate": "4.25-4.50", "probability_now": 45.0}]',
        now() - interval '1 day', now() - interval '1 day'),
       (current_date + 21, 62.5, 37.5, 0, '4.25-4.50',
        '[{"target_rate": "4.00-4.25", "probability_now": 62.5}, {"target_rate": "4.25-4.50", "probability_now": 37.5}]',
        now() - interval '2 hours', now() - interval '2 hours');

insert into public.scheduled_events (id, title, description, event_type, meeting_link, scheduled_at, duration_minutes,
                                     unlock_minutes_before, target_audience, is_live_now, created_by)
values (md5('demo-meeting-soon')::uuid, 'Sesja Q&A: plan na tydzień',
        'Omówienie kalendarza makro i pytania od społeczności.', 'zoom', 'https://zoom.us/j/1234567890',
        date_trunc('minute', now()) + interval '10 minutes', 60, 5, '"all"', false,
        'ad000000-0000-4000-8000-00000000d0ad'),
       (md5('demo-meeting-premium')::uuid, 'Webinar premium: strategie na FOMC', null, 'webinar',
        'https://meet.google.com/abc-defg-hij', date_trunc('hour', now()) + interval '1 day', 90, 15, '"premium"',
        false, 'ad000000-0000-4000-8000-00000000d0ad'),
       (md5('demo-meeting-ended')::uuid, 'Przegląd rynków (zakończone)', null, 'live', 'https://youtube.com/live/demo',
        now() - interval '3 hours', 60, 15, null, false, 'ad000000-0000-4000-8000-00000000d0ad')
on conflict (id) do update
    set scheduled_at = excluded.scheduled_at, is_live_now = excluded.is_live_now,
        meeting_link = excluded.meeting_link, unlock_minutes_before = excluded.unlock_minutes_before;
