-- The growth dashboard's demo: four dozen members who signed up over the last year (denser
-- lately, every fourth one premium), signed-out devices and members' devices for the
-- devices-seen-today figure (one device under two tokens, counted once), and one soft-deleted
-- account that stays deleted. The accounts have no password: they are figures, not sign-ins.

insert into auth.users (id, email, email_confirmed_at, raw_user_meta_data, created_at)
select ('9a0d0000-0000-4000-8000-' || lpad(n::text, 12, '0'))::uuid,
       'wzrost' || n || '@demo.orvanta.test',
       now(),
       jsonb_build_object('first_name', 'Demo', 'last_name', 'Wzrost ' || n),
       now() - make_interval(days => floor(power(n / 48.0, 1.6) * 360)::int, hours => (n * 7) % 20)
  from generate_series(1, 48) as n
on conflict (id) do nothing;

-- The server's own columns, which only a privileged write may set.
update public.users_auth u
   set created_at = a.created_at,
       membership_status = case when right(u.id::text, 2)::int % 4 = 0 then 'premium' else 'free' end
  from auth.users a
 where a.id = u.id
   and u.id::text ~ '^9a0d0000-0000-4000-8000-0000000000[0-9]{2}$';

insert into auth.users (id, email, email_confirmed_at, raw_user_meta_data, created_at)
values ('9a0d0000-0000-4000-8000-0000000de1e7', 'wzrost-usuniete@demo.orvanta.test', now(),
        '{"first_name": "Usunięte"}', now() - interval '200 days')
on conflict (id) do nothing;
update public.users_auth
   set created_at = now() - interval '200 days', status = 'DELETED', deleted_at = now() - interval '12 days'
 where id = '9a0d0000-0000-4000-8000-0000000de1e7' and deleted_at is null;

-- Devices: five without an account, four of the demo members (one of them under two tokens).
insert into public.push_tokens (user_id, device_id, device_token, language, is_active, last_seen_at)
select null, 'demo-growth-anon-' || n, 'demo-growth-anon-token-' || n, case when n % 2 = 0 then 'en' else 'pl' end,
       true, now() - make_interval(mins => n * 7)
  from generate_series(1, 5) as n
on conflict (device_token) do nothing;
insert into public.push_tokens (user_id, device_id, device_token, language, is_active, last_seen_at)
select ('9a0d0000-0000-4000-8000-' || lpad(n::text, 12, '0'))::uuid, 'demo-growth-member-' || n,
       'demo-growth-member-token-' || n, 'pl', true, now() - make_interval(mins => n * 5)
  from generate_series(1, 4) as n
on conflict (device_token) do nothing;
insert into public.push_tokens (user_id, device_id, device_token, language, is_active, last_seen_at)
values ('9a0d0000-0000-4000-8000-000000000001', 'demo-growth-member-1', 'demo-growth-member-token-1b', 'pl', true,
        now())
on conflict (device_token) do nothing;
