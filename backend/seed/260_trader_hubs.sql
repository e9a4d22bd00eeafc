-- The two in-house traders of the hubs: their accounts (the same ids as the app's defaults for
-- the trader hubs), community profiles and avatars. The avatars' bytes are
-- backend/seed/storage/user-avatars/NAME/avatar.png (backend-up stores them under the object's id).

insert into auth.users (id, email, encrypted_password, email_confirmed_at, raw_user_meta_data)
values
    ('7e1c0000-0000-4000-8000-00000000d003', 'velko@demo.orvanta.test',
     extensions.crypt('Demo-password-1!', extensions.gen_salt('bf', 10)), now(), '{"first_name": "Velko"}'),
    ('b7a50000-0000-4000-8000-00000000d004', 'brastow@demo.orvanta.test',
     extensions.crypt('Demo-password-1!', extensions.gen_salt('bf', 10)), now(), '{"first_name": "Brastow"}')
on conflict (id) do nothing;

insert into public.user_profiles (user_id, nickname, bio, instruments, sessions, strategy)
values
    ('7e1c0000-0000-4000-8000-00000000d003', 'VelkoFXOR',
     'Opcje klasyczne, kontrakty futures i CFD. Handluję na konkretnych poziomach, nie na emocjach.',
     '{Forex,Indeksy,Towary}', '{Londyn,"Nowy Jork"}', 'Price Action + Opcje/Futures'),
    ('b7a50000-0000-4000-8000-00000000d004', 'Brastow',
     'Moją pasją jest głoszenie dobra, nie boję się mówić prawdy, bo wiem, że kłamstwo samo się niszczy.',
     '{Towary,Forex}', '{Azjatycka,Londyn}', 'Tajne przez Poufne')
on conflict (user_id) do update set nickname = excluded.nickname, bio = excluded.bio,
    instruments = excluded.instruments, sessions = excluded.sessions, strategy = excluded.strategy;

insert into app_private.in_house_traders (user_id)
values ('7e1c0000-0000-4000-8000-00000000d003'), ('b7a50000-0000-4000-8000-00000000d004')
on conflict (user_id) do nothing;

insert into storage.objects (id, bucket_id, name, metadata)
values ('a7a70000-0000-4000-8000-000000000001', 'user-avatars', 'velko/avatar.png',
        '{"mimetype": "image/png", "size": 108934, "cacheControl": "max-age=3600"}'),
       ('a7a70000-0000-4000-8000-000000000002', 'user-avatars', 'brastow/avatar.png',
        '{"mimetype": "image/png", "size": 102838, "cacheControl": "max-age=3600"}')
on conflict (bucket_id, name) do nothing;
