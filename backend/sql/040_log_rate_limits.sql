-- Clients may write diagnostic rows, but not flood the tables: a signed-in user at most 60 rows
-- a minute per table, all signed-out callers together at most 600. The server's own roles are
-- not limited. The time of a row is the server's, whatever the client sent.

create index app_errors_recent on public.app_errors (user_id, created_at);
create index app_client_logs_recent on public.app_client_logs (user_id, created_at);

-- Counts what the caller's own policies would hide, so it runs as the owner.
create function app_private.recent_log_rows(p_table text, p_user uuid) returns integer
language plpgsql stable security definer set search_path = ''
as $$
declare
    result integer;
begin
    if p_table not in ('app_errors', 'app_client_logs') then
        raise exception 'not a log table: %', p_table;
    end if;
    execute format('select count(*) from public.%I where created_at > now() - interval ''1 minute'''
                   ' and user_id is not distinct from $1', p_table)
        into result using p_user;
    return result;
end;
$$;
revoke execute on function app_private.recent_log_rows(text, uuid) from public;
grant execute on function app_private.recent_log_rows(text, uuid) to anon, authenticated;

create function app_private.limit_log_rate() returns trigger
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
        raise exception 'Too many log entries, try again later' using errcode = '54000';
    end if;
    return new;
end;
$$;

create trigger app_errors_rate before insert on public.app_errors
    for each row execute function app_private.limit_log_rate();
create trigger app_client_logs_rate before insert on public.app_client_logs
    for each row execute function app_private.limit_log_rate();
