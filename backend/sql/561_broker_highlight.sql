-- The partner broker's current bonus, shown on the partner-broker screen. Everyone reads it; the
-- rows are kept outside the application (the service role), never by clients.

create table public.broker_highlight (
    id uuid primary key default gen_random_uuid(),
    bonus_text text not null check (char_length(bonus_text) <= 500),
    created_at timestamptz not null default now(),
    updated_at timestamptz not null default now()
);
alter table public.broker_highlight enable row level security;
grant select on public.broker_highlight to anon, authenticated;
create policy broker_highlight_read on public.broker_highlight for select to anon, authenticated using (true);

-- The newest row by updated_at is the current one, so an edit that leaves the stamp as it was
-- still counts as new.
create function app_private.touch_broker_highlight() returns trigger
language plpgsql
set search_path = ''
as $$
begin
    if new.updated_at is not distinct from old.updated_at then
        new.updated_at := now();
    end if;
    return new;
end
$$;
create trigger touch_broker_highlight before update on public.broker_highlight
    for each row execute function app_private.touch_broker_highlight();

create index broker_highlight_newest on public.broker_highlight (updated_at desc);

insert into public.broker_highlight (bonus_text)
values ('30% bonusu od pierwszej wpłaty dla kont otwartych z linku ORVANTA');
