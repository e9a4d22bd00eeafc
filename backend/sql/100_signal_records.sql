-- Trade signals as the signal screens, cards and the admin signal manager read and write them,
-- for both traders (signals of the first, brastow_signals of the second), with their follow-up
-- updates. Reading stays as it was (signed-out readers the active rows, members all); every write
-- is an administrator's.

alter table public.signals
    add column symbol text not null default '',
    add column type text not null default 'BUY',
    add column entry text not null default '',
    add column sl numeric,
    add column tp numeric,
    add column sl_original text,
    add column tp_original text,
    add column image_url text,
    add column chart_url text,
    add column note text,
    add column description text,
    add column description_en text,
    add column legal_note text,
    add column entry_type text,
    add column result text,
    add column closed_at timestamptz,
    add column updated_at timestamptz,
    add column views_count integer not null default 0,
    add column is_free boolean not null default false;
create index signals_closed_recent on public.signals (closed_at desc) where not is_active;
create index signals_recent on public.signals (created_at desc);

create table public.brastow_signals (like public.signals including defaults including constraints);
alter table public.brastow_signals add primary key (id);
create index brastow_signals_active_recent on public.brastow_signals (created_at desc) where is_active;
create index brastow_signals_closed_recent on public.brastow_signals (closed_at desc) where not is_active;
create index brastow_signals_recent on public.brastow_signals (created_at desc);

create table public.signals_updates (
    id uuid primary key default gen_random_uuid(),
    signal_id uuid not null references public.signals (id) on delete cascade,
    message text not null,
    message_en text,
    text text,
    screenshot_url text,
    timestamp timestamptz not null default now()
);
create index signals_updates_by_signal on public.signals_updates (signal_id, "timestamp" desc);

create table public.brastow_signals_updates (
    id uuid primary key default gen_random_uuid(),
    signal_id uuid not null references public.brastow_signals (id) on delete cascade,
    message text not null,
    message_en text,
    text text,
    screenshot_url text,
    timestamp timestamptz not null default now()
);
create index brastow_signals_updates_by_signal on public.brastow_signals_updates (signal_id, "timestamp" desc);

grant select on public.brastow_signals, public.signals_updates, public.brastow_signals_updates to anon, authenticated;
grant insert, update, delete on public.signals, public.brastow_signals, public.signals_updates,
    public.brastow_signals_updates to authenticated;

create policy brastow_signals_read_active on public.brastow_signals for select to anon using (is_active);
create policy brastow_signals_read_members on public.brastow_signals for select to authenticated using (true);
-- An update is readable where its signal is.
create policy signals_updates_read on public.signals_updates for select to anon, authenticated
    using (exists (select 1 from public.signals s where s.id = signal_id));
create policy brastow_signals_updates_read on public.brastow_signals_updates for select to anon, authenticated
    using (exists (select 1 from public.brastow_signals s where s.id = signal_id));

do $$
declare
    t text;
begin
    foreach t in array array['signals', 'brastow_signals', 'signals_updates', 'brastow_signals_updates'] loop
        execute format('create policy %I on public.%I for insert to authenticated
                            with check ((select app_private.is_admin()))', t || '_admin_insert', t);
        execute format('create policy %I on public.%I for update to authenticated
                            using ((select app_private.is_admin())) with check ((select app_private.is_admin()))',
                       t || '_admin_update', t);
        execute format('create policy %I on public.%I for delete to authenticated
                            using ((select app_private.is_admin()))', t || '_admin_delete', t);
    end loop;
end
$$;

alter publication supabase_realtime add table public.brastow_signals, public.signals_updates,
    public.brastow_signals_updates;

-- Who has seen which signal; only mark_signals_viewed writes here.
create table public.signal_views (
    signal_id uuid not null,
    user_id uuid not null references public.users_auth (id) on delete cascade,
    viewed_at timestamptz not null default now(),
    primary key (signal_id, user_id)
);
revoke all on public.signal_views from anon, authenticated;

-- Marks the given signals seen by the signed-in member and raises the view count of whichever
-- table holds each newly seen id. Texts that are no uuid are skipped; repeats count once.
create function public.mark_signals_viewed(p_signal_ids text[], p_user_id uuid) returns integer
language plpgsql security definer set search_path = ''
as $$
declare
    v_id uuid;
    v_text text;
    v_inserted integer;
    v_total integer := 0;
begin
    if auth.uid() is null or p_user_id is distinct from auth.uid() then
        raise exception 'signals can be marked viewed only for the signed-in user' using errcode = '42501';
    end if;
    foreach v_text in array coalesce(p_signal_ids, '{}'::text[]) loop
        if v_text !~* '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$' then
            continue;
        end if;
        v_id := v_text::uuid;
        if not exists (select 1 from public.signals where id = v_id)
           and not exists (select 1 from public.brastow_signals where id = v_id) then
            continue;
        end if;
        insert into public.signal_views (signal_id, user_id) values (v_id, p_user_id)
            on conflict do nothing;
        get diagnostics v_inserted = row_count;
        if v_inserted > 0 then
            update public.signals set views_count = views_count + v_inserted where id = v_id;
            update public.brastow_signals set views_count = views_count + v_inserted where id = v_id;
            v_total := v_total + v_inserted;
        end if;
    end loop;
    return v_total;
end
$$;
revoke execute on function public.mark_signals_viewed(text[], uuid) from public, anon;
grant execute on function public.mark_signals_viewed(text[], uuid) to authenticated;
