-- Sign-in server functions: device sign-in for a known member id, the outside member directory
-- and its synchronisation, the repair of a missing authentication record and the look-up of the
-- address an account signs in with.
--
-- A member id is not a secret, so nothing here hands out a session for a bare member id or
-- e-mail. A device that signed in once holds a random device token (only its hash is stored
-- here); with it the device can get a fresh session for that member again. Every function that
-- anonymous callers reach is rate-limited and answers no account data beyond what it is for.

-- The outside account service's members, kept locally; filled by the demo seed and by tests.
create table public.member_directory (
    member_id text primary key check (member_id ~ '^mem_[A-Za-z0-9_]{1,60}$'),
    email text not null unique check (email = lower(trim(email))),
    first_name text,
    last_name text,
    created_at timestamptz not null default now()
);
alter table public.member_directory enable row level security;

-- Device tokens issued at sign-in; the token itself lives only on the device.
create table public.device_sign_ins (
    token_hash text primary key,
    user_id uuid not null references auth.users (id) on delete cascade,
    member_id text not null,
    created_at timestamptz not null default now(),
    expires_at timestamptz not null,
    revoked_at timestamptz
);
create index device_sign_ins_user_idx on public.device_sign_ins (user_id);
alter table public.device_sign_ins enable row level security;

create function app_private.sign_in_answer(status integer, body jsonb) returns jsonb
language sql immutable
as $$
    select jsonb_build_object('status', status, 'body', body)
$$;

create function app_private.sign_in_refusal(status integer, message text, user_message text default null)
returns jsonb
language sql immutable
as $$
    select app_private.sign_in_answer(status, jsonb_strip_nulls(jsonb_build_object('error', message,
                                                                                  'userMessage', user_message)))
$$;

create function app_private.too_many_requests() returns jsonb
language sql immutable
as $$
    select app_private.sign_in_refusal(429, 'Too many requests', 'Too many attempts. Please try again later.')
$$;

-- A new device token for the user and member; the user keeps at most ten live ones.
create function app_private.issue_device_token(p_user_id uuid, p_member_id text) returns text
language plpgsql security definer set search_path = ''
as $$
declare
    v_token text := encode(extensions.gen_random_bytes(32), 'hex');
begin
    insert into public.device_sign_ins (token_hash, user_id, member_id, expires_at)
    values (auth.token_hash(v_token), p_user_id, p_member_id, now() + interval '90 days');
    delete from public.device_sign_ins
     where user_id = p_user_id
       and token_hash not in (select token_hash from public.device_sign_ins
                               where user_id = p_user_id and revoked_at is null and expires_at > now()
                               order by created_at desc limit 10);
    return v_token;
end
$$;

-- The live device sign-in that `p_token` proves for `p_member_id`, locked for its rotation.
create function app_private.proven_device(p_member_id text, p_token text) returns public.device_sign_ins
language sql volatile security definer set search_path = ''
as $$
    select * from public.device_sign_ins
     where token_hash = auth.token_hash(coalesce(p_token, '')) and member_id = p_member_id
       and revoked_at is null and expires_at > now()
     for update
$$;

-- Called right after a sign-in: answers a device token for the signed-in member.
create function functions.register_device_sign_in(body jsonb, claims jsonb) returns jsonb
language plpgsql volatile security definer set search_path = ''
as $$
declare
    v_user uuid := nullif(claims ->> 'sub', '')::uuid;
    v_member text;
begin
    if claims ->> 'role' is distinct from 'authenticated' or v_user is null then
        return app_private.sign_in_refusal(401, 'A signed-in user is required');
    end if;
    if not auth.within_limit('device-issue:' || v_user, 30, interval '10 minutes') then
        return app_private.too_many_requests();
    end if;
    select member_id into v_member from public.users_auth
     where id = v_user and deleted_at is null and upper(status) <> 'DELETED';
    if v_member is null then
        return app_private.sign_in_refusal(404, 'No account row');
    end if;
    -- the device's previous token is replaced, not kept alongside
    update public.device_sign_ins set revoked_at = now()
     where token_hash = auth.token_hash(coalesce(body ->> 'previous_device_token', '')) and user_id = v_user;
    return app_private.sign_in_answer(200, jsonb_build_object(
        'device_token', app_private.issue_device_token(v_user, v_member), 'member_id', v_member));
end
$$;

-- A session for a member id, only with the device token of an earlier sign-in on this device.
-- Answers a refresh token of a new session (exchanged at /auth/v1/token) and the device's next
-- token; the one presented is used up.
create function functions.get_user_token(body jsonb, claims jsonb) returns jsonb
language plpgsql volatile security definer set search_path = ''
as $$
declare
    v_member text := trim(coalesce(body ->> 'member_id', ''));
    d public.device_sign_ins;
    a public.users_auth;
    u auth.users;
    v_session jsonb;
begin
    if v_member = '' then
        return app_private.sign_in_refusal(400, 'member_id is required', 'Missing member_id');
    end if;
    if not auth.within_limit('get-user-token:' || v_member, 10, interval '10 minutes')
       or not auth.within_limit('get-user-token', 600, interval '1 minute') then
        return app_private.too_many_requests();
    end if;
    d := app_private.proven_device(v_member, body ->> 'device_token');
    if d.token_hash is null then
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

-- Copies a member of the outside directory onto an account: the device's account (with its
-- device token) or the signed-in caller's own, whose e-mail must be the member's. Running it
-- again changes nothing.
create function functions.sync_member(body jsonb, claims jsonb) returns jsonb
language plpgsql volatile security definer set search_path = ''
as $$
declare
    v_member text := trim(coalesce(body ->> 'member_id', ''));
    v_caller uuid := case when claims ->> 'role' = 'authenticated' then nullif(claims ->> 'sub', '')::uuid end;
    v_user uuid;
    d public.device_sign_ins;
    m public.member_directory;
begin
    if v_member = '' then
        return app_private.sign_in_refusal(400, 'member_id is required');
    end if;
    if not auth.within_limit('sync-member:' || v_member, 10, interval '10 minutes')
       or not auth.within_limit('sync-member', 600, interval '1 minute') then
        return app_private.too_many_requests();
    end if;
    d := app_private.proven_device(v_member, body ->> 'device_token');
    v_user := coalesce(d.user_id, v_caller);
    if v_user is null then
        return app_private.sign_in_refusal(401, 'A signed-in user or this device''s sign-in is required');
    end if;
    select * into m from public.member_directory where member_id = v_member;
    if m.member_id is null then
        return app_private.sign_in_answer(404, jsonb_build_object('success', false,
                                                                  'error', 'User not found in Memberstack'));
    end if;
    if d.token_hash is null and m.email is distinct from (select lower(trim(email)) from auth.users where id = v_user) then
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

-- Recreates the authentication record of a directory member who has none, without a password
-- (the member sets one through a reset). Any other case is answered 404 alike, so the answer
-- tells nothing about an account that exists.
create function functions."auto-fix-auth-sync"(body jsonb, claims jsonb) returns jsonb
language plpgsql volatile security definer set search_path = ''
as $$
declare
    v_email text := lower(trim(coalesce(body ->> 'email', '')));
    m public.member_directory;
    u auth.users;
begin
    if not auth.valid_email(v_email) then
        return app_private.sign_in_refusal(400, 'A valid email is required');
    end if;
    if not auth.within_limit('auto-fix:' || v_email, 3, interval '1 hour')
       or not auth.within_limit('auto-fix', 300, interval '10 minutes') then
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

-- The address under which an account signs in, asked with the address the member knows. Only
-- an account whose two addresses differ is reported, with that one address and nothing else.
create function functions.get_auth_email_by_real_email(body jsonb, claims jsonb) returns jsonb
language plpgsql volatile security definer set search_path = ''
as $$
declare
    v_email text := lower(trim(coalesce(body ->> 'email', '')));
    v_auth_email text;
begin
    if not auth.valid_email(v_email) then
        return app_private.sign_in_refusal(400, 'A valid email is required');
    end if;
    if not auth.within_limit('auth-email:' || v_email, 5, interval '10 minutes')
       or not auth.within_limit('auth-email', 300, interval '10 minutes') then
        return app_private.too_many_requests();
    end if;
    select lower(u.email) into v_auth_email
      from public.users_auth a join auth.users u on u.id = a.id
     where a.email = v_email and a.deleted_at is null and upper(a.status) <> 'DELETED'
       and lower(u.email) <> v_email
     limit 1;
    if v_auth_email is null then
        return app_private.sign_in_answer(200, jsonb_build_object('found', false));
    end if;
    return app_private.sign_in_answer(200, jsonb_build_object('found', true, 'auth_email', v_auth_email));
end
$$;

revoke execute on function app_private.sign_in_answer(integer, jsonb), app_private.sign_in_refusal(integer, text, text),
    app_private.too_many_requests(), app_private.issue_device_token(uuid, text),
    app_private.proven_device(text, text) from public;
grant execute on function
    functions.register_device_sign_in(jsonb, jsonb),
    functions.get_user_token(jsonb, jsonb),
    functions.sync_member(jsonb, jsonb),
    functions."auto-fix-auth-sync"(jsonb, jsonb),
    functions.get_auth_email_by_real_email(jsonb, jsonb)
    to anon, authenticated, service_role;
