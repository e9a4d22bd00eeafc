-- The second trader's referral code "BRASTOW" and members referred with it, free and premium, one
-- with a Vantage ID, so that the manager's user search lists them; Piotr stays unreferred for the
-- manager to find and assign. Same demo password as the other demo accounts. Local demo only.

insert into public.referral_codes (code, user_id)
values ('BRASTOW', 'b7a50000-0000-4000-8000-00000000d004')
on conflict (code) do nothing;

insert into auth.users (id, email, encrypted_password, email_confirmed_at, raw_user_meta_data)
values
    ('5eed0560-0000-4000-8000-00000000d561', 'zofia.mazur@demo.orvanta.test',
     extensions.crypt('Demo-password-1!', extensions.gen_salt('bf', 10)), now() - interval '40 days',
     '{"first_name": "Zofia", "last_name": "Mazur"}'),
    ('5eed0560-0000-4000-8000-00000000d562', 'adam.wrona@demo.orvanta.test',
     extensions.crypt('Demo-password-1!', extensions.gen_salt('bf', 10)), now() - interval '12 days',
     '{"first_name": "Adam", "last_name": "Wrona"}'),
    ('5eed0560-0000-4000-8000-00000000d563', 'julia.krawczyk@demo.orvanta.test',
     extensions.crypt('Demo-password-1!', extensions.gen_salt('bf', 10)), now() - interval '5 days',
     '{"first_name": "Julia", "last_name": "Krawczyk"}'),
    ('5eed0560-0000-4000-8000-00000000d564', 'kuba.trader@demo.orvanta.test',
     extensions.crypt('Demo-password-1!', extensions.gen_salt('bf', 10)), now() - interval '1 day', '{}')
on conflict (id) do nothing;

update public.users_auth set membership_status = 'premium', vantage_user_id = '7712001'
 where id = '5eed0560-0000-4000-8000-00000000d561';
update public.users_auth set membership_status = 'premium'
 where id = '5eed0560-0000-4000-8000-00000000d563';

insert into public.referrals (referrer_id, referred_id, referral_code)
select 'b7a50000-0000-4000-8000-00000000d004', u.id, 'BRASTOW'
  from (values ('5eed0560-0000-4000-8000-00000000d561'::uuid), ('5eed0560-0000-4000-8000-00000000d562'::uuid),
               ('5eed0560-0000-4000-8000-00000000d563'::uuid), ('5eed0560-0000-4000-8000-00000000d564'::uuid)) u(id)
on conflict (referred_id) do nothing;
