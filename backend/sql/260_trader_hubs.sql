-- The trader hubs show the in-house traders' community profiles to everyone, signed in or not.
-- Which accounts are in-house traders is a server-side list (the demo seed fills it, a deployment
-- adds its own); every other profile stays under the members-only policies.

create table app_private.in_house_traders (
    user_id uuid primary key references public.users_auth (id) on delete cascade,
    created_at timestamptz not null default now()
);
alter table app_private.in_house_traders enable row level security;
revoke all on app_private.in_house_traders from public, anon, authenticated;
grant select, insert, delete on app_private.in_house_traders to service_role;

create function app_private.is_in_house_trader(p_user uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
    select exists (select 1 from app_private.in_house_traders t where t.user_id = p_user)
$$;
revoke all on function app_private.is_in_house_trader(uuid) from public;
grant execute on function app_private.is_in_house_trader(uuid) to anon, authenticated, service_role;

grant select on public.user_profiles to anon;
create policy user_profiles_select_in_house_traders on public.user_profiles for select to anon, authenticated
    using ((select app_private.is_in_house_trader(user_id)));

-- The traders' pictures: public to read, written by the service role only (product pictures).
insert into storage.buckets (id, name, public, file_size_limit, allowed_mime_types)
values ('user-avatars', 'user-avatars', true, 2 * 1024 * 1024, array['image/png', 'image/jpeg', 'image/webp'])
on conflict (id) do nothing;

create policy user_avatars_not_by_members_insert on storage.objects as restrictive for insert to authenticated
    with check (bucket_id <> 'user-avatars');
create policy user_avatars_not_by_members_update on storage.objects as restrictive for update to authenticated
    using (bucket_id <> 'user-avatars');
create policy user_avatars_not_by_members_delete on storage.objects as restrictive for delete to authenticated
    using (bucket_id <> 'user-avatars');
