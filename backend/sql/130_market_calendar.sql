-- The economic calendar as an outside collector writes it and the calendar reads it. event_time
-- holds the release's Warsaw wall-clock digits labelled +00:00; the cluster runs in UTC, so the
-- calendar's zone-less bounds ("2024-03-14T00:00:00.000") compare with those digits as written.
-- The AI documents are jsonb: an object, a list or a bare JSON text, all forms the readers take.
-- Anyone reads; only the service role (the collector) writes.

create table public.macro_news (
    id uuid primary key default gen_random_uuid(),
    event_time timestamptz,
    event text,
    currency text,
    impact text,
    previous text,
    forecast text,
    actual text,
    description_ai text,
    ai_definition text,
    ai_market_impact text,
    ai_asset_reaction text,
    ai_sentiment_context text,
    trading_reaction_ai text,
    fear_greed_index_value integer,
    fear_greed_comment_ai text,
    ai_response text,
    ai_explanation jsonb,
    ai_explanation_en jsonb,
    ai_post_publication jsonb,
    ai_post_publication_en jsonb,
    created_at timestamptz not null default now(),
    updated_at timestamptz not null default now()
);
create index macro_news_by_time on public.macro_news (event_time);

grant select on public.macro_news to anon, authenticated;
create policy macro_news_read on public.macro_news for select to anon, authenticated using (true);

alter publication supabase_realtime add table public.macro_news;

-- The fear-and-greed readings, one row per scrape, and the second source of the same shape
-- (spelt so); a table of its own, not a view over the first, since it is filled separately.
create table public.fear_greed_index (
    id uuid primary key default gen_random_uuid(),
    scraped_at timestamptz not null default now(),
    current_value integer,
    previous_close integer,
    one_week_ago integer,
    one_month_ago integer,
    one_year_ago integer,
    last_updated timestamptz,
    sentiment text
);
create index fear_greed_index_by_update on public.fear_greed_index (last_updated desc nulls last);
create index fear_greed_index_by_scrape on public.fear_greed_index (scraped_at desc);

create table public.feer_greed_index (like public.fear_greed_index including defaults);
alter table public.feer_greed_index add primary key (id);
create index feer_greed_index_by_update on public.feer_greed_index (last_updated desc nulls last);
create index feer_greed_index_by_scrape on public.feer_greed_index (scraped_at desc);

grant select on public.fear_greed_index, public.feer_greed_index to anon, authenticated;
create policy fear_greed_index_read on public.fear_greed_index for select to anon, authenticated using (true);
create policy feer_greed_index_read on public.feer_greed_index for select to anon, authenticated using (true);
