-- Demo members for the community profile: one without a nickname, whom the chat sends to the
-- set-up wizard, and one with every field of the profile filled in.
insert into auth.users (id, email, encrypted_password, email_confirmed_at, raw_user_meta_data)
values
    ('c0de0000-0000-4000-8000-00000000d006', 'nowy@demo.orvanta.test',
     extensions.crypt('Demo-password-1!', extensions.gen_salt('bf', 10)), now(), '{"first_name": "Kuba"}'),
    ('f011e000-0000-4000-8000-00000000d007', 'ewa@demo.orvanta.test',
     extensions.crypt('Demo-password-1!', extensions.gen_salt('bf', 10)), now(), '{"first_name": "Ewa"}')
on conflict (id) do nothing;

insert into public.user_profiles (user_id, nickname, bio, instruments, sessions, strategy, country_code)
values
    ('c0de0000-0000-4000-8000-00000000d006', null, null, '{}', '{}', null, null),
    ('f011e000-0000-4000-8000-00000000d007', 'ewa_swing',
     'Handluję od 2017 roku, głównie swing na parach walutowych i złocie. Prowadzę dziennik każdej transakcji '
     'i co tydzień robię przegląd wyników. Szukam ludzi do wspólnych analiz przed sesją londyńską.',
     '{Forex,Towary,Indeksy,Krypto}', '{Azjatycka,Londyn,"Nowy Jork"}',
     'Price action na H4 i D1, wejścia na retestach stref podaży i popytu, ryzyko 1% na transakcję, '
     'cel co najmniej 2R. Nie handluję w dniu decyzji banków centralnych.', 'PL')
on conflict (user_id) do update set nickname = excluded.nickname, bio = excluded.bio,
    instruments = excluded.instruments, sessions = excluded.sessions, strategy = excluded.strategy,
    country_code = excluded.country_code;
