-- The password reset by a mailed code, for the hosted service, where the code is the sign-in
-- service's own: "generate" asks it to mail its recovery code (POST /auth/v1/recover, with a mail
-- template that shows the code), and the code is proven at POST /auth/v1/verify (type recovery), which
-- answers a recovery session. As the service spends its code on that proof, the first proof keeps the
-- code's salted hash and the session here for the reset that follows, with the same limits as the
-- local codes: 15 minutes and 5 wrong guesses. The local back end keeps its own codes
-- (functions.password_reset_otp).

alter table app_private.password_reset_codes add column session_token text;

-- The final answer, or what the function asks the sign-in service next: {"recover": email} to mail a
-- code, {"verify": {user_id, email}} to prove one, or {"proven": {id, user_id, session_token}} once the
-- code matches a proof kept here (and, for a reset, the new password meets the rules).
-- Only the service role may call it.
create function public.password_reset_step(p_body jsonb) returns jsonb
language plpgsql volatile security definer set search_path = ''
as $$
declare
    action text := coalesce(p_body ->> 'action', '');
    v_email text := lower(trim(coalesce(p_body ->> 'email', '')));
    v_code text := trim(coalesce(p_body ->> 'otp_code', ''));
    v_password text := p_body ->> 'new_password';
    v_user uuid;
    c app_private.password_reset_codes;
    refused constant jsonb := jsonb_build_object(
        'success', false, 'code', 'INVALID_CODE', 'error', 'Invalid or expired verification code',
        'userMessage', 'Invalid or expired verification code. Check the code or request a new one.');
begin
    if action not in ('generate', 'verify', 'reset') then
        return app_private.reset_answer(400, jsonb_build_object('success', false, 'error', 'Unknown action'));
    end if;
    if not app_private.valid_email(v_email) then
        return app_private.reset_answer(400, jsonb_build_object(
            'success', false, 'error', 'Invalid email address', 'userMessage', 'Invalid email address.'));
    end if;
    select u.id into v_user from auth.users u where lower(u.email) = v_email;
    if v_user is not null and exists (select from public.users_auth a where a.id = v_user
                                         and (a.deleted_at is not null or upper(a.status) = 'DELETED')) then
        v_user := null;
    end if;

    if action = 'generate' then
        if not app_private.within_limit('reset_code:email:' || v_email, 5, interval '15 minutes')
           or not app_private.within_limit('reset_code:address:' || app_private.caller_address(), 600, interval '10 minutes') then
            return app_private.reset_answer(429, jsonb_build_object(
                'success', false, 'error', 'Too many code requests. Wait a few minutes and try again.'));
        end if;
        if v_user is null then
            return app_private.reset_answer(200, jsonb_build_object('success', true));
        end if;
        update app_private.password_reset_codes set closed_at = now(), session_token = null
         where user_id = v_user and closed_at is null;
        return jsonb_build_object('recover', v_email);
    end if;

    if v_user is null or v_code = '' then
        return app_private.reset_answer(400, refused);
    end if;
    select * into c from app_private.password_reset_codes
     where user_id = v_user and closed_at is null and expires_at > now() and session_token is not null
     order by id desc limit 1
    for update;
    if c.id is null then
        return jsonb_build_object('verify', jsonb_build_object('user_id', v_user, 'email', v_email));
    end if;
    if not app_private.constant_time_equals(app_private.reset_code_hash(v_code, c.salt), c.code_hash) then
        update app_private.password_reset_codes
           set failed_attempts = failed_attempts + 1,
               closed_at = case when failed_attempts + 1 >= 5 then now() end,
               session_token = case when failed_attempts + 1 >= 5 then null else session_token end
         where id = c.id;
        return app_private.reset_answer(400, refused);
    end if;
    if action = 'reset' and (v_password is null or not app_private.password_meets_rules(v_password)) then
        return app_private.reset_answer(400, jsonb_build_object(
            'success', false, 'code', 'WEAK_PASSWORD', 'error', 'Password does not meet the requirements',
            'userMessage', 'Password is too weak. Use at least 9 characters with an uppercase letter (A-Z), '
                           || 'a lowercase letter (a-z) and a special character (!@#$%^&*(),.?":{}|<>).'));
    end if;
    return jsonb_build_object('proven', jsonb_build_object('id', c.id, 'user_id', v_user, 'session_token', c.session_token));
end
$$;
revoke execute on function public.password_reset_step(jsonb) from public;
grant execute on function public.password_reset_step(jsonb) to service_role;

-- A code the sign-in service accepted, kept with its session for the reset.
create function public.password_reset_proven(p_user uuid, p_code text, p_session_token text) returns void
language plpgsql volatile security definer set search_path = ''
as $$
declare
    v_salt bytea := extensions.gen_random_bytes(16);
begin
    update app_private.password_reset_codes set closed_at = now(), session_token = null
     where user_id = p_user and closed_at is null;
    insert into app_private.password_reset_codes (user_id, salt, code_hash, expires_at, session_token)
    values (p_user, v_salt, app_private.reset_code_hash(trim(p_code), v_salt), now() + interval '15 minutes',
            p_session_token);
end
$$;
revoke execute on function public.password_reset_proven(uuid, text, text) from public;
grant execute on function public.password_reset_proven(uuid, text, text) to service_role;

-- The reset is done: the code is spent.
create function public.password_reset_done(p_id bigint) returns jsonb
language sql volatile security definer set search_path = ''
as $$
    update app_private.password_reset_codes set closed_at = now(), session_token = null where id = p_id;
    select app_private.reset_answer(200, jsonb_build_object('success', true));
$$;
revoke execute on function public.password_reset_done(bigint) from public;
grant execute on function public.password_reset_done(bigint) to service_role;
