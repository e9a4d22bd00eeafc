-- Affiliates and their referral codes: the code's contacts and broker link, the administrators'
-- listing, edits and deletions of codes, the referred users an affiliate reads, and the partner
-- broker's account number of each member. Codes are still created only on the server.

-- Edits and deletions go by the row's own id, so a code's text never has to travel as a key.
alter table public.referral_codes
    add column id uuid not null unique default gen_random_uuid(),
    add column broker_link text,
    add column whatsapp text,
    add column telegram text,
    add column instagram text;

-- Contacts are free text that referred users read: stored as typed, within a length.
create function app_private.guard_referral_code() returns trigger
language plpgsql
set search_path = ''
as $$
begin
    if not app_private.is_privileged() and not app_private.is_admin() then
        -- An owner changes the contacts of their row and nothing else.
        new.id := old.id;
        new.code := old.code;
        new.user_id := old.user_id;
        new.created_at := old.created_at;
        new.broker_link := old.broker_link;
    end if;
    if char_length(new.whatsapp) > 200 or char_length(new.telegram) > 200 or char_length(new.instagram) > 200 then
        raise exception 'Kontakt może mieć najwyżej 200 znaków' using errcode = '22001';
    end if;
    if char_length(new.broker_link) > 500 then
        raise exception 'Link brokera może mieć najwyżej 500 znaków' using errcode = '22001';
    end if;
    return new;
end
$$;
create trigger guard_referral_code before update on public.referral_codes
    for each row execute function app_private.guard_referral_code();

-- Decides the reads and writes of referral_codes that name no single code (nor the caller's own
-- row): the gateway runs it first, as the caller. Only administrators list the codes.
create function app_private.referral_codes_listing() returns void
language plpgsql stable
set search_path = ''
as $$
begin
    if not app_private.is_admin() then
        raise exception 'permission denied to list referral_codes' using errcode = '42501',
            hint = 'Filter by code with eq.';
    end if;
end
$$;
revoke execute on function app_private.referral_codes_listing() from public;
grant execute on function app_private.referral_codes_listing() to anon, authenticated;

comment on table public.referral_codes is
    'Referral codes and their owners. gateway:lookup-by=code gateway:owned-by=user_id gateway:list-guard=referral_codes_listing';

grant update (broker_link, whatsapp, telegram, instagram) on public.referral_codes to authenticated;
grant delete on public.referral_codes to authenticated;

create policy referral_codes_select_admin on public.referral_codes for select to authenticated
    using ((select app_private.is_admin()));
create policy referral_codes_update_own on public.referral_codes for update to authenticated
    using (user_id = (select auth.uid())) with check (user_id = (select auth.uid()));
create policy referral_codes_update_admin on public.referral_codes for update to authenticated
    using ((select app_private.is_admin())) with check ((select app_private.is_admin()));
-- A code that referrals name cannot go: their foreign key refuses, and the error says so.
create policy referral_codes_delete_admin on public.referral_codes for delete to authenticated
    using ((select app_private.is_admin()));

-- The member's account number at the partner broker: digits only, written only through
-- affiliate_set_vantage_id.
alter table public.users_auth add column vantage_user_id text
    check (vantage_user_id ~ '^[0-9]{1,20}$');

create function app_private.guard_vantage_user_id() returns trigger
language plpgsql
as $$
begin
    if not app_private.is_privileged() then
        new.vantage_user_id := case when tg_op = 'INSERT' then null else old.vantage_user_id end;
    end if;
    return new;
end
$$;
create trigger guard_users_auth_vantage before insert or update on public.users_auth
    for each row execute function app_private.guard_vantage_user_id();

-- An affiliate reads the account rows of the live members they referred (the panel's fallback
-- embeds them from referrals).
create policy users_auth_select_referred on public.users_auth for select to authenticated
    using (deleted_at is null
           and exists (select from public.referrals r
                        where r.referred_id = users_auth.id and r.referrer_id = (select auth.uid())));

-- The members referred by `p_affiliate_id`, newest referral first, as a JSON array. Only that
-- affiliate or an administrator may ask.
create function public.get_affiliate_referrals(p_affiliate_id text) returns jsonb
language plpgsql stable security definer
set search_path = ''
as $$
declare
    me uuid := auth.uid();
    wanted text := lower(btrim(coalesce(p_affiliate_id, '')));
begin
    if me is null or (wanted <> me::text and not app_private.is_admin()) then
        raise exception 'permission denied for get_affiliate_referrals' using errcode = '42501';
    end if;
    return coalesce((
        select jsonb_agg(jsonb_build_object(
                   'user_id', u.id, 'email', u.email, 'first_name', u.first_name, 'last_name', u.last_name,
                   'membership_status', u.membership_status, 'vantage_user_id', u.vantage_user_id,
                   'created_at', u.created_at)
                   order by r.created_at desc, u.id)
          from public.referrals r
          join public.users_auth u on u.id = r.referred_id
         where r.referrer_id::text = wanted and u.deleted_at is null), '[]'::jsonb);
end
$$;
revoke execute on function public.get_affiliate_referrals(text) from public, anon;
grant execute on function public.get_affiliate_referrals(text) to authenticated;

-- Records a member's account number at the partner broker ('' clears it). Allowed to the member's
-- referrer, the managers and the administrators; answers {success, error}.
create function public.affiliate_set_vantage_id(p_target_user_id text, p_vantage_user_id text) returns jsonb
language plpgsql security definer
set search_path = ''
as $$
declare
    me uuid := auth.uid();
    target uuid;
    number text := btrim(coalesce(p_vantage_user_id, ''));
begin
    if me is null then
        return jsonb_build_object('success', false, 'error', 'Brak uprawnień');
    end if;
    begin
        target := btrim(coalesce(p_target_user_id, ''))::uuid;
    exception when invalid_text_representation then
        return jsonb_build_object('success', false, 'error', 'Nie znaleziono użytkownika');
    end;
    if not (app_private.is_admin() or app_private.is_manager()
            or exists (select from public.referrals r where r.referred_id = target and r.referrer_id = me)) then
        return jsonb_build_object('success', false, 'error', 'Brak uprawnień');
    end if;
    if number <> '' and number !~ '^[0-9]{1,20}$' then
        return jsonb_build_object('success', false, 'error', 'Vantage ID może zawierać tylko cyfry (najwyżej 20)');
    end if;
    update public.users_auth set vantage_user_id = nullif(number, ''), updated_at = now()
     where id = target and deleted_at is null;
    if not found then
        return jsonb_build_object('success', false, 'error', 'Nie znaleziono użytkownika');
    end if;
    return jsonb_build_object('success', true, 'error', null);
end
$$;
revoke execute on function public.affiliate_set_vantage_id(text, text) from public, anon;
grant execute on function public.affiliate_set_vantage_id(text, text) to authenticated;

-- Creates the referral code `p_code` for the member with the e-mail `p_target_email`. Only an
-- administrator, known from the session (`p_admin_id` is not trusted); a code is 3 to 30 letters
-- A-Z or digits, stored upper-case, unique, and a member owns one. Answers {success, code, error}.
create function public.admin_create_referral_code(p_admin_id text, p_target_email text, p_code text) returns jsonb
language plpgsql security definer
set search_path = ''
as $$
declare
    wanted_email text := lower(btrim(coalesce(p_target_email, '')));
    normalised text := upper(btrim(coalesce(p_code, '')));
    owner uuid;
begin
    if auth.uid() is null or not app_private.is_admin() then
        return jsonb_build_object('success', false, 'error', 'Brak uprawnień');
    end if;
    if wanted_email = '' or normalised = '' then
        return jsonb_build_object('success', false, 'error', 'Email i kod są wymagane');
    end if;
    if normalised !~ '^[A-Z0-9]{3,30}$' then
        return jsonb_build_object('success', false, 'error', 'Kod musi mieć od 3 do 30 znaków: litery A-Z lub cyfry');
    end if;
    -- The row lock makes two creations for the same member take turns.
    select u.id into owner from public.users_auth u
     where lower(btrim(u.email)) = wanted_email and u.deleted_at is null
     order by u.created_at
     limit 1
       for update;
    if owner is null then
        return jsonb_build_object('success', false, 'error', 'Nie znaleziono użytkownika o podanym adresie email');
    end if;
    if exists (select from public.referral_codes c where c.user_id = owner) then
        return jsonb_build_object('success', false, 'error', 'Ten użytkownik ma już kod polecający');
    end if;
    begin
        insert into public.referral_codes (code, user_id) values (normalised, owner);
    exception when unique_violation then
        return jsonb_build_object('success', false, 'error', 'Ten kod już istnieje');
    end;
    return jsonb_build_object('success', true, 'code', normalised, 'error', null);
end
$$;
revoke execute on function public.admin_create_referral_code(text, text, text) from public, anon;
grant execute on function public.admin_create_referral_code(text, text, text) to authenticated;
