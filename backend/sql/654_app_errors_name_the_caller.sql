-- An error row names the account that sent it, as the server knows it: the user, the e-mail and the
-- member id of the caller's own account, and none of them for a guest, whatever the request says.
create function app_private.caller_account() returns table (id uuid, email text, member_id text)
language sql stable security definer set search_path = ''
as $$
    select u.id, u.email, u.member_id from public.users_auth u where u.id = auth.uid()
$$;
revoke execute on function app_private.caller_account() from public;
grant execute on function app_private.caller_account() to anon, authenticated;

-- Runs as the caller, so that the service role keeps writing rows as given. Named to run before
-- the rate limit, which counts by the user it leaves.
create function app_private.app_error_names_caller() returns trigger
language plpgsql set search_path = ''
as $$
declare
    v_email text;
    v_member_id text;
begin
    if app_private.is_privileged() then
        return new;
    end if;
    select a.email, a.member_id into v_email, v_member_id from app_private.caller_account() a;
    -- Another user's id stays, for the policy to refuse.
    new.user_id := coalesce(new.user_id, auth.uid());
    new.email := v_email;
    new.member_id := v_member_id;
    return new;
end
$$;
create trigger app_errors_caller before insert on public.app_errors
    for each row execute function app_private.app_error_names_caller();
