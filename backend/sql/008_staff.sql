-- Staff lists kept on the server, mirroring the e-mail lists the client is configured with, so
-- that policies can tell staff apart without trusting the client. Only the service role (and the
-- migrations and seed) writes them; nobody reads them through the REST interface.

create table public.staff_emails (
    list text not null check (list in ('heatmap')),
    email text not null check (email = lower(trim(email)) and email like '%_@_%'),
    created_at timestamptz not null default now(),
    primary key (list, email)
);
alter table public.staff_emails enable row level security;
revoke all on public.staff_emails from anon, authenticated;

-- True when the caller is a live administrator whose account e-mail is on the list. Runs as the
-- owner so that the caller never needs to read the list itself.
create function app_private.is_staff(p_list text default 'heatmap') returns boolean
language sql stable security definer set search_path = ''
as $$
    select auth.uid() is not null
       and (select app_private.is_admin())
       and exists (select from public.staff_emails s
                    where s.list = p_list
                      and s.email = coalesce(nullif((select lower(trim(u.email)) from public.users_auth u
                                                      where u.id = auth.uid()), ''),
                                             app_private.auth_email(auth.uid())))
$$;
revoke execute on function app_private.is_staff(text) from public;
grant execute on function app_private.is_staff(text) to anon, authenticated, service_role;
