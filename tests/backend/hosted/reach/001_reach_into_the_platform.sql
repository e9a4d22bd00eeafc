-- A local platform stand-in with more than the hosted service documents, and app functions that
-- use it: the bundle must refuse both.
do $$
begin
    if not exists (select from pg_roles where rolname = 'authenticated') then
        create role authenticated nologin noinherit;
    end if;
end
$$;
create schema auth;
create table auth.users (id uuid primary key, email text, encrypted_password text);
create table auth.sessions (id uuid primary key, user_id uuid references auth.users (id));

create function public.open_sessions() returns bigint
language plpgsql
as $$
begin
    return (select count(*) from auth.sessions);
end
$$;

create function public.password_of(p_id uuid) returns text
language sql
as $$
    select encrypted_password from auth.users where id = p_id
$$;
grant execute on function public.open_sessions(), public.password_of(uuid) to authenticated;
