-- A client over a log table's rate limit is told to slow down (429), not that the server failed.
create or replace function app_private.limit_log_rate() returns trigger
language plpgsql
as $$
declare
    cap integer := 60;
begin
    new.created_at := now();
    if (select app_private.is_privileged()) then
        return new;
    end if;
    if new.user_id is null then
        cap := 600;
    end if;
    if app_private.recent_log_rows(tg_table_name, new.user_id) >= cap then
        raise exception 'Too many log entries, try again later' using errcode = 'PT429';
    end if;
    return new;
end;
$$;
