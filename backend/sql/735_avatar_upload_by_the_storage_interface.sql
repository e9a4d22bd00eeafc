-- The avatar upload in the app's part and the storage service's: the app checks the member and the
-- image and names the object; the local back end keeps the bytes in its own storage tables, the
-- hosted service gets them through its storage interface (POST /storage/v1/object/avatars/<name>,
-- then the member's earlier avatars deleted with DELETE /storage/v1/object/avatars). The account row
-- then names the new address.

-- The final answer, or {"store": {name, type}, "previous": [names]}. Only the service role may call it,
-- with the claims the database verified for the caller.
create function public.avatar_to_store(p_body jsonb, p_claims jsonb) returns jsonb
language plpgsql volatile security definer set search_path = ''
as $$
declare
    v_user uuid := case when p_claims ->> 'role' = 'authenticated' then nullif(p_claims ->> 'sub', '')::uuid end;
    v_limit bigint := (select file_size_limit from storage.buckets where id = 'avatars');
    v_bytes bytea;
    v_type text;
begin
    if v_user is null or not exists (select 1 from public.users_auth where id = v_user and deleted_at is null) then
        return app_private.sign_in_refusal(401, 'A signed-in member is required');
    end if;
    if not app_private.within_limit('upload-avatar:' || v_user, 20, interval '10 minutes') then
        return app_private.too_many_requests();
    end if;
    if jsonb_typeof(p_body -> 'fileBase64') is distinct from 'string' then
        return app_private.sign_in_refusal(400, 'fileBase64 is required');
    end if;
    -- base64 inflates by a third: refuse an oversized body before decoding it
    if char_length(p_body ->> 'fileBase64') > (v_limit * 4) / 3 + 4 then
        return app_private.sign_in_refusal(413, 'The image is larger than the limit of ' || v_limit || ' bytes');
    end if;
    begin
        v_bytes := decode(p_body ->> 'fileBase64', 'base64');
    exception when others then
        return app_private.sign_in_refusal(400, 'fileBase64 is not valid base64');
    end;
    if octet_length(v_bytes) = 0 then
        return app_private.sign_in_refusal(400, 'The image is empty');
    end if;
    if octet_length(v_bytes) > v_limit then
        return app_private.sign_in_refusal(413, 'The image is larger than the limit of ' || v_limit || ' bytes');
    end if;
    v_type := app_private.image_type(v_bytes);
    if v_type is null then
        return app_private.sign_in_refusal(415, 'Only PNG, JPEG and WebP images are accepted');
    end if;
    -- a fresh name keeps caches from showing the old one
    return jsonb_build_object(
        'store', jsonb_build_object(
            'name', v_user::text || '/avatar-' || encode(extensions.gen_random_bytes(8), 'hex') || '.'
                    || case v_type when 'image/png' then 'png' when 'image/jpeg' then 'jpg' else 'webp' end,
            'type', v_type),
        'previous', coalesce((select jsonb_agg(o.name order by o.name) from storage.objects o
                               where o.bucket_id = 'avatars' and o.name like v_user::text || '/avatar-%'), '[]'::jsonb));
end
$$;
revoke execute on function public.avatar_to_store(jsonb, jsonb) from public;
grant execute on function public.avatar_to_store(jsonb, jsonb) to service_role;

-- The stored avatar's address on the account row; the answer the upload gives.
create function public.avatar_stored(p_user uuid, p_url text) returns jsonb
language plpgsql volatile security definer set search_path = ''
as $$
begin
    update public.users_auth set avatar_url = p_url, updated_at = now() where id = p_user;
    return app_private.sign_in_answer(200, jsonb_build_object('avatarUrl', p_url));
end
$$;
revoke execute on function public.avatar_stored(uuid, text) from public;
grant execute on function public.avatar_stored(uuid, text) to service_role;

-- The local back end keeps the bytes in its own storage tables.
create or replace function functions.upload_avatar(body jsonb, claims jsonb) returns jsonb
language plpgsql volatile security definer set search_path = ''
as $$
declare
    v_answer jsonb := public.avatar_to_store(body, claims);
    v_user uuid := nullif(claims ->> 'sub', '')::uuid;
    v_base_url text := coalesce(nullif(current_setting('request.public_url', true), ''), '');
    v_bytes bytea;
    v_name text := v_answer -> 'store' ->> 'name';
    v_type text := v_answer -> 'store' ->> 'type';
    v_object uuid;
begin
    if v_name is null then
        return v_answer;
    end if;
    v_bytes := decode(body ->> 'fileBase64', 'base64');
    -- the previous avatars of this user go
    delete from storage.objects o
     where o.bucket_id = 'avatars' and o.owner = v_user
       and exists (select 1 from storage.object_bytes b where b.object_id = o.id);
    insert into storage.objects (bucket_id, name, owner, metadata)
    values ('avatars', v_name, v_user, jsonb_build_object(
                'size', octet_length(v_bytes), 'mimetype', v_type, 'cacheControl', 'max-age=3600',
                'eTag', '"' || md5(v_bytes) || '"', 'contentLength', octet_length(v_bytes)))
    returning id into v_object;
    insert into storage.object_bytes (object_id, bytes) values (v_object, v_bytes);
    return public.avatar_stored(v_user, v_base_url || '/storage/v1/object/public/avatars/' || v_name);
end
$$;
