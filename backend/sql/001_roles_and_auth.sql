-- Roles the gateway switches to, the auth schema the policies read the caller from, and the
-- event triggers that keep row-level security on and the gateway's catalogue current.

do $$
begin
    if not exists (select from pg_roles where rolname = 'anon') then
        create role anon nologin noinherit;
    end if;
    if not exists (select from pg_roles where rolname = 'authenticated') then
        create role authenticated nologin noinherit;
    end if;
    if not exists (select from pg_roles where rolname = 'service_role') then
        create role service_role nologin noinherit bypassrls;
    end if;
    -- The gateway logs in as authenticator and takes on one of the three roles per request;
    -- its password is a setting that backend-up gives it.
    if not exists (select from pg_roles where rolname = 'authenticator') then
        create role authenticator nologin noinherit;
    end if;
end
$$;

grant anon, authenticated, service_role to authenticator;

create schema if not exists extensions;
create extension if not exists pgcrypto with schema extensions;
grant usage on schema extensions to anon, authenticated, service_role;

-- Helpers for policies and triggers; never exposed through the REST interface.
create schema if not exists app_private;
grant usage on schema app_private to anon, authenticated, service_role;

create schema if not exists auth;
grant usage on schema auth to anon, authenticated, service_role;

create table auth.users (
    id uuid primary key default gen_random_uuid(),
    aud text not null default 'authenticated',
    role text not null default 'authenticated',
    email text not null,
    encrypted_password text,
    email_confirmed_at timestamptz,
    confirmation_sent_at timestamptz,
    recovery_sent_at timestamptz,
    last_sign_in_at timestamptz,
    raw_app_meta_data jsonb not null default '{}',
    raw_user_meta_data jsonb not null default '{}',
    banned_until timestamptz,
    created_at timestamptz not null default now(),
    updated_at timestamptz not null default now()
);
create unique index users_email_key on auth.users (lower(email));

-- The verified claims of the request, set by the gateway for each transaction.
create function auth.jwt() returns jsonb
language sql stable
as $$
    select coalesce(nullif(current_setting('request.jwt.claims', true), ''), '{}')::jsonb
$$;

create function auth.uid() returns uuid
language sql stable
as $$
    select case
        when auth.jwt() ->> 'sub' ~* '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$'
        then (auth.jwt() ->> 'sub')::uuid
    end
$$;

create function auth.role() returns text
language sql stable
as $$
    select auth.jwt() ->> 'role'
$$;

create function auth.email() returns text
language sql stable
as $$
    select auth.jwt() ->> 'email'
$$;

grant execute on function auth.jwt(), auth.uid(), auth.role(), auth.email() to anon, authenticated, service_role;

-- True for the service role (and for migrations and the seed, which run without claims).
create function app_private.is_privileged() returns boolean
language sql stable
as $$
    select current_user not in ('anon', 'authenticated')
$$;
grant execute on function app_private.is_privileged() to anon, authenticated, service_role;

-- Tables in the exposed schema: the service role may do anything (it bypasses row-level
-- security); anon and authenticated get only what each table grants them.
grant usage on schema public to anon, authenticated, service_role;
alter default privileges in schema public grant select, insert, update, delete on tables to service_role;
alter default privileges in schema public grant usage, select on sequences to anon, authenticated, service_role;
-- A procedure is callable only by the roles it names.
alter default privileges in schema public revoke execute on functions from public;
alter default privileges in schema public grant execute on functions to service_role;

-- Row-level security is switched on for every table created, so that a table without
-- policies is closed rather than open.
create function app_private.enable_row_security() returns event_trigger
language plpgsql
as $$
declare
    command record;
begin
    for command in select * from pg_event_trigger_ddl_commands() where object_type = 'table' loop
        if command.schema_name not in ('pg_catalog', 'information_schema', 'migrations') then
            execute format('alter table %s enable row level security', command.object_identity);
        end if;
    end loop;
end
$$;
create event trigger orvanta_enable_row_security on ddl_command_end
    when tag in ('CREATE TABLE', 'CREATE TABLE AS', 'SELECT INTO')
    execute function app_private.enable_row_security();

alter table auth.users enable row level security;

-- The gateway listens on this channel and rereads the schema.
create function app_private.notify_schema_change() returns event_trigger
language plpgsql
as $$
begin
    perform pg_notify('orvanta_schema', tg_tag);
end
$$;
create event trigger orvanta_schema_changed on ddl_command_end execute function app_private.notify_schema_change();
create event trigger orvanta_schema_dropped on sql_drop execute function app_private.notify_schema_change();
