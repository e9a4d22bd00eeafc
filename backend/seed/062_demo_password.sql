-- The demo accounts' password becomes "Demo-password-1!", which meets the app's own rule for a
-- new password (capital, small letter, one of its special characters, at least 9 characters).
update auth.users
set encrypted_password = extensions.crypt('Demo-password-1!', extensions.gen_salt('bf', 10)), updated_at = now()
where id in ('a11ce000-0000-4000-8000-00000000d001', 'b0b00000-0000-4000-8000-00000000d002',
             'ad000000-0000-4000-8000-00000000d0ad');
