-- The account look-ups answer their own caller only. Their limits count in the app's own table,
-- apart from the sign-in service's.

create table app_private.caller_limits (
    key text primary key,
    window_start timestamptz not null,
    hits integer not null
);

-- Counts one attempt under `p_key`; true while the window holds no more than `p_max_hits`.
create function app_private.within_limit(p_key text, p_max_hits integer, p_window interval) returns boolean
language plpgsql security definer set search_path = ''
as $$
declare
    current_hits integer;
begin
    insert into app_private.caller_limits as l (key, window_start, hits) values (p_key, now(), 1)
    on conflict (key) do update set
        hits = case when l.window_start < now() - p_window then 1 else l.hits + 1 end,
        window_start = case when l.window_start < now() - p_window then now() else l.window_start end
    returning hits into current_hits;
    return current_hits <= p_max_hits;
end
$$;
revoke execute on function app_private.within_limit(text, integer, interval) from public;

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
    if not auth.valid_email(v_email) then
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

-- A referral is recorded in the sign-up flow only: within the account's first hour, once, and a
-- caller gets a bounded number of tries at guessing codes.
create or replace function public.apply_referral_code(p_code text) returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
    me uuid := auth.uid();
    normalised text := upper(trim(coalesce(p_code, '')));
    referrer uuid;
    existing text;
    created timestamptz;
begin
    if me is null then
        raise exception 'a referral can be recorded only for the signed-in user' using errcode = '42501';
    end if;
    -- The row lock makes two concurrent attributions of the same member take turns.
    select a.referred_by_code, a.created_at into existing, created from public.users_auth a where a.id = me for update;
    if not found then
        raise exception 'the caller has no account row' using errcode = 'P0002';
    end if;
    if existing is null then
        select r.referral_code into existing from public.referrals r where r.referred_id = me;
    end if;
    if existing is not null then
        return jsonb_build_object('success', false, 'reason', 'already_referred', 'referral_code', existing);
    end if;
    if created < now() - interval '1 hour' then
        return jsonb_build_object('success', false, 'reason', 'sign_up_window_closed');
    end if;
    if not app_private.within_limit('referral-code:' || me::text, 10, interval '1 hour') then
        return jsonb_build_object('success', false, 'reason', 'too_many_attempts');
    end if;
    select c.user_id into referrer from public.referral_codes c where c.code = normalised;
    if referrer is null then
        return jsonb_build_object('success', false, 'reason', 'unknown_code');
    end if;
    if referrer = me then
        return jsonb_build_object('success', false, 'reason', 'self_referral');
    end if;
    update public.users_auth
       set referred_by_code = normalised, referred_by_user_id = referrer, updated_at = now()
     where id = me;
    insert into public.referrals (referrer_id, referred_id, referral_code) values (referrer, me, normalised)
    on conflict (referred_id) do nothing;
    return jsonb_build_object('success', true, 'referrer_id', referrer, 'referral_code', normalised);
end
$$;

-- An account's sign-in address, for the caller's own account only; the server's own roles (the
-- migrations, the service role, owner-run functions) read any.
create or replace function app_private.auth_email(user_id uuid) returns text
language sql stable security definer set search_path = ''
as $$
    select lower(trim(u.email)) from auth.users u
     where u.id = user_id
       and (user_id = auth.uid() or coalesce(current_setting('role', true), 'none') not in ('anon', 'authenticated'))
$$;
