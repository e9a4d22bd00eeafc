-- Anna is a premium member, so that the demo shows both tiers of the meeting pop-up.
update public.users_auth set membership_status = 'premium' where id = 'a11ce000-0000-4000-8000-00000000d001';
