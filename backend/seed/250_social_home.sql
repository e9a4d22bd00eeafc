-- The social home page's demo: Anna accepted the chat terms and Piotr has not, so Piotr meets the terms
-- screen on his first room; Anna muted two channels; push devices online now and ten minutes ago;
-- two invitations (one accepted, so Anna and Ewa are friends); more streaks for the ranking.

insert into public.chat_terms_acceptance (user_id, accepted_at)
values ('a11ce000-0000-4000-8000-00000000d001', now() - interval '3 days')
on conflict (user_id) do nothing;

insert into public.chat_channel_mute (user_id, channel_id, is_muted)
values ('a11ce000-0000-4000-8000-00000000d001', 'analizy', true),
       ('a11ce000-0000-4000-8000-00000000d001', 'brastow_tradingroom', true),
       ('a11ce000-0000-4000-8000-00000000d001', 'ogloszenia', false)
on conflict (user_id, channel_id) do nothing;

insert into public.push_tokens (user_id, device_id, device_token, language, is_active, last_seen_at)
values ('a11ce000-0000-4000-8000-00000000d001', 'demo-device-anna', 'demo-token-anna-phone', 'pl', true, now()),
       ('f011e000-0000-4000-8000-00000000d007', 'demo-device-ewa', 'demo-token-ewa-phone', 'pl', true, now()),
       ('b0b00000-0000-4000-8000-00000000d002', 'demo-device-piotr', 'demo-token-piotr-phone', 'en', true,
        now() - interval '10 minutes')
on conflict (device_token) do nothing;

insert into public.social_friend_invites (sender_user_id, receiver_user_id, sender_display_name, status, created_at)
select 'f011e000-0000-4000-8000-00000000d007', 'a11ce000-0000-4000-8000-00000000d001', 'ewa_swing', 'accepted',
       now() - interval '2 days'
 where not exists (select 1 from public.social_friend_invites
                    where sender_user_id = 'f011e000-0000-4000-8000-00000000d007'
                      and receiver_user_id = 'a11ce000-0000-4000-8000-00000000d001');
insert into public.social_friend_invites (sender_user_id, receiver_user_id, sender_display_name, status, created_at)
select 'b0b00000-0000-4000-8000-00000000d002', 'a11ce000-0000-4000-8000-00000000d001', 'piotr_fx', 'pending',
       now() - interval '5 hours'
 where not exists (select 1 from public.social_friend_invites
                    where sender_user_id = 'b0b00000-0000-4000-8000-00000000d002'
                      and receiver_user_id = 'a11ce000-0000-4000-8000-00000000d001');

insert into public.user_streaks (user_id, current_streak, longest_streak, last_active_date, cached_level)
values ('f011e000-0000-4000-8000-00000000d007', 7, 15, (now() at time zone 'Europe/Warsaw')::date, 5),
       ('c0de0000-0000-4000-8000-00000000d006', 1, 1, (now() at time zone 'Europe/Warsaw')::date, 0)
on conflict (user_id) do nothing;
