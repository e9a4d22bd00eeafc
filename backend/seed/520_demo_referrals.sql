-- Members Anna referred with her code "ANNA2024", and the contacts her referred members see, so
-- that her affiliate panel and the administrators' referral-code manager have something to show.
-- Same demo password as the other demo accounts. Local demo only.

insert into auth.users (id, email, encrypted_password, email_confirmed_at, raw_user_meta_data)
values
    ('5eed0520-0000-4000-8000-00000000d521', 'ewa.zielinska@demo.orvanta.test',
     extensions.crypt('Demo-password-1!', extensions.gen_salt('bf', 10)), now(),
     '{"first_name": "Ewa", "last_name": "Zielińska"}'),
    ('5eed0520-0000-4000-8000-00000000d522', 'marek.wojcik@demo.orvanta.test',
     extensions.crypt('Demo-password-1!', extensions.gen_salt('bf', 10)), now(),
     '{"first_name": "Marek", "last_name": "Wójcik"}'),
    ('5eed0520-0000-4000-8000-00000000d523', 'kasia.fx@demo.orvanta.test',
     extensions.crypt('Demo-password-1!', extensions.gen_salt('bf', 10)), now(), '{}'),
    ('5eed0520-0000-4000-8000-00000000d524', 'tomasz.lis@demo.orvanta.test',
     extensions.crypt('Demo-password-1!', extensions.gen_salt('bf', 10)), now(),
     '{"first_name": "Tomasz", "last_name": "Lis"}')
on conflict (id) do nothing;

update public.users_auth set membership_status = 'premium', vantage_user_id = '8812345'
 where id = '5eed0520-0000-4000-8000-00000000d521';
update public.users_auth set membership_status = 'premium'
 where id = '5eed0520-0000-4000-8000-00000000d524';

insert into public.referrals (referrer_id, referred_id, referral_code)
select 'a11ce000-0000-4000-8000-00000000d001', u.id, 'ANNA2024'
  from (values ('5eed0520-0000-4000-8000-00000000d521'::uuid), ('5eed0520-0000-4000-8000-00000000d522'::uuid),
               ('5eed0520-0000-4000-8000-00000000d523'::uuid), ('5eed0520-0000-4000-8000-00000000d524'::uuid)) u(id)
on conflict (referred_id) do nothing;
update public.users_auth set referred_by_code = 'ANNA2024', referred_by_user_id = 'a11ce000-0000-4000-8000-00000000d001'
 where id in ('5eed0520-0000-4000-8000-00000000d521', '5eed0520-0000-4000-8000-00000000d522',
              '5eed0520-0000-4000-8000-00000000d523', '5eed0520-0000-4000-8000-00000000d524')
   and referred_by_code is null;

update public.referral_codes
   set whatsapp = '+48 600 700 800', telegram = '@anna_trades',
       broker_link = 'https://vantagemarkets.com/open-live-account/?affid=ANNA2024'
 where code = 'ANNA2024' and whatsapp is null and telegram is null;
