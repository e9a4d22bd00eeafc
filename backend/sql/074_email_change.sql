-- A new e-mail address takes effect only once its owner follows the link mailed to it, as on the
-- hosted service: until then the account keeps its confirmed address, the new one waits in
-- email_change, and the old address is told of the request. Addresses with control or invisible
-- characters (which read like another address) are refused everywhere.

alter table auth.users add column email_change text, add column email_change_sent_at timestamptz;

alter table auth.one_time_tokens drop constraint one_time_tokens_kind_check;
alter table auth.one_time_tokens add constraint one_time_tokens_kind_check
    check (kind in ('signup', 'recovery', 'email_change'));

create or replace function auth.valid_email(email text) returns boolean
language sql immutable
as $$
    select email ~ '^[^@\s]+@[^@\s]+\.[^@\s]+$' and char_length(email) <= 320
       and email !~ ('[\u0001-\u001f\u007f-\u00a0\u00ad\u034f\u061c\u115f\u1160\u1680\u17b4\u17b5\u180b-\u180f'
                     '\u2000-\u200f\u2028-\u202f\u205f-\u206f\u3000\u3164\ufe00-\ufe0f\ufeff\uffa0\ufff0-\ufffb'
                     '\U000e0000-\U000e007f]')
$$;

create or replace function auth.user_json(u auth.users) returns jsonb
language sql stable
as $$
    select jsonb_build_object(
        'id', u.id, 'aud', u.aud, 'role', u.role, 'email', u.email, 'phone', '',
        'email_confirmed_at', u.email_confirmed_at, 'confirmed_at', u.email_confirmed_at,
        'confirmation_sent_at', u.confirmation_sent_at, 'recovery_sent_at', u.recovery_sent_at,
        'last_sign_in_at', u.last_sign_in_at,
        'app_metadata', jsonb_build_object('provider', 'email', 'providers', jsonb_build_array('email'))
                        || u.raw_app_meta_data,
        'user_metadata', u.raw_user_meta_data,
        'identities', jsonb_build_array(jsonb_build_object(
            'id', u.id, 'identity_id', u.id, 'user_id', u.id, 'provider', 'email',
            'identity_data', jsonb_build_object('sub', u.id, 'email', u.email,
                                                'email_verified', u.email_confirmed_at is not null),
            'created_at', u.created_at, 'updated_at', u.updated_at, 'last_sign_in_at', u.last_sign_in_at)),
        'created_at', u.created_at, 'updated_at', u.updated_at, 'is_anonymous', false)
        || case when u.email_change is not null
                then jsonb_build_object('new_email', u.email_change, 'email_change_sent_at', u.email_change_sent_at)
                else '{}'::jsonb end
$$;

-- Mails the confirmation link to the new address and the notice to the old one; an earlier
-- request's link stops working.
create function auth.request_email_change(u auth.users, p_new_email text, p_link_base text, p_redirect_to text)
returns auth.users
language plpgsql
as $$
declare
    v_token text := auth.new_token();
    v_link text;
begin
    update auth.one_time_tokens set used_at = now()
     where user_id = u.id and kind = 'email_change' and used_at is null;
    insert into auth.one_time_tokens (token_hash, user_id, kind, email, expires_at)
    values (auth.token_hash(v_token), u.id, 'email_change', p_new_email, now() + interval '1 hour');
    v_link := p_link_base || '/auth/v1/verify?token=' || v_token || '&type=email_change'
              || coalesce('&redirect_to=' || nullif(p_redirect_to, ''), '');
    insert into auth.outbox (recipient, kind, subject, body, link)
    values (p_new_email, 'email_change', 'Confirm Change of Email',
            'Follow this link to confirm the change of your e-mail address from ' || u.email || ' to '
            || p_new_email || ': ' || v_link,
            v_link);
    insert into auth.outbox (recipient, kind, subject, body)
    values (u.email, 'email_change_notice', 'Email change requested',
            'A change of the e-mail address of your account to ' || p_new_email || ' was requested. '
            || 'It takes effect only when the link sent to the new address is followed. '
            || 'If you did not ask for it, change your password.');
    update auth.users set email_change = p_new_email, email_change_sent_at = now(), updated_at = now()
     where id = u.id returning * into u;
    return u;
end
$$;
revoke execute on function auth.request_email_change(auth.users, text, text, text) from public;

drop function auth.update_user(uuid, uuid, text, text, jsonb, integer);
create function auth.update_user(p_user_id uuid, p_session_id uuid, p_email text, p_password text, p_data jsonb,
                                 p_min_password integer, p_link_base text, p_redirect_to text)
returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
    u auth.users;
    checked jsonb := auth.check_session(p_user_id, p_session_id);
    new_email text := lower(trim(p_email));
begin
    if checked ? 'error' then
        return checked;
    end if;
    select * into u from auth.users where id = p_user_id for update;
    -- everything is checked before anything changes
    if new_email is not null and new_email <> u.email then
        if not auth.valid_email(new_email) then
            return auth.problem(400, 'email_address_invalid', 'Invalid email address: unable to validate email address');
        end if;
        if exists (select 1 from auth.users where lower(email) = new_email and id <> u.id) then
            return auth.problem(422, 'email_exists', 'A user with this email address has already been registered');
        end if;
        if not auth.within_limit('email-change:' || u.id, 5, interval '1 hour') then
            return auth.problem(429, 'over_email_send_rate_limit', 'Too many requests: email rate limit exceeded');
        end if;
    end if;
    if p_password is not null then
        if char_length(p_password) < p_min_password then
            return auth.problem(422, 'weak_password',
                                'Password is too weak: it must have at least ' || p_min_password || ' characters');
        end if;
        if u.encrypted_password = extensions.crypt(p_password, u.encrypted_password) then
            return auth.problem(422, 'same_password', 'New password should be different from the old password.');
        end if;
        update auth.users set encrypted_password = extensions.crypt(p_password, extensions.gen_salt('bf', 10)),
                              updated_at = now()
         where id = u.id returning * into u;
        -- other sessions end with a password change; this one goes on
        update auth.sessions set ended_at = now() where user_id = u.id and id is distinct from p_session_id and ended_at is null;
        update auth.refresh_tokens t set revoked_at = now() from auth.sessions s
         where s.id = t.session_id and s.user_id = u.id and s.ended_at is not null and t.revoked_at is null;
    end if;
    if new_email is not null and new_email <> u.email then
        u := auth.request_email_change(u, new_email, p_link_base, p_redirect_to);
    end if;
    if p_data is not null then
        update auth.users set raw_user_meta_data = jsonb_strip_nulls(raw_user_meta_data || p_data), updated_at = now()
         where id = u.id returning * into u;
    end if;
    return jsonb_build_object('user', auth.user_json(u));
end
$$;

-- Exchanges a link's token, once, for a session: a confirmed sign-up, a recovery session or a
-- confirmed change of address.
create or replace function auth.verify(p_type text, p_token text, p_address text) returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
    t auth.one_time_tokens;
    u auth.users;
    v_kind text := case p_type when 'email' then 'signup' when 'magiclink' then 'signup' else p_type end;
begin
    if not auth.within_limit('verify:address:' || coalesce(p_address, ''), 300, interval '10 minutes') then
        return auth.problem(429, 'over_request_rate_limit', 'Too many requests: rate limit exceeded, try again later');
    end if;
    if v_kind is null or v_kind not in ('signup', 'recovery', 'email_change') then
        return auth.problem(400, 'validation_failed', 'Verify requires a verification type');
    end if;
    select * into t from auth.one_time_tokens
     where token_hash = auth.token_hash(coalesce(p_token, '')) and one_time_tokens.kind = v_kind
    for update;
    if not found or t.used_at is not null or t.expires_at < now() then
        return auth.problem(403, 'otp_expired', 'Email link is invalid or has expired');
    end if;
    update auth.one_time_tokens set used_at = now() where token_hash = t.token_hash;
    select * into u from auth.users where id = t.user_id for update;
    if auth.is_deleted_account(u.id) then
        return auth.problem(403, 'otp_expired', 'Email link is invalid or has expired');
    end if;
    if v_kind = 'email_change' then
        if u.email_change is distinct from t.email then
            return auth.problem(403, 'otp_expired', 'Email link is invalid or has expired');
        end if;
        if exists (select 1 from auth.users where lower(email) = t.email and id <> u.id) then
            return auth.problem(422, 'email_exists', 'A user with this email address has already been registered');
        end if;
        -- following the link proves the new address
        update auth.users set email = t.email, email_confirmed_at = now(), email_change = null,
                              email_change_sent_at = null, updated_at = now()
         where id = u.id returning * into u;
        return auth.open_session(u, 'email_change');
    end if;
    update auth.users set email_confirmed_at = coalesce(email_confirmed_at, now()) where id = u.id
    returning * into u;
    return auth.open_session(u, case v_kind when 'recovery' then 'recovery' else 'signup' end);
end
$$;

revoke execute on function auth.update_user(uuid, uuid, text, text, jsonb, integer, text, text) from public;
grant execute on function auth.update_user(uuid, uuid, text, text, jsonb, integer, text, text) to auth_admin;
