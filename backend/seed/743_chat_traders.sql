-- The two traders' demo accounts carry the trader badges, the first of them the owner's.
insert into public.chat_traders (user_id, is_owner)
values ('7e1c0000-0000-4000-8000-00000000d003', true), ('b7a50000-0000-4000-8000-00000000d004', false)
on conflict (user_id) do nothing;
