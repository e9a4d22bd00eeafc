-- The outside member directory of the demo: Anna as she is known there, and a member who has no
-- account here yet (her sign-in recreates the record and asks for a password reset).

insert into public.member_directory (member_id, email, first_name, last_name)
values ('mem_a11ce000', 'anna@demo.orvanta.test', 'Anna', 'Nowak'),
       ('mem_ewa2019x', 'ewa@demo.orvanta.test', 'Ewa', 'Lis')
on conflict (member_id) do nothing;
