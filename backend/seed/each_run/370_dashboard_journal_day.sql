-- Applied at every start with the demo data: the first demo member's trading day on the dashboard.
-- Today (Warsaw) she holds the journal's newest open trade and one closed winning trade, so that
-- the journal panel's today box has figures whatever day the demo runs; the month's closed trades
-- come from the journal seed. The second demo member keeps an empty journal. The daily summaries
-- of the days these rows leave and join are written again as the app computes them.

create temporary table dashboard_days on commit drop as
select distinct trade_date as day
  from public.trading_journal_entries
 where id in (md5('demo-journal-entry-0')::uuid, md5('demo-dashboard-today-win')::uuid);

update public.trading_journal_entries
   set trade_date = (now() at time zone 'Europe/Warsaw')::date,
       created_at = now() - interval '2 hours',
       updated_at = now() - interval '2 hours'
 where id = md5('demo-journal-entry-0')::uuid
   and user_id = 'a11ce000-0000-4000-8000-00000000d001';

insert into public.trading_journal_entries (
    id, user_id, trade_date, instrument, position_size, trade_type, order_type, entry_price, close_price, sl_price,
    tp_price, setup_description, setup_rating, timeframes_used, pre_trade_thesis, pre_trade_emotions,
    post_trade_emotions, exit_reason, result_pips, net_pnl, followed_trading_plan, followed_money_management,
    would_take_trade_again, final_thoughts, trade_status, created_at, updated_at)
select md5('demo-dashboard-today-win')::uuid, a.id, (now() at time zone 'Europe/Warsaw')::date, 'EURUSD', 1.0,
       'Long', 'Market', 1.0850, 1.0868, 1.0838, 1.0870, 'Retest wsparcia po otwarciu Londynu', 'A',
       array['H1', 'M15'], 'Popyt broni wsparcia, wejście na retest.', 'Spokój', array['Zadowolenie'],
       'Take Profit', 18, 180, true, true, 'TAK', 'Cierpliwe wejście, zysk zgodny z planem.', 'closed',
       now() - interval '3 hours', now() - interval '1 hour'
  from public.users_auth a
 where a.id = 'a11ce000-0000-4000-8000-00000000d001'
on conflict (id) do update
    set trade_date = excluded.trade_date, created_at = excluded.created_at, updated_at = excluded.updated_at;

insert into dashboard_days values ((now() at time zone 'Europe/Warsaw')::date);

delete from public.daily_summary s
 where s.user_id = 'a11ce000-0000-4000-8000-00000000d001'
   and s.summary_date in (select day from dashboard_days)
   and not exists (select 1 from public.trading_journal_entries e
                    where e.user_id = s.user_id and e.trade_date = s.summary_date);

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
           and trade_date in (select day from dashboard_days)
         group by user_id, trade_date) d
on conflict (user_id, summary_date) do update
    set daily_pnl = excluded.daily_pnl, daily_volatility = excluded.daily_volatility,
        daily_change_percent = excluded.daily_change_percent, updated_at = now();
