-- Password reset by a one-time code mailed to the account's address: the server function
-- "password_reset_otp" with the actions "generate", "verify" and "reset".
--
-- A code is six random digits, kept only as an HMAC with a salt of its own, valid for 15 minutes
-- and for at most 5 wrong guesses, and spent by the reset. Every refusal of a code reads the
-- same, and "generate" answers the same for addresses without an account, so the function tells
-- nobody which addresses have accounts.

create table app_private.password_reset_codes (
    id bigint generated always as identity primary key,
    user_id uuid not null references auth.users (id) on delete cascade,
    salt bytea not null,
    code_hash bytea not null,
    created_at timestamptz not null default now(),
    expires_at timestamptz not null,
    failed_attempts integer not null default 0,
    -- set when the code was spent by a reset, replaced by a newer code or locked by guesses
    closed_at timestamptz
);
create index password_reset_codes_user_idx on app_private.password_reset_codes (user_id, id desc);
alter table app_private.password_reset_codes enable row level security;
revoke all on app_private.password_reset_codes from public, anon, authenticated;

create function app_private.reset_code_hash(code text, salt bytea) returns bytea
language sql immutable
as $$
    select extensions.hmac(convert_to(code, 'UTF8'), salt, 'sha256')
$$;

-- Looks at every byte whatever the inputs, so the time taken tells nothing about a near miss.
create function app_private.constant_time_equals(a bytea, b bytea) returns boolean
language plpgsql immutable
as $$
declare
    difference integer := length(a) # length(b);
begin
    for i in 0 .. greatest(length(a), length(b)) - 1 loop
        difference := difference | (get_byte(a, least(i, length(a) - 1)) # get_byte(b, least(i, length(b) - 1)));
    end loop;
    return difference = 0;
end
$$;

-- The rules of the sign-up form: 9 characters or more with an unaccented capital, an unaccented
-- small letter and one of the special characters.
create function app_private.password_meets_rules(p text) returns boolean
language sql immutable
as $$
    select char_length(p) >= 9 and p ~ '[A-Z]' and p ~ '[a-z]' and p ~ '[!@#$%^&*(),.?":{}|<>]'
$$;

create function app_private.reset_answer(status integer, body jsonb) returns jsonb
language sql immutable
as $$
    select jsonb_build_object('status', status, 'body', body)
$$;

create function functions.password_reset_otp(body jsonb, claims jsonb) returns jsonb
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
           or not auth.within_limit('reset_code:all', 600, interval '10 minutes') then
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
revoke execute on function functions.password_reset_otp(jsonb, jsonb) from public;
grant execute on function functions.password_reset_otp(jsonb, jsonb) to anon, authenticated;
