-- Server functions: each is functions."NAME"(body jsonb, claims jsonb) returns jsonb, called by
-- the gateway for POST /functions/v1/NAME as the caller's role with the verified claims (also in
-- auth.jwt()). It answers {"status": 200, "body": ...}; a function that needs more than the
-- caller may do is security definer and checks the claims itself.

create schema if not exists functions;
grant usage on schema functions to anon, authenticated, service_role;
alter default privileges in schema functions revoke execute on functions from public;

-- Answers what it was sent and whom it saw.
create function functions.echo(body jsonb, claims jsonb) returns jsonb
language sql stable
as $$
    select jsonb_build_object(
        'status', 200,
        'body', jsonb_build_object(
            'body', body,
            'claims', jsonb_build_object('role', claims ->> 'role', 'sub', claims ->> 'sub',
                                         'email', claims ->> 'email'),
            'uid', auth.uid()))
$$;
grant execute on function functions.echo(jsonb, jsonb) to anon, authenticated, service_role;
