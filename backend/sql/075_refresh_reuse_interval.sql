-- Two refreshes that cross (two windows, a retry after a lost answer) present the same token
-- twice. Within the reuse interval (a gateway setting) the token just exchanged still answers its
-- session, with a refresh token of its own; after it, a token used twice is taken for a stolen
-- copy and ends its whole session, as before. Only hashes are stored, so the second caller gets
-- a new token of the same session rather than the first caller's.

drop function auth.refresh(text);
create function auth.refresh(p_refresh_token text, p_reuse_seconds integer) returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
    t auth.refresh_tokens;
    s auth.sessions;
    u auth.users;
    next_token text := auth.new_token();
    crossing boolean;
begin
    select * into t from auth.refresh_tokens where token_hash = auth.token_hash(coalesce(p_refresh_token, ''))
    for update;
    if not found then
        return auth.problem(400, 'refresh_token_not_found', 'Invalid refresh_token: Refresh Token Not Found');
    end if;
    select * into s from auth.sessions where id = t.session_id for update;
    crossing := t.revoked_at is not null and s.ended_at is null
                and t.revoked_at > now() - make_interval(secs => greatest(coalesce(p_reuse_seconds, 0), 0));
    if (t.revoked_at is not null and not crossing) or s.ended_at is not null then
        update auth.sessions set ended_at = coalesce(ended_at, now()) where id = t.session_id;
        update auth.refresh_tokens set revoked_at = coalesce(revoked_at, now()) where session_id = t.session_id;
        return auth.problem(400, 'refresh_token_already_used', 'Invalid refresh_token: Already Used (revoked)');
    end if;
    select * into u from auth.users where id = t.user_id;
    if (u.banned_until is not null and u.banned_until > now()) or auth.is_deleted_account(u.id) then
        return auth.problem(400, 'refresh_token_not_found', 'Invalid refresh_token: Refresh Token Not Found');
    end if;
    if not crossing then
        update auth.refresh_tokens set revoked_at = now() where token_hash = t.token_hash;
    end if;
    insert into auth.refresh_tokens (token_hash, session_id, user_id)
    values (auth.token_hash(next_token), t.session_id, t.user_id);
    update auth.sessions set refreshed_at = now() where id = t.session_id;
    return jsonb_build_object('user', auth.user_json(u), 'session_id', s.id, 'session_kind', s.kind,
                              'refresh_token', next_token);
end
$$;
revoke execute on function auth.refresh(text, integer) from public;
grant execute on function auth.refresh(text, integer) to auth_admin;
