-- Demo trade signals of both traders for scripts/run: open ones with levels and follow-ups, closed
-- ones in each result form the cards and statistics read.

insert into public.signals (id, symbol, type, entry, sl, tp, sl_original, tp_original, description,
                            description_en, entry_type, is_active, result, created_at, closed_at, updated_at)
values
    ('5e000000-0000-4000-8000-000000000001', 'EURUSD', 'BUY', '1.0900', 1.0850, 1.0925, '1.0850', '1.0925',
     'Wybicie z konsolidacji na H1. TP2: 1.0950, TP3: 1.1000',
     'Breakout from the H1 range. TP2: 1.0950, TP3: 1.1000', 'market', true, null,
     now() - interval '3 hours', null, now() - interval '1 hour'),
    ('5e000000-0000-4000-8000-000000000002', 'EURUSD', 'SELL', '1.0830', null, 1.0800, null, '1.0800',
     'Odrzucenie oporu, TP2: 1.0780', null, 'sell limit', true, null,
     now() - interval '50 minutes', null, null),
    ('5e000000-0000-4000-8000-000000000003', 'GBPUSD', 'BUY', '1.2700', 1.2670, 1.2725, null, null,
     'Retest wsparcia. TP2: 1.2750', 'Support retest. TP2: 1.2750', 'market', false, '+25 pips ✅',
     now() - interval '2 days', now() - interval '1 day', now() - interval '1 day'),
    ('5e000000-0000-4000-8000-000000000004', 'USDJPY', 'SELL', '151.20', 151.50, 150.80, null, null,
     null, null, 'market', false, '0 pips', now() - interval '3 days', now() - interval '2 days', null),
    ('5e000000-0000-4000-8000-000000000005', 'EURUSD', 'SELL', '1.0880', 1.0895, 1.0850, null, null,
     'Słabość EUR', 'EUR weakness', 'sell stop', false, '-15 pips ❌',
     now() - interval '4 days', now() - interval '3 days', null),
    ('5e000000-0000-4000-8000-000000000006', 'US30', 'BUY', '39000', 38900, 39200, null, null,
     null, null, 'buy limit', false, 'WIN', now() - interval '5 days', now() - interval '4 days', null)
on conflict (id) do nothing;

insert into public.signals_updates (id, signal_id, message, message_en, timestamp)
values
    ('5e0a0000-0000-4000-8000-000000000001', '5e000000-0000-4000-8000-000000000001',
     '✅ TP1: +25 pips. Zabezpieczamy zyski, SL na BE', '✅ TP1: +25 pips. Securing profits, SL to BE',
     now() - interval '90 minutes'),
    ('5e0a0000-0000-4000-8000-000000000002', '5e000000-0000-4000-8000-000000000001', 'TP2: 1.0975', null,
     now() - interval '60 minutes'),
    ('5e0a0000-0000-4000-8000-000000000003', '5e000000-0000-4000-8000-000000000002', 'SL: 1.0850',
     'SL: 1.0850', now() - interval '40 minutes'),
    ('5e0a0000-0000-4000-8000-000000000004', '5e000000-0000-4000-8000-000000000003', '✅ TP1: +25 pips', null,
     now() - interval '1 day')
on conflict (id) do nothing;

insert into public.brastow_signals (id, symbol, type, entry, sl, tp, description, description_en, entry_type,
                                    is_active, result, created_at, closed_at)
values
    ('5eb00000-0000-4000-8000-000000000001', 'GBPJPY', 'BUY', '191.40', 190.90, 192.00,
     'Kontynuacja trendu. TP2: 192.50, TP3: 193.00', 'Trend continuation. TP2: 192.50, TP3: 193.00', 'market',
     true, null, now() - interval '2 hours', null),
    ('5eb00000-0000-4000-8000-000000000002', 'BTCUSD', 'SELL', '64000', 64800, 62500, null, null, 'market',
     false, 'BE', now() - interval '6 days', now() - interval '5 days'),
    ('5eb00000-0000-4000-8000-000000000003', 'NAS100', 'BUY', '18100', 18000, 18300, null, null, 'buy stop',
     false, '+2 R', now() - interval '7 days', now() - interval '6 days')
on conflict (id) do nothing;

insert into public.brastow_signals_updates (id, signal_id, message, message_en, timestamp)
values ('5eba0000-0000-4000-8000-000000000001', '5eb00000-0000-4000-8000-000000000001', 'SL: 191.00',
        'SL: 191.00', now() - interval '1 hour')
on conflict (id) do nothing;
