-- More closed demo signals of both traders, so that the history pages past its first five cards
-- and the statistics see each result form; two closed rows have no closing time and stay out of
-- every closed list.

insert into public.signals (id, symbol, type, entry, sl, tp, description, description_en, entry_type, is_active,
                            result, created_at, closed_at)
values
    ('5e000000-0000-4000-8000-000000000101', 'XAUUSD', 'BUY', '2330.50', 2322.00, 2345.00,
     'Odbicie od wsparcia. TP2: 2352.00', 'Bounce off support. TP2: 2352.00', 'market', false, '+30 pips ✅',
     now() - interval '8 days', now() - interval '7 days 20 hours'),
    ('5e000000-0000-4000-8000-000000000102', 'GBPUSD', 'SELL', '1.2750', 1.2780, 1.2700, 'Fałszywe wybicie',
     'False breakout', 'sell limit', false, '-12 pips ❌', now() - interval '9 days', now() - interval '8 days'),
    ('5e000000-0000-4000-8000-000000000103', 'EURUSD', 'buy', '1.0820', 1.0800, 1.0860, null, null, 'buy stop',
     false, '+15', now() - interval '10 days', now() - interval '9 days 12 hours'),
    ('5e000000-0000-4000-8000-000000000104', 'USDJPY', 'BUY', '150.10', 149.80, 150.60, null, null, 'market',
     false, '+18 pips ✅', now() - interval '11 days', null)
on conflict (id) do nothing;

insert into public.signals_updates (id, signal_id, message, message_en, timestamp)
values ('5e0a0000-0000-4000-8000-000000000101', '5e000000-0000-4000-8000-000000000101', '✅ TP1: +30 pips',
        '✅ TP1: +30 pips', now() - interval '7 days 21 hours')
on conflict (id) do nothing;

insert into public.brastow_signals (id, symbol, type, entry, sl, tp, description, description_en, entry_type,
                                    is_active, result, created_at, closed_at)
values
    ('5eb00000-0000-4000-8000-000000000101', 'ETHUSD', 'BUY', '3100', 3020, 3250, 'Kontynuacja. TP2: 3300',
     'Continuation. TP2: 3300', 'market', false, '+1 R', now() - interval '12 days', now() - interval '11 days'),
    ('5eb00000-0000-4000-8000-000000000102', 'DE40', 'SELL', '18400', 18480, 18250, null, null, 'sell stop', false,
     '-1 R', now() - interval '13 days', now() - interval '12 days'),
    ('5eb00000-0000-4000-8000-000000000103', 'GBPJPY', 'SELL', '192.80', 193.20, 192.00, null, null, 'market',
     false, '-8 pips ❌', now() - interval '14 days', null)
on conflict (id) do nothing;
