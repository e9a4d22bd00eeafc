-- Demo trading journal of the first demo member for scripts/run: 25 trades spread over this month
-- and the last (the newest three open, one closed without a result), notes on two open trades,
-- morning tests on a few days, the daily summaries those make, and one generated trading plan.
-- Dates are relative to the day the seed runs.

with span as (
    select date_trunc('month', current_date - interval '1 month')::date as first_day,
           current_date - date_trunc('month', current_date - interval '1 month')::date as days
), trades as (
    select i,
           -- from today (0) back to the first of last month, weekends moved to the Friday before
           (current_date - (i * s.days) / 24)
               - case extract(isodow from current_date - (i * s.days) / 24)::int when 6 then 1 when 7 then 2 else 0 end
               as day
      from generate_series(0, 24) i, span s
)
insert into public.trading_journal_entries (
    id, user_id, trade_date, instrument, position_size, trade_type, order_type, entry_price, close_price, sl_price,
    tp_price, setup_description, setup_rating, timeframes_used, pre_trade_thesis, pre_trade_emotions,
    post_trade_emotions, exit_reason, result_pips, net_pnl, followed_trading_plan, followed_money_management,
    would_take_trade_again, final_thoughts, trade_status, created_at, updated_at)
select md5('demo-journal-entry-' || i)::uuid,
       'a11ce000-0000-4000-8000-00000000d001',
       greatest(t.day, (select first_day from span)),
       (array['EURUSD', 'GBPUSD', 'XAUUSD', 'US30', 'USDJPY'])[1 + i % 5],
       (array[0.5, 1.0, 0.2, 2.0, 0.8])[1 + i % 5],
       case when i % 3 = 0 then 'Short' else 'Long' end,
       case when i % 4 = 0 then 'Limit' else 'Market' end,
       (array[1.0850, 1.2700, 2345.5, 39000, 151.20])[1 + i % 5],
       case when i >= 3 then (array[1.0875, 1.2680, 2352.0, 39120, 150.90])[1 + i % 5] end,
       (array[1.0830, 1.2670, 2338.0, 38900, 151.50])[1 + i % 5],
       (array[1.0900, 1.2750, 2360.0, 39200, 150.80])[1 + i % 5],
       (array['Wybicie z konsolidacji na H1', 'Retest wsparcia po danych', 'Odrzucenie oporu dziennego',
              'Kontynuacja trendu po korekcie', 'Fałszywe wybicie szczytu'])[1 + i % 5],
       (array['A+', 'A', 'B', 'C'])[1 + i % 4],
       case when i % 2 = 0 then array['H4', 'M15'] else array['D1', 'H1'] end,
       'Struktura rynku wspiera kierunek, wejście na retest poziomu.',
       (array['Spokój', 'Pewność', 'Niecierpliwość'])[1 + i % 3],
       case when i < 3 then '{}'::text[] when i % 2 = 0 then array['Spokój', 'Zadowolenie'] else array['Frustracja'] end,
       case when i >= 3 and i <> 10 then (array['Take Profit', 'Stop Loss', 'Take Profit', 'Stop Loss', 'Take Profit', 'Ręczne zamknięcie',
                                                 'Take Profit', 'Stop Loss'])[1 + i % 8] end,
       case when i >= 3 and i <> 10 then (array[25, -12, 40, -8, 15.5, 0, 32, -20])[1 + i % 8] end,
       case when i >= 3 and i <> 10 then (array[250, -120, 400, -80, 155, 0, 320, -200])[1 + i % 8] end,
       i % 5 <> 4,
       i % 6 <> 5,
       case when i >= 3 then (array['TAK', 'NIE', 'NIE WIEM'])[1 + i % 3] end,
       case when i >= 3 then 'Trzymałam się planu, do poprawy cierpliwość przy wejściu.' end,
       case when i < 3 then 'open' else 'closed' end,
       (greatest(t.day, (select first_day from span)) + time '09:00' + i * interval '7 minutes') at time zone 'Europe/Warsaw',
       (greatest(t.day, (select first_day from span)) + time '15:00' + i * interval '7 minutes') at time zone 'Europe/Warsaw'
  from trades t
on conflict (id) do nothing;

insert into public.position_updates (id, journal_entry_id, update_time, update_text, emotions_during)
values
    (md5('demo-journal-update-1')::uuid, md5('demo-journal-entry-0')::uuid, now() - interval '3 hours',
     'SL przesunięty na break even', array['Spokój']),
    (md5('demo-journal-update-2')::uuid, md5('demo-journal-entry-0')::uuid, now() - interval '1 hour',
     'Częściowe zamknięcie 50% pozycji', array['Zadowolenie', 'Pewność']),
    (md5('demo-journal-update-3')::uuid, md5('demo-journal-entry-1')::uuid, now() - interval '2 hours',
     'Cena testuje poziom wejścia', array['Niepokój'])
on conflict (id) do nothing;

insert into public.morning_psych_tests (id, user_id, test_date, starting_balance, created_at)
select md5('demo-journal-test-' || i)::uuid, e.user_id, e.trade_date, 10000 + i * 25,
       (e.trade_date + time '07:30') at time zone 'Europe/Warsaw'
  from generate_series(0, 24, 4) i
  join public.trading_journal_entries e on e.id = md5('demo-journal-entry-' || i)::uuid
on conflict (id) do nothing;

-- The summaries as the app computes them: the day's result, the spread of its non-zero results
-- and the result against the day's newest morning balance (0 without one).
insert into public.daily_summary (user_id, summary_date, daily_pnl, daily_volatility, daily_change_percent)
select d.user_id, d.trade_date, d.pnl, d.volatility,
       coalesce((select d.pnl / t.starting_balance * 100
                   from public.morning_psych_tests t
                  where t.user_id = d.user_id and t.test_date = d.trade_date and t.starting_balance > 0
                  order by t.created_at desc limit 1), 0)
  from (select user_id, trade_date,
               sum(coalesce(net_pnl, 0)) as pnl,
               case count(nullif(net_pnl, 0))
                   when 0 then 0
                   when 1 then abs(max(nullif(net_pnl, 0)))
                   else max(nullif(net_pnl, 0)) - min(nullif(net_pnl, 0))
               end as volatility
          from public.trading_journal_entries
         where user_id = 'a11ce000-0000-4000-8000-00000000d001'
         group by user_id, trade_date) d
on conflict (user_id, summary_date) do nothing;

insert into public.trading_plan_answers (id, user_id, generated_plan, plan_text, created_at, updated_at)
select md5('demo-journal-plan')::uuid, a.member_id,
       'Plan tradingowy: handluję EURUSD i XAUUSD w sesji londyńskiej, ryzyko 1% na transakcję, '
           || 'maksymalnie 3 transakcje dziennie, dziennik po każdej sesji.',
       'Cel: konsekwencja w realizacji planu.',
       now() - interval '3 days', now() - interval '3 days'
  from public.users_auth a
 where a.id = 'a11ce000-0000-4000-8000-00000000d001'
on conflict (id) do nothing;
