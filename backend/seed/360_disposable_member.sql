-- A demo member who exists to be deleted: "usun@demo.orvanta.test" with the demo password
-- "Demo-password-1!" and no names (the account settings show "Not set"). Local demo only.

insert into auth.users (id, email, encrypted_password, email_confirmed_at, raw_user_meta_data)
values ('de1e7e00-0000-4000-8000-00000000d360', 'usun@demo.orvanta.test',
        extensions.crypt('Demo-password-1!', extensions.gen_salt('bf', 10)), now(), '{}')
on conflict (id) do nothing;
