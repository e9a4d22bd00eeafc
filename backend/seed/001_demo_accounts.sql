-- Demo data for scripts/run: two members and an administrator, all with the password
-- "Demo-password-1", a referral code, profiles and the released version of the app.
-- Local demo accounts only; applied by backend-up --seed, never in tests.

insert into auth.users (id, email, encrypted_password, email_confirmed_at, raw_user_meta_data)
values
    ('a11ce000-0000-4000-8000-00000000d001', 'anna@demo.orvanta.test',
     extensions.crypt('Demo-password-1', extensions.gen_salt('bf', 10)), now(),
     '{"first_name": "Anna", "last_name": "Nowak"}'),
    ('b0b00000-0000-4000-8000-00000000d002', 'piotr@demo.orvanta.test',
     extensions.crypt('Demo-password-1', extensions.gen_salt('bf', 10)), now(),
     '{"first_name": "Piotr", "last_name": "Kowalski"}'),
    ('ad000000-0000-4000-8000-00000000d0ad', 'admin@demo.orvanta.test',
     extensions.crypt('Demo-password-1', extensions.gen_salt('bf', 10)), now(),
     '{"first_name": "Admin"}')
on conflict (id) do nothing;

update public.users_auth set is_admin = true where id = 'ad000000-0000-4000-8000-00000000d0ad';

insert into public.user_profiles (user_id, nickname)
values ('a11ce000-0000-4000-8000-00000000d001', 'anna_trades'),
       ('b0b00000-0000-4000-8000-00000000d002', 'piotr_fx')
on conflict (user_id) do nothing;

insert into public.referral_codes (code, user_id)
values ('ANNA2024', 'a11ce000-0000-4000-8000-00000000d001')
on conflict (code) do nothing;

insert into public.app_versions (platform, latest_version, build_number, force_update)
values ('windows', '1.4.1', 342, false), ('linux', '1.4.1', 342, false)
on conflict (platform) do nothing;
