-- Demo market information for scripts/run: two weeks of calendar events around the seeding day
-- (Warsaw wall-clock digits labelled +00:00, as the collector writes them) over the nine filter
-- currencies plus "ALL" and "SEK", with AI documents in both languages (some Polish only, one
-- malformed), post-publication comments on past events (texts, an object, a list), and a month of
-- fear-and-greed readings with one row in the second source.

with templates (n, day_offset, at, currency, impact, name, previous, forecast, actual, about_pl, about_en) as (
    values
    (1, -7, time '10:00', 'EUR', 'Medium', 'German Ifo Business Climate', '85.2', '85.6', '86.1',
     'Indeks Ifo mierzy nastroje w niemieckim biznesie.', 'The Ifo index measures sentiment in German business.'),
    (2, -7, time '16:00', 'USD', 'High', 'CB Consumer Confidence', '104.7', '104.0', '102.9',
     'Zaufanie konsumentów w USA według Conference Board.', 'US consumer confidence as measured by the Conference Board.'),
    (3, -6, time '01:30', 'AUD', 'High', 'CPI q/q', '0.6%', '0.8%', '1.0%',
     'Kwartalna inflacja konsumencka w Australii.', 'Quarterly consumer inflation in Australia.'),
    (4, -6, time '14:30', 'CAD', 'Medium', 'Retail Sales m/m', '0.3%', '0.1%', '-0.2%',
     'Zmiana sprzedaży detalicznej w Kanadzie.', 'The change in Canadian retail sales.'),
    (5, -5, time '09:30', 'CHF', 'Low', 'SECO Consumer Climate', '-38', '-35', '-33',
     'Nastroje konsumentów w Szwajcarii.', 'Swiss consumer sentiment.'),
    (6, -5, time '14:30', 'USD', 'High', 'Core PCE Price Index m/m', '0.2%', '0.3%', '0.3%',
     'Preferowana przez Fed miara inflacji.', 'The Fed''s preferred inflation gauge.'),
    (7, -4, time '03:00', 'CNY', 'Medium', 'Manufacturing PMI', '49.5', '49.8', '50.2',
     'Koniunktura w chińskim przemyśle.', 'Business conditions in Chinese manufacturing.'),
    (8, -4, time '11:00', 'ALL', 'Medium', 'G7 Finance Ministers Meeting', null, null, null,
     'Spotkanie ministrów finansów G7.', 'A meeting of the G7 finance ministers.'),
    (9, -3, time '00:50', 'JPY', 'Medium', 'Tankan Manufacturing Index', '12', '11', '13',
     'Kwartalne badanie koniunktury Banku Japonii.', 'The Bank of Japan''s quarterly business survey.'),
    (10, -3, time '09:30', 'SEK', 'High', 'Riksbank Rate Decision', '3.75%', '3.50%', '3.50%',
     'Decyzja Riksbanku w sprawie stóp procentowych.', 'The Riksbank''s interest-rate decision.'),
    (11, -2, time '10:30', 'GBP', 'Medium', 'Services PMI', '53.1', '52.8', '52.9',
     'Koniunktura w brytyjskich usługach.', 'Business conditions in UK services.'),
    (12, -2, time '22:45', 'NZD', 'Medium', 'Employment Change q/q', '0.4%', '0.2%', '-0.2%',
     'Zmiana zatrudnienia w Nowej Zelandii.', 'The change in New Zealand employment.'),
    (13, -1, time '14:30', 'USD', 'High', 'Non-Farm Employment Change', '175K', '180K', '206K',
     'Zmiana zatrudnienia poza rolnictwem w USA.', 'The change in US non-farm employment.'),
    (14, -1, time '14:30', 'USD', 'Medium', 'Unemployment Rate', '3.9%', '3.9%', '4.0%',
     'Stopa bezrobocia w USA.', 'The US unemployment rate.'),
    (15, 0, time '08:00', 'GBP', 'Low', 'Halifax HPI m/m', '0.1%', '0.2%', '0.4%',
     'Zmiana cen domów według Halifax.', 'The change in house prices according to Halifax.'),
    (16, 0, time '11:00', 'EUR', 'High', 'CPI Flash Estimate y/y', '2.6%', '2.5%', '2.4%',
     'Wstępny odczyt inflacji w strefie euro.', 'The first estimate of euro-area inflation.'),
    (17, 0, time '14:30', 'USD', 'High', 'Core CPI m/m', '0.4%', '0.3%', '0.3%',
     'Inflacja bazowa w USA.', 'US core inflation.'),
    (18, 0, time '20:00', 'USD', 'High', 'FOMC Statement', null, null, null,
     'Komunikat Fed po posiedzeniu.', 'The Fed''s statement after its meeting.'),
    (19, 1, time '09:00', 'CHF', 'Medium', 'CPI m/m', '0.6%', '0.2%', null,
     'Miesięczna inflacja w Szwajcarii.', 'Monthly inflation in Switzerland.'),
    (20, 1, time '13:45', 'EUR', 'High', 'Main Refinancing Rate', '4.50%', '4.25%', null,
     'Decyzja EBC w sprawie stóp procentowych.', 'The ECB''s interest-rate decision.'),
    (21, 2, time '04:30', 'JPY', 'High', 'BOJ Policy Rate', '0.10%', '0.25%', null,
     'Decyzja Banku Japonii w sprawie stóp.', 'The Bank of Japan''s rate decision.'),
    (22, 2, time '14:30', 'CAD', 'High', 'Employment Change', '40.7K', '20.0K', null,
     'Zmiana zatrudnienia w Kanadzie.', 'The change in Canadian employment.'),
    (23, 3, time '03:00', 'CNY', 'High', 'GDP q/y', '5.3%', '5.1%', null,
     'Roczne tempo wzrostu PKB Chin.', 'China''s annual GDP growth.'),
    (24, 3, time '10:00', 'ALL', 'Low', 'OPEC Meeting', null, null, null,
     'Spotkanie krajów OPEC.', 'A meeting of the OPEC countries.'),
    (25, 4, time '01:30', 'AUD', 'Medium', 'Employment Change', '38.5K', '25.0K', null,
     'Zmiana zatrudnienia w Australii.', 'The change in Australian employment.'),
    (26, 4, time '13:00', 'GBP', 'High', 'Official Bank Rate', '5.25%', '5.00%', null,
     'Decyzja Banku Anglii w sprawie stóp.', 'The Bank of England''s rate decision.'),
    (27, 5, time '09:30', 'SEK', 'Low', 'CPI m/m', '0.2%', '0.3%', null,
     'Miesięczna inflacja w Szwecji.', 'Monthly inflation in Sweden.'),
    (28, 5, time '22:45', 'NZD', 'Low', 'Trade Balance', '-1.2B', '-0.9B', null,
     'Bilans handlowy Nowej Zelandii.', 'New Zealand''s trade balance.'),
    (29, 6, time '10:00', 'EUR', 'Medium', 'German ZEW Economic Sentiment', '15.2', '17.0', null,
     'Nastroje analityków według ZEW.', 'Analyst sentiment according to ZEW.'),
    (30, 6, time '16:00', 'USD', 'Medium', 'ISM Services PMI', '52.6', '52.0', null,
     'Koniunktura w usługach USA.', 'Business conditions in US services.')
),
events as (
    select t.*,
           -- The Warsaw wall clock of the release, stored as those digits in UTC.
           (((now() at time zone 'Europe/Warsaw')::date + t.day_offset) + t.at) at time zone 'UTC' as stored_time,
           (((now() at time zone 'Europe/Warsaw')::date + t.day_offset) + t.at) < (now() at time zone 'Europe/Warsaw') as past
    from templates t
),
documents as (
    select e.*,
           jsonb_build_object(
               'version', '1.0',
               'generated_at', to_char(now() at time zone 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS"Z"'),
               'event_name', e.name,
               'market_context', jsonb_build_object('currency', e.currency, 'impact', e.impact),
               'numbers', jsonb_build_object('previous', e.previous, 'forecast', e.forecast,
                                             'actual', case when e.past then e.actual end),
               'about', e.about_pl,
               'scenarios', jsonb_build_object(
                   'lower_than_forecast', jsonb_build_object(
                       'summary', 'Odczyt poniżej prognozy zwykle osłabia ' || e.currency || '.',
                       'indices', 'S&P 500, DAX', 'fx', jsonb_build_array('EUR/USD', 'USD/JPY'),
                       'commodities', 'złoto'),
                   'equal_to_forecast', jsonb_build_object(
                       'summary', 'Odczyt zgodny z prognozą nie powinien zmienić nastrojów.'),
                   'higher_than_forecast', jsonb_build_object(
                       'summary', 'Odczyt powyżej prognozy zwykle wzmacnia ' || e.currency || '.',
                       'indices', jsonb_build_array('NASDAQ 100'), 'fx', 'EUR/USD, GBP/USD',
                       'commodities', jsonb_build_array('złoto', 'ropa'))),
               'watchlist', 'DXY, US10Y, złoto',
               'disclaimer', 'To nie jest rekomendacja inwestycyjna.') as doc_pl,
           jsonb_build_object(
               'version', '1.0',
               'event_name', e.name,
               'market_context', jsonb_build_object('currency', e.currency, 'impact', e.impact),
               'numbers', jsonb_build_object('previous', e.previous, 'forecast', e.forecast,
                                             'actual', case when e.past then e.actual end),
               'about', e.about_en,
               'scenarios', jsonb_build_object(
                   'lower_than_forecast', jsonb_build_object(
                       'summary', 'A reading below the forecast usually weakens the ' || e.currency || '.'),
                   'equal_to_forecast', jsonb_build_object(
                       'summary', 'A reading in line with the forecast should leave sentiment unchanged.'),
                   'higher_than_forecast', jsonb_build_object(
                       'summary', 'A reading above the forecast usually strengthens the ' || e.currency || '.')),
               'watchlist', jsonb_build_array('DXY', 'US10Y', 'Gold'),
               'disclaimer', 'This is not investment advice.') as doc_en
    from events e
)
insert into public.macro_news (id, event_time, event, currency, impact, previous, forecast, actual,
                               description_ai, ai_response, fear_greed_index_value, ai_explanation,
                               ai_explanation_en, ai_post_publication, ai_post_publication_en, created_at, updated_at)
select md5('demo-macro-' || d.n)::uuid,
       d.stored_time,
       d.name,
       d.currency,
       d.impact,
       d.previous,
       d.forecast,
       case when d.past then d.actual end,
       d.about_pl,
       d.about_pl,
       case when d.n % 4 = 0 then 40 + d.n end,
       case
           -- One document the reader refuses: its numbers are a text, not an object.
           when d.n = 12 then d.doc_pl || jsonb_build_object('numbers', 'previous 0.4%, forecast 0.2%')
           else d.doc_pl
       end,
       -- Some events have their explanation in Polish only.
       case when d.n % 5 = 0 then null else d.doc_en end,
       case
           when not d.past or d.actual is null then null
           when d.n = 13 then jsonb_build_array('Dane z rynku pracy mocniejsze od prognoz, dolar zyskuje.',
                                                'Rentowności obligacji rosną.')
           when d.n = 6 then jsonb_build_object('summary', 'Inflacja PCE zgodna z oczekiwaniami.', 'source', 'AI')
           else to_jsonb('Odczyt ' || d.actual || ' wobec prognozy ' || d.forecast || '.')
       end,
       case
           when not d.past or d.actual is null or d.n % 5 = 0 then null
           else to_jsonb('Released ' || d.actual || ' against a forecast of ' || d.forecast || '.')
       end,
       now() - interval '8 days',
       now() - interval '1 hour'
from documents d
on conflict (id) do nothing;

-- A month of daily readings, the newest about an hour old.
insert into public.fear_greed_index (id, scraped_at, current_value, previous_close, one_week_ago, one_month_ago,
                                     one_year_ago, last_updated, sentiment)
select md5('demo-fear-greed-' || d)::uuid,
       now() - make_interval(days => d, hours => 1),
       v.value,
       v.value - 3,
       v.value + 6,
       v.value - 12,
       64,
       now() - make_interval(days => d, hours => 1, mins => 5),
       case
           when v.value <= 25 then 'Extreme Fear'
           when v.value <= 44 then 'Fear'
           when v.value <= 55 then 'Neutral'
           when v.value <= 74 then 'Greed'
           else 'Extreme Greed'
       end
from generate_series(0, 29) as d
cross join lateral (select (50 + round(28 * sin(d / 4.0)))::int as value) v
on conflict (id) do nothing;

insert into public.feer_greed_index (id, scraped_at, current_value, previous_close, one_week_ago, one_month_ago,
                                     one_year_ago, last_updated, sentiment)
values (md5('demo-feer-greed-0')::uuid, now() - interval '2 hours', 47, 45, 52, 38, 64, now() - interval '2 hours',
        'Neutral')
on conflict (id) do nothing;
