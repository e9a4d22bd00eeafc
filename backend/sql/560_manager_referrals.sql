-- The managers' side of the second trader's referral code "BRASTOW": they read that code's row
-- and its referrals, and assign a member to it. The role lives on the server (the manager list),
-- so a member who reaches these requests gets nothing and writes nothing.

-- Codes are stored upper-case; a referral may name its code in any case.
create function app_private.normalise_referral() returns trigger
language plpgsql
set search_path = ''
as $$
declare
    existing text;
begin
    new.referral_code := upper(btrim(new.referral_code));
    if tg_op = 'INSERT' and not app_private.is_privileged() then
        -- Clear reasons for the assignments the table's keys would refuse with their own words.
        if new.referrer_id = new.referred_id then
            raise exception 'Właściciel kodu nie może zostać przypisany do własnego kodu' using errcode = '23514';
        end if;
        existing := app_private.referral_code_of(new.referred_id);
        if existing is not null then
            raise exception 'Ten użytkownik jest już polecony kodem "%"', existing using errcode = '23505';
        end if;
    end if;
    return new;
end
$$;

-- The code a member was referred with, whoever asks (the trigger above runs as the caller, who
-- may not read other codes' referrals).
create function app_private.referral_code_of(p_member uuid) returns text
language sql stable security definer
set search_path = ''
as $$
    select r.referral_code from public.referrals r where r.referred_id = p_member
$$;
revoke execute on function app_private.referral_code_of(uuid) from public;
grant execute on function app_private.referral_code_of(uuid) to authenticated;

create trigger normalise_referral before insert or update of referral_code on public.referrals
    for each row execute function app_private.normalise_referral();

-- A referral written by a manager marks the account as sign-up attribution does, unless the
-- account already carries one.
create function app_private.follow_referral() returns trigger
language plpgsql security definer
set search_path = ''
as $$
begin
    update public.users_auth
       set referred_by_code = new.referral_code, referred_by_user_id = new.referrer_id, updated_at = now()
     where id = new.referred_id and referred_by_code is null;
    return null;
end
$$;
revoke execute on function app_private.follow_referral() from public;
create trigger follow_referral after insert on public.referrals
    for each row execute function app_private.follow_referral();

grant insert (referrer_id, referred_id, referral_code) on public.referrals to authenticated;

create policy referrals_select_manager on public.referrals for select to authenticated
    using ((select app_private.is_manager()) and referral_code = 'BRASTOW');
-- Only under that code, and only with its owner as the referrer.
create policy referrals_insert_manager on public.referrals for insert to authenticated
    with check ((select app_private.is_manager())
                and referral_code = 'BRASTOW'
                and exists (select from public.referral_codes c
                             where c.code = referral_code and c.user_id = referrer_id));

-- The code's owner, read through the gateway's case-insensitive look-up by code.
create policy referral_codes_select_manager on public.referral_codes for select to authenticated
    using ((select app_private.is_manager()) and code = 'BRASTOW');
