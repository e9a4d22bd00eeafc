-- Trade signals: only what the main screen's live marker reads so far (which signals are active,
-- newest first). The signals feature adds its own columns and its writers' policies.

create table public.signals (
    id uuid primary key default gen_random_uuid(),
    is_active boolean not null default true,
    created_at timestamptz not null default now()
);
create index signals_active_recent on public.signals (created_at desc) where is_active;

grant select on public.signals to anon, authenticated;
create policy signals_read_active on public.signals for select to anon, authenticated using (is_active);

alter publication supabase_realtime add table public.signals;
