-- Demo for the moderation screen: beside the new report of the chat demo, one already resolved
-- (Tomek's boast, closed by the administrator) and one active block (Kamil, a spammer the
-- administrator blocked two days ago), so that every segment shows something.
insert into auth.users (id, email, encrypted_password, email_confirmed_at, raw_user_meta_data)
values ('ca311000-0000-4000-8000-00000000d010', 'kamil@demo.orvanta.test',
        extensions.crypt('Demo-password-1!', extensions.gen_salt('bf', 10)), now(),
        '{"first_name": "Kamil", "last_name": "Zieliński"}')
on conflict (id) do nothing;

insert into public.user_profiles (user_id, nickname, country_code)
values ('ca311000-0000-4000-8000-00000000d010', 'kamil_signals', 'PL')
on conflict (user_id) do nothing;

insert into public.admin_user_blocks (blocked_user_id, block_reason, blocked_at, blocked_by)
select 'ca311000-0000-4000-8000-00000000d010', 'spam', now() - interval '2 days', 'ad000000-0000-4000-8000-00000000d0ad'
where not exists (select 1 from public.admin_user_blocks
                   where blocked_user_id = 'ca311000-0000-4000-8000-00000000d010' and is_active);

insert into public.content_reports (message_id, message_text, offender_user_id, reported_by, reason, status,
                                    created_at, resolved_at, resolved_by)
select null, 'Mam lepszą strategię niż wy wszyscy, frajerzy', '70e10000-0000-4000-8000-00000000d008',
       'b0b00000-0000-4000-8000-00000000d002', 'harassment', 'resolved', now() - interval '1 day',
       now() - interval '20 hours', 'ad000000-0000-4000-8000-00000000d0ad'
where not exists (select 1 from public.content_reports
                   where offender_user_id = '70e10000-0000-4000-8000-00000000d008' and status = 'resolved');
