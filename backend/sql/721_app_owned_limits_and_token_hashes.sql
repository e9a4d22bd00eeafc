-- The sign-in functions' token hash, address check and rate limits, owned by the app rather than
-- borrowed from the local sign-in service, so that they deploy to the hosted service as they are.
-- The hash is the same (SHA-256 of the token, in hex), so device tokens issued before still prove
-- their device. The limits count in the app's own table, as the account look-ups' already do.

alter table app_private.caller_limits enable row level security;

-- Whether `p_key` has used up its window, without counting a hit.
create function app_private.limit_reached(p_key text, p_max_hits integer, p_window interval) returns boolean
language sql stable security definer set search_path = ''
as $$
    select coalesce((select l.hits >= p_max_hits from app_private.caller_limits l
                      where l.key = p_key and l.window_start >= now() - p_window), false)
$$;
revoke execute on function app_private.limit_reached(text, integer, interval) from public;

create function app_private.token_hash(token text) returns text
language sql immutable set search_path = ''
as $$
    select encode(extensions.digest(token, 'sha256'), 'hex')
$$;
revoke execute on function app_private.token_hash(text) from public;

-- Addresses with control or invisible characters (which read like another address) are refused.
create function app_private.valid_email(email text) returns boolean
language sql immutable set search_path = ''
as $$
    select email ~ '^[^@\s]+@[^@\s]+\.[^@\s]+$' and char_length(email) <= 320
       and email !~ ('[\u0001-\u001f\u007f-\u00a0\u00ad\u034f\u061c\u115f\u1160\u1680\u17b4\u17b5\u180b-\u180f'
                     '\u2000-\u200f\u2028-\u202f\u205f-\u206f\u3000\u3164\ufe00-\ufe0f\ufeff\uffa0\ufff0-\ufffb'
                     '\U000e0000-\U000e007f]')
$$;
revoke execute on function app_private.valid_email(text) from public;

-- A new device token for the user and member; the user keeps at most ten live ones.
create or replace function app_private.issue_device_token(p_user_id uuid, p_member_id text) returns text
language plpgsql security definer set search_path = ''
as $$
declare
    v_token text := encode(extensions.gen_random_bytes(32), 'hex');
begin
    insert into public.device_sign_ins (token_hash, user_id, member_id, expires_at)
    values (app_private.token_hash(v_token), p_user_id, p_member_id, now() + interval '90 days');
    delete from public.device_sign_ins
     where user_id = p_user_id
       and token_hash not in (select token_hash from public.device_sign_ins
                               where user_id = p_user_id and revoked_at is null and expires_at > now()
                               order by created_at desc limit 10);
    return v_token;
end
$$;

-- The live device sign-in that `p_token` proves for `p_member_id`, locked for its rotation.
create or replace function app_private.proven_device(p_member_id text, p_token text) returns public.device_sign_ins
language sql volatile security definer set search_path = ''
as $$
    select * from public.device_sign_ins
     where token_hash = app_private.token_hash(coalesce(p_token, '')) and member_id = p_member_id
       and revoked_at is null and expires_at > now()
     for update
$$;

-- Called right after a sign-in: answers a device token for the signed-in member.
create or replace function functions.register_device_sign_in(body jsonb, claims jsonb) returns jsonb
language plpgsql volatile security definer set search_path = ''
as $$
declare
    v_user uuid := nullif(claims ->> 'sub', '')::uuid;
    v_member text;
begin
    if claims ->> 'role' is distinct from 'authenticated' or v_user is null then
        return app_private.sign_in_refusal(401, 'A signed-in user is required');
    end if;
    if not app_private.within_limit('device-issue:' || v_user, 30, interval '10 minutes') then
        return app_private.too_many_requests();
    end if;
    select member_id into v_member from public.users_auth
     where id = v_user and deleted_at is null and upper(status) <> 'DELETED';
    if v_member is null then
        return app_private.sign_in_refusal(404, 'No account row');
    end if;
    -- the device's previous token is replaced, not kept alongside
    update public.device_sign_ins set revoked_at = now()
     where token_hash = app_private.token_hash(coalesce(body ->> 'previous_device_token', '')) and user_id = v_user;
    return app_private.sign_in_answer(200, jsonb_build_object(
        'device_token', app_private.issue_device_token(v_user, v_member), 'member_id', v_member));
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
    if not app_private.within_limit('sync-member:address:' || v_address, 600, interval '1 minute')
       or app_private.limit_reached(v_failed, 10, interval '10 minutes') then
        return app_private.too_many_requests();
    end if;
    d := app_private.proven_device(v_member, body ->> 'device_token');
    if d.token_hash is null and body ->> 'device_token' is not null then
        perform app_private.within_limit(v_failed, 10, interval '10 minutes');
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
        perform app_private.within_limit(v_failed, 10, interval '10 minutes');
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

-- The sign-in address of an account whose two addresses differ, for the sign-in screen's second
-- try. It is told only to a caller who proves the account's password, so the look-up discloses no
-- address to anyone else; a wrong password answers as an unknown address does.
create or replace function functions.get_auth_email_by_real_email(body jsonb, claims jsonb) returns jsonb
language plpgsql volatile security definer set search_path = ''
as $$
declare
    v_email text := lower(trim(coalesce(body ->> 'email', '')));
    v_password text := body ->> 'password';
    v_address text := app_private.caller_address();
    v_auth_email text;
    v_hash text;
begin
    if not app_private.valid_email(v_email) then
        return app_private.sign_in_refusal(400, 'A valid email is required');
    end if;
    if jsonb_typeof(body -> 'password') is distinct from 'string' or v_password = ''
       or octet_length(v_password) > 72 then
        return app_private.sign_in_refusal(400, 'The password is required');
    end if;
    if not app_private.within_limit('auth-email:address:' || v_address, 300, interval '10 minutes')
       or not app_private.within_limit('auth-email:' || v_address || ':' || v_email, 5, interval '10 minutes') then
        return app_private.too_many_requests();
    end if;
    select lower(u.email), u.encrypted_password into v_auth_email, v_hash
      from public.users_auth a join auth.users u on u.id = a.id
     where a.email = v_email and a.deleted_at is null and upper(a.status) <> 'DELETED'
       and lower(u.email) <> v_email and u.email_confirmed_at is not null
     limit 1;
    if v_auth_email is null or v_hash is null or extensions.crypt(v_password, v_hash) <> v_hash then
        return app_private.sign_in_answer(200, jsonb_build_object('found', false));
    end if;
    return app_private.sign_in_answer(200, jsonb_build_object('found', true, 'auth_email', v_auth_email));
end
$$;

-- A device id is the client's word: only records of the installation that nobody owns move to
-- the caller (records already the caller's stay as they are); another member's records stay theirs.
create or replace function public.migrate_push_tokens_for_user(p_device_id text) returns void
language plpgsql volatile security definer set search_path = ''
as $$
declare
    v_user uuid := auth.uid();
begin
    if v_user is null then
        raise exception 'push records can be moved only to a signed-in member' using errcode = '42501';
    end if;
    if not app_private.within_limit('migrate-push-tokens:' || v_user, 30, interval '10 minutes') then
        raise exception 'Too many requests, try again later' using errcode = 'PT429';
    end if;
    -- A blank id names no installation.
    if nullif(trim(coalesce(p_device_id, '')), '') is null then
        return;
    end if;
    update public.push_tokens
       set user_id = v_user
     where device_id = p_device_id
       and (user_id is null or user_id = '00000000-0000-0000-0000-000000000000');
end
$$;
