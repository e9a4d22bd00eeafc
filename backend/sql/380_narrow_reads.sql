-- Each caller reads what its screens show and no more.

-- Analyses: guests read the cards of the list and the dashboard; the texts of an article, its
-- sections and its notes are for signed-in members. A column grant keeps the texts out of every
-- guest read, by id included, and out of the guests' change feed (which needs the whole row).
revoke select on public.trader_analyses from anon;
grant select (id, title, subtitle, visibility, analysis_type, is_published, is_active, is_closed, status,
              closed_reason, close_status, close_note, published_at, created_at, updated_at, closed_at, cover_url,
              tags, author_id, read_time_min, pin_order, title_en, subtitle_en)
    on public.trader_analyses to anon;

-- Community profiles: a member's own row stays whole in the table; of everybody else the view
-- below shows what the chat, the blocked-members screen and the traders' profile cards show:
-- the name and country of visible profiles, and the card of an in-house trader (to guests too).
-- The member id, the times and other members' texts stay in the table.
drop policy user_profiles_select_members on public.user_profiles;
drop policy user_profiles_select_in_house_traders on public.user_profiles;
revoke select on public.user_profiles from anon;
create policy user_profiles_select_own on public.user_profiles for select to authenticated
    using (user_id = (select auth.uid()));

create view public.community_profiles with (security_barrier = true) as
    select p.user_id,
           p.nickname,
           p.country_code,
           p.visibility,
           case when t.trader then p.bio end as bio,
           case when t.trader then p.instruments end as instruments,
           case when t.trader then p.sessions end as sessions,
           case when t.trader then p.strategy end as strategy
      from public.user_profiles p
      join public.users_auth u on u.id = p.user_id and u.deleted_at is null
     cross join lateral (select app_private.is_in_house_trader(p.user_id) as trader) t
     where t.trader
        or (auth.uid() is not null and (p.visibility or p.user_id = auth.uid()));
revoke all on public.community_profiles from public;
grant select on public.community_profiles to anon, authenticated;

-- Referral codes: the owner reads their own row. Sign-up resolves a code through the procedure
-- below, one code at a time, so no view or procedure added later can list them from the table.
drop policy referral_codes_lookup on public.referral_codes;
create policy referral_codes_select_own on public.referral_codes for select to authenticated
    using (user_id = (select auth.uid()));

-- Whose a code is: the owner's user id, or no row for an unknown code.
create function public.lookup_referral_code(p_code text)
returns table (code text, user_id uuid)
language sql stable security definer set search_path = ''
as $$
    select c.code, c.user_id from public.referral_codes c
     where auth.uid() is not null and c.code = upper(btrim(coalesce(p_code, '')))
$$;
revoke execute on function public.lookup_referral_code(text) from public, anon;
grant execute on function public.lookup_referral_code(text) to authenticated;
