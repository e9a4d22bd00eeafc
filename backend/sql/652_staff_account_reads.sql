-- Managers and affiliates read only what their screens show. The whole account row (the deleted
-- accounts' kept addresses, the sign-in details) stays with its owner and the administrators.
drop policy users_auth_select_manager on public.users_auth;
-- The affiliate panel has get_affiliate_referrals for its referred members.
drop policy users_auth_select_referred on public.users_auth;

-- The manager's search: live accounts, with the columns its list and its look-up show. Owned by the
-- schema's owner, it reads past the account policies and answers managers only.
create view public.manager_user_directory
with (security_barrier = true)
as
select u.id, u.email, u.first_name, u.last_name, u.membership_status, u.is_admin, u.created_at, u.avatar_url,
       u.vantage_user_id
  from public.users_auth u
 where u.deleted_at is null and upper(u.status) <> 'DELETED'
   and ((select app_private.is_manager()) or (select app_private.is_admin()));
revoke all on public.manager_user_directory from anon, authenticated;
grant select on public.manager_user_directory to authenticated;
