-- The sandbox's live quotes without a socket held by a server function: one relay program keeps the
-- quotes service's trade stream (one upstream connection for the whole community, with the server's
-- token) and writes each instrument's last trade here; members read the table and follow its changes
-- on the realtime service. Only the relay that holds the lease writes, so that a second relay started
-- by mistake waits instead of opening a second upstream connection with the same key.

create table public.market_quotes (
    symbol text primary key check (symbol ~ '^[A-Za-z0-9:._-]{1,40}$'),
    price double precision not null check (price > 0 and price < 'infinity'::double precision),
    traded_at_ms bigint not null check (traded_at_ms between 0 and 8640000000000000),
    updated_at timestamptz not null default now()
);
alter table public.market_quotes enable row level security;
-- Quotes go to signed-in members only, as the market functions answer them.
grant select on public.market_quotes to authenticated, service_role;
create policy market_quotes_members_read on public.market_quotes for select to authenticated using (true);
alter publication supabase_realtime add table public.market_quotes;

-- One relay at a time: the holder renews its lease well within its length; a holder that stops
-- renewing is replaced once the lease has run out.
create table app_private.market_quote_relay_lease (
    only_row boolean primary key default true check (only_row),
    holder uuid not null,
    expires_at timestamptz not null
);

-- Takes or renews the lease for p_seconds (5 to 300); answers whether the caller holds it.
create function public.market_quote_relay_claim(p_holder uuid, p_seconds integer) returns boolean
language plpgsql volatile security definer set search_path = ''
as $$
declare
    v_holder uuid;
begin
    if p_holder is null or p_seconds is null or p_seconds not between 5 and 300 then
        raise exception 'a holder and a lease of 5 to 300 seconds are required' using errcode = '22023';
    end if;
    insert into app_private.market_quote_relay_lease as l (holder, expires_at)
        values (p_holder, now() + make_interval(secs => p_seconds))
        on conflict (only_row) do update set holder = excluded.holder, expires_at = excluded.expires_at
            where l.holder = excluded.holder or l.expires_at < now()
        returning holder into v_holder;
    return v_holder is not null;
end
$$;
revoke execute on function public.market_quote_relay_claim(uuid, integer) from public;
grant execute on function public.market_quote_relay_claim(uuid, integer) to service_role;

-- Lets the lease go at once, so that a relay's replacement need not wait for it to run out.
create function public.market_quote_relay_release(p_holder uuid) returns void
language sql volatile security definer set search_path = ''
as $$
    delete from app_private.market_quote_relay_lease where holder = p_holder
$$;
revoke execute on function public.market_quote_relay_release(uuid) from public;
grant execute on function public.market_quote_relay_release(uuid) to service_role;

-- The last trade of each instrument, [{"s": symbol, "p": price, "t": ms}, ...] (at most 200): written
-- only while p_holder holds the lease, and only newer than what the row holds. Answers how many rows
-- changed, or -1 when the lease is not the caller's.
create function public.market_quotes_put(p_holder uuid, p_quotes jsonb) returns integer
language plpgsql volatile security definer set search_path = ''
as $$
declare
    v_count integer;
begin
    if jsonb_typeof(p_quotes) is distinct from 'array' or jsonb_array_length(p_quotes) > 200 then
        raise exception 'quotes must be a list of at most 200' using errcode = '22023';
    end if;
    if not exists (select 1 from app_private.market_quote_relay_lease
                   where holder = p_holder and expires_at >= now()) then
        return -1;
    end if;
    with given as (
        select distinct on (q ->> 's') q ->> 's' as symbol, (q ->> 'p')::double precision as price,
               (q ->> 't')::bigint as traded_at_ms
        from jsonb_array_elements(p_quotes) q
        where jsonb_typeof(q -> 's') = 'string' and jsonb_typeof(q -> 'p') = 'number'
          and jsonb_typeof(q -> 't') = 'number'
          and (q ->> 's') ~ '^[A-Za-z0-9:._-]{1,40}$'
          and (q ->> 'p')::numeric > 0 and (q ->> 't') ~ '^[0-9]{1,16}$'
        order by q ->> 's', (q ->> 't')::bigint desc
    )
    insert into public.market_quotes as m (symbol, price, traded_at_ms)
        select symbol, price, traded_at_ms from given
        where price < 'infinity'::double precision and traded_at_ms <= 8640000000000000
        on conflict (symbol) do update
            set price = excluded.price, traded_at_ms = excluded.traded_at_ms, updated_at = now()
            where m.traded_at_ms <= excluded.traded_at_ms;
    get diagnostics v_count = row_count;
    return v_count;
end
$$;
revoke execute on function public.market_quotes_put(uuid, jsonb) from public;
grant execute on function public.market_quotes_put(uuid, jsonb) to service_role;
