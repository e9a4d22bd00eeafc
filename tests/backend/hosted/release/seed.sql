-- Members of the release before, signed up as the auth server signs them up.
insert into auth.users (id, aud, role, email, raw_user_meta_data, email_confirmed_at, created_at, updated_at)
values ('6a1f6c1e-0d8e-4c59-9a44-4b7d3c1f0a01', 'authenticated', 'authenticated', 'ola@example.com',
        '{"first_name": "Ola", "last_name": "Nowak"}', now(), now(), now()),
       ('6a1f6c1e-0d8e-4c59-9a44-4b7d3c1f0a02', 'authenticated', 'authenticated', 'jan@example.com',
        '{"first_name": "Jan"}', now(), now(), now());
update public.users_auth set first_name = 'Aleksandra' where id = '6a1f6c1e-0d8e-4c59-9a44-4b7d3c1f0a01';
