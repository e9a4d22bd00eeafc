-- The account row of each user and the community profile.

create table public.users_auth (
    id uuid primary key references auth.users (id) on delete cascade,
    member_id text not null unique,
    email text,
    first_name text,
    last_name text,
    bio text check (char_length(bio) <= 2000),
    avatar_url text,
    is_admin boolean not null default false,
    status text not null default 'ACTIVE',
    deleted_at timestamptz,
    created_at timestamptz not null default now(),
    updated_at timestamptz not null default now(),
    referred_by_code text,
    referred_by_user_id uuid references public.users_auth (id) on delete set null
);

create function app_private.default_member_id(user_id uuid) returns text
language sql immutable
as $$
    select 'mem_' || left(user_id::text, 8)
$$;

create function app_private.auth_email(user_id uuid) returns text
language sql stable security definer set search_path = ''
as $$
    select lower(trim(email)) from auth.users where id = user_id
$$;
revoke execute on function app_private.auth_email(uuid) from public;
grant execute on function app_private.auth_email(uuid) to authenticated;

-- Clients may write their names and bio; the rest of the row belongs to the server. Instead of
-- refusing a write that also carries protected columns, their values are replaced, so the
-- client's self-healing upserts still work and can change nothing they must not.
create function app_private.guard_users_auth() returns trigger
language plpgsql
as $$
begin
    if app_private.is_privileged() then
        new.member_id := coalesce(new.member_id, app_private.default_member_id(new.id));
        return new;
    end if;
    if tg_op = 'INSERT' then
        new.member_id := app_private.default_member_id(new.id);
        new.email := app_private.auth_email(new.id);
        new.is_admin := false;
        new.status := 'ACTIVE';
        new.deleted_at := null;
        new.avatar_url := null;
        new.referred_by_code := null;
        new.referred_by_user_id := null;
        new.created_at := now();
    else
        new.id := old.id;
        new.member_id := old.member_id;
        new.email := old.email;
        new.is_admin := old.is_admin;
        new.status := old.status;
        new.deleted_at := old.deleted_at;
        new.avatar_url := old.avatar_url;
        new.referred_by_code := old.referred_by_code;
        new.referred_by_user_id := old.referred_by_user_id;
        new.created_at := old.created_at;
    end if;
    new.first_name := nullif(trim(new.first_name), '');
    new.last_name := nullif(trim(new.last_name), '');
    new.updated_at := now();
    return new;
end
$$;
create trigger guard_users_auth before insert or update on public.users_auth
    for each row execute function app_private.guard_users_auth();

-- Every new authentication user gets an account row with a server-made member id.
create function app_private.create_account_row() returns trigger
language plpgsql security definer set search_path = ''
as $$
begin
    insert into public.users_auth (id, member_id, email, first_name, last_name)
    values (new.id, app_private.default_member_id(new.id), lower(trim(new.email)),
            nullif(trim(new.raw_user_meta_data ->> 'first_name'), ''),
            nullif(trim(new.raw_user_meta_data ->> 'last_name'), ''))
    on conflict (id) do nothing;
    return new;
end
$$;
create trigger create_account_row after insert on auth.users
    for each row execute function app_private.create_account_row();

create function app_private.follow_auth_email() returns trigger
language plpgsql security definer set search_path = ''
as $$
begin
    update public.users_auth set email = lower(trim(new.email)), updated_at = now() where id = new.id;
    return new;
end
$$;
create trigger follow_auth_email after update of email on auth.users
    for each row when (old.email is distinct from new.email) execute function app_private.follow_auth_email();

grant select, insert, update on public.users_auth to authenticated;

create policy users_auth_select_own on public.users_auth for select to authenticated
    using (id = (select auth.uid()));
create policy users_auth_insert_own on public.users_auth for insert to authenticated
    with check (id = (select auth.uid()));
create policy users_auth_update_own on public.users_auth for update to authenticated
    using (id = (select auth.uid())) with check (id = (select auth.uid()));

create function app_private.is_admin() returns boolean
language sql stable security definer set search_path = ''
as $$
    select coalesce((select is_admin from public.users_auth where id = auth.uid() and deleted_at is null), false)
$$;
grant execute on function app_private.is_admin() to anon, authenticated, service_role;

create table public.user_profiles (
    user_id uuid primary key references public.users_auth (id) on delete cascade,
    nickname text check (char_length(nickname) <= 40),
    visibility boolean not null default true,
    created_at timestamptz not null default now(),
    updated_at timestamptz not null default now()
);

grant select, insert, update on public.user_profiles to authenticated;

create policy user_profiles_select_own on public.user_profiles for select to authenticated
    using (user_id = (select auth.uid()));
create policy user_profiles_insert_own on public.user_profiles for insert to authenticated
    with check (user_id = (select auth.uid()));
create policy user_profiles_update_own on public.user_profiles for update to authenticated
    using (user_id = (select auth.uid())) with check (user_id = (select auth.uid()));

-- Creates the caller's profile row when it is missing.
create function public.ensure_profile() returns void
language plpgsql security definer set search_path = ''
as $$
begin
    if auth.uid() is null then
        raise exception 'not signed in' using errcode = '42501';
    end if;
    insert into public.user_profiles (user_id) values (auth.uid()) on conflict (user_id) do nothing;
end
$$;
grant execute on function public.ensure_profile() to authenticated;

-- The number of members, without letting anyone read the account table.
create function public.get_total_users_count() returns integer
language sql stable security definer set search_path = ''
as $$
    select count(*)::integer from public.users_auth where deleted_at is null and upper(status) <> 'DELETED'
$$;
grant execute on function public.get_total_users_count() to anon, authenticated;
