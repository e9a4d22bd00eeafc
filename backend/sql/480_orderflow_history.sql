-- The order-flow history of the heat-map: order-book snapshots and trades of the perpetual futures,
-- written by an outside recorder with the service role and read back, newest first, by the
-- heat-map's staff. Times are epoch milliseconds (numbers, not text), so the column is a bigint.

create table public.orderbook_snapshots (
    id bigint generated always as identity primary key,
    "timestamp" bigint not null,
    symbol text not null,
    bids jsonb,
    asks jsonb
);
create index orderbook_snapshots_symbol_timestamp on public.orderbook_snapshots (symbol, "timestamp" desc);

-- The reader fails a batch on a trade without a number or a side, so the table refuses such rows.
create table public.trades (
    id bigint generated always as identity primary key,
    "timestamp" bigint not null,
    symbol text not null,
    price double precision not null,
    quantity double precision not null,
    side text not null
);
create index trades_symbol_timestamp on public.trades (symbol, "timestamp" desc);

-- Staff only: a live administrator whose e-mail is on the server's heat-map list, the rule the
-- sidebar entry mirrors. The client's check only hides the entry; this is what keeps others out.
alter table public.orderbook_snapshots enable row level security;
alter table public.trades enable row level security;
revoke all on public.orderbook_snapshots, public.trades from anon, authenticated;
grant select on public.orderbook_snapshots, public.trades to authenticated;
revoke all on sequence public.orderbook_snapshots_id_seq, public.trades_id_seq from anon, authenticated;

create policy orderbook_snapshots_select_staff on public.orderbook_snapshots for select to authenticated
    using ((select app_private.is_staff('heatmap')));
create policy trades_select_staff on public.trades for select to authenticated
    using ((select app_private.is_staff('heatmap')));
