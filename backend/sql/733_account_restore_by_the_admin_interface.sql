-- An administrator's restore of a deleted account, in the app's part and the sign-in service's: the
-- app checks the caller and the request and names the account's new address; the local back end
-- changes the sign-in account in its own auth tables, the hosted service through its admin interface
-- (PUT /auth/v1/admin/users/<id>). The account row then comes back under the new address.

-- The final answer, or {"restore": {id, email}}. Only the service role may call it, with the claims
-- the database verified for the caller.
create function public.account_to_restore(p_body jsonb, p_claims jsonb) returns jsonb
language plpgsql volatile security definer set search_path = ''
as $$
declare
    v_id uuid;
    v_email text;
    v_password text;
    a public.users_auth;
begin
    perform set_config('request.jwt.claims', coalesce(p_claims, '{}'::jsonb)::text, true),
            set_config('request.jwt.claim.sub', coalesce(p_claims ->> 'sub', ''), true),
            set_config('request.jwt.claim.role', coalesce(p_claims ->> 'role', ''), true);
    if not app_private.caller_is_admin() then
        return jsonb_build_object('status', 403,
                                  'body', jsonb_build_object('ok', false, 'error', 'Administrator access required.'));
    end if;
    if p_body is null or jsonb_typeof(p_body) <> 'object' then
        return jsonb_build_object('status', 400, 'body', jsonb_build_object('ok', false, 'error',
            'The body must be an object with user_auth_id, new_email and new_password.'));
    end if;
    if jsonb_typeof(p_body -> 'user_auth_id') is distinct from 'string'
       or (p_body ->> 'user_auth_id') !~* '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$' then
        return jsonb_build_object('status', 400,
                                  'body', jsonb_build_object('ok', false, 'error', 'user_auth_id must be an account id.'));
    end if;
    v_id := (p_body ->> 'user_auth_id')::uuid;
    if jsonb_typeof(p_body -> 'new_email') is distinct from 'string' then
        return jsonb_build_object('status', 400, 'body', jsonb_build_object('ok', false, 'error', 'Invalid email address.'));
    end if;
    v_email := lower(trim(p_body ->> 'new_email'));
    if not app_private.valid_email(v_email) then
        return jsonb_build_object('status', 400, 'body', jsonb_build_object('ok', false, 'error', 'Invalid email address.'));
    end if;
    if jsonb_typeof(p_body -> 'new_password') is distinct from 'string'
       or char_length(p_body ->> 'new_password') < 8 then
        return jsonb_build_object('status', 400, 'body', jsonb_build_object('ok', false, 'error',
            'The password must have at least 8 characters.'));
    end if;
    v_password := p_body ->> 'new_password';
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
        return public.account_address_taken();
    end if;
    return jsonb_build_object('restore', jsonb_build_object('id', v_id, 'email', v_email));
end
$$;
revoke execute on function public.account_to_restore(jsonb, jsonb) from public;
grant execute on function public.account_to_restore(jsonb, jsonb) to service_role;

create function public.account_address_taken() returns jsonb
language sql immutable set search_path = ''
as $$
    select jsonb_build_object('status', 409, 'body', jsonb_build_object('ok', false, 'error',
        'A user with this email address has already been registered.'))
$$;
revoke execute on function public.account_address_taken() from public;
grant execute on function public.account_address_taken() to service_role;

-- The restored account's row, live again under its new address; the answer the restore gives.
create function public.account_restored(p_user uuid, p_email text) returns jsonb
language plpgsql volatile security definer set search_path = ''
as $$
begin
    update public.users_auth set status = 'ACTIVE', deleted_at = null, email = lower(trim(p_email)), updated_at = now()
     where id = p_user;
    return jsonb_build_object('status', 200, 'body', jsonb_build_object('ok', true));
end
$$;
revoke execute on function public.account_restored(uuid, text) from public;
grant execute on function public.account_restored(uuid, text) to service_role;

-- The local back end changes the sign-in account in its own auth tables.
create or replace function functions."account-restore"(body jsonb, claims jsonb) returns jsonb
language plpgsql volatile security definer set search_path = ''
as $$
declare
    v_answer jsonb := public.account_to_restore(body, claims);
    v_id uuid := (v_answer -> 'restore' ->> 'id')::uuid;
    v_email text := v_answer -> 'restore' ->> 'email';
begin
    if v_id is null then
        return v_answer;
    end if;
    update auth.users
       set email = v_email, email_confirmed_at = coalesce(email_confirmed_at, now()),
           encrypted_password = extensions.crypt(body ->> 'new_password', extensions.gen_salt('bf', 10)),
           email_change = null, email_change_sent_at = null, updated_at = now()
     where id = v_id;
    update auth.one_time_tokens set used_at = now() where user_id = v_id and used_at is null;
    return public.account_restored(v_id, v_email);
end
$$;
