-- The administrators' account tools: the list of every account, the address an account had when
-- it was deleted, and the restore of a deleted account with a new address and password.

-- The address an account had at its deletion, for the administrators who restore it. It is written
-- by the server alone: a member's own write keeps the stored value, and a live row holds none.
alter table public.users_auth add column real_email text check (char_length(real_email) <= 320);

create function app_private.keep_real_email() returns trigger
language plpgsql
as $$
declare
    was_deleted boolean := tg_op = 'UPDATE' and (old.deleted_at is not null or upper(old.status) = 'DELETED');
    is_deleted boolean := new.deleted_at is not null or upper(new.status) = 'DELETED';
begin
    if not app_private.is_privileged() then
        new.real_email := case when tg_op = 'UPDATE' then old.real_email end;
    end if;
    if is_deleted and not was_deleted then
        new.real_email := nullif(new.email, '');
        -- Only a row without an address asks the auth user for it.
        if new.real_email is null then
            new.real_email := app_private.auth_email(new.id);
        end if;
    elsif not is_deleted then
        new.real_email := null;
    end if;
    return new;
end
$$;
-- The service role marks accounts deleted too.
grant execute on function app_private.auth_email(uuid) to service_role;
-- Named to run after the guards (triggers fire by name), on the status they leave.
create trigger keep_real_email before insert or update on public.users_auth
    for each row execute function app_private.keep_real_email();

update public.users_auth set real_email = coalesce(nullif(email, ''), app_private.auth_email(id))
 where (deleted_at is not null or upper(status) = 'DELETED') and real_email is null;

-- True when the verified claims name a live administrator account.
create function app_private.claims_admin(claims jsonb) returns boolean
language sql stable security definer set search_path = ''
as $$
    select claims ->> 'role' = 'authenticated'
       and coalesce(claims ->> 'sub', '') ~* '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$'
       and exists (select from public.users_auth u
                    where u.id = (claims ->> 'sub')::uuid and u.is_admin
                      and u.deleted_at is null and upper(u.status) <> 'DELETED')
$$;
revoke execute on function app_private.claims_admin(jsonb) from public;

-- Every account, newest first. The caller must be an administrator; the body is not read.
create function functions."admin-list-users"(body jsonb, claims jsonb) returns jsonb
language plpgsql stable security definer set search_path = ''
as $$
begin
    if not app_private.claims_admin(claims) then
        return jsonb_build_object('status', 403,
                                  'body', jsonb_build_object('ok', false, 'error', 'Administrator access required.'));
    end if;
    return jsonb_build_object('status', 200, 'body', jsonb_build_object('ok', true, 'users', coalesce(
        (select jsonb_agg(jsonb_build_object('id', u.id, 'email', u.email, 'first_name', u.first_name,
                                             'last_name', u.last_name, 'membership_status', u.membership_status,
                                             'is_admin', u.is_admin, 'created_at', u.created_at)
                          order by u.created_at desc, u.id)
           from public.users_auth u), '[]'::jsonb)));
end
$$;
revoke execute on function functions."admin-list-users"(jsonb, jsonb) from public;
grant execute on function functions."admin-list-users"(jsonb, jsonb) to authenticated;

-- Restores a deleted account: its sign-in user gets the new address (confirmed, as the
-- administrator vouches for it) and the password exactly as sent, and the account row is live
-- again. Links mailed before stop working. Nothing of the body is written anywhere but there.
create function functions."account-restore"(body jsonb, claims jsonb) returns jsonb
language plpgsql volatile security definer set search_path = ''
as $$
declare
    v_id uuid;
    v_email text;
    v_password text;
    a public.users_auth;
begin
    if not app_private.claims_admin(claims) then
        return jsonb_build_object('status', 403,
                                  'body', jsonb_build_object('ok', false, 'error', 'Administrator access required.'));
    end if;
    if body is null or jsonb_typeof(body) <> 'object' then
        return jsonb_build_object('status', 400, 'body', jsonb_build_object('ok', false, 'error',
            'The body must be an object with user_auth_id, new_email and new_password.'));
    end if;
    if jsonb_typeof(body -> 'user_auth_id') is distinct from 'string'
       or (body ->> 'user_auth_id') !~* '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$' then
        return jsonb_build_object('status', 400,
                                  'body', jsonb_build_object('ok', false, 'error', 'user_auth_id must be an account id.'));
    end if;
    v_id := (body ->> 'user_auth_id')::uuid;
    if jsonb_typeof(body -> 'new_email') is distinct from 'string' then
        return jsonb_build_object('status', 400, 'body', jsonb_build_object('ok', false, 'error', 'Invalid email address.'));
    end if;
    v_email := lower(trim(body ->> 'new_email'));
    if not auth.valid_email(v_email) then
        return jsonb_build_object('status', 400, 'body', jsonb_build_object('ok', false, 'error', 'Invalid email address.'));
    end if;
    if jsonb_typeof(body -> 'new_password') is distinct from 'string'
       or char_length(body ->> 'new_password') < 8 then
        return jsonb_build_object('status', 400, 'body', jsonb_build_object('ok', false, 'error',
            'The password must have at least 8 characters.'));
    end if;
    v_password := body ->> 'new_password';
    if octet_length(v_password) > 72 then
        return jsonb_build_object('status', 400, 'body', jsonb_build_object('ok', false, 'error',
            'The password may have at most 72 bytes.'));
    end if;

    select * into a from public.users_auth where id = v_id for update;
    if a.id is null then
        return jsonb_build_object('status', 404, 'body', jsonb_build_object('ok', false, 'error', 'Account not found.'));
    end if;
    if a.deleted_at is null and upper(a.status) <> 'DELETED' then
        return jsonb_build_object('status', 409,
                                  'body', jsonb_build_object('ok', false, 'error', 'The account is not deleted.'));
    end if;
    if exists (select from auth.users where lower(email) = v_email and id <> v_id) then
        return jsonb_build_object('status', 409, 'body', jsonb_build_object('ok', false, 'error',
            'A user with this email address has already been registered.'));
    end if;

    update auth.users
       set email = v_email, email_confirmed_at = coalesce(email_confirmed_at, now()),
           encrypted_password = extensions.crypt(v_password, extensions.gen_salt('bf', 10)),
           email_change = null, email_change_sent_at = null, updated_at = now()
     where id = v_id;
    update auth.one_time_tokens set used_at = now() where user_id = v_id and used_at is null;
    update public.users_auth set status = 'ACTIVE', deleted_at = null, email = v_email, updated_at = now()
     where id = v_id;
    return jsonb_build_object('status', 200, 'body', jsonb_build_object('ok', true));
end
$$;
revoke execute on function functions."account-restore"(jsonb, jsonb) from public;
grant execute on function functions."account-restore"(jsonb, jsonb) to authenticated;
