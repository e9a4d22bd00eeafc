-- Demo for the chat's message menu: a second member, Tomek, whose messages a member can report
-- and block and an administrator can delete or block with his messages archived. The
-- administrator's own account (admin@demo.orvanta.test, "Orvanta Team") comes from the earlier
-- demo files; it has accepted the chat terms so that it may write at once.
insert into auth.users (id, email, encrypted_password, email_confirmed_at, raw_user_meta_data)
values ('70e10000-0000-4000-8000-00000000d008', 'tomek@demo.orvanta.test',
        extensions.crypt('Demo-password-1!', extensions.gen_salt('bf', 10)), now(), '{"first_name": "Tomek"}')
on conflict (id) do nothing;

insert into public.user_profiles (user_id, nickname, country_code)
values ('70e10000-0000-4000-8000-00000000d008', 'tomek_scalper', 'PL')
on conflict (user_id) do update set nickname = excluded.nickname, country_code = excluded.country_code;

insert into public.chat_messages (chat_id, user_id, content, created_at)
select r.chat_id, '70e10000-0000-4000-8000-00000000d008', r.content, now() - r.ago
from (values ('c3d4e5f6-7890-1abc-def2-345678901abc'::uuid, 'Kto chce sygnały VIP za darmo? Link w bio', interval '25 minutes'),
             ('c3d4e5f6-7890-1abc-def2-345678901abc'::uuid, 'Serio, 100% skuteczności!!!', interval '8 minutes'),
             ('c3d4e5f6-7890-1abc-def2-345678901abc'::uuid, 'Napiszcie na priv, zostały 3 miejsca', interval '7 minutes'),
             ('146d4e7a-af92-415c-8043-befb2f4d848a'::uuid, 'Mam lepszą strategię niż wy wszyscy', interval '2 hours'))
     as r (chat_id, content, ago)
where not exists (select 1 from public.chat_messages m
                  where m.user_id = '70e10000-0000-4000-8000-00000000d008' and m.content = r.content);

insert into public.chat_terms_acceptance (user_id, accepted_at)
values ('ad000000-0000-4000-8000-00000000d0ad', now() - interval '1 day')
on conflict (user_id) do nothing;
