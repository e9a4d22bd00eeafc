-- The log tables' rate limit counts per caller, as the other limits do: a signed-in caller by his
-- account (60 rows a minute per table, whatever user the rows name), a guest by his address (600 a
-- minute per table, the allowance all guests used to share), so that one flooding guest silences
-- nobody else's reports.

-- One row more for the caller; true while the caller is within his minute.
create function app_private.log_within_limit(p_table text) returns boolean
language sql volatile security definer set search_path = ''
as $$
    select case
        when auth.uid() is not null then
            app_private.within_limit('log:' || p_table || ':user:' || auth.uid(), 60, interval '1 minute')
        else
            app_private.within_limit('log:' || p_table || ':address:' || app_private.caller_address(), 600,
                                     interval '1 minute')
    end
$$;
revoke execute on function app_private.log_within_limit(text) from public;
grant execute on function app_private.log_within_limit(text) to anon, authenticated;

create or replace function app_private.limit_log_rate() returns trigger
language plpgsql
as $$
begin
    new.created_at := now();
    if (select app_private.is_privileged()) then
        return new;
    end if;
    if not app_private.log_within_limit(tg_table_name) then
        raise exception 'Too many log entries, try again later' using errcode = 'PT429';
    end if;
    return new;
end;
$$;
