-- Orvanta: backend/sql/740_signals_for_members.sql for the hosted service, written by scripts/hosted-bundle.
-- from 740_signals_for_members.sql 9e8051108a028ff6cca981893958732b212fd2087fadb6962468a4feeb612b0a

-- Signals are for members. A signed-out reader is shown a sign-in prompt in place of the signals,
-- and of signal data only the sidebar's marker (whether an active signal exists); so guests read
-- no signal, update or second-trader row, through REST or realtime, and the marker reads a table
-- of its own that holds the active signals' ids and times and nothing else.
drop policy signals_read_active on public.signals;
drop policy brastow_signals_read_active on public.brastow_signals;
drop policy signals_updates_read on public.signals_updates;
drop policy brastow_signals_updates_read on public.brastow_signals_updates;
create policy signals_updates_read on public.signals_updates for select to authenticated
    using (exists (select 1 from public.signals s where s.id = signal_id));
create policy brastow_signals_updates_read on public.brastow_signals_updates for select to authenticated
    using (exists (select 1 from public.brastow_signals s where s.id = signal_id));
revoke all on public.signals, public.brastow_signals, public.signals_updates, public.brastow_signals_updates
    from anon;

create table public.active_signal_marks (
    id uuid primary key,
    created_at timestamptz not null
);
create index active_signal_marks_recent on public.active_signal_marks (created_at desc);
alter table public.active_signal_marks enable row level security;
revoke all on public.active_signal_marks from anon, authenticated;
grant select on public.active_signal_marks to anon, authenticated;
create policy active_signal_marks_read on public.active_signal_marks for select to anon, authenticated using (true);

create function app_private.follow_active_signal() returns trigger
language plpgsql security definer set search_path = ''
as $$
begin
    if tg_op in ('UPDATE', 'DELETE') and (tg_op = 'DELETE' or not new.is_active or new.id <> old.id) then
        delete from public.active_signal_marks where id = old.id;
    end if;
    if tg_op in ('INSERT', 'UPDATE') and new.is_active then
        insert into public.active_signal_marks (id, created_at) values (new.id, new.created_at)
        on conflict (id) do update set created_at = excluded.created_at
        where active_signal_marks.created_at is distinct from excluded.created_at;
    end if;
    return null;
end
$$;
revoke execute on function app_private.follow_active_signal() from public;
create trigger follow_active_signal after insert or update or delete on public.signals
    for each row execute function app_private.follow_active_signal();

insert into public.active_signal_marks (id, created_at)
select id, created_at from public.signals where is_active;

alter publication supabase_realtime add table public.active_signal_marks;

-- What the local back end's event triggers and default privileges give the objects made above:
-- exactly their local grants (the hosted service grants new objects in public to its API
-- roles), row security, and the realtime publication's tables.
REVOKE ALL ON FUNCTION app_private.follow_active_signal() FROM PUBLIC, anon, authenticated, service_role;
REVOKE ALL ON TABLE public.active_signal_marks FROM PUBLIC, anon, authenticated, service_role;
GRANT DELETE ON TABLE public.active_signal_marks TO service_role;
GRANT INSERT ON TABLE public.active_signal_marks TO service_role;
GRANT SELECT ON TABLE public.active_signal_marks TO anon;
GRANT SELECT ON TABLE public.active_signal_marks TO authenticated;
GRANT SELECT ON TABLE public.active_signal_marks TO service_role;
GRANT UPDATE ON TABLE public.active_signal_marks TO service_role;
ALTER TABLE public.active_signal_marks ENABLE ROW LEVEL SECURITY;
DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_publication_tables WHERE pubname = 'supabase_realtime' AND schemaname || '.' || tablename = 'public.active_signal_marks') THEN ALTER PUBLICATION supabase_realtime ADD TABLE public.active_signal_marks; END IF; END $$;
