-- A device's sign-in with its device token, in the app's part and the sign-in service's: the app
-- proves the device, checks the account and turns the device token over; the session is the sign-in
-- service's. The local back end opens it in its own auth tables; on the hosted service the function
-- gets it through the admin interface (a magic link made with POST /auth/v1/admin/generate_link, which
-- sends no mail, exchanged at once with POST /auth/v1/verify).

-- The final answer, or {"open_session": {user_id, email}, device_token, member_id}. Only the service
-- role may call it; it counts the caller's tries as the sign-in always did.
create function public.device_session_to_open(p_body jsonb) returns jsonb
language plpgsql volatile security definer set search_path = ''
as $$
declare
    v_member text := trim(coalesce(p_body ->> 'member_id', ''));
    v_address text := app_private.caller_address();
    v_failed text;
    v_email text;
    v_banned timestamptz;
    d public.device_sign_ins;
    a public.users_auth;
begin
    if v_member = '' then
        return app_private.sign_in_refusal(400, 'member_id is required', 'Missing member_id');
    end if;
    v_failed := 'get-user-token:failed:' || v_address || ':' || v_member;
    if not app_private.within_limit('get-user-token:address:' || v_address, 600, interval '1 minute')
       or app_private.limit_reached(v_failed, 10, interval '10 minutes') then
        return app_private.too_many_requests();
    end if;
    d := app_private.proven_device(v_member, p_body ->> 'device_token');
    if d.token_hash is null then
        perform app_private.within_limit(v_failed, 10, interval '10 minutes');
        return app_private.sign_in_refusal(401, 'This device cannot sign in for the member',
                                           'Sign in with your e-mail and password.');
    end if;
    select u.email, u.banned_until into v_email, v_banned from auth.users u where u.id = d.user_id;
    if v_banned is not null and v_banned > now() then
        return app_private.sign_in_refusal(401, 'This device cannot sign in for the member',
                                           'Sign in with your e-mail and password.');
    end if;
    select * into a from public.users_auth where id = d.user_id;
    if a.id is not null and (a.deleted_at is not null or upper(a.status) = 'DELETED') then
        update public.device_sign_ins set revoked_at = now() where user_id = d.user_id and revoked_at is null;
        return app_private.sign_in_answer(403, jsonb_build_object(
            'code', 'ACCOUNT_DELETED', 'error', 'Account deleted',
            'userMessage', 'This account has been deleted. Please register again.'));
    end if;
    if a.id is null or a.member_id <> v_member then
        return app_private.sign_in_refusal(404, 'User not found');
    end if;
    update public.device_sign_ins set revoked_at = now() where token_hash = d.token_hash;
    return jsonb_build_object('open_session', jsonb_build_object('user_id', d.user_id, 'email', v_email),
                              'device_token', app_private.issue_device_token(d.user_id, v_member),
                              'member_id', v_member);
end
$$;
revoke execute on function public.device_session_to_open(jsonb) from public;
grant execute on function public.device_session_to_open(jsonb) to service_role;

-- The local back end opens the session in its own auth tables.
create or replace function functions.get_user_token(body jsonb, claims jsonb) returns jsonb
language plpgsql volatile security definer set search_path = ''
as $$
declare
    v_answer jsonb := public.device_session_to_open(body);
    u auth.users;
    v_session jsonb;
begin
    if v_answer -> 'open_session' is null then
        return v_answer;
    end if;
    select * into u from auth.users where id = (v_answer -> 'open_session' ->> 'user_id')::uuid;
    v_session := auth.open_session(u, 'password');
    return app_private.sign_in_answer(200, jsonb_build_object(
        'refresh_token', v_session ->> 'refresh_token',
        'device_token', v_answer ->> 'device_token',
        'member_id', v_answer ->> 'member_id'));
end
$$;

-- The local sign-in service makes magic links as the hosted one documents them: for an existing
-- user, without a mail, exchanged at POST /auth/v1/verify with the type magiclink.
create or replace function auth.admin_generate_link(p_type text, p_email text, p_link_base text, p_redirect_to text)
returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
    u auth.users;
    v_kind text := case p_type when 'recovery' then 'recovery' when 'signup' then 'signup' when 'magiclink' then 'signup' end;
    v_token text;
begin
    if v_kind is null then
        return auth.problem(400, 'validation_failed', 'Unsupported link type');
    end if;
    select * into u from auth.users where lower(email) = lower(trim(p_email));
    if not found then
        return auth.problem(404, 'user_not_found', 'User not found');
    end if;
    if p_type = 'magiclink' then
        v_token := auth.new_token();
        insert into auth.one_time_tokens (token_hash, user_id, kind, email, expires_at)
        values (auth.token_hash(v_token), u.id, v_kind, u.email, now() + interval '1 hour');
    else
        v_token := auth.send_link(u, v_kind, p_link_base, p_redirect_to);
    end if;
    return jsonb_build_object('user', auth.user_json(u), 'properties', jsonb_build_object(
        'action_link', p_link_base || '/auth/v1/verify?token=' || v_token || '&type=' || p_type
                       || coalesce('&redirect_to=' || nullif(p_redirect_to, ''), ''),
        'hashed_token', v_token, 'verification_type', p_type, 'email_otp', ''));
end
$$;
