-- What a new project of the hosted back-end service gives the app's SQL before its migrations run, as
-- the service's public documentation and published init migrations describe it. Applied by the cluster's
-- bootstrap superuser (supabase_admin, as on the service) to the database postgres; the app's migrations
-- then run as the role postgres, which is no superuser there:
--   - postgres has CREATEROLE, CREATEDB and BYPASSRLS and is no member of the auth, storage or realtime
--     admin roles, which own the platform's tables;
--   - the API roles inherit, with the statement and lock time-outs the service sets;
--   - auth.users has the auth server's columns, the storage tables theirs, with the triggers that refuse
--     a direct DELETE;
--   - creating a policy on the storage tables works only through the service's policy-granting rule,
--     which this model stands in for with the two event triggers at the end, for postgres and those two
--     tables only.
-- Nothing else of the platform is here, so SQL that reaches further fails against this model.

create role postgres login createrole createdb bypassrls;
create role supabase_auth_admin login noinherit createrole;
create role supabase_storage_admin login noinherit createrole;
create role supabase_realtime_admin nologin noinherit;

create role anon nologin inherit;
create role authenticated nologin inherit;
create role service_role nologin inherit bypassrls;
create role authenticator login noinherit;
grant anon, authenticated, service_role to authenticator;
grant anon, authenticated, service_role to postgres;

-- The service's time-outs for requests through its REST interface.
alter role anon set statement_timeout = '3s';
alter role authenticated set statement_timeout = '8s';
alter role authenticator set statement_timeout = '8s';
alter role authenticator set lock_timeout = '8s';

-- The database belongs to the superuser; postgres may make schemas in it, not change its settings.
grant create, connect, temporary on database postgres to postgres;
alter schema public owner to postgres;
grant usage on schema public to anon, authenticated, service_role;
-- The service grants every new table, sequence and function in public to the API roles; an app that
-- wants less revokes it object by object.
alter default privileges for role postgres in schema public grant all on tables to anon, authenticated, service_role;
alter default privileges for role postgres in schema public grant all on sequences to anon, authenticated, service_role;
alter default privileges for role postgres in schema public grant all on functions to anon, authenticated, service_role;

create schema extensions;
grant usage on schema extensions to postgres, anon, authenticated, service_role;
create extension pgcrypto with schema extensions;
create extension "uuid-ossp" with schema extensions;

-- --- auth: the auth server's schema, owned by its admin role ---------------------------------
create schema auth authorization supabase_admin;
grant usage on schema auth to postgres, anon, authenticated, service_role;
grant all on schema auth to supabase_auth_admin;

create table auth.users (
    instance_id uuid,
    id uuid not null primary key,
    aud varchar(255),
    role varchar(255),
    email varchar(255),
    encrypted_password varchar(255),
    email_confirmed_at timestamptz,
    invited_at timestamptz,
    confirmation_token varchar(255),
    confirmation_sent_at timestamptz,
    recovery_token varchar(255),
    recovery_sent_at timestamptz,
    email_change_token_new varchar(255),
    email_change varchar(255),
    email_change_sent_at timestamptz,
    last_sign_in_at timestamptz,
    raw_app_meta_data jsonb,
    raw_user_meta_data jsonb,
    is_super_admin boolean,
    created_at timestamptz,
    updated_at timestamptz,
    phone text unique default null,
    phone_confirmed_at timestamptz,
    phone_change text default '',
    phone_change_token varchar(255) default '',
    phone_change_sent_at timestamptz,
    confirmed_at timestamptz generated always as (least(email_confirmed_at, phone_confirmed_at)) stored,
    email_change_token_current varchar(255) default '',
    email_change_confirm_status smallint default 0 check (email_change_confirm_status between 0 and 2),
    banned_until timestamptz,
    reauthentication_token varchar(255) default '',
    reauthentication_sent_at timestamptz,
    is_sso_user boolean not null default false,
    deleted_at timestamptz,
    is_anonymous boolean not null default false
);
-- An address is unique only among the accounts that sign in with it (single sign-on accounts may share it).
create unique index users_email_partial_key on auth.users (email) where is_sso_user = false;
create index users_instance_id_idx on auth.users (instance_id);
create index users_is_anonymous_idx on auth.users (is_anonymous);
alter table auth.users owner to supabase_auth_admin;
alter table auth.users enable row level security;
-- The SQL editor and migrations read and write accounts, and hang triggers on them.
grant all on auth.users to postgres;
grant select on auth.users to service_role;

create function auth.jwt() returns jsonb
language sql stable
as $$
    select coalesce(nullif(current_setting('request.jwt.claim', true), ''),
                    nullif(current_setting('request.jwt.claims', true), ''))::jsonb
$$;

create function auth.uid() returns uuid
language sql stable
as $$
    select coalesce(nullif(current_setting('request.jwt.claim.sub', true), ''),
                    (nullif(current_setting('request.jwt.claims', true), '')::jsonb ->> 'sub'))::uuid
$$;

create function auth.role() returns text
language sql stable
as $$
    select coalesce(nullif(current_setting('request.jwt.claim.role', true), ''),
                    (nullif(current_setting('request.jwt.claims', true), '')::jsonb ->> 'role'))::text
$$;

create function auth.email() returns text
language sql stable
as $$
    select coalesce(nullif(current_setting('request.jwt.claim.email', true), ''),
                    (nullif(current_setting('request.jwt.claims', true), '')::jsonb ->> 'email'))::text
$$;

alter function auth.jwt() owner to supabase_auth_admin;
alter function auth.uid() owner to supabase_auth_admin;
alter function auth.role() owner to supabase_auth_admin;
alter function auth.email() owner to supabase_auth_admin;
grant execute on function auth.jwt(), auth.uid(), auth.role(), auth.email()
    to postgres, anon, authenticated, service_role;

-- --- storage: the storage server's schema, owned by its admin role ----------------------------
create schema storage authorization supabase_admin;
grant usage on schema storage to postgres, anon, authenticated, service_role;
grant all on schema storage to supabase_storage_admin;

create type storage.buckettype as enum ('STANDARD', 'ANALYTICS');

create table storage.buckets (
    id text not null primary key,
    name text not null,
    owner uuid,
    created_at timestamptz default now(),
    updated_at timestamptz default now(),
    public boolean default false,
    avif_autodetection boolean default false,
    file_size_limit bigint,
    allowed_mime_types text[],
    owner_id text,
    type storage.buckettype not null default 'STANDARD'
);
create unique index bname on storage.buckets (name);

create table storage.objects (
    id uuid not null default gen_random_uuid() primary key,
    bucket_id text references storage.buckets (id),
    name text,
    owner uuid,
    created_at timestamptz default now(),
    updated_at timestamptz default now(),
    last_accessed_at timestamptz default now(),
    metadata jsonb,
    path_tokens text[] generated always as (string_to_array(name, '/')) stored,
    version text,
    owner_id text,
    user_metadata jsonb,
    level integer
);
create unique index bucketid_objname on storage.objects (bucket_id, name);
create index name_prefix_search on storage.objects (name text_pattern_ops);

create table storage.migrations (
    id integer primary key,
    name varchar(100) not null unique,
    hash varchar(40) not null,
    executed_at timestamp default current_timestamp
);

create function storage.update_updated_at_column() returns trigger
language plpgsql
as $$
begin
    new.updated_at = now();
    return new;
end
$$;
create trigger update_objects_updated_at before update on storage.objects
    for each row execute function storage.update_updated_at_column();

-- Objects and buckets go through the storage interface, which deletes the files with the rows.
create function storage.protect_delete() returns trigger
language plpgsql
as $$
begin
    if coalesce(current_setting('storage.allow_delete_query', true), '') <> 'true' then
        raise exception 'Direct deletion from storage tables is not allowed. Use the Storage API instead.'
            using errcode = '42501';
    end if;
    return null;
end
$$;
create trigger protect_buckets_delete before delete on storage.buckets
    for each statement execute function storage.protect_delete();
create trigger protect_objects_delete before delete on storage.objects
    for each statement execute function storage.protect_delete();

alter table storage.buckets owner to supabase_storage_admin;
alter table storage.objects owner to supabase_storage_admin;
alter table storage.migrations owner to supabase_storage_admin;
alter function storage.update_updated_at_column() owner to supabase_storage_admin;
alter function storage.protect_delete() owner to supabase_storage_admin;
alter table storage.buckets enable row level security;
alter table storage.objects enable row level security;
alter table storage.migrations enable row level security;
grant all on storage.buckets, storage.objects to anon, authenticated, service_role;
grant all on storage.buckets, storage.objects to postgres with grant option;

-- The storage helper functions the documentation offers for policies.
create function storage.foldername(name text) returns text[]
language plpgsql immutable
as $$
declare
    parts text[];
begin
    select string_to_array(name, '/') into parts;
    return parts[1:array_length(parts, 1) - 1];
end
$$;

create function storage.filename(name text) returns text
language plpgsql immutable
as $$
declare
    parts text[];
begin
    select string_to_array(name, '/') into parts;
    return parts[array_length(parts, 1)];
end
$$;

create function storage.extension(name text) returns text
language plpgsql immutable
as $$
declare
    parts text[];
begin
    select string_to_array(name, '/') into parts;
    return reverse(split_part(reverse(parts[array_length(parts, 1)]), '.', 1));
end
$$;

alter function storage.foldername(text) owner to supabase_storage_admin;
alter function storage.filename(text) owner to supabase_storage_admin;
alter function storage.extension(text) owner to supabase_storage_admin;
grant execute on function storage.foldername(text), storage.filename(text), storage.extension(text)
    to postgres, anon, authenticated, service_role;

-- --- realtime: its schema and the publication it reads ----------------------------------------
create schema realtime authorization supabase_admin;
grant usage on schema realtime to postgres, anon, authenticated, service_role;
create table realtime.messages (
    topic text not null,
    extension text not null,
    payload jsonb,
    event text,
    private boolean default false,
    updated_at timestamp not null default now(),
    inserted_at timestamp not null default now(),
    id uuid not null default gen_random_uuid(),
    primary key (id, inserted_at)
);
alter table realtime.messages owner to supabase_realtime_admin;
alter table realtime.messages enable row level security;
grant select, insert, update on realtime.messages to postgres, anon, authenticated, service_role;

create publication supabase_realtime;
alter publication supabase_realtime owner to postgres;

-- --- the policy-granting rule ------------------------------------------------------------------
-- The service lets postgres create, change and drop policies on storage.buckets and storage.objects,
-- whose owner it is not, and on nothing else of the platform's. Stood in for here: for exactly such a
-- statement, sent by postgres, the statement runs with postgres a member of the storage admin role,
-- and the membership ends with the statement. Anything else keeps the plain owner check (42501).
create schema model_platform authorization supabase_admin;
revoke all on schema model_platform from public;

create function model_platform.policy_grant_start() returns event_trigger
language plpgsql security definer set search_path = pg_catalog
as $$
begin
    if session_user::text = 'postgres'
       and current_query() ~* '^\s*(create|alter|drop)\s+policy\s+(if\s+exists\s+)?("[^"]+"|[a-z_][a-z0-9_$]*)\s+on\s+"?storage"?\s*\.\s*"?(objects|buckets)"?(\s|;|$)' then
        grant supabase_storage_admin to postgres;
        perform set_config('model_platform.policy_grant', 'on', true);
    end if;
end
$$;

create function model_platform.policy_grant_end() returns event_trigger
language plpgsql security definer set search_path = pg_catalog
as $$
declare
    command record;
begin
    if current_setting('model_platform.policy_grant', true) = 'on' then
        perform set_config('model_platform.policy_grant', '', true);
        revoke supabase_storage_admin from postgres;
        for command in select * from pg_event_trigger_ddl_commands() loop
            if command.object_type <> 'policy' or command.object_identity !~ ' on storage\.(objects|buckets)$' then
                raise exception 'the policy-granting rule covers policies on storage.objects and storage.buckets only, not %',
                    command.object_identity using errcode = '42501';
            end if;
        end loop;
    end if;
end
$$;
revoke all on function model_platform.policy_grant_start(), model_platform.policy_grant_end() from public;

create event trigger model_policy_grant_start on ddl_command_start
    when tag in ('CREATE POLICY', 'ALTER POLICY', 'DROP POLICY')
    execute function model_platform.policy_grant_start();
create event trigger model_policy_grant_end on ddl_command_end
    when tag in ('CREATE POLICY', 'ALTER POLICY', 'DROP POLICY')
    execute function model_platform.policy_grant_end();
