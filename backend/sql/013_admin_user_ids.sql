-- The admin call may name the id of the user it creates, as the hosted service allows.

drop function auth.admin_create_user(text, text, jsonb, jsonb, boolean, integer);

create function auth.admin_create_user(p_id uuid, p_email text, p_password text, p_data jsonb, p_app_data jsonb,
                                       p_confirm boolean, p_min_password integer)
returns jsonb
language plpgsql security definer set search_path = ''
as $$
declare
    v_email text := lower(trim(p_email));
    u auth.users;
begin
    if v_email is null or not auth.valid_email(v_email) then
        return auth.problem(400, 'email_address_invalid', 'Invalid email address: unable to validate email address');
    end if;
    if p_password is not null and char_length(p_password) < p_min_password then
        return auth.problem(422, 'weak_password',
                            'Password is too weak: it must have at least ' || p_min_password || ' characters');
    end if;
    if exists (select 1 from auth.users where lower(users.email) = v_email) then
        return auth.problem(422, 'email_exists', 'A user with this email address has already been registered');
    end if;
    if p_id is not null and exists (select 1 from auth.users where id = p_id) then
        return auth.problem(422, 'user_already_exists', 'A user with this id already exists');
    end if;
    insert into auth.users (id, email, encrypted_password, raw_user_meta_data, raw_app_meta_data, email_confirmed_at)
    values (coalesce(p_id, gen_random_uuid()), v_email,
            case when p_password is not null then extensions.crypt(p_password, extensions.gen_salt('bf', 10)) end,
            jsonb_strip_nulls(coalesce(p_data, '{}')), jsonb_strip_nulls(coalesce(p_app_data, '{}')),
            case when p_confirm then now() end)
    returning * into u;
    return jsonb_build_object('user', auth.user_json(u));
end
$$;
revoke execute on function auth.admin_create_user(uuid, text, text, jsonb, jsonb, boolean, integer) from public;
grant execute on function auth.admin_create_user(uuid, text, text, jsonb, jsonb, boolean, integer) to auth_admin;
