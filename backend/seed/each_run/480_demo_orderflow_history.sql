-- Applied at every start with the demo data: the heat-map's recorded order-flow history of the
-- hour before the start, so that it joins the exchange stand-in's live data without a jump. Per
-- instrument a snapshot a second (50 bids and 50 asks around the mid price) and about two trades
-- a second. The mid price is a closed-form function of time, the same one that
-- backend/standins/exchange_standin.cpp serves; change both together.

delete from public.orderbook_snapshots where symbol in ('BTCUSDT', 'ETHUSDT');
delete from public.trades where symbol in ('BTCUSDT', 'ETHUSDT');

create function pg_temp.demo_mid(base double precision, ms bigint) returns double precision
language sql immutable
as $$
    select base * (1 + 0.0030 * sin(2 * pi() * (ms / 1000.0) / 2400)
                     + 0.0012 * sin(2 * pi() * (ms / 1000.0) / 700 + 1)
                     + 0.0004 * sin(2 * pi() * (ms / 1000.0) / 97 + 2))
$$;

-- Resting quantity of a level: a fixed pseudo-random size per price that breathes slowly, with
-- more at round prices, so the heat-map shows bands.
create function pg_temp.demo_quantity(price numeric, step numeric, unit double precision, ms bigint)
returns double precision
language sql immutable
as $$
    select round((unit * (0.3 + 1.7 * abs(sin(price::double precision * 12.9898) * 43758.5453
                                          - trunc(sin(price::double precision * 12.9898) * 43758.5453))
                               * (0.7 + 0.3 * sin(2 * pi() * (ms / 1000.0) / 180 + price::double precision)))
                  * case when mod(price, step * 50) = 0 then 4 else 1 end)::numeric, 4)::double precision
$$;

create temporary table demo_instruments (symbol text, base double precision, step numeric, unit double precision)
    on commit drop;
insert into demo_instruments values ('BTCUSDT', 64000, 1.0, 1), ('ETHUSDT', 3400, 0.05, 10);

create temporary table demo_start on commit drop as
    select (extract(epoch from clock_timestamp()) * 1000)::bigint as start_ms;

with snapshots as (
    select i.symbol, i.step, i.unit, t.ms,
           floor(pg_temp.demo_mid(i.base, t.ms)::numeric / i.step) * i.step as best_bid
      from demo_instruments i
     cross join demo_start d
     cross join lateral (select d.start_ms - s * 1000 as ms from generate_series(1, 3600) s) t
)
insert into public.orderbook_snapshots ("timestamp", symbol, bids, asks)
select s.ms, s.symbol,
       (select jsonb_agg(jsonb_build_array(s.best_bid - k * s.step,
                                           pg_temp.demo_quantity(s.best_bid - k * s.step, s.step, s.unit, s.ms))
                         order by k)
          from generate_series(0, 49) k),
       (select jsonb_agg(jsonb_build_array(s.best_bid + (k + 1) * s.step,
                                           pg_temp.demo_quantity(s.best_bid + (k + 1) * s.step, s.step, s.unit, s.ms))
                         order by k)
          from generate_series(0, 49) k)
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
