-- The back office's roles and figures on the server: managers beside the administrators, their
-- reads of the account table, the user counts the hub and the manager panel show, and the free
-- flag the signal manager writes.

-- Managers are a second staff list. Unlike the heat-map staff they need not be administrators.
alter table public.staff_emails drop constraint staff_emails_list_check;
alter table public.staff_emails add constraint staff_emails_list_check check (list in ('heatmap', 'manager'));

-- True when the caller is signed in with a live account whose e-mail is on the manager list.
create function app_private.is_manager() returns boolean
language sql stable security definer set search_path = ''
as $$
    select auth.uid() is not null
       and exists (select from public.users_auth u
                    where u.id = auth.uid() and u.deleted_at is null and upper(u.status) <> 'DELETED'
                      and exists (select from public.staff_emails s
                                   where s.list = 'manager'
                                     and s.email = coalesce(nullif(lower(trim(u.email)), ''),
                                                            app_private.auth_email(auth.uid()))))
$$;
revoke execute on function app_private.is_manager() from public;
grant execute on function app_private.is_manager() to anon, authenticated, service_role;

-- Staff read every account row; members keep reading only their own.
create policy users_auth_select_admin on public.users_auth for select to authenticated
    using ((select app_private.is_admin()));
create policy users_auth_select_manager on public.users_auth for select to authenticated
    using ((select app_private.is_manager()));

-- One row of counts. Everyone gets the number of live accounts; the breakdown (devices without an
-- account, free and premium accounts) only staff.
drop function public.get_total_users_count();
create function public.get_total_users_count()
returns table (anon_count integer, free_count integer, premium_count integer, total_count integer)
language sql stable security definer set search_path = ''
as $$
    with staff as (
        select (select app_private.is_admin()) or (select app_private.is_manager()) as allowed
    ), live as (
        select u.membership_status from public.users_auth u
         where u.deleted_at is null and upper(u.status) <> 'DELETED'
    )
    select case when staff.allowed then
                    (select count(distinct t.device_id)::integer from public.push_tokens t
                      where t.is_active and t.device_id is not null
                        and (t.user_id is null or t.user_id = '00000000-0000-0000-0000-000000000000'))
           end,
           case when staff.allowed then (select count(*)::integer from live where membership_status = 'free') end,
           case when staff.allowed then (select count(*)::integer from live where membership_status = 'premium') end,
           (select count(*)::integer from live)
      from staff
$$;
grant execute on function public.get_total_users_count() to anon, authenticated;

-- The signal manager writes is_free_signal; the outbox and the readers go by is_free. The two are
-- kept equal: a write of either one sets both (is_free_signal wins when a write changes both).
alter table public.signals add column is_free_signal boolean;
update public.signals set is_free_signal = is_free;
alter table public.signals alter column is_free_signal set not null;

create function app_private.follow_is_free_signal() returns trigger
language plpgsql
set search_path = ''
as $$
begin
    if tg_op = 'INSERT' then
        if new.is_free_signal is null then
            new.is_free_signal := new.is_free;
        else
            new.is_free := new.is_free_signal;
        end if;
    elsif new.is_free_signal is distinct from old.is_free_signal then
        new.is_free := coalesce(new.is_free_signal, new.is_free);
        new.is_free_signal := new.is_free;
    elsif new.is_free is distinct from old.is_free then
        new.is_free_signal := new.is_free;
    end if;
    return new;
end
$$;
-- Runs before the row is stored, so the outbox's after-triggers already see the flag.
create trigger follow_is_free_signal before insert or update on public.signals
    for each row execute function app_private.follow_is_free_signal();
