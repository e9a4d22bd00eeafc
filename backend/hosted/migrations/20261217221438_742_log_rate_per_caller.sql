-- Orvanta: backend/sql/742_log_rate_per_caller.sql for the hosted service, written by scripts/hosted-bundle.
-- from 742_log_rate_per_caller.sql c5e29ac94e48ac7ce463d06f54e08f5efb461e66f32afcb73c78cb1bfe5eb223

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

-- What the local back end's event triggers and default privileges give the objects made above:
-- exactly their local grants (the hosted service grants new objects in public to its API
-- roles), row security, and the realtime publication's tables.
REVOKE ALL ON FUNCTION app_private.limit_log_rate() FROM PUBLIC, anon, authenticated, service_role;
GRANT EXECUTE ON FUNCTION app_private.limit_log_rate() TO PUBLIC;
REVOKE ALL ON FUNCTION app_private.log_within_limit(text) FROM PUBLIC, anon, authenticated, service_role;
GRANT EXECUTE ON FUNCTION app_private.log_within_limit(text) TO anon;
GRANT EXECUTE ON FUNCTION app_private.log_within_limit(text) TO authenticated;
