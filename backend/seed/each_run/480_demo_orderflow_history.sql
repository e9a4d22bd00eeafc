-- Applied at every start with the demo data: the heat-map's recorded order-flow history of the
-- hour before the start, so that it joins the exchange stand-in's live data without a jump. Per
-- instrument a snapshot a second (50 bids and 50 asks around the mid price) and about two trades
-- a second. The mid price and the resting sizes are closed-form functions of time, the same ones
-- that backend/standins/exchange_standin.cpp serves; change both together.

delete from public.orderbook_snapshots where symbol in ('BTCUSDT', 'ETHUSDT');
delete from public.trades where symbol in ('BTCUSDT', 'ETHUSDT');

create function pg_temp.demo_mid(base double precision, ms bigint) returns double precision
language sql immutable
as $$
    select base * (1 + 0.0030 * sin(2 * pi() * (ms / 1000.0) / 2400)
                     + 0.0012 * sin(2 * pi() * (ms / 1000.0) / 700 + 1)
                     + 0.0004 * sin(2 * pi() * (ms / 1000.0) / 97 + 2))
$$;

create temporary table demo_instruments (symbol text, base double precision, step numeric, unit double precision)
    on commit drop;
insert into demo_instruments values ('BTCUSDT', 64000, 1.0, 1), ('ETHUSDT', 3400, 0.05, 10);

create temporary table demo_start on commit drop as
    select (extract(epoch from clock_timestamp()) * 1000)::bigint as start_ms;

-- Every level the hour can reach, as JSON text "[price,quantity]", in four variants that take
-- turns by the minute: a pseudo-random resting size per price, four times as much at round prices,
-- so the heat-map shows bands. Snapshots then only join these texts, which keeps the start quick.
create temporary table demo_levels on commit drop as
select i.symbol, v.variant, l.idx,
       '[' || (l.idx * i.step)::numeric(12, 2) || ',' ||
       (i.unit * (0.3 + 1.7 * abs(n.x - trunc(n.x))) * case when l.idx % 50 = 0 then 4 else 1 end)::numeric(12, 4)
       || ']' as level
  from demo_instruments i
 cross join generate_series(0, 3) v(variant)
 cross join lateral generate_series(floor(i.base * 0.992 / i.step::float8)::bigint,
                                    ceil(i.base * 1.008 / i.step::float8)::bigint) l(idx)
 cross join lateral (select sin(l.idx * 12.9898 + v.variant * 78.233) * 43758.5453 as x) n;
create index on demo_levels (symbol, variant, idx);
analyze demo_levels;

with snapshots as (
    select i.symbol, t.ms, (t.ms / 60000) % 4 as variant,
           floor(pg_temp.demo_mid(i.base, t.ms) / i.step::float8)::bigint as bid_idx
      from demo_instruments i
     cross join demo_start d
     cross join lateral (select d.start_ms - s * 1000 as ms from generate_series(1, 3600) s) t
)
insert into public.orderbook_snapshots ("timestamp", symbol, bids, asks)
select s.ms, s.symbol,
       (select ('[' || string_agg(l.level, ',' order by l.idx desc) || ']')::jsonb
          from demo_levels l
         where l.symbol = s.symbol and l.variant = s.variant and l.idx between s.bid_idx - 49 and s.bid_idx),
       (select ('[' || string_agg(l.level, ',' order by l.idx) || ']')::jsonb
          from demo_levels l
         where l.symbol = s.symbol and l.variant = s.variant and l.idx between s.bid_idx + 1 and s.bid_idx + 50)
  from snapshots s;

-- Buys lift the best ask, sells hit the best bid; now and then a larger print.
with prints as (
    select i.symbol, i.step, i.unit, t.ms, random() < 0.5 as is_sell, random() as size
      from demo_instruments i
     cross join demo_start d
     cross join lateral (select d.start_ms - s * 1000 + j * 500 + floor(random() * 400)::bigint as ms
                           from generate_series(1, 3600) s, generate_series(0, 1) j) t
)
insert into public.trades ("timestamp", symbol, price, quantity, side)
select p.ms, p.symbol,
       (floor(pg_temp.demo_mid(i.base, p.ms)::numeric / p.step) * p.step
        + case when p.is_sell then 0 else p.step end)::double precision,
       round((p.unit * case when p.size > 0.99 then 1 + (p.size - 0.99) * 200 else 0.001 + p.size * 0.4 end)::numeric,
             3)::double precision,
       case when p.is_sell then 'sell' else 'buy' end
  from prints p
  join demo_instruments i using (symbol);
