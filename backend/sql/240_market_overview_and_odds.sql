-- The daily market overview that administrators write once a day, in Polish and English, one row
-- per date with each list split into lines. Anyone reads; administrators write.

create table public.daily_market_overview (
    date date primary key,
    macro_data text[] not null default '{}',
    market_analysis text[] not null default '{}',
    general_context text[] not null default '{}',
    macro_data_en text[] not null default '{}',
    market_analysis_en text[] not null default '{}',
    general_context_en text[] not null default '{}',
    updated_at timestamptz not null default now()
);

grant select on public.daily_market_overview to anon, authenticated;
grant insert, update, delete on public.daily_market_overview to authenticated;
create policy daily_market_overview_read on public.daily_market_overview for select to anon, authenticated
    using (true);
create policy daily_market_overview_admin_insert on public.daily_market_overview for insert to authenticated
    with check ((select app_private.is_admin()));
create policy daily_market_overview_admin_update on public.daily_market_overview for update to authenticated
    using ((select app_private.is_admin())) with check ((select app_private.is_admin()));
create policy daily_market_overview_admin_delete on public.daily_market_overview for delete to authenticated
    using ((select app_private.is_admin()));

-- The rate-decision odds of the Federal Reserve's meetings, as an outside process snapshots them
-- with the service role. The view answers the newest snapshot of each meeting; anyone reads.
create table public.fedwatch_snapshots (
    id integer generated always as identity primary key,
    meeting_date date not null,
    ease_probability double precision,
    no_change_probability double precision,
    hike_probability double precision,
    current_rate text,
    target_rate_probabilities jsonb not null default '[]'
        check (jsonb_typeof(target_rate_probabilities) = 'array'),
    last_updated timestamptz,
    captured_at timestamptz not null default now()
);
create index fedwatch_snapshots_by_meeting on public.fedwatch_snapshots (meeting_date, captured_at desc);

grant select on public.fedwatch_snapshots to anon, authenticated;
create policy fedwatch_snapshots_read on public.fedwatch_snapshots for select to anon, authenticated using (true);

create view public.v_fedwatch_latest with (security_invoker = true) as
select distinct on (meeting_date)
       id, meeting_date, ease_probability, no_change_probability, hike_probability, last_updated, current_rate,
       target_rate_probabilities
  from public.fedwatch_snapshots
 order by meeting_date, captured_at desc, id desc;
grant select on public.v_fedwatch_latest to anon, authenticated;
