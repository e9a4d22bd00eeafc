-- A member deletes their own account. The user comes from the verified token alone; the body is
-- never read, so no request can name another account. The account row is marked deleted (sign-in
-- already refuses such accounts), every session, refresh token and device sign-in of the user ends
-- and the user's push devices are forgotten. The auth user and the member's data stay until an
-- administrator restores the account or purges it for good.

create function functions."account-delete"(body jsonb, claims jsonb) returns jsonb
language plpgsql volatile security definer set search_path = ''
as $$
declare
    v_user uuid := case when claims ->> 'role' = 'authenticated' then nullif(claims ->> 'sub', '')::uuid end;
    a public.users_auth;
begin
    if v_user is null then
        return jsonb_build_object('status', 401,
                                  'body', jsonb_build_object('ok', false, 'error', 'A signed-in member is required.'));
    end if;
    -- Locked, so that two calls at once cannot both report the deletion.
    select * into a from public.users_auth where id = v_user for update;
    if a.id is null then
        return jsonb_build_object('status', 404, 'body', jsonb_build_object('ok', false, 'error', 'Account not found.'));
    end if;
    if a.deleted_at is not null or upper(a.status) = 'DELETED' then
        return jsonb_build_object('status', 409,
                                  'body', jsonb_build_object('ok', false, 'error', 'Account already deleted.'));
    end if;

    update public.users_auth set status = 'DELETED', deleted_at = now(), updated_at = now() where id = v_user;
    update auth.sessions set ended_at = now() where user_id = v_user and ended_at is null;
    update auth.refresh_tokens set revoked_at = now() where user_id = v_user and revoked_at is null;
    update public.device_sign_ins set revoked_at = now() where user_id = v_user and revoked_at is null;
    delete from public.push_tokens where user_id = v_user;
    return jsonb_build_object('status', 200, 'body', jsonb_build_object('ok', true));
end
$$;

revoke execute on function functions."account-delete"(jsonb, jsonb) from public;
grant execute on function functions."account-delete"(jsonb, jsonb) to authenticated;
