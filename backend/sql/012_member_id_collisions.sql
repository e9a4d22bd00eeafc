-- "mem_" and the first 8 characters of the user id collide once members number in the tens of
-- thousands, and the sign-up of the second one would fail. The short form stays the rule; a
-- taken one is lengthened with further characters of the id until it is free.

create function app_private.free_member_id(user_id uuid) returns text
language plpgsql stable security definer set search_path = ''
as $$
declare
    digits text := replace(user_id::text, '-', '');
    candidate text;
begin
    foreach candidate in array array['mem_' || left(user_id::text, 8), 'mem_' || left(digits, 12),
                                     'mem_' || left(digits, 16), 'mem_' || digits] loop
        if not exists (select 1 from public.users_auth where member_id = candidate and id <> user_id) then
            return candidate;
        end if;
    end loop;
    return 'mem_' || digits;
end
$$;
revoke execute on function app_private.free_member_id(uuid) from public;
grant execute on function app_private.free_member_id(uuid) to anon, authenticated, service_role;

create or replace function app_private.create_account_row() returns trigger
language plpgsql security definer set search_path = ''
as $$
begin
    insert into public.users_auth (id, member_id, email, first_name, last_name)
    values (new.id, app_private.free_member_id(new.id), lower(trim(new.email)),
            nullif(trim(new.raw_user_meta_data ->> 'first_name'), ''),
            nullif(trim(new.raw_user_meta_data ->> 'last_name'), ''))
    on conflict (id) do nothing;
    return new;
end
$$;

create or replace function app_private.guard_users_auth() returns trigger
language plpgsql
as $$
begin
    if app_private.is_privileged() then
        new.member_id := coalesce(new.member_id, app_private.free_member_id(new.id));
        return new;
    end if;
    if tg_op = 'INSERT' then
        new.member_id := app_private.free_member_id(new.id);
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
