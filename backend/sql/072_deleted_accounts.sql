-- A deleted account leaves nothing behind that others can read or use. Removing the user takes
-- its storage objects along (the gateway removes their files), an account marked deleted keeps
-- its objects but nobody reads them, and an access token whose user is gone is refused.

-- The gateway calls this with the sub of every signed-in request, as its login role, before the
-- request's role is taken on.
grant usage on schema auth to authenticator;
create function auth.require_user(p_user_id uuid) returns boolean
language plpgsql stable security definer set search_path = ''
as $$
begin
    if p_user_id is not null and not exists (select 1 from auth.users where id = p_user_id) then
        raise exception 'User from sub claim in JWT does not exist' using errcode = 'PT401';
    end if;
    return true;
end
$$;
revoke execute on function auth.require_user(uuid) from public;
grant execute on function auth.require_user(uuid) to authenticator, anon, authenticated, service_role, auth_admin;

create function app_private.account_deleted(p_user_id uuid) returns boolean
language sql stable security definer set search_path = ''
as $$
    select p_user_id is not null
       and exists (select 1 from public.users_auth a
                    where a.id = p_user_id and (a.deleted_at is not null or upper(a.status) = 'DELETED'))
$$;
revoke execute on function app_private.account_deleted(uuid) from public;
grant execute on function app_private.account_deleted(uuid) to anon, authenticated, service_role;

drop policy objects_read on storage.objects;
create policy objects_read on storage.objects for select to anon, authenticated
    using (
        (owner = (select auth.uid())
         or exists (select 1 from storage.buckets b where b.id = bucket_id and b.public))
        and not app_private.account_deleted(owner)
    );

-- Answers the removed objects, whose files the gateway deletes.
create or replace function auth.admin_delete_user(p_user_id uuid) returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
    v_objects jsonb;
begin
    if not exists (select 1 from auth.users where id = p_user_id) then
        return auth.problem(404, 'user_not_found', 'User not found');
    end if;
    with removed as (delete from storage.objects where owner = p_user_id returning bucket_id, id)
    select coalesce(jsonb_agg(jsonb_build_object('bucket_id', bucket_id, 'id', id)), '[]') into v_objects
      from removed;
    delete from auth.users where id = p_user_id;
    return jsonb_build_object('objects', v_objects);
end
$$;
