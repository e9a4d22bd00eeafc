-- Avatar upload as a server function. The image travels in the body as base64; the function
-- takes the user from the token, recognises PNG, JPEG and WebP by their first bytes, caps the
-- size, stores the object under a name of its own choosing in the public bucket and records the
-- address on the account row. Objects stored this way keep their bytes in the database; the
-- gateway serves them like files.

create table storage.object_bytes (
    object_id uuid primary key references storage.objects (id) on delete cascade,
    bytes bytea not null
);
alter table storage.object_bytes enable row level security;
grant select on storage.object_bytes to service_role;

-- The image type of `bytes` by its signature, or null.
create function app_private.image_type(bytes bytea) returns text
language sql immutable
as $$
    select case
        when substring(bytes from 1 for 8) = '\x89504e470d0a1a0a'::bytea then 'image/png'
        when substring(bytes from 1 for 3) = '\xffd8ff'::bytea then 'image/jpeg'
        when substring(bytes from 1 for 4) = '\x52494646'::bytea
             and substring(bytes from 9 for 4) = '\x57454250'::bytea then 'image/webp'
    end
$$;

create function functions.upload_avatar(body jsonb, claims jsonb) returns jsonb
language plpgsql volatile security definer set search_path = ''
as $$
declare
    v_user uuid := case when claims ->> 'role' = 'authenticated' then nullif(claims ->> 'sub', '')::uuid end;
    v_limit bigint := (select file_size_limit from storage.buckets where id = 'avatars');
    v_base_url text := coalesce(nullif(current_setting('request.public_url', true), ''), '');
    v_bytes bytea;
    v_type text;
    v_name text;
    v_object uuid;
    v_url text;
begin
    if v_user is null or not exists (select 1 from public.users_auth where id = v_user and deleted_at is null) then
        return app_private.sign_in_refusal(401, 'A signed-in member is required');
    end if;
    if not auth.within_limit('upload-avatar:' || v_user, 20, interval '10 minutes') then
        return app_private.too_many_requests();
    end if;
    if jsonb_typeof(body -> 'fileBase64') is distinct from 'string' then
        return app_private.sign_in_refusal(400, 'fileBase64 is required');
    end if;
    -- base64 inflates by a third: refuse an oversized body before decoding it
    if char_length(body ->> 'fileBase64') > (v_limit * 4) / 3 + 4 then
        return app_private.sign_in_refusal(413, 'The image is larger than the limit of ' || v_limit || ' bytes');
    end if;
    begin
        v_bytes := decode(body ->> 'fileBase64', 'base64');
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

    -- the previous avatars of this user go; a fresh name keeps caches from showing the old one
    delete from storage.objects o
     where o.bucket_id = 'avatars' and o.owner = v_user
       and exists (select 1 from storage.object_bytes b where b.object_id = o.id);
    v_name := v_user::text || '/avatar-' || encode(extensions.gen_random_bytes(8), 'hex') || '.'
              || case v_type when 'image/png' then 'png' when 'image/jpeg' then 'jpg' else 'webp' end;
    insert into storage.objects (bucket_id, name, owner, metadata)
    values ('avatars', v_name, v_user, jsonb_build_object(
                'size', octet_length(v_bytes), 'mimetype', v_type, 'cacheControl', 'max-age=3600',
                'eTag', '"' || md5(v_bytes) || '"', 'contentLength', octet_length(v_bytes)))
    returning id into v_object;
    insert into storage.object_bytes (object_id, bytes) values (v_object, v_bytes);

    v_url := v_base_url || '/storage/v1/object/public/avatars/' || v_name;
    update public.users_auth set avatar_url = v_url, updated_at = now() where id = v_user;
    return app_private.sign_in_answer(200, jsonb_build_object('avatarUrl', v_url));
end
$$;

revoke execute on function app_private.image_type(bytea) from public;
grant execute on function functions.upload_avatar(jsonb, jsonb) to anon, authenticated, service_role;
