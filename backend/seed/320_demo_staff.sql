-- The server's copy of the staff list that scripts/run builds the application with: the demo
-- administrator, so that the staff-only reads answer for the same account the profile offers them to.
insert into public.staff_emails (list, email)
values ('heatmap', 'admin@demo.orvanta.test')
on conflict do nothing;
