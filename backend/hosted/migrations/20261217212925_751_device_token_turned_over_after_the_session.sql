-- Orvanta: backend/sql/751_device_token_turned_over_after_the_session.sql for the hosted service, written by scripts/hosted-bundle.
-- from 751_device_token_turned_over_after_the_session.sql 24d3de07c1ef8d3d6d44cfc61aab754d0d73d028973f908f194f3ec3648a6feb

-- On the hosted service a device's session comes from the auth interface after the database has proven
-- the device. The device token turns over only once the function has that session: turned over first,
-- an outage of the auth interface would leave the device a token that no longer works and no session.
-- public.device_session_to_prove checks what public.device_session_to_open checks and counts the tries
-- the same way, without turning the token over; public.device_token_turn_over then turns over the token
-- just proven, once (a second turn-over of the same token is refused). The local back end opens the
-- session in the same transaction as the turn-over and keeps public.device_session_to_open.

-- {"open_session": {user_id, email}, member_id}, or the final answer.
create function public.device_session_to_prove(p_body jsonb) returns jsonb
language plpgsql volatile security definer set search_path = ''
as $$
declare
    v_member text := trim(coalesce(p_body ->> 'member_id', ''));
    v_address text := app_private.caller_address();
    v_failed text;
    v_email text;
    v_banned timestamptz;
    d public.device_sign_ins;
    a public.users_auth;
begin
    if v_member = '' then
        return app_private.sign_in_refusal(400, 'member_id is required', 'Missing member_id');
    end if;
    v_failed := 'get-user-token:failed:' || v_address || ':' || v_member;
    if not app_private.within_limit('get-user-token:address:' || v_address, 600, interval '1 minute')
       or app_private.limit_reached(v_failed, 10, interval '10 minutes') then
        return app_private.too_many_requests();
    end if;
    d := app_private.proven_device(v_member, p_body ->> 'device_token');
    if d.token_hash is null then
        perform app_private.within_limit(v_failed, 10, interval '10 minutes');
        return app_private.sign_in_refusal(401, 'This device cannot sign in for the member',
                                           'Sign in with your e-mail and password.');
    end if;
    select u.email, u.banned_until into v_email, v_banned from auth.users u where u.id = d.user_id;
    if v_banned is not null and v_banned > now() then
        return app_private.sign_in_refusal(401, 'This device cannot sign in for the member',
                                           'Sign in with your e-mail and password.');
    end if;
    select * into a from public.users_auth where id = d.user_id;
    if a.id is not null and (a.deleted_at is not null or upper(a.status) = 'DELETED') then
        update public.device_sign_ins set revoked_at = now() where user_id = d.user_id and revoked_at is null;
        return app_private.sign_in_answer(403, jsonb_build_object(
            'code', 'ACCOUNT_DELETED', 'error', 'Account deleted',
            'userMessage', 'This account has been deleted. Please register again.'));
    end if;
    if a.id is null or a.member_id <> v_member then
        return app_private.sign_in_refusal(404, 'User not found');
    end if;
    return jsonb_build_object('open_session', jsonb_build_object('user_id', d.user_id, 'email', v_email),
                              'member_id', v_member);
end
$$;
revoke execute on function public.device_session_to_prove(jsonb) from public;
grant execute on function public.device_session_to_prove(jsonb) to service_role;

-- {"device_token", "member_id"} for the token proven, or a refusal when it no longer signs in.
create function public.device_token_turn_over(p_body jsonb) returns jsonb
language plpgsql volatile security definer set search_path = ''
as $$
declare
    v_member text := trim(coalesce(p_body ->> 'member_id', ''));
    d public.device_sign_ins;
begin
    -- locks the device's row: of two turn-overs of one token, the second finds it revoked
    d := app_private.proven_device(v_member, p_body ->> 'device_token');
    if d.token_hash is null then
        return app_private.sign_in_refusal(401, 'This device cannot sign in for the member',
                                           'Sign in with your e-mail and password.');
    end if;
    update public.device_sign_ins set revoked_at = now() where token_hash = d.token_hash;
    return jsonb_build_object('device_token', app_private.issue_device_token(d.user_id, v_member),
                              'member_id', v_member);
end
$$;
revoke execute on function public.device_token_turn_over(jsonb) from public;
grant execute on function public.device_token_turn_over(jsonb) to service_role;

-- What the local back end's event triggers and default privileges give the objects made above:
-- exactly their local grants (the hosted service grants new objects in public to its API
-- roles), row security, and the realtime publication's tables.
REVOKE ALL ON FUNCTION public.device_session_to_prove(jsonb) FROM PUBLIC, anon, authenticated, service_role;
GRANT EXECUTE ON FUNCTION public.device_session_to_prove(jsonb) TO service_role;
REVOKE ALL ON FUNCTION public.device_token_turn_over(jsonb) FROM PUBLIC, anon, authenticated, service_role;
GRANT EXECUTE ON FUNCTION public.device_token_turn_over(jsonb) TO service_role;
