-- The repair of a member whose sign-in account is missing, in the app's part and the sign-in
-- service's: the app checks and counts the request and names the account to make; the local back end
-- makes it in its own auth tables, the hosted service through its admin interface
-- (POST /auth/v1/admin/users). The account row then takes the member's id.

-- The final answer, or {"create": {email, user_metadata, app_metadata}} for the account to make.
-- Only the service role may call it; it counts the caller's tries as the repair always did.
create function public.account_to_repair(p_body jsonb) returns jsonb
language plpgsql volatile security definer set search_path = ''
as $$
declare
    v_email text := lower(trim(coalesce(p_body ->> 'email', '')));
    v_address text := app_private.caller_address();
    m public.member_directory;
begin
    if not app_private.valid_email(v_email) then
        return app_private.sign_in_refusal(400, 'A valid email is required');
    end if;
    if not app_private.within_limit('auto-fix:address:' || v_address, 300, interval '10 minutes')
       or not app_private.within_limit('auto-fix:' || v_address || ':' || v_email, 3, interval '1 hour') then
        return app_private.too_many_requests();
    end if;
    select * into m from public.member_directory where email = v_email;
    if m.member_id is null or exists (select 1 from auth.users where lower(email) = v_email)
       or exists (select 1 from public.users_auth where member_id = m.member_id) then
        return app_private.sign_in_refusal(404, 'Nothing to repair');
    end if;
    return jsonb_build_object('create', jsonb_build_object(
        'email', v_email,
        'user_metadata', jsonb_strip_nulls(jsonb_build_object('first_name', m.first_name, 'last_name', m.last_name)),
        'app_metadata', jsonb_build_object('member_id', m.member_id)));
end
$$;
revoke execute on function public.account_to_repair(jsonb) from public;
grant execute on function public.account_to_repair(jsonb) to service_role;

-- The made account's row takes the member's id; the answer the repair gives.
create function public.account_repaired(p_user uuid, p_member_id text) returns jsonb
language plpgsql volatile security definer set search_path = ''
as $$
begin
    update public.users_auth set member_id = p_member_id where id = p_user;
    return app_private.sign_in_answer(200, jsonb_build_object('repaired', true));
end
$$;
revoke execute on function public.account_repaired(uuid, text) from public;
grant execute on function public.account_repaired(uuid, text) to service_role;

-- The local back end makes the account in its own auth tables.
create or replace function functions."auto-fix-auth-sync"(body jsonb, claims jsonb) returns jsonb
language plpgsql volatile security definer set search_path = ''
as $$
declare
    v_answer jsonb := public.account_to_repair(body);
    v_new jsonb := v_answer -> 'create';
    u auth.users;
begin
    if v_new is null then
        return v_answer;
    end if;
    insert into auth.users (email, encrypted_password, raw_user_meta_data, raw_app_meta_data, email_confirmed_at)
    values (v_new ->> 'email', null, v_new -> 'user_metadata', v_new -> 'app_metadata', now())
    returning * into u;
    return public.account_repaired(u.id, v_new -> 'app_metadata' ->> 'member_id');
end
$$;
