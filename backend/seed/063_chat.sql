-- Demo chat for scripts/run: the two traders' accounts, nicknames and countries, messages in every
-- fixed room (replies, reactions, an image, runs of one sender, a live event ten minutes ahead), a
-- trading room with more than a day of history, and a member's block and report.

insert into auth.users (id, email, encrypted_password, email_confirmed_at, raw_user_meta_data)
values
    ('7e1c0000-0000-4000-8000-00000000d003', 'velko@demo.orvanta.test',
     extensions.crypt('Demo-password-1!', extensions.gen_salt('bf', 10)), now(), '{"first_name": "Velko"}'),
    ('b7a50000-0000-4000-8000-00000000d004', 'brastow@demo.orvanta.test',
     extensions.crypt('Demo-password-1!', extensions.gen_salt('bf', 10)), now(), '{"first_name": "Brastow"}'),
    ('3a7e0000-0000-4000-8000-00000000d005', 'marek@demo.orvanta.test',
     extensions.crypt('Demo-password-1!', extensions.gen_salt('bf', 10)), now(), '{"first_name": "Marek"}')
on conflict (id) do nothing;

insert into public.user_profiles (user_id, nickname, bio, instruments, sessions, strategy, country_code)
values
    ('a11ce000-0000-4000-8000-00000000d001', 'anna_trades', 'Handluję złotem i indeksami.', '{Forex,Indeksy}',
     '{Londyn}', 'Wybicia z konsolidacji na H1', 'PL'),
    ('b0b00000-0000-4000-8000-00000000d002', 'piotr_fx', 'Swing trader, EURUSD.', '{Forex}', '{Londyn,"Nowy Jork"}',
     null, 'PL'),
    ('ad000000-0000-4000-8000-00000000d0ad', 'Orvanta Team', null, '{}', '{}', null, 'PL'),
    ('7e1c0000-0000-4000-8000-00000000d003', 'VelkoFXOR', 'Price action, złoto i DAX.', '{Forex,Indeksy,Towary}',
     '{Londyn,"Nowy Jork"}', 'Strefy podaży i popytu', 'PL'),
    ('b7a50000-0000-4000-8000-00000000d004', 'Brastow', 'Crypto and FX swing setups.', '{Krypto,Forex}',
     '{Azjatycka,Londyn}', 'Trend following on H4', 'GB'),
    ('3a7e0000-0000-4000-8000-00000000d005', 'marek_zysk', null, '{}', '{}', null, 'DE')
on conflict (user_id) do update set nickname = excluded.nickname, bio = excluded.bio,
    instruments = excluded.instruments, sessions = excluded.sessions, strategy = excluded.strategy,
    country_code = excluded.country_code;

insert into public.user_streaks (user_id, current_streak, longest_streak, last_active_date, cached_level)
values
    ('a11ce000-0000-4000-8000-00000000d001', 12, 20, (now() at time zone 'Europe/Warsaw')::date, 8),
    ('b0b00000-0000-4000-8000-00000000d002', 3, 9, (now() at time zone 'Europe/Warsaw')::date, 3),
    ('7e1c0000-0000-4000-8000-00000000d003', 45, 120, (now() at time zone 'Europe/Warsaw')::date, 24)
on conflict (user_id) do nothing;

create function pg_temp.msg(p_chat uuid, p_user uuid, p_content text, p_ago interval, p_reply uuid default null,
                            p_type text default 'text', p_image text default null, p_meta jsonb default null)
returns uuid
language sql
as $$
    insert into public.chat_messages (chat_id, user_id, content, created_at, reply_to_message_id, message_type,
                                      image_url, metadata)
    values (p_chat, p_user, p_content, now() - p_ago, p_reply, p_type, p_image, p_meta)
    returning id
$$;

create function pg_temp.react(p_message uuid, p_user uuid, p_emoji text) returns void
language sql
as $$
    insert into public.chat_message_reactions (message_id, user_id, emoji) values (p_message, p_user, p_emoji)
    on conflict do nothing
$$;

do $$
declare
    anna constant uuid := 'a11ce000-0000-4000-8000-00000000d001';
    piotr constant uuid := 'b0b00000-0000-4000-8000-00000000d002';
    team constant uuid := 'ad000000-0000-4000-8000-00000000d0ad';
    velko constant uuid := '7e1c0000-0000-4000-8000-00000000d003';
    brastow constant uuid := 'b7a50000-0000-4000-8000-00000000d004';
    marek constant uuid := '3a7e0000-0000-4000-8000-00000000d005';
    chart constant text := 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAEAAAAAoCAIAAADBrGu+AAAA4klEQVR42u2YUQqAIAyGvYBX6LFTdJPu16k6TIEgYrXUnNsfGz4oCO6TuX/OTeDmPLipAJi3NV3uy/JngGyzE/f4nIcRvQ/jiQcbINssA5A5QQNkS40A9BvAACAMHuD9EY/Ry/PUdB4GkhITaQdAiem0gwdwjWM8AIBiji/o2wGaSy48ANZX2wjwseRi8n4cAOOPrFxKU/mMALfLvlrbR4mvl1pVM8r8iasyCV1yAQCo60qMTIXdAOgrV+h9HYD2xhZKzJQCqI2ZCgAIc0xfVZnuNNz1eyXNXQMwAAMwAAMQswP2MXo/lEJBdAAAAABJRU5ErkJggg==';
    room record;
    first_id uuid;
    second_id uuid;
    spam uuid;
    i integer;
begin
    -- Broadcast rooms: the team's announcements and a live meeting ten minutes from now.
    first_id := pg_temp.msg('02d99d88-3a28-44ca-8b6d-fde01ac906f0', team,
                            'Witamy w kanale nadawczym Orvanta! Tu publikujemy najważniejsze ogłoszenia.', '3 days');
    perform pg_temp.react(first_id, anna, '👍');
    perform pg_temp.react(first_id, piotr, '👍');
    perform pg_temp.react(first_id, velko, '🔥');
    perform pg_temp.msg('02d99d88-3a28-44ca-8b6d-fde01ac906f0', team,
                        'Nowa lekcja masterclass o zarządzaniu ryzykiem jest już dostępna.', '2 days');
    perform pg_temp.msg('02d99d88-3a28-44ca-8b6d-fde01ac906f0', team, 'Live: omówienie tygodnia na rynkach', '5 minutes',
                        null, 'event', null,
                        jsonb_build_object('title', 'Omówienie tygodnia', 'event_type', 'live_trading',
                                           'description', 'Przegląd złota, DAX i EURUSD z VelkoFXOR.',
                                           'scheduled_at', to_char((now() + interval '10 minutes') at time zone 'UTC',
                                                                   'YYYY-MM-DD"T"HH24:MI:SS"Z"'),
                                           'duration_minutes', 60, 'unlock_minutes_before', 15,
                                           'meeting_link', 'https://meet.orvanta.test/weekly'));
    first_id := pg_temp.msg('e4f5a6b7-8901-23ab-cdef-444444444444', team,
                            'Welcome to the Orvanta broadcast channel! Key announcements land here.', '3 days');
    perform pg_temp.react(first_id, brastow, '👍');
    perform pg_temp.msg('e4f5a6b7-8901-23ab-cdef-444444444444', team, 'Live: weekly market review', '5 minutes',
                        null, 'event', null,
                        jsonb_build_object('title', 'Weekly market review', 'event_type', 'webinar',
                                           'description', 'Gold, DAX and EURUSD with Brastow.',
                                           'scheduled_at', to_char((now() + interval '10 minutes') at time zone 'UTC',
                                                                   'YYYY-MM-DD"T"HH24:MI:SS"Z"'),
                                           'duration_minutes', 45, 'unlock_minutes_before', 15,
                                           'meeting_link', 'https://meet.orvanta.test/weekly-en'));

    -- Free discussion: a run of one sender, a reply, reactions; and a troll's message that Anna
    -- reported before blocking him.
    perform pg_temp.msg('c3d4e5f6-7890-1abc-def2-345678901abc', piotr, 'Cześć wszystkim!', '50 minutes');
    perform pg_temp.msg('c3d4e5f6-7890-1abc-def2-345678901abc', piotr, 'Ktoś dziś gra EURUSD?', '49 minutes');
    first_id := pg_temp.msg('c3d4e5f6-7890-1abc-def2-345678901abc', piotr,
                            'Widzę ładne odbicie od 1.0850 na H1.', '48 minutes');
    second_id := pg_temp.msg('c3d4e5f6-7890-1abc-def2-345678901abc', anna,
                             'Tak, czekam na potwierdzenie na M15.', '40 minutes', first_id);
    perform pg_temp.react(first_id, anna, '👍');
    perform pg_temp.react(second_id, piotr, '❤️');
    spam := pg_temp.msg('c3d4e5f6-7890-1abc-def2-345678901abc', marek,
                        'Zarabiaj 5000 zł dziennie, pisz na priv!', '30 minutes');
    perform pg_temp.msg('c3d4e5f6-7890-1abc-def2-345678901abc', anna, 'Powodzenia dziś na sesji 🍀', '10 minutes');
    perform pg_temp.msg('e1f2a3b4-5678-90ab-cdef-111111111111', brastow, 'Hi everyone, welcome to the free room!',
                        '2 hours');
    first_id := pg_temp.msg('e1f2a3b4-5678-90ab-cdef-111111111111', piotr, 'Anyone watching BTC today?', '90 minutes');
    perform pg_temp.msg('e1f2a3b4-5678-90ab-cdef-111111111111', brastow, 'Yes, 64k is the level to watch.',
                        '80 minutes', first_id);

    -- Group analysis: an image with a caption and a reply to it.
    first_id := pg_temp.msg('70589ac0-4e73-4733-b502-284e23f35630', velko, 'Złoto H4: strefa popytu 2310-2315',
                            '5 hours', null, 'mixed', chart);
    perform pg_temp.react(first_id, anna, '🔥');
    perform pg_temp.react(first_id, piotr, '🔥');
    perform pg_temp.msg('70589ac0-4e73-4733-b502-284e23f35630', anna, 'Dzięki, mam to samo na wykresie.', '4 hours',
                        first_id);
    first_id := pg_temp.msg('e3f4a5b6-7890-12ab-cdef-333333333333', brastow, 'Gold H4: demand zone 2310-2315',
                            '5 hours', null, 'image', chart);
    perform pg_temp.msg('e3f4a5b6-7890-12ab-cdef-333333333333', piotr, 'Nice zone, thanks!', '4 hours', first_id);

    -- Premium discussion.
    perform pg_temp.msg('146d4e7a-af92-415c-8043-befb2f4d848a', velko, 'Dzisiejszy plan: czekamy na dane z USA.',
                        '3 hours');
    perform pg_temp.msg('146d4e7a-af92-415c-8043-befb2f4d848a', anna, 'O której publikacja?', '170 minutes');
    perform pg_temp.msg('146d4e7a-af92-415c-8043-befb2f4d848a', velko, 'O 14:30 naszego czasu.', '165 minutes');
    perform pg_temp.msg('e2f3a4b5-6789-01ab-cdef-222222222222', brastow, 'Today: waiting for the US data.', '3 hours');
    perform pg_temp.msg('e2f3a4b5-6789-01ab-cdef-222222222222', piotr, 'What time is the release?', '170 minutes');

    -- Results room: screenshots only.
    perform pg_temp.msg('a85acbca-b93d-48f8-9f43-d996ecb37f1f', anna, '', '6 hours', null, 'image', chart);
    perform pg_temp.msg('a85acbca-b93d-48f8-9f43-d996ecb37f1f', piotr, '', '2 hours', null, 'image', chart);

    -- Trading rooms: the first trader's Polish room has more than a day of history, the others a few lines.
    for i in 1..60 loop
        perform pg_temp.msg('b2c3d4e5-6789-0abc-def1-234567890abc', velko,
                            format('Aktualizacja #%s: XAUUSD trzymamy pozycję, SL bez zmian.', i),
                            make_interval(hours => 24 + i * 2));
    end loop;
    for i in 1..4 loop
        perform pg_temp.msg('b2c3d4e5-6789-0abc-def1-234567890abc', velko,
                            format('Na żywo #%s: obserwuję reakcję na 2320.', i), make_interval(hours => i * 3));
    end loop;
    for room in
        select * from (values ('a1b2c3d4-5678-9abc-def0-123456789abc'::uuid, brastow, 'BTCUSD: czekamy na wybicie 65k.'),
                              ('c4d5e6f7-8901-2abc-def3-456789012abc'::uuid, team, 'Orvanta AI: sentyment na złocie pozytywny.'),
                              ('e5f6a7b8-9012-34ab-cdef-555555555555'::uuid, velko, 'XAUUSD: holding the long, SL unchanged.'),
                              ('f7a8b9c0-1234-56ab-cdef-777777777777'::uuid, brastow, 'BTCUSD: waiting for the 65k breakout.'),
                              ('e6f7a8b9-0123-45ab-cdef-666666666666'::uuid, team, 'Orvanta AI: gold sentiment is positive.'))
             as r (chat_id, user_id, content)
    loop
        perform pg_temp.msg(room.chat_id, room.user_id, room.content, '30 hours');
        perform pg_temp.msg(room.chat_id, room.user_id, room.content || ' (update)', '2 hours');
    end loop;

    insert into public.content_reports (message_id, message_text, offender_user_id, reported_by, reason, status)
    values (spam, 'Zarabiaj 5000 zł dziennie, pisz na priv!', marek, anna, 'spam', 'new');
    insert into public.user_blocks (blocker_user_id, blocked_user_id) values (anna, marek);
end
$$;
