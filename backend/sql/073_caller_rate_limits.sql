-- Rate limits count per caller: per address (the gateway's request.address, the connection's own
-- peer), and per member or e-mail only for the failed proofs of that address. No bucket is shared
-- by all callers, so no caller can use one up for everybody, and nobody can lock a member out by
-- guessing wrong in their name.

create function app_private.caller_address() returns text
language sql stable
as $$
    select coalesce(nullif(current_setting('request.address', true), ''), 'unknown')
$$;
revoke execute on function app_private.caller_address() from public;

-- The user's e-mail once it is confirmed, else null.
create function app_private.confirmed_email(p_user_id uuid) returns text
language sql stable security definer set search_path = ''
as $$
    select lower(trim(email)) from auth.users where id = p_user_id and email_confirmed_at is not null
$$;
revoke execute on function app_private.confirmed_email(uuid) from public;

-- Whether `p_key` has used up its window, without counting a hit.
create function auth.limit_reached(p_key text, p_max_hits integer, p_window interval) returns boolean
language sql stable
as $$
    select coalesce((select r.hits >= p_max_hits from auth.rate_limits r
                      where r.key = p_key and r.window_start >= now() - p_window), false)
$$;
revoke execute on function auth.limit_reached(text, integer, interval) from public;

create or replace function functions.get_user_token(body jsonb, claims jsonb) returns jsonb
language plpgsql volatile security definer set search_path = ''
as $$
declare
    v_member text := trim(coalesce(body ->> 'member_id', ''));
    v_address text := app_private.caller_address();
    v_failed text;
    d public.device_sign_ins;
    a public.users_auth;
    u auth.users;
    v_session jsonb;
begin
    if v_member = '' then
        return app_private.sign_in_refusal(400, 'member_id is required', 'Missing member_id');
    end if;
    v_failed := 'get-user-token:failed:' || v_address || ':' || v_member;
    if not auth.within_limit('get-user-token:address:' || v_address, 600, interval '1 minute')
       or auth.limit_reached(v_failed, 10, interval '10 minutes') then
        return app_private.too_many_requests();
    end if;
    d := app_private.proven_device(v_member, body ->> 'device_token');
    if d.token_hash is null then
        perform auth.within_limit(v_failed, 10, interval '10 minutes');
        return app_private.sign_in_refusal(401, 'This device cannot sign in for the member',
                                           'Sign in with your e-mail and password.');
    end if;
    select * into u from auth.users where id = d.user_id;
    if u.banned_until is not null and u.banned_until > now() then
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
    v_session := auth.open_session(u, 'password');
    return app_private.sign_in_answer(200, jsonb_build_object(
        'refresh_token', v_session ->> 'refresh_token',
        'device_token', app_private.issue_device_token(d.user_id, v_member),
        'member_id', v_member));
end
$$;

-- The caller's own account counts only with a confirmed address: an e-mail waiting for its
-- confirmation proves nothing about who holds it.
create or replace function functions.sync_member(body jsonb, claims jsonb) returns jsonb
language plpgsql volatile security definer set search_path = ''
as $$
declare
    v_member text := trim(coalesce(body ->> 'member_id', ''));
    v_caller uuid := case when claims ->> 'role' = 'authenticated' then nullif(claims ->> 'sub', '')::uuid end;
    v_address text := app_private.caller_address();
    v_failed text;
    v_user uuid;
    d public.device_sign_ins;
    m public.member_directory;
begin
    if v_member = '' then
        return app_private.sign_in_refusal(400, 'member_id is required');
    end if;
    v_failed := 'sync-member:failed:' || v_address || ':' || v_member;
    if not auth.within_limit('sync-member:address:' || v_address, 600, interval '1 minute')
       or auth.limit_reached(v_failed, 10, interval '10 minutes') then
        return app_private.too_many_requests();
    end if;
    d := app_private.proven_device(v_member, body ->> 'device_token');
    if d.token_hash is null and body ->> 'device_token' is not null then
        perform auth.within_limit(v_failed, 10, interval '10 minutes');
    end if;
    v_user := coalesce(d.user_id, v_caller);
    if v_user is null then
        return app_private.sign_in_refusal(401, 'A signed-in user or this device''s sign-in is required');
    end if;
    select * into m from public.member_directory where member_id = v_member;
    if m.member_id is null then
        return app_private.sign_in_answer(404, jsonb_build_object('success', false,
                                                                  'error', 'User not found in Memberstack'));
    end if;
    if d.token_hash is null and m.email is distinct from app_private.confirmed_email(v_user) then
        perform auth.within_limit(v_failed, 10, interval '10 minutes');
        return app_private.sign_in_refusal(403, 'The member belongs to another account');
    end if;
    if exists (select 1 from public.users_auth where member_id = v_member and id <> v_user) then
        return app_private.sign_in_refusal(409, 'The member id is taken by another account');
    end if;
    insert into public.users_auth (id, member_id, email, first_name, last_name)
    values (v_user, v_member, (select lower(trim(email)) from auth.users where id = v_user), m.first_name, m.last_name)
    on conflict (id) do update set member_id = excluded.member_id,
                                   first_name = coalesce(users_auth.first_name, excluded.first_name),
                                   last_name = coalesce(users_auth.last_name, excluded.last_name)
     where users_auth.member_id is distinct from excluded.member_id
        or users_auth.first_name is null or users_auth.last_name is null;
    return app_private.sign_in_answer(200, jsonb_build_object('success', true));
end
$$;

create or replace function functions."auto-fix-auth-sync"(body jsonb, claims jsonb) returns jsonb
language plpgsql volatile security definer set search_path = ''
as $$
declare
    v_email text := lower(trim(coalesce(body ->> 'email', '')));
    v_address text := app_private.caller_address();
    m public.member_directory;
    u auth.users;
begin
    if not auth.valid_email(v_email) then
        return app_private.sign_in_refusal(400, 'A valid email is required');
    end if;
    if not auth.within_limit('auto-fix:address:' || v_address, 300, interval '10 minutes')
       or not auth.within_limit('auto-fix:' || v_address || ':' || v_email, 3, interval '1 hour') then
        return app_private.too_many_requests();
    end if;
    select * into m from public.member_directory where email = v_email;
    if m.member_id is null or exists (select 1 from auth.users where lower(email) = v_email)
       or exists (select 1 from public.users_auth where member_id = m.member_id) then
        return app_private.sign_in_refusal(404, 'Nothing to repair');
    end if;
    insert into auth.users (email, encrypted_password, raw_user_meta_data, raw_app_meta_data, email_confirmed_at)
    values (v_email, null,
            jsonb_strip_nulls(jsonb_build_object('first_name', m.first_name, 'last_name', m.last_name)),
            jsonb_build_object('member_id', m.member_id), now())
    returning * into u;
    update public.users_auth set member_id = m.member_id where id = u.id;
    return app_private.sign_in_answer(200, jsonb_build_object('repaired', true));
end
$$;

create or replace function functions.get_auth_email_by_real_email(body jsonb, claims jsonb) returns jsonb
language plpgsql volatile security definer set search_path = ''
as $$
declare
    v_email text := lower(trim(coalesce(body ->> 'email', '')));
    v_address text := app_private.caller_address();
    v_auth_email text;
begin
    if not auth.valid_email(v_email) then
        return app_private.sign_in_refusal(400, 'A valid email is required');
    end if;
    if not auth.within_limit('auth-email:address:' || v_address, 300, interval '10 minutes')
       or not auth.within_limit('auth-email:' || v_address || ':' || v_email, 5, interval '10 minutes') then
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
    return app_private.sign_in_answer(200, jsonb_build_object('found', true, 'auth_email', v_auth_email));
end
$$;

-- Reset codes: the mails an address receives stay limited; the requests are counted per caller.
create or replace function functions.password_reset_otp(body jsonb, claims jsonb) returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
    action text := coalesce(body ->> 'action', '');
    v_email text := lower(trim(coalesce(body ->> 'email', '')));
    v_code text := trim(coalesce(body ->> 'otp_code', ''));
    v_password text := body ->> 'new_password';
    u auth.users;
    c app_private.password_reset_codes;
    v_salt bytea;
    v_digits text;
    v_session uuid;
    refused constant jsonb := jsonb_build_object(
        'success', false, 'code', 'INVALID_CODE', 'error', 'Invalid or expired verification code',
        'userMessage', 'Invalid or expired verification code. Check the code or request a new one.');
begin
    if action not in ('generate', 'verify', 'reset') then
        return app_private.reset_answer(400, jsonb_build_object('success', false, 'error', 'Unknown action'));
    end if;
    if not auth.valid_email(v_email) then
        return app_private.reset_answer(400, jsonb_build_object(
            'success', false, 'error', 'Invalid email address', 'userMessage', 'Invalid email address.'));
    end if;
    select * into u from auth.users where lower(email) = v_email;
    if found and auth.is_deleted_account(u.id) then
        u := null;
    end if;

    if action = 'generate' then
        if not auth.within_limit('reset_code:email:' || v_email, 5, interval '15 minutes')
           or not auth.within_limit('reset_code:address:' || app_private.caller_address(), 600, interval '10 minutes') then
            return app_private.reset_answer(429, jsonb_build_object(
                'success', false, 'error', 'Too many code requests. Wait a few minutes and try again.'));
        end if;
        if u.id is not null then
            update app_private.password_reset_codes set closed_at = now() where user_id = u.id and closed_at is null;
            v_salt := extensions.gen_random_bytes(16);
            -- 32 random bits reduced to six digits; the bias of the reduction is below 0.03 %.
            v_digits := lpad(((('x' || encode(extensions.gen_random_bytes(4), 'hex'))::bit(32)::bigint
                               & 4294967295) % 1000000)::text, 6, '0');
            insert into app_private.password_reset_codes (user_id, salt, code_hash, expires_at)
            values (u.id, v_salt, app_private.reset_code_hash(v_digits, v_salt), now() + interval '15 minutes');
            insert into auth.outbox (recipient, kind, subject, body)
            values (u.email, 'password_reset_otp', 'Your password reset code',
                    'Your verification code is ' || v_digits || '. It is valid for 15 minutes. '
                    || 'If you did not ask to reset your password, ignore this message.');
        end if;
        return app_private.reset_answer(200, jsonb_build_object('success', true));
    end if;

    -- verify and reset: the newest open code of the account
    if u.id is not null then
        select * into c from app_private.password_reset_codes
         where user_id = u.id and closed_at is null and expires_at > now()
         order by id desc limit 1
        for update;
    end if;
    if c.id is null then
        -- the same work as a wrong guess, so the answer takes as long
        perform app_private.constant_time_equals(app_private.reset_code_hash(v_code, '\x00'::bytea), '\x00'::bytea);
        return app_private.reset_answer(400, refused);
    end if;
    if not app_private.constant_time_equals(app_private.reset_code_hash(v_code, c.salt), c.code_hash) then
        update app_private.password_reset_codes
           set failed_attempts = failed_attempts + 1,
               closed_at = case when failed_attempts + 1 >= 5 then now() end
         where id = c.id;
        return app_private.reset_answer(400, refused);
    end if;
    if action = 'verify' then
        return app_private.reset_answer(200, jsonb_build_object('success', true));
    end if;

    if v_password is null or not app_private.password_meets_rules(v_password) then
        return app_private.reset_answer(400, jsonb_build_object(
            'success', false, 'code', 'WEAK_PASSWORD', 'error', 'Password does not meet the requirements',
            'userMessage', 'Password is too weak. Use at least 9 characters with an uppercase letter (A-Z), '
                           || 'a lowercase letter (a-z) and a special character (!@#$%^&*(),.?":{}|<>).'));
    end if;
    update app_private.password_reset_codes set closed_at = now() where id = c.id;
    update auth.users
       set encrypted_password = extensions.crypt(v_password, extensions.gen_salt('bf', 10)),
           -- the code reached this address, which confirms it
           email_confirmed_at = coalesce(email_confirmed_at, now()),
           updated_at = now()
     where id = u.id;
    -- Whoever held the old password loses their sessions; a member resetting from their own
    -- signed-in session keeps that one.
    if claims ->> 'sub' = u.id::text and claims ->> 'session_id' is not null then
        v_session := (claims ->> 'session_id')::uuid;
    end if;
    perform auth.sign_out(u.id, v_session, 'others');
    return app_private.reset_answer(200, jsonb_build_object('success', true));
end
$$;
-- Sign-up: a victim's address cannot be blocked from registering by somebody else's attempts.
create or replace function auth.sign_up(p_email text, p_password text, p_data jsonb, p_autoconfirm boolean,
                                        p_address text, p_link_base text, p_redirect_to text, p_min_password integer)
returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
    v_email text := lower(trim(p_email));
    u auth.users;
begin
    if not auth.within_limit('signup:address:' || coalesce(p_address, ''), 100, interval '10 minutes')
       or not auth.within_limit('signup:' || coalesce(p_address, '') || ':' || coalesce(v_email, ''), 5,
                                interval '10 minutes') then
        return auth.problem(429, 'over_request_rate_limit', 'Too many requests: rate limit exceeded, try again later');
    end if;
    if v_email is null or not auth.valid_email(v_email) then
        return auth.problem(400, 'email_address_invalid', 'Invalid email address: unable to validate email address');
    end if;
    if p_password is null or char_length(p_password) < p_min_password then
        return auth.problem(422, 'weak_password',
                            'Password is too weak: it must have at least ' || p_min_password || ' characters');
    end if;
    if exists (select 1 from auth.users where lower(users.email) = v_email) then
        return auth.problem(422, 'user_already_exists', 'User already registered');
    end if;
    insert into auth.users (email, encrypted_password, raw_user_meta_data, email_confirmed_at)
    values (v_email, extensions.crypt(p_password, extensions.gen_salt('bf', 10)),
            jsonb_strip_nulls(coalesce(p_data, '{}')), case when p_autoconfirm then now() end)
    returning * into u;
    if p_autoconfirm then
        return auth.open_session(u, 'signup');
    end if;
    perform auth.send_link(u, 'signup', p_link_base, p_redirect_to);
    update auth.users set confirmation_sent_at = now() where id = u.id returning * into u;
    return jsonb_build_object('user', auth.user_json(u));
end
$$;

-- Password sign-in in two steps, so that the counter of the caller's address is not locked while
-- the password is checked: the attempt is counted first, in a transaction of its own; the check
-- then counts only a failure, per address and e-mail.
create function auth.sign_in_attempt(p_email text, p_address text) returns jsonb
language plpgsql security definer set search_path = ''
as $$
begin
    if not auth.within_limit('signin:address:' || coalesce(p_address, ''), 500, interval '5 minutes')
       or auth.limit_reached('signin:failed:' || coalesce(p_address, '') || ':' || coalesce(lower(trim(p_email)), ''),
                             20, interval '5 minutes') then
        return auth.problem(429, 'over_request_rate_limit', 'Too many requests: rate limit exceeded, try again later');
    end if;
    return '{}'::jsonb;
end
$$;

create or replace function auth.sign_in(p_email text, p_password text, p_address text) returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
    v_email text := lower(trim(p_email));
    v_failed text := 'signin:failed:' || coalesce(p_address, '') || ':' || coalesce(lower(trim(p_email)), '');
    u auth.users;
begin
    -- refused without a password check once this address has guessed wrong too often for the e-mail
    if auth.limit_reached(v_failed, 20, interval '5 minutes') then
        return auth.problem(429, 'over_request_rate_limit', 'Too many requests: rate limit exceeded, try again later');
    end if;
    select * into u from auth.users where lower(users.email) = v_email;
    -- the same answer for an unknown e-mail and a wrong password
    if not found or u.encrypted_password is null or p_password is null
       or u.encrypted_password <> extensions.crypt(p_password, u.encrypted_password)
       or (u.banned_until is not null and u.banned_until > now()) or auth.is_deleted_account(u.id) then
        perform auth.within_limit(v_failed, 20, interval '5 minutes');
        return auth.problem(400, 'invalid_credentials', 'Invalid login credentials');
    end if;
    if u.email_confirmed_at is null then
        return auth.problem(400, 'email_not_confirmed', 'Email not confirmed');
    end if;
    return auth.open_session(u, 'password');
end
$$;

revoke execute on function auth.sign_in_attempt(text, text) from public;
grant execute on function auth.sign_in_attempt(text, text) to auth_admin;
