-- The administrators' account functions decide on the verified caller of the request (auth.uid(),
-- from the token the gateway checked), never on an argument; and no client role may call them in
-- the database. The gateway runs a server function that only the service role may execute as that
-- role, with the caller's claims, as a hosted function holding the service key would.

-- True when the request's verified caller is a live administrator account.
create function app_private.caller_is_admin() returns boolean
language sql stable security definer set search_path = ''
as $$
    select coalesce(auth.jwt() ->> 'role', '') = 'authenticated'
       and exists (select from public.users_auth u
                    where u.id = auth.uid() and u.is_admin
                      and u.deleted_at is null and upper(u.status) <> 'DELETED')
$$;
revoke execute on function app_private.caller_is_admin() from public;
grant execute on function app_private.caller_is_admin() to service_role;

-- Every account, newest first. The caller must be an administrator; the body and the claims
-- argument are not read.
create or replace function functions."admin-list-users"(body jsonb, claims jsonb) returns jsonb
language plpgsql stable security definer set search_path = ''
as $$
begin
    if not app_private.caller_is_admin() then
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
revoke execute on function functions."admin-list-users"(jsonb, jsonb) from anon, authenticated;
grant execute on function functions."admin-list-users"(jsonb, jsonb) to service_role;

-- Restores a deleted account: its sign-in user gets the new address (confirmed, as the
-- administrator vouches for it) and the password exactly as sent, and the account row is live
-- again. Links mailed before stop working. Nothing of the body is written anywhere but there.
create or replace function functions."account-restore"(body jsonb, claims jsonb) returns jsonb
language plpgsql volatile security definer set search_path = ''
as $$
declare
    v_id uuid;
    v_email text;
    v_password text;
    a public.users_auth;
begin
    if not app_private.caller_is_admin() then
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
revoke execute on function functions."account-restore"(jsonb, jsonb) from anon, authenticated;
grant execute on function functions."account-restore"(jsonb, jsonb) to service_role;

drop function app_private.claims_admin(jsonb);
