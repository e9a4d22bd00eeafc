-- The staff lists name accounts, not addresses. An entry is bound to the account that holds its
-- address, confirmed, when the entry is written; signing up later with a listed address (sign-ups
-- may be confirmed at once) makes nobody staff. An entry written before its account exists binds
-- nobody until it is written again (`update public.staff_emails set email = email`).
alter table public.staff_emails add column user_id uuid references public.users_auth (id) on delete cascade;

create function app_private.bind_staff_email() returns trigger
language plpgsql security definer set search_path = ''
as $$
begin
    new.user_id := (select u.id from auth.users u
                     where lower(u.email) = new.email and u.email_confirmed_at is not null);
    return new;
end
$$;
revoke execute on function app_private.bind_staff_email() from public;
create trigger bind_staff_email before insert or update on public.staff_emails
    for each row execute function app_private.bind_staff_email();
update public.staff_emails set email = email;

create or replace function app_private.is_staff(p_list text default 'heatmap') returns boolean
language sql stable security definer set search_path = ''
as $$
    select auth.uid() is not null
       and (select app_private.is_admin())
       and exists (select from public.staff_emails s where s.list = p_list and s.user_id = auth.uid())
$$;

create or replace function app_private.is_manager() returns boolean
language sql stable security definer set search_path = ''
as $$
    select auth.uid() is not null
       and exists (select from public.users_auth u
                    where u.id = auth.uid() and u.deleted_at is null and upper(u.status) <> 'DELETED')
       and exists (select from public.staff_emails s where s.list = 'manager' and s.user_id = auth.uid())
$$;

-- Which lists the caller's own live account is on; the app chooses the entries it offers by it.
create function public.my_staff_lists() returns jsonb
language sql stable security definer set search_path = ''
as $$
    with me as (
        select u.id from public.users_auth u
         where u.id = auth.uid() and u.deleted_at is null and upper(u.status) <> 'DELETED'
    )
    select jsonb_build_object(
        'heatmap', exists (select from me join public.staff_emails s on s.user_id = me.id and s.list = 'heatmap'),
        'manager', exists (select from me join public.staff_emails s on s.user_id = me.id and s.list = 'manager'),
        'admin', exists (select from me join public.users_auth u on u.id = me.id and u.is_admin))
$$;
grant execute on function public.my_staff_lists() to authenticated;
