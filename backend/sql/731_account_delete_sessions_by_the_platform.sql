-- Deleting one's own account in two parts: the app's rows, and the end of the account's sessions,
-- which belong to the sign-in service. The local back end ends them in its own auth tables
-- (app_private.end_sessions, part of its platform stand-in); on the hosted service the function signs
-- the member out everywhere through the auth interface instead.

create function app_private.end_sessions(p_user uuid) returns void
language sql volatile security definer set search_path = ''
as $$
    update auth.sessions set ended_at = now() where user_id = p_user and ended_at is null;
    update auth.refresh_tokens set revoked_at = now() where user_id = p_user and revoked_at is null;
$$;
revoke execute on function app_private.end_sessions(uuid) from public;

create or replace function functions."account-delete"(body jsonb, claims jsonb) returns jsonb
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
    update public.device_sign_ins set revoked_at = now() where user_id = v_user and revoked_at is null;
    delete from public.push_tokens where user_id = v_user;
    -- where the sign-in service is the local stand-in, its sessions end here
    if to_regprocedure('app_private.end_sessions(uuid)') is not null then
        execute 'select app_private.end_sessions($1)' using v_user;
    end if;
    return jsonb_build_object('status', 200, 'body', jsonb_build_object('ok', true));
end
$$;
