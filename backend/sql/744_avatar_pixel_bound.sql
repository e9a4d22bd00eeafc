-- An avatar is bounded in pixels as well as in bytes, read from the image's own header before
-- anything would decode it: every viewer of the avatar decodes it whole.

-- At most 4096 x 4096.
create function app_private.avatar_max_pixels() returns bigint
language sql immutable
as $$
    select 16777216::bigint
$$;
revoke execute on function app_private.avatar_max_pixels() from public;

-- {width, height} of a PNG, JPEG or WebP image as its header tells them; none when it does not.
create function app_private.image_dimensions(p_bytes bytea) returns integer[]
language plpgsql immutable set search_path = ''
as $$
declare
    n integer := octet_length(p_bytes);
    i integer;
    marker integer;
    seg integer;
    chunk text;
begin
    if n >= 24 and substring(p_bytes from 1 for 8) = '\x89504e470d0a1a0a'::bytea
       and substring(p_bytes from 13 for 4) = '\x49484452'::bytea then
        return array[(get_byte(p_bytes, 16) << 24) | (get_byte(p_bytes, 17) << 16) | (get_byte(p_bytes, 18) << 8)
                         | get_byte(p_bytes, 19),
                     (get_byte(p_bytes, 20) << 24) | (get_byte(p_bytes, 21) << 16) | (get_byte(p_bytes, 22) << 8)
                         | get_byte(p_bytes, 23)];
    end if;
    if n >= 4 and get_byte(p_bytes, 0) = 255 and get_byte(p_bytes, 1) = 216 then
        -- the segments up to the first start-of-frame, which holds the size
        i := 2;
        while i + 3 < n loop
            if get_byte(p_bytes, i) <> 255 then
                return null;
            end if;
            marker := get_byte(p_bytes, i + 1);
            if marker = 255 then
                i := i + 1; -- fill byte
                continue;
            end if;
            if marker = 1 or marker between 208 and 217 then
                i := i + 2; -- a marker without a segment
                continue;
            end if;
            seg := (get_byte(p_bytes, i + 2) << 8) | get_byte(p_bytes, i + 3);
            if seg < 2 then
                return null;
            end if;
            if marker between 192 and 207 and marker not in (196, 200, 204) then
                if i + 8 >= n then
                    return null;
                end if;
                return array[(get_byte(p_bytes, i + 7) << 8) | get_byte(p_bytes, i + 8),
                             (get_byte(p_bytes, i + 5) << 8) | get_byte(p_bytes, i + 6)];
            end if;
            i := i + 2 + seg;
        end loop;
        return null;
    end if;
    if n >= 30 and substring(p_bytes from 1 for 4) = '\x52494646'::bytea
       and substring(p_bytes from 9 for 4) = '\x57454250'::bytea then
        chunk := convert_from(substring(p_bytes from 13 for 4), 'SQL_ASCII');
        if chunk = 'VP8 ' then
            return array[((get_byte(p_bytes, 27) << 8) | get_byte(p_bytes, 26)) & 16383,
                         ((get_byte(p_bytes, 29) << 8) | get_byte(p_bytes, 28)) & 16383];
        elsif chunk = 'VP8L' then
            return array[(((get_byte(p_bytes, 22) & 63) << 8) | get_byte(p_bytes, 21)) + 1,
                         (((get_byte(p_bytes, 24) & 15) << 10) | (get_byte(p_bytes, 23) << 2)
                          | ((get_byte(p_bytes, 22) >> 6) & 3)) + 1];
        elsif chunk = 'VP8X' then
            return array[((get_byte(p_bytes, 26) << 16) | (get_byte(p_bytes, 25) << 8) | get_byte(p_bytes, 24)) + 1,
                         ((get_byte(p_bytes, 29) << 16) | (get_byte(p_bytes, 28) << 8) | get_byte(p_bytes, 27)) + 1];
        end if;
    end if;
    return null;
end
$$;
revoke execute on function app_private.image_dimensions(bytea) from public;

create or replace function public.avatar_to_store(p_body jsonb, p_claims jsonb) returns jsonb
language plpgsql volatile security definer set search_path = ''
as $$
declare
    v_user uuid := case when p_claims ->> 'role' = 'authenticated' then nullif(p_claims ->> 'sub', '')::uuid end;
    v_limit bigint := (select file_size_limit from storage.buckets where id = 'avatars');
    v_bytes bytea;
    v_type text;
    v_size integer[];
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
    -- bounded in pixels as well as in bytes: a small file may claim a picture of gigabytes
    v_size := app_private.image_dimensions(v_bytes);
    if v_size is null or v_size[1] <= 0 or v_size[2] <= 0 then
        return app_private.sign_in_refusal(415, 'The image''s size cannot be read');
    end if;
    if v_size[1]::bigint * v_size[2] > app_private.avatar_max_pixels() then
        return app_private.sign_in_refusal(413, 'The image is larger than the limit of '
                                                || app_private.avatar_max_pixels() || ' pixels');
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
