-- Demo newsroom for scripts/run: 45 items over the last week, one every 3.5 hours, with documents
-- in both languages, some stored as an object and some as JSON text. Every seventh has a blank or
-- missing English column (headline only in English), one a Polish text that is no JSON, one its
-- figures only under other names, one no title; items without a release carry no figures. The
-- news screen (pages of 10) and the analyses side panel (pages of 20) both page.

with topics (n, title, currency, about_pl, about_en, actual, forecast, previous) as (
    values
    (0, 'Fed holds rates steady, signals patience', 'USD',
     'Fed pozostawił stopy bez zmian i zapowiada cierpliwość wobec obniżek.',
     'The Fed left rates unchanged and signalled patience on cuts.', '4.25-4.50%', '4.25-4.50%',
     '4.25-4.50%'),
    (1, 'Euro-area inflation cools more than expected', 'EUR',
     'Inflacja w strefie euro spadła mocniej, niż zakładano; rynek wycenia szybsze obniżki EBC.',
     'Euro-area inflation fell more than expected; markets price faster ECB cuts.', '2.4%', '2.6%', '2.9%'),
    (2, 'US payrolls beat forecasts', 'USD',
     'Zatrudnienie poza rolnictwem w USA wzrosło mocniej od prognoz, dolar zyskuje.',
     'US non-farm payrolls rose more than forecast and the dollar firms.', '206K', '180K', '175K'),
    (3, 'Bank of Japan keeps yield-curve control', 'JPY',
     'Bank Japonii utrzymał kontrolę krzywej rentowności; jen pozostaje słaby.',
     'The Bank of Japan kept its yield-curve control; the yen stays weak.', null, null, null),
    (4, 'Oil jumps on supply worries', 'USD',
     'Ropa drożeje na obawach o podaż z Bliskiego Wschodu.', 'Oil rises on worries about Middle East supply.',
     null, null, null),
    (5, 'UK retail sales slip', 'GBP', 'Sprzedaż detaliczna w Wielkiej Brytanii niespodziewanie spadła.',
     'UK retail sales fell unexpectedly.', '-0.3%', '0.1%', '0.4%'),
    (6, 'Gold hits a record high', 'XAU', 'Złoto na rekordowym poziomie przy słabszym dolarze.',
     'Gold at a record high as the dollar softens.', null, null, null),
    (7, 'Swiss franc strengthens after SNB remarks', 'CHF', 'Frank zyskuje po słowach prezesa SNB.',
     'The franc gains after remarks by the SNB chairman.', null, null, null),
    (8, 'Canadian CPI comes in line', 'CAD', 'Inflacja w Kanadzie zgodna z oczekiwaniami.',
     'Canadian inflation matched expectations.', '3.1%', '3.1%', ''),
    (9, 'Australian jobs data disappoints', 'AUD', 'Dane z australijskiego rynku pracy rozczarowały.',
     'Australian labour data disappointed.', '-6.5K', '25.0K', null),
    (10, 'German factory orders rebound', 'EUR', 'Zamówienia w niemieckim przemyśle odbiły.',
     'German factory orders rebounded.', '1.2%', '0.5%', '-0.8%'),
    (11, 'China PMI back above 50', 'CNY', 'PMI przemysłu w Chinach ponownie powyżej 50 punktów.',
     'China''s manufacturing PMI is back above 50.', '50.2', '49.8', '49.5'),
    (12, 'Bitcoin volatility rises before ETF decision', 'USD',
     'Zmienność bitcoina rośnie przed decyzją w sprawie ETF.', 'Bitcoin volatility rises ahead of the ETF decision.',
     null, null, null),
    (13, 'RBNZ surprises with a hawkish tone', 'NZD', 'RBNZ zaskoczył jastrzębim tonem komunikatu.',
     'The RBNZ surprised with a hawkish statement.', null, null, null),
    (14, 'US jobless claims edge lower', 'USD', 'Liczba nowych wniosków o zasiłek w USA spadła.',
     'US initial jobless claims edged lower.', '212K', '220K', '218K')
), items as (
    select i, t.*, now() - make_interval(mins => 20 + i * 210) as at,
           case i / 15 when 0 then '' when 1 then ' – follow-up' else ' – weekly review' end as suffix
      from generate_series(0, 44) i
      join topics t on t.n = i % 15
), documents as (
    select i, title || suffix as headline, at,
           jsonb_build_object(
               'version', 1, 'generated_at', to_char(at at time zone 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS"Z"'),
               'event_name', title || suffix, 'market_context', jsonb_build_object('currency', currency),
               'about', about_pl,
               'numbers', case when i = 12 then jsonb_build_object('revised', '0.3%', 'consensus', '0.2%')
                               when actual is null and forecast is null and previous is null then null
                               else jsonb_build_object('actual', actual, 'forecast', forecast, 'previous', previous) end,
               'scenarios', jsonb_build_object(
                   'higher_than_forecast', jsonb_build_object('summary', 'Waluta zyskuje.'),
                   'lower_than_forecast', jsonb_build_object('summary', 'Waluta traci.'))) as pl,
           jsonb_build_object(
               'version', 1, 'generated_at', to_char(at at time zone 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS"Z"'),
               'event_name', title || suffix, 'market_context', jsonb_build_object('currency', currency),
               'about', about_en,
               'numbers', case when i = 12 then jsonb_build_object('revised', '0.3%', 'consensus', '0.2%')
                               when actual is null and forecast is null and previous is null then null
                               else jsonb_build_object('actual', actual, 'forecast', forecast, 'previous', previous) end,
               'scenarios', jsonb_build_object(
                   'higher_than_forecast', jsonb_build_object('summary', 'The currency gains.'),
                   'lower_than_forecast', jsonb_build_object('summary', 'The currency weakens.'))) as en
      from items
)
insert into public.news (title, "timestamp", country, currency, ai_explanation, ai_explanation_en)
select case when i = 17 then null else headline end,
       at,
       null,
       null,
       case when i = 8 then to_jsonb('Komentarz redakcji: rynek czeka na dane, szczegóły wkrótce.'::text)
            when i = 17 then pl - 'event_name'
            when i % 4 = 1 then to_jsonb(pl::text) -- the document as JSON text
            else pl end,
       case when i % 7 = 3 then to_jsonb('   '::text)
            when i % 7 = 5 then null
            when i = 17 then en - 'event_name'
            when i % 4 = 1 then to_jsonb(en::text)
            else en end
  from documents;
