-- The device side of push registration: a member who has just signed in takes over this
-- installation's push records, and asks for a check of their own records. Members change their
-- records themselves only through the own-row policies of push_tokens.

-- Moves the push records of one installation (its random device id) to the caller. The id comes
-- from the client, so the procedure only ever moves rows to the caller's own account, answers
-- nothing about them and is rate-limited per caller.
create function public.migrate_push_tokens_for_user(p_device_id text) returns void
language plpgsql volatile security definer set search_path = ''
as $$
declare
    v_user uuid := auth.uid();
begin
    if v_user is null then
        raise exception 'push records can be moved only to a signed-in member' using errcode = '42501';
    end if;
    if not auth.within_limit('migrate-push-tokens:' || v_user, 30, interval '10 minutes') then
        raise exception 'Too many requests, try again later' using errcode = 'PT429';
    end if;
    -- A blank id names no installation.
    if nullif(trim(coalesce(p_device_id, '')), '') is null then
        return;
    end if;
    update public.push_tokens
       set user_id = v_user
     where device_id = p_device_id
       and user_id is distinct from v_user;
end
$$;
grant execute on function public.migrate_push_tokens_for_user(text) to authenticated;

-- Checks the caller's push records and repairs the one fault a record can have: an unknown
-- activity flag counts as active. The member comes from the token; the body is not read.
create function functions."verify-and-fix-user-token"(body jsonb, claims jsonb) returns jsonb
language plpgsql volatile security definer set search_path = ''
as $$
declare
    v_user uuid := case when claims ->> 'role' = 'authenticated' then nullif(claims ->> 'sub', '')::uuid end;
    v_fixed integer;
begin
    if v_user is null then
        return app_private.sign_in_refusal(401, 'A signed-in member is required');
    end if;
    update public.push_tokens set is_active = true where user_id = v_user and is_active is null;
    get diagnostics v_fixed = row_count;
    return app_private.sign_in_answer(200, jsonb_build_object(
        'fixed', v_fixed > 0,
        'fixed_count', v_fixed,
        'has_tokens', exists (select 1 from public.push_tokens where user_id = v_user and is_active)));
end
$$;
grant execute on function functions."verify-and-fix-user-token"(jsonb, jsonb) to anon, authenticated;
