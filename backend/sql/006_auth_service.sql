-- The authentication service: sessions with rotating refresh tokens, one-time tokens for
-- confirmation and recovery links, the local mail outbox and rate limits. The gateway calls the
-- functions below as auth_admin and signs the access tokens itself; the JWT secret never
-- reaches the database. Expected refusals are answered as {"error": {...}} rather than raised,
-- so that the rate-limit counters of a refused attempt are kept.

do $$
begin
    if not exists (select from pg_roles where rolname = 'auth_admin') then
        create role auth_admin nologin noinherit;
    end if;
end
$$;
grant auth_admin to authenticator;
grant usage on schema auth, extensions to auth_admin;

create table auth.sessions (
    id uuid primary key default gen_random_uuid(),
    user_id uuid not null references auth.users (id) on delete cascade,
    kind text not null check (kind in ('password', 'signup', 'recovery', 'email_change', 'admin')),
    created_at timestamptz not null default now(),
    refreshed_at timestamptz,
    ended_at timestamptz
);
create index sessions_user_idx on auth.sessions (user_id);

create table auth.refresh_tokens (
    token_hash text primary key,
    session_id uuid not null references auth.sessions (id) on delete cascade,
    user_id uuid not null references auth.users (id) on delete cascade,
    created_at timestamptz not null default now(),
    -- set when the token has been exchanged for its successor, or its session ended
    revoked_at timestamptz
);
create index refresh_tokens_session_idx on auth.refresh_tokens (session_id);

create table auth.one_time_tokens (
    token_hash text primary key,
    user_id uuid not null references auth.users (id) on delete cascade,
    kind text not null check (kind in ('signup', 'recovery')),
    email text not null,
    created_at timestamptz not null default now(),
    expires_at timestamptz not null,
    used_at timestamptz
);
create index one_time_tokens_user_idx on auth.one_time_tokens (user_id);

-- Mail the hosted service would send; tests and the demo read it here.
create table auth.outbox (
    id bigint generated always as identity primary key,
    created_at timestamptz not null default now(),
    recipient text not null,
    kind text not null,
    subject text not null,
    body text not null,
    link text
);
create index outbox_recipient_idx on auth.outbox (lower(recipient), id desc);

create table auth.rate_limits (
    key text primary key,
    window_start timestamptz not null,
    hits integer not null
);

alter table auth.sessions enable row level security;
alter table auth.refresh_tokens enable row level security;
alter table auth.one_time_tokens enable row level security;
alter table auth.outbox enable row level security;
alter table auth.rate_limits enable row level security;

create function auth.problem(status integer, code text, message text) returns jsonb
language sql immutable
as $$
    select jsonb_build_object('error', jsonb_build_object('status', status, 'code', code, 'message', message))
$$;

create function auth.token_hash(token text) returns text
language sql immutable
as $$
    select encode(extensions.digest(token, 'sha256'), 'hex')
$$;

create function auth.new_token() returns text
language sql volatile
as $$
    select encode(extensions.gen_random_bytes(24), 'hex')
$$;

-- Counts one attempt under `key`; true while the window holds no more than `max_hits`.
create function auth.within_limit(p_key text, p_max_hits integer, p_window interval) returns boolean
language plpgsql
as $$
declare
    current_hits integer;
begin
    insert into auth.rate_limits as r (key, window_start, hits) values (p_key, now(), 1)
    on conflict on constraint rate_limits_pkey do update set
        hits = case when r.window_start < now() - p_window then 1 else r.hits + 1 end,
        window_start = case when r.window_start < now() - p_window then now() else r.window_start end
    returning hits into current_hits;
    return current_hits <= p_max_hits;
end
$$;

create function auth.user_json(u auth.users) returns jsonb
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
$$;

create function auth.valid_email(email text) returns boolean
language sql immutable
as $$
    select email ~ '^[^@\s]+@[^@\s]+\.[^@\s]+$' and char_length(email) <= 320
$$;

-- Opens a session and answers what the gateway needs to sign its access token.
create function auth.open_session(u auth.users, session_kind text) returns jsonb
language plpgsql
as $$
declare
    v_session uuid;
    v_refresh text := auth.new_token();
begin
    insert into auth.sessions (user_id, kind) values (u.id, session_kind) returning id into v_session;
    insert into auth.refresh_tokens (token_hash, session_id, user_id) values (auth.token_hash(v_refresh), v_session, u.id);
    update auth.users set last_sign_in_at = now() where id = u.id returning * into u;
    return jsonb_build_object('user', auth.user_json(u), 'session_id', v_session, 'session_kind', session_kind,
                              'refresh_token', v_refresh);
end
$$;

create function auth.send_link(u auth.users, p_kind text, p_link_base text, p_redirect_to text) returns text
language plpgsql
as $$
declare
    v_token text := auth.new_token();
    v_link text;
begin
    insert into auth.one_time_tokens (token_hash, user_id, kind, email, expires_at)
    values (auth.token_hash(v_token), u.id, p_kind, u.email, now() + interval '1 hour');
    v_link := p_link_base || '/auth/v1/verify?token=' || v_token || '&type=' || p_kind
              || coalesce('&redirect_to=' || nullif(p_redirect_to, ''), '');
    insert into auth.outbox (recipient, kind, subject, body, link)
    values (u.email, p_kind,
            case p_kind when 'signup' then 'Confirm your signup' else 'Reset your password' end,
            case p_kind
                when 'signup' then 'Follow this link to confirm your e-mail address: ' || v_link
                else 'Follow this link to reset the password of your account: ' || v_link end,
            v_link);
    return v_token;
end
$$;

create function auth.is_deleted_account(user_id uuid) returns boolean
language sql stable
as $$
    select exists (select 1 from public.users_auth a
                    where a.id = user_id and (a.deleted_at is not null or upper(a.status) = 'DELETED'))
$$;

create function auth.sign_up(p_email text, p_password text, p_data jsonb, p_autoconfirm boolean, p_address text,
                             p_link_base text, p_redirect_to text, p_min_password integer)
returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
    v_email text := lower(trim(p_email));
    u auth.users;
begin
    if not auth.within_limit('signup:address:' || coalesce(p_address, ''), 100, interval '10 minutes')
       or not auth.within_limit('signup:email:' || coalesce(v_email, ''), 5, interval '10 minutes') then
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

create function auth.sign_in(p_email text, p_password text, p_address text) returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
    v_email text := lower(trim(p_email));
    u auth.users;
begin
    if not auth.within_limit('signin:address:' || coalesce(p_address, ''), 500, interval '5 minutes')
       or not auth.within_limit('signin:email:' || coalesce(v_email, ''), 20, interval '5 minutes') then
        return auth.problem(429, 'over_request_rate_limit', 'Too many requests: rate limit exceeded, try again later');
    end if;
    select * into u from auth.users where lower(users.email) = v_email;
    -- the same answer for an unknown e-mail and a wrong password
    if not found or u.encrypted_password is null or p_password is null
       or u.encrypted_password <> extensions.crypt(p_password, u.encrypted_password)
       or (u.banned_until is not null and u.banned_until > now()) or auth.is_deleted_account(u.id) then
        return auth.problem(400, 'invalid_credentials', 'Invalid login credentials');
    end if;
    if u.email_confirmed_at is null then
        return auth.problem(400, 'email_not_confirmed', 'Email not confirmed');
    end if;
    return auth.open_session(u, 'password');
end
$$;

-- Exchanges a refresh token for a new one; a token already exchanged ends its whole session,
-- since only a copy in the wrong hands would be used twice.
create function auth.refresh(p_refresh_token text) returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
    t auth.refresh_tokens;
    s auth.sessions;
    u auth.users;
    next_token text := auth.new_token();
begin
    select * into t from auth.refresh_tokens where token_hash = auth.token_hash(coalesce(p_refresh_token, ''))
    for update;
    if not found then
        return auth.problem(400, 'refresh_token_not_found', 'Invalid refresh_token: Refresh Token Not Found');
    end if;
    select * into s from auth.sessions where id = t.session_id;
    if t.revoked_at is not null or s.ended_at is not null then
        update auth.sessions set ended_at = coalesce(ended_at, now()) where id = t.session_id;
        update auth.refresh_tokens set revoked_at = coalesce(revoked_at, now()) where session_id = t.session_id;
        return auth.problem(400, 'refresh_token_already_used', 'Invalid refresh_token: Already Used (revoked)');
    end if;
    select * into u from auth.users where id = t.user_id;
    if (u.banned_until is not null and u.banned_until > now()) or auth.is_deleted_account(u.id) then
        return auth.problem(400, 'refresh_token_not_found', 'Invalid refresh_token: Refresh Token Not Found');
    end if;
    update auth.refresh_tokens set revoked_at = now() where token_hash = t.token_hash;
    insert into auth.refresh_tokens (token_hash, session_id, user_id)
    values (auth.token_hash(next_token), t.session_id, t.user_id);
    update auth.sessions set refreshed_at = now() where id = t.session_id;
    return jsonb_build_object('user', auth.user_json(u), 'session_id', s.id, 'session_kind', s.kind,
                              'refresh_token', next_token);
end
$$;

-- A session is usable while it has not ended; access tokens of ended sessions are refused by
-- the auth endpoints.
create function auth.check_session(p_user_id uuid, p_session_id uuid) returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
    u auth.users;
begin
    if p_session_id is not null
       and not exists (select 1 from auth.sessions where id = p_session_id and user_id = p_user_id and ended_at is null) then
        return auth.problem(403, 'session_not_found', 'Session from session_id claim in JWT does not exist');
    end if;
    select * into u from auth.users where id = p_user_id;
    if not found then
        return auth.problem(403, 'user_not_found', 'User from sub claim in JWT does not exist');
    end if;
    return jsonb_build_object('user', auth.user_json(u));
end
$$;

create function auth.sign_out(p_user_id uuid, p_session_id uuid, p_scope text) returns jsonb
language plpgsql security definer set search_path = ''
as $$
begin
    update auth.sessions set ended_at = now()
     where user_id = p_user_id and ended_at is null
       and case coalesce(p_scope, 'global')
               when 'local' then id = p_session_id
               when 'others' then id is distinct from p_session_id
               else true end;
    update auth.refresh_tokens t set revoked_at = now()
      from auth.sessions s
     where s.id = t.session_id and s.user_id = p_user_id and s.ended_at is not null and t.revoked_at is null;
    return '{}'::jsonb;
end
$$;

-- The user changes their own e-mail, password or metadata; app_metadata stays the server's.
create function auth.update_user(p_user_id uuid, p_session_id uuid, p_email text, p_password text, p_data jsonb,
                                 p_min_password integer)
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
        if not auth.valid_email(new_email) then
            return auth.problem(400, 'email_address_invalid', 'Invalid email address: unable to validate email address');
        end if;
        if exists (select 1 from auth.users where lower(email) = new_email and id <> u.id) then
            return auth.problem(422, 'email_exists', 'A user with this email address has already been registered');
        end if;
        update auth.users set email = new_email, updated_at = now() where id = u.id returning * into u;
    end if;
    if p_data is not null then
        update auth.users set raw_user_meta_data = jsonb_strip_nulls(raw_user_meta_data || p_data), updated_at = now()
         where id = u.id returning * into u;
    end if;
    return jsonb_build_object('user', auth.user_json(u));
end
$$;

-- Always the same answer, so that the endpoint tells nobody which addresses have accounts.
create function auth.recover(p_email text, p_address text, p_link_base text, p_redirect_to text) returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
    v_email text := lower(trim(p_email));
    u auth.users;
begin
    if not auth.within_limit('recover:address:' || coalesce(p_address, ''), 60, interval '10 minutes')
       or not auth.within_limit('recover:email:' || coalesce(v_email, ''), 3, interval '10 minutes') then
        return auth.problem(429, 'over_email_send_rate_limit', 'Too many requests: email rate limit exceeded');
    end if;
    if v_email is null or not auth.valid_email(v_email) then
        return auth.problem(400, 'email_address_invalid', 'Invalid email address: unable to validate email address');
    end if;
    select * into u from auth.users where lower(users.email) = v_email;
    if found and not auth.is_deleted_account(u.id) then
        perform auth.send_link(u, 'recovery', p_link_base, p_redirect_to);
        update auth.users set recovery_sent_at = now() where id = u.id;
    end if;
    return '{}'::jsonb;
end
$$;

-- Exchanges a link's token, once, for a session: a confirmed sign-up or a recovery session.
create function auth.verify(p_type text, p_token text, p_address text) returns jsonb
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
    if v_kind not in ('signup', 'recovery') then
        return auth.problem(400, 'validation_failed', 'Verify requires a verification type');
    end if;
    select * into t from auth.one_time_tokens
     where token_hash = auth.token_hash(coalesce(p_token, '')) and one_time_tokens.kind = v_kind
    for update;
    if not found or t.used_at is not null or t.expires_at < now() then
        return auth.problem(403, 'otp_expired', 'Email link is invalid or has expired');
    end if;
    update auth.one_time_tokens set used_at = now() where token_hash = t.token_hash;
    update auth.users set email_confirmed_at = coalesce(email_confirmed_at, now()) where id = t.user_id
    returning * into u;
    if auth.is_deleted_account(u.id) then
        return auth.problem(403, 'otp_expired', 'Email link is invalid or has expired');
    end if;
    return auth.open_session(u, case v_kind when 'recovery' then 'recovery' else 'signup' end);
end
$$;

-- Administration with the service key.
create function auth.admin_create_user(p_email text, p_password text, p_data jsonb, p_app_data jsonb,
                                       p_confirm boolean, p_min_password integer)
returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
    v_email text := lower(trim(p_email));
    u auth.users;
begin
    if v_email is null or not auth.valid_email(v_email) then
        return auth.problem(400, 'email_address_invalid', 'Invalid email address: unable to validate email address');
    end if;
    if p_password is not null and char_length(p_password) < p_min_password then
        return auth.problem(422, 'weak_password',
                            'Password is too weak: it must have at least ' || p_min_password || ' characters');
    end if;
    if exists (select 1 from auth.users where lower(users.email) = v_email) then
        return auth.problem(422, 'email_exists', 'A user with this email address has already been registered');
    end if;
    insert into auth.users (email, encrypted_password, raw_user_meta_data, raw_app_meta_data, email_confirmed_at)
    values (v_email, case when p_password is not null then extensions.crypt(p_password, extensions.gen_salt('bf', 10)) end,
            jsonb_strip_nulls(coalesce(p_data, '{}')), jsonb_strip_nulls(coalesce(p_app_data, '{}')),
            case when p_confirm then now() end)
    returning * into u;
    return jsonb_build_object('user', auth.user_json(u));
end
$$;

create function auth.admin_update_user(p_user_id uuid, p_email text, p_password text, p_data jsonb, p_app_data jsonb,
                                       p_confirm boolean, p_ban_duration interval, p_min_password integer)
returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
    u auth.users;
    new_email text := lower(trim(p_email));
begin
    select * into u from auth.users where id = p_user_id for update;
    if not found then
        return auth.problem(404, 'user_not_found', 'User not found');
    end if;
    if p_password is not null then
        if char_length(p_password) < p_min_password then
            return auth.problem(422, 'weak_password',
                                'Password is too weak: it must have at least ' || p_min_password || ' characters');
        end if;
        update auth.users set encrypted_password = extensions.crypt(p_password, extensions.gen_salt('bf', 10))
         where id = u.id;
    end if;
    if new_email is not null and new_email <> u.email then
        if not auth.valid_email(new_email) then
            return auth.problem(400, 'email_address_invalid', 'Invalid email address: unable to validate email address');
        end if;
        if exists (select 1 from auth.users where lower(email) = new_email and id <> u.id) then
            return auth.problem(422, 'email_exists', 'A user with this email address has already been registered');
        end if;
        update auth.users set email = new_email where id = u.id;
    end if;
    update auth.users set
        raw_user_meta_data = case when p_data is null then raw_user_meta_data
                                  else jsonb_strip_nulls(raw_user_meta_data || p_data) end,
        raw_app_meta_data = case when p_app_data is null then raw_app_meta_data
                                 else jsonb_strip_nulls(raw_app_meta_data || p_app_data) end,
        email_confirmed_at = case when p_confirm then coalesce(email_confirmed_at, now()) else email_confirmed_at end,
        banned_until = case when p_ban_duration is null then banned_until
                            when p_ban_duration <= interval '0' then null
                            else now() + p_ban_duration end,
        updated_at = now()
     where id = u.id returning * into u;
    if p_ban_duration is not null and p_ban_duration > interval '0' then
        perform auth.sign_out(u.id, null, 'global');
    end if;
    return jsonb_build_object('user', auth.user_json(u));
end
$$;

create function auth.admin_get_user(p_user_id uuid) returns jsonb
language sql stable security definer set search_path = ''
as $$
    select coalesce((select jsonb_build_object('user', auth.user_json(u)) from auth.users u where u.id = p_user_id),
                    auth.problem(404, 'user_not_found', 'User not found'))
$$;

create function auth.admin_list_users(p_page integer, p_per_page integer) returns jsonb
language sql stable security definer set search_path = ''
as $$
    select jsonb_build_object(
        'users', coalesce((select jsonb_agg(auth.user_json(u) order by u.created_at, u.id)
                             from auth.users u
                            where u.id in (select id from auth.users order by created_at, id
                                           limit least(greatest(p_per_page, 1), 1000)
                                           offset (greatest(p_page, 1) - 1) * least(greatest(p_per_page, 1), 1000))), '[]'),
        'total', (select count(*) from auth.users))
$$;

create function auth.admin_delete_user(p_user_id uuid) returns jsonb
language plpgsql security definer set search_path = ''
as $$
begin
    delete from auth.users where id = p_user_id;
    if not found then
        return auth.problem(404, 'user_not_found', 'User not found');
    end if;
    return '{}'::jsonb;
end
$$;

create function auth.admin_generate_link(p_type text, p_email text, p_link_base text, p_redirect_to text) returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
    u auth.users;
    v_kind text := case p_type when 'recovery' then 'recovery' when 'signup' then 'signup' end;
    v_token text;
begin
    if v_kind is null then
        return auth.problem(400, 'validation_failed', 'Unsupported link type');
    end if;
    select * into u from auth.users where lower(email) = lower(trim(p_email));
    if not found then
        return auth.problem(404, 'user_not_found', 'User not found');
    end if;
    v_token := auth.send_link(u, v_kind, p_link_base, p_redirect_to);
    return jsonb_build_object('user', auth.user_json(u), 'properties', jsonb_build_object(
        'action_link', p_link_base || '/auth/v1/verify?token=' || v_token || '&type=' || v_kind
                       || coalesce('&redirect_to=' || nullif(p_redirect_to, ''), ''),
        'hashed_token', v_token, 'verification_type', v_kind, 'email_otp', ''));
end
$$;

create function auth.admin_outbox(p_email text, p_limit integer) returns jsonb
language sql stable security definer set search_path = ''
as $$
    select coalesce(jsonb_agg(to_jsonb(m) order by m.id desc), '[]')
      from (select id, created_at, recipient, kind, subject, body, link from auth.outbox
             where p_email is null or lower(recipient) = lower(trim(p_email))
             order by id desc limit least(greatest(coalesce(p_limit, 20), 1), 200)) m
$$;

-- Only the gateway's auth role may call the service's functions.
revoke execute on all functions in schema auth from public;
grant execute on function auth.jwt(), auth.uid(), auth.role(), auth.email() to anon, authenticated, service_role;
grant execute on function
    auth.sign_up(text, text, jsonb, boolean, text, text, text, integer),
    auth.sign_in(text, text, text),
    auth.refresh(text),
    auth.check_session(uuid, uuid),
    auth.sign_out(uuid, uuid, text),
    auth.update_user(uuid, uuid, text, text, jsonb, integer),
    auth.recover(text, text, text, text),
    auth.verify(text, text, text),
    auth.admin_create_user(text, text, jsonb, jsonb, boolean, integer),
    auth.admin_update_user(uuid, text, text, jsonb, jsonb, boolean, interval, integer),
    auth.admin_get_user(uuid),
    auth.admin_list_users(integer, integer),
    auth.admin_delete_user(uuid),
    auth.admin_generate_link(text, text, text, text),
    auth.admin_outbox(text, integer)
    to auth_admin;
