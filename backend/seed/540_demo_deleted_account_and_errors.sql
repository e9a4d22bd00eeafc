-- A member who deleted her account and stays deleted until an administrator restores her
-- ("marta@demo.orvanta.test", her address kept for the restore), and error rows of several kinds for
-- the error log: a crash with its stack trace, one without a type, others on several screens.
-- Local demo only.

insert into auth.users (id, email, encrypted_password, email_confirmed_at, raw_user_meta_data)
values ('de1e7e00-0000-4000-8000-00000000d540', 'marta@demo.orvanta.test',
        extensions.crypt('Demo-password-1!', extensions.gen_salt('bf', 10)), now(),
        '{"first_name": "Marta", "last_name": "Wiśniewska"}')
on conflict (id) do nothing;

update public.users_auth set status = 'DELETED', deleted_at = now() - interval '3 days', updated_at = now()
 where id = 'de1e7e00-0000-4000-8000-00000000d540' and deleted_at is null;

insert into public.app_errors (created_at, user_id, email, member_id, screen_name, error_message, stack_trace,
                               error_type)
values
    (now() - interval '20 minutes', 'a11ce000-0000-4000-8000-00000000d001', 'anna@demo.orvanta.test',
     'mem_a11ce000', 'SignalsScreen', 'Null check operator used on a null value',
     E'#0      SignalCard.build (signal_card.cpp:212)\n#1      SignalsScreen.renderList (signals_screen.cpp:388)\n#2      StatefulElement.rebuild (framework:4921)',
     'crash'),
    (now() - interval '2 hours', null, null, null, 'LoginScreen', 'Invalid login credentials', null, 'login_error'),
    (now() - interval '1 day', 'b0b00000-0000-4000-8000-00000000d002', 'piotr@demo.orvanta.test', 'mem_b0b00000',
     'MacroCalendarScreen', 'Connection refused (host: api.orvanta.pl)', null, 'network_error'),
    (now() - interval '3 days', 'b0b00000-0000-4000-8000-00000000d002', 'piotr@demo.orvanta.test', 'mem_b0b00000',
     'ProfileScreen', 'JWT expired', null, 'auth_error'),
    (now() - interval '5 days', null, null, null, null, 'Unhandled exception in a background task', null, null),
    (now() - interval '12 days', 'a11ce000-0000-4000-8000-00000000d001', 'anna@demo.orvanta.test', 'mem_a11ce000',
     'ChatScreen', 'The request timed out after 30 s', null, 'timeout_error');
