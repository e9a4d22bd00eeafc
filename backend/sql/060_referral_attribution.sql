-- Referral attribution runs on the server, for the caller only: the code is resolved here, a
-- member cannot refer themselves and the first attribution stays. Clients neither write
-- referrals rows nor the referral columns of any account row (the account-row guard already
-- replaces those columns in client writes).

drop policy referrals_insert_own on public.referrals;
revoke insert, update, delete on public.referrals from authenticated, anon;

-- The caller names a referrer of their own choosing here; attribution now resolves the code instead.
drop function public.set_user_referral_info(uuid, text, uuid);

-- Answers {"success": true, "referrer_id", "referral_code"} once the caller's referral is
-- recorded, else {"success": false, "reason"} with reason "unknown_code", "self_referral" or
-- "already_referred" (the code of the existing attribution comes with it).
create function public.apply_referral_code(p_code text) returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
    me uuid := auth.uid();
    normalised text := upper(trim(coalesce(p_code, '')));
    referrer uuid;
    existing text;
begin
    if me is null then
        raise exception 'a referral can be recorded only for the signed-in user' using errcode = '42501';
    end if;
    select c.user_id into referrer from public.referral_codes c where c.code = normalised;
    if referrer is null then
        return jsonb_build_object('success', false, 'reason', 'unknown_code');
    end if;
    if referrer = me then
        return jsonb_build_object('success', false, 'reason', 'self_referral');
    end if;
    -- The row lock makes two concurrent attributions of the same member take turns.
    select a.referred_by_code into existing from public.users_auth a where a.id = me for update;
    if not found then
        raise exception 'the caller has no account row' using errcode = 'P0002';
    end if;
    if existing is null then
        select r.referral_code into existing from public.referrals r where r.referred_id = me;
    end if;
    if existing is not null then
        return jsonb_build_object('success', false, 'reason', 'already_referred', 'referral_code', existing);
    end if;
    update public.users_auth
       set referred_by_code = normalised, referred_by_user_id = referrer, updated_at = now()
     where id = me;
    insert into public.referrals (referrer_id, referred_id, referral_code) values (referrer, me, normalised)
    on conflict (referred_id) do nothing;
    return jsonb_build_object('success', true, 'referrer_id', referrer, 'referral_code', normalised);
end
$$;
revoke execute on function public.apply_referral_code(text) from public, anon;
grant execute on function public.apply_referral_code(text) to authenticated;

-- Removes what would block a new registration of `target_email`: account rows of that address
-- that no authentication user stands behind. Only the service role may clean up any address; a
-- signed-in user only their own, and nobody anonymously.
drop function public.cleanup_registration_blockers(text);
create function public.cleanup_registration_blockers(target_email text)
returns table (action text, details text)
language plpgsql security definer set search_path = ''
as $$
declare
    wanted text := lower(trim(coalesce(target_email, '')));
begin
    if coalesce(auth.role(), '') <> 'service_role'
       and (auth.uid() is null or wanted is distinct from app_private.auth_email(auth.uid()))
    then
        raise exception 'permission denied for cleanup_registration_blockers' using errcode = '42501';
    end if;
    return query
        with removed as (
            delete from public.users_auth a
             where lower(trim(a.email)) = wanted
               and not exists (select 1 from auth.users u where u.id = a.id)
            returning a.id
        )
        select 'deleted_orphan_account_row'::text, removed.id::text from removed;
end
$$;
revoke execute on function public.cleanup_registration_blockers(text) from public, anon;
grant execute on function public.cleanup_registration_blockers(text) to authenticated, service_role;
