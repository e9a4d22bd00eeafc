-- The two traders' demo accounts post in the broadcast rooms.
insert into public.chat_broadcasters (user_id)
values ('7e1c0000-0000-4000-8000-00000000d003'), ('b7a50000-0000-4000-8000-00000000d004')
on conflict (user_id) do nothing;
