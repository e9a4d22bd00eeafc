-- Members read closed signals too (the history, and the live lists that must see a signal close);
-- signed-out readers still see the active ones only.
drop policy signals_read_active on public.signals;
create policy signals_read_active on public.signals for select to anon using (is_active);
create policy signals_read_members on public.signals for select to authenticated using (true);
