-- The trading journal: a member's trades, their position updates, one summary row per day, the
-- morning tests the summaries read and the generated trading plans the account code reads. Every
-- row belongs to one member and only that member sees or changes it; the owner of an entry and
-- the owner of its updates are fixed once written.

create table public.trading_journal_entries (
    id uuid primary key default gen_random_uuid(),
    user_id uuid not null references public.users_auth (id) on delete cascade,
    member_id text,
    trade_date date not null,
    instrument text not null,
    position_size double precision not null,
    trade_type text,
    order_type text default 'Market',
    entry_price double precision,
    close_price double precision,
    sl_price double precision,
    tp_price double precision,
    setup_description text not null,
    setup_rating text,
    timeframes_used text[] not null default '{}',
    pre_trade_thesis text,
    pre_trade_emotions text,
    pre_entry_screenshot_url text,
    post_trade_emotions text[] not null default '{}',
    post_trade_emotions_description text,
    post_trade_screenshot_url text,
    exit_reason text,
    result_pips double precision,
    net_pnl double precision,
    followed_trading_plan boolean not null default false,
    followed_money_management boolean not null default false,
    perceived_risk text,
    macro_impact boolean not null default false,
    macro_description text,
    was_impulsive boolean not null default false,
    part_of_weekly_plan boolean not null default false,
    aligned_with_weekly_trend boolean not null default false,
    would_take_trade_again text,
    final_thoughts text,
    -- No check: the app shows any other status as unknown, and such rows must stay storable.
    trade_status text not null default 'open',
    ai_analysis text,
    created_at timestamptz not null default now(),
    updated_at timestamptz not null default now()
);
create index trading_journal_entries_by_day on public.trading_journal_entries (user_id, trade_date);
create index trading_journal_entries_by_status
    on public.trading_journal_entries (user_id, trade_status, created_at desc);
-- Deletes carry the whole old row (its day), so that the day's listeners can place them.
alter table public.trading_journal_entries replica identity full;

grant select, insert, delete on public.trading_journal_entries to authenticated;
-- Everything but the row's identity, owner and creation time may change.
do $$
declare
    columns text;
begin
    select string_agg(quote_ident(a.attname), ', ' order by a.attnum) into columns
      from pg_attribute a
     where a.attrelid = 'public.trading_journal_entries'::regclass and a.attnum > 0 and not a.attisdropped
       and a.attname not in ('id', 'user_id', 'created_at');
    execute format('grant update (%s) on public.trading_journal_entries to authenticated', columns);
end
$$;

create policy trading_journal_entries_select_own on public.trading_journal_entries for select to authenticated
    using (user_id = (select auth.uid()));
create policy trading_journal_entries_insert_own on public.trading_journal_entries for insert to authenticated
    with check (user_id = (select auth.uid()));
create policy trading_journal_entries_update_own on public.trading_journal_entries for update to authenticated
    using (user_id = (select auth.uid())) with check (user_id = (select auth.uid()));
create policy trading_journal_entries_delete_own on public.trading_journal_entries for delete to authenticated
    using (user_id = (select auth.uid()));

create function app_private.touch_journal_entry() returns trigger
language plpgsql
as $$
begin
    new.updated_at := now();
    return new;
end
$$;
grant execute on function app_private.touch_journal_entry() to authenticated, service_role;
create trigger touch_journal_entry before update on public.trading_journal_entries
    for each row execute function app_private.touch_journal_entry();

-- In-trade notes. The owner is the parent entry's, stored so that policies and change feeds need no
-- join; deleting the entry deletes its notes.
create table public.position_updates (
    id uuid primary key default gen_random_uuid(),
    journal_entry_id uuid not null references public.trading_journal_entries (id) on delete cascade,
    user_id uuid not null,
    update_time timestamptz not null default now(),
    update_text text not null default '',
    emotions_during text[] not null default '{}',
    emotions_description text,
    screenshot_url text,
    created_at timestamptz not null default now()
);
create index position_updates_by_entry on public.position_updates (journal_entry_id, update_time);
alter table public.position_updates replica identity full;

grant select on public.position_updates to authenticated;
grant insert (journal_entry_id, update_time, update_text, emotions_during, emotions_description, screenshot_url)
    on public.position_updates to authenticated;
create policy position_updates_select_own on public.position_updates for select to authenticated
    using (user_id = (select auth.uid()));
create policy position_updates_insert_own on public.position_updates for insert to authenticated
    with check (user_id = (select auth.uid()));

-- Takes the owner from the parent entry; a member may not add notes to another member's trade
-- (the service role, with no caller, may).
create function app_private.position_update_owner() returns trigger
language plpgsql security definer set search_path = ''
as $$
declare
    owner uuid;
begin
    select e.user_id into owner from public.trading_journal_entries e where e.id = new.journal_entry_id;
    if owner is null or (auth.uid() is not null and owner <> auth.uid()) then
        raise exception 'journal entry not found' using errcode = '42501';
    end if;
    new.user_id := owner;
    return new;
end
$$;
grant execute on function app_private.position_update_owner() to authenticated, service_role;
create trigger position_update_owner before insert on public.position_updates
    for each row execute function app_private.position_update_owner();

-- One row per member and day; "user_id,summary_date" is the upserts' conflict target, and an
-- upsert changes only the columns it sends.
create table public.daily_summary (
    id uuid primary key default gen_random_uuid(),
    user_id uuid not null references public.users_auth (id) on delete cascade,
    summary_date date not null,
    daily_pnl double precision default 0,
    daily_volatility double precision default 0,
    daily_change_percent double precision default 0,
    created_at timestamptz not null default now(),
    updated_at timestamptz not null default now(),
    unique (user_id, summary_date)
);
alter table public.daily_summary replica identity full;

grant select on public.daily_summary to authenticated;
grant insert (user_id, summary_date, daily_pnl, daily_volatility, daily_change_percent, updated_at),
      update (user_id, summary_date, daily_pnl, daily_volatility, daily_change_percent, updated_at)
    on public.daily_summary to authenticated;
create policy daily_summary_select_own on public.daily_summary for select to authenticated
    using (user_id = (select auth.uid()));
create policy daily_summary_insert_own on public.daily_summary for insert to authenticated
    with check (user_id = (select auth.uid()));
create policy daily_summary_update_own on public.daily_summary for update to authenticated
    using (user_id = (select auth.uid())) with check (user_id = (select auth.uid()));

-- The morning tests; the app only reads them (the day's starting balance).
create table public.morning_psych_tests (
    id uuid primary key default gen_random_uuid(),
    user_id uuid not null references public.users_auth (id) on delete cascade,
    test_date date not null default current_date,
    starting_balance double precision,
    created_at timestamptz not null default now()
);
create index morning_psych_tests_by_time on public.morning_psych_tests (user_id, created_at desc);
grant select on public.morning_psych_tests to authenticated;
create policy morning_psych_tests_select_own on public.morning_psych_tests for select to authenticated
    using (user_id = (select auth.uid()));

-- Generated trading plans, written outside the app and kept under the member id. A member reads
-- only the plans of their own member id, which the server looks up: the id a client sends in its
-- filter opens nothing else.
create table public.trading_plan_answers (
    id uuid primary key default gen_random_uuid(),
    user_id text not null,
    generated_plan text,
    plan_text text,
    created_at timestamptz not null default now(),
    updated_at timestamptz not null default now()
);
create index trading_plan_answers_newest on public.trading_plan_answers (user_id, created_at desc);

create function app_private.caller_member_id() returns text
language sql stable security definer set search_path = ''
as $$
    select member_id from public.users_auth where id = auth.uid()
$$;
grant execute on function app_private.caller_member_id() to authenticated, service_role;

grant select on public.trading_plan_answers to authenticated;
create policy trading_plan_answers_select_own on public.trading_plan_answers for select to authenticated
    using (user_id = (select app_private.caller_member_id()));

alter publication supabase_realtime add table public.trading_journal_entries, public.position_updates,
    public.daily_summary;
