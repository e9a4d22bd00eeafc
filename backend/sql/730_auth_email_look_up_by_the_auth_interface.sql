-- The look-up of an account's sign-in address in two parts, so that the hosted service can serve it:
-- the app's part (the checks, the limits, the address) and the proof of the password, which only the
-- local back end can make in SQL. On the hosted service the function proves the password with the
-- auth interface's own password sign-in instead.

-- The claims the database verified for the caller's token: a caller's check before a function of the
-- hosted runtime works for it with the service key.
create function public.verified_claims() returns jsonb
language sql stable
set search_path = ''
as $$
    select coalesce(auth.jwt(), '{}'::jsonb)
$$;
revoke execute on function public.verified_claims() from public;
grant execute on function public.verified_claims() to anon, authenticated, service_role;

-- The look-up without the proof: the final answer, or {"prove": address} when the address the caller
-- named has another sign-in address, which the caller may learn only by proving its password.
-- Only the service role may call it; it counts the caller's tries as the look-up always did.
create function public.auth_email_to_prove(p_body jsonb) returns jsonb
language plpgsql volatile security definer set search_path = ''
as $$
declare
    v_email text := lower(trim(coalesce(p_body ->> 'email', '')));
    v_password text := p_body ->> 'password';
    v_address text := app_private.caller_address();
    v_auth_email text;
begin
    if not app_private.valid_email(v_email) then
        return app_private.sign_in_refusal(400, 'A valid email is required');
    end if;
    if jsonb_typeof(p_body -> 'password') is distinct from 'string' or v_password = ''
       or octet_length(v_password) > 72 then
        return app_private.sign_in_refusal(400, 'The password is required');
    end if;
    if not app_private.within_limit('auth-email:address:' || v_address, 300, interval '10 minutes')
       or not app_private.within_limit('auth-email:' || v_address || ':' || v_email, 5, interval '10 minutes') then
        return app_private.too_many_requests();
    end if;
    select lower(u.email) into v_auth_email
      from public.users_auth a join auth.users u on u.id = a.id
     where a.email = v_email and a.deleted_at is null and upper(a.status) <> 'DELETED'
       and lower(u.email) <> v_email and u.email_confirmed_at is not null
     limit 1;
    if v_auth_email is null then
        return app_private.sign_in_answer(200, jsonb_build_object('found', false));
    end if;
    return jsonb_build_object('prove', v_auth_email);
end
$$;
revoke execute on function public.auth_email_to_prove(jsonb) from public;
grant execute on function public.auth_email_to_prove(jsonb) to service_role;

-- The local back end proves the password in SQL, against its own auth tables.
create or replace function functions.get_auth_email_by_real_email(body jsonb, claims jsonb) returns jsonb
language plpgsql volatile security definer set search_path = ''
as $$
declare
    v_answer jsonb := public.auth_email_to_prove(body);
    v_hash text;
begin
    if v_answer ->> 'prove' is null then
        return v_answer;
    end if;
    select u.encrypted_password into v_hash from auth.users u where lower(u.email) = v_answer ->> 'prove' limit 1;
    if v_hash is null or extensions.crypt(body ->> 'password', v_hash) <> v_hash then
        return app_private.sign_in_answer(200, jsonb_build_object('found', false));
    end if;
    return app_private.sign_in_answer(200, jsonb_build_object('found', true, 'auth_email', v_answer ->> 'prove'));
end
$$;
