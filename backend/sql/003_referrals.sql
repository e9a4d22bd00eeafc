-- Referral codes and who referred whom.

create table public.referral_codes (
    code text primary key check (code = upper(code) and char_length(code) between 3 and 32),
    user_id uuid not null references public.users_auth (id) on delete cascade,
    created_at timestamptz not null default now()
);
-- Codes can be looked up one at a time, never listed (the gateway enforces the eq filter).
comment on table public.referral_codes is 'Referral codes and their owners. gateway:lookup-by=code';

grant select on public.referral_codes to authenticated;
create policy referral_codes_lookup on public.referral_codes for select to authenticated using (true);

create table public.referrals (
    id uuid primary key default gen_random_uuid(),
    referrer_id uuid not null references public.users_auth (id) on delete cascade,
    referred_id uuid not null unique references public.users_auth (id) on delete cascade,
    referral_code text not null references public.referral_codes (code) on update cascade,
    created_at timestamptz not null default now(),
    check (referrer_id <> referred_id)
);

grant select, insert on public.referrals to authenticated;
create policy referrals_select_own on public.referrals for select to authenticated
    using (referred_id = (select auth.uid()) or referrer_id = (select auth.uid()));
-- A user records only their own referral, and only by a code that its referrer owns.
create policy referrals_insert_own on public.referrals for insert to authenticated
    with check (
        referred_id = (select auth.uid())
        and exists (select 1 from public.referral_codes c where c.code = referral_code and c.user_id = referrer_id)
    );

-- Fills the referral columns of the caller's account row. The first attribution wins, the code
-- must belong to the named referrer, and nobody refers themselves.
create function public.set_user_referral_info(p_user_id uuid, p_referred_by_code text, p_referred_by_user_id uuid)
returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
    normalised text := upper(trim(p_referred_by_code));
begin
    if auth.uid() is null or (p_user_id is distinct from auth.uid() and coalesce(auth.role(), '') <> 'service_role') then
        raise exception 'a referral can be recorded only for the signed-in user' using errcode = '42501';
    end if;
    if p_referred_by_user_id = p_user_id then
        return jsonb_build_object('success', false, 'reason', 'self_referral');
    end if;
    if not exists (select 1 from public.referral_codes where code = normalised and user_id = p_referred_by_user_id) then
        return jsonb_build_object('success', false, 'reason', 'unknown_code');
    end if;
    update public.users_auth
       set referred_by_code = normalised, referred_by_user_id = p_referred_by_user_id, updated_at = now()
     where id = p_user_id and referred_by_code is null;
    if not found then
        return jsonb_build_object('success', false, 'reason', 'already_referred');
    end if;
    return jsonb_build_object('success', true, 'referred_by_code', normalised);
end
$$;
grant execute on function public.set_user_referral_info(uuid, text, uuid) to authenticated;

-- Called before a sign-up. Account rows follow their authentication user (the foreign key
-- cascades), so no orphan can block a new registration and there is never anything to remove;
-- the procedure stays for the clients that call it and deletes nothing.
create function public.cleanup_registration_blockers(target_email text)
returns table (action text, details text)
language sql stable
as $$
    select null::text, null::text where false
$$;
grant execute on function public.cleanup_registration_blockers(text) to anon, authenticated;
