-- The server's copy of the manager list that scripts/run builds the application with: the demo
-- administrator, so that the manager's reads and counts answer for the account offered the panel.
insert into public.staff_emails (list, email)
values ('manager', 'admin@demo.orvanta.test')
on conflict do nothing;
