-- The growth dashboard's reads: administrators see every registered device (signed-out ones
-- included) to count the devices seen today; members keep reading only their own. Its reads of the
-- account table go through the administrators' policy that is already in place.
create policy push_tokens_select_admin on public.push_tokens for select to authenticated
    using ((select app_private.is_admin()));

-- The sign-ups of a range are read by creation time, oldest first.
create index if not exists users_auth_created_at on public.users_auth (created_at);
