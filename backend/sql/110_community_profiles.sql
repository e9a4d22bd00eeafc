-- The community profile grows the fields members show each other in the chat, and members read
-- each other's visible profiles. The member id mirrors the account's and is never the client's.

alter table public.user_profiles
    add column member_id text,
    add column bio text check (char_length(bio) <= 2000),
    add column instruments text[] default '{}' check (cardinality(instruments) <= 20),
    add column sessions text[] default '{}' check (cardinality(sessions) <= 20),
    add column strategy text check (char_length(strategy) <= 2000),
    add column country_code text check (char_length(country_code) <= 8);

-- The profile editor saves an empty nickname for "none", so the empty text is left out of the
-- uniqueness; a clash answers 23505 naming this index.
create unique index user_profiles_nickname_key on public.user_profiles (nickname) where nickname <> '';
alter table public.user_profiles
    add constraint user_profiles_nickname_printable check (nickname !~ '[[:cntrl:]]');

create function app_private.guard_user_profile() returns trigger
language plpgsql security definer set search_path = ''
as $$
begin
    if tg_op = 'UPDATE' then
        new.user_id := old.user_id;
        new.created_at := old.created_at;
    end if;
    new.member_id := (select u.member_id from public.users_auth u where u.id = new.user_id);
    new.updated_at := now();
    return new;
end
$$;
create trigger guard_user_profile before insert or update on public.user_profiles
    for each row execute function app_private.guard_user_profile();

create function app_private.follow_account_member_id() returns trigger
language plpgsql security definer set search_path = ''
as $$
begin
    update public.user_profiles set member_id = new.member_id where user_id = new.id;
    return new;
end
$$;
create trigger follow_account_member_id after update of member_id on public.users_auth
    for each row when (old.member_id is distinct from new.member_id)
    execute function app_private.follow_account_member_id();

update public.user_profiles p set member_id = u.member_id from public.users_auth u where u.id = p.user_id;

-- Members see their own row and every visible one (the chat names senders, the blocked-users
-- screen lists whom one blocked).
drop policy user_profiles_select_own on public.user_profiles;
create policy user_profiles_select_members on public.user_profiles for select to authenticated
    using (user_id = (select auth.uid()) or visibility);

-- Avatars of live accounts for members, without opening the account table.
create view public.member_avatars as
    select u.id, u.avatar_url from public.users_auth u where u.deleted_at is null;
revoke all on public.member_avatars from public;
grant select on public.member_avatars to authenticated;
