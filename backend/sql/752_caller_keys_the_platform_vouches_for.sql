-- The per-caller limits need a caller the platform vouches for. The local gateway names the connection's
-- peer (request.address). The hosted REST interface names none, so there:
--   - a signed-in caller is counted by the account of its verified token;
--   - a guest of a function with a shim of its own (the sign-in look-up, the device sign-in, the
--     password reset) is counted by the address the functions runtime received from the platform's
--     edge, which the shim passes on in the header x-client-address; the header counts only on a
--     call made with the service role's key, which no guest holds;
--   - anything else falls back to one bucket, as before.
create or replace function app_private.caller_address() returns text
language sql stable
as $$
    select coalesce(
        nullif(current_setting('request.address', true), ''),
        case when nullif(current_setting('request.jwt.claims', true), '')::jsonb ->> 'role' = 'service_role'
             then 'client:' || nullif(left(trim(nullif(current_setting('request.headers', true), '')::jsonb ->> 'x-client-address'), 64), '')
        end,
        case when nullif(current_setting('request.jwt.claims', true), '')::jsonb ->> 'role' = 'authenticated'
             then 'account:' || nullif(nullif(current_setting('request.jwt.claims', true), '')::jsonb ->> 'sub', '')
        end,
        'unknown')
$$;
