-- An analysis keeps the time it was first published: saving a published analysis no longer
-- re-dates it (and moves it to the top of the lists). Only a change from unpublished to published
-- takes the new time the writer sends; every other update keeps the stored one.
create function app_private.trader_analyses_keep_published_at() returns trigger
language plpgsql
set search_path = ''
as $$
begin
    if new.published_at is distinct from old.published_at
       and not (coalesce(old.is_published, false) = false and new.is_published is true) then
        new.published_at := old.published_at;
    end if;
    return new;
end
$$;

create trigger trader_analyses_keep_published_at before update on public.trader_analyses
    for each row execute function app_private.trader_analyses_keep_published_at();
